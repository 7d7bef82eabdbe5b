#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

// Every build, on every platform and C library, must write the same data and draw the
// same pictures. These checksums were taken from the native Linux build (glibc 2.36,
// GCC 12) before the show's maths became its own: a change to any of them means some
// build now differs from the others, or the pictures changed.

namespace {

uint32_t Crc(const void* bytes, size_t size) {
  return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

// The checksum of a PNG's pixels as 8-bit RGB (the file's own compression may differ).
bool PixelChecksum(const std::string& path, uint32_t& crc, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  crc = Crc(pixels.data(), pixels.size());
  width = image.width;
  height = image.height;
  return true;
}

TEST(DataGolden, TheBuilderWritesTheSameFilesAsEver) {
  const struct {
    const char* name;
    size_t size;
    uint32_t crc;
  } files[] = {
      {"obuk.dat", 1993414, 0xBFF7F4B3},
      {"tsss.xm", 545929, 0xB13107AC},
      {"gosub2.xm", 523403, 0x3090FE29},
      {"greet.xm", 535123, 0x199341AE},
  };
  for (const auto& f : files) {
    const std::string bytes = ReadFileBytes(std::string(OBUK_DATA_DIR) + "/" + f.name);
    EXPECT_EQ(bytes.size(), f.size) << f.name;
    EXPECT_EQ(Crc(bytes.data(), bytes.size()), f.crc) << f.name;
  }
}

TEST(DataGolden, TheShowDrawsTheSamePicturesAsEver) {
  const struct {
    const char* file;
    uint32_t crc;
  } frames[] = {
      {"0010000.png", 0xCF949A02},  // water-ripple title
      {"0030000.png", 0xC19360D0},  // rotozoomer
      {"0060000.png", 0xDF5C10BD},  // 3D scenes
      {"0075000.png", 0x02F19086},
      {"0095000.png", 0x3C8EC6C6},
      {"0115000.png", 0x893E1874},  // lit water
      {"0125000.png", 0xBD89CB76},  // fog tunnel
      {"0140000.png", 0xF6B789B9},
      {"0155000.png", 0xF7CD82DC},
      {"0180000.png", 0xAB8A9FBD},  // spiked ball
      {"0200000.png", 0x764FECFC},  // greetings
      {"0215000.png", 0xD4291C41},
  };
  const std::string dir = MakeTestDir();
  const std::string capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
  const CommandResult r = RunProgram(
      Argv(capture, "--data " + std::string(OBUK_DATA_DIR) +
                        " --png png --at 10,30,60,75,95,115,125,140,155,180,200,215 --to 215.1"),
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& f : frames) {
    uint32_t crc = 0, width = 0, height = 0;
    ASSERT_TRUE(PixelChecksum(dir + "/png/" + f.file, crc, width, height)) << f.file;
    EXPECT_EQ(width, 320u) << f.file;
    EXPECT_EQ(height, 200u) << f.file;
    EXPECT_EQ(crc, f.crc) << f.file << std::hex << " has 0x" << crc;
  }
}

}  // namespace
