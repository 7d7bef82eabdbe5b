/*
 * Builds small PCX pictures, puts them in an archive through UseArchive, decodes them with LoadPcx
 * and compares the 16-bit pixels one by one. Pictures come from two sides: WritePcx24 gives
 * well-formed ones for round trips, RawPcx gives exact bytes for odd or damaged ones. UseArchive
 * has to run before LoadPcx, because the loader takes only an entry name and finds the archive
 * through shared state. Destinations are filled with Guard first, so a pixel that was never
 * written, or one written too far, can be told apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Pcx.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/PcxWriter.h"

namespace {

// A PCX file made by hand: the header fields the decoder reads, then `data` as it stands.
std::vector<uint8_t> RawPcx(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t planes,
                            int32_t bytesPerLine, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file(128, 0);
  file[0] = 0x0A;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  // The four corners are 16-bit little-endian values from offset 4 on: an xmax of 320 (0x140)
  // becomes 0x40 at byte 8 and 0x01 at byte 9. They are inclusive, so a picture of width 3 from
  // xmin 0 has xmax 2.
  const int32_t fields[4] = {xmin, ymin, xmax, ymax};
  for (int i = 0; i < 4; ++i) {
    file[4 + 2 * i] = static_cast<uint8_t>(fields[i]);
    file[5 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
  }
  file[65] = static_cast<uint8_t>(planes);
  file[66] = static_cast<uint8_t>(bytesPerLine);
  file[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Takes 0xRRGGBB; the casts drop whatever lies above each colour byte.
uint16_t ToRgb565(uint32_t colour) {
  return Rgb565(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour));
}

// A destination still holding this value was not touched. None of the pictures here decodes to it.
constexpr uint16_t Guard = 0x5A5A;

}  // namespace

TEST(AssetsPcx, Rgb565KeepsTheTopBits) {
  // Red and blue keep 5 bits and green 6, cut and not rounded: 247, 251, 247 gives 30, 62, 30,
  // which packs to 0xF7DE, while 7, 3, 7 loses everything.
  const struct {
    uint8_t r, g, b;
    uint16_t expected;
  } cases[] = {
      {255, 255, 255, 0xFFFF}, {248, 252, 248, 0xFFFF}, {247, 251, 247, 0xF7DE}, {0, 0, 0, 0},
      {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0},     {0, 0, 255, 0x001F},     {8, 4, 8, 0x0821},
      {7, 3, 7, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Rgb565(c.r, c.g, c.b), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

TEST(AssetsPcx, Rgb565ToArgbKeepsWhiteAsTheKey) {
  // Only 0xFFFF gets a set top byte and full low bits. Its nearest neighbour 0xFFDF has green 62,
  // so it widens by shifts to 0x00F8F8F8 and cannot be mistaken for the key.
  const struct {
    uint16_t pixel;
    uint32_t expected;
  } cases[] = {
      {0xFFFF, 0xFFFFFFFF}, {0xFFDF, 0x00F8F8F8}, {0xFFFE, 0x00F8FCF0}, {0xF800, 0x00F80000},
      {0x07E0, 0x0000FC00}, {0x001F, 0x000000F8}, {0x0000, 0x00000000}, {0x0821, 0x00080408},
  };
  for (const auto& c : cases) EXPECT_EQ(Rgb565ToArgb(c.pixel), c.expected) << std::hex << c.pixel;
}

TEST(AssetsPcx, WrittenPicturesDecodeToTheirColours) {
  // Odd and even widths, runs longer than 63, lone bytes of 0xC0 and more, a full frame.
  const int32_t sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {130, 3}, {320, 200}};
  for (const auto& size : sizes) {
    const int32_t width = size[0], height = size[1];
    std::vector<uint32_t> colours(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Long flat runs on the left, then every byte value.
        const uint32_t v = x < 100 ? 0xC0FF10u : static_cast<uint32_t>((x * 37 + y * 11) * 0x010203);
        // In the flat part every third pixel turns blue from 0x10 into 0xD1, without a carry into
        // green. Red 0xC0 and green 0xFF thus stay in long runs while blue alternates between a
        // lone high byte and a run of two.
        colours[static_cast<size_t>(y * width + x)] = (v + static_cast<uint32_t>(x % 3 == 0 ? 0xC1 : 0)) & 0xFFFFFF;
      }
    }
    const std::vector<uint8_t> file = WritePcx24(width, height, colours);
    // The writer pads each plane's line to an even length, so width 7 takes 8 bytes. The 320 wide
    // picture also needs the high byte.
    ASSERT_EQ(file[66] | file[67] << 8, width + (width & 1)) << width;
    // Neighbours on both sides catch a wrong entry offset or length.
    UseArchive({{"before", {1, 2, 3}}, {"p.pcx", file}, {"after", {0xC5, 0x00}}});
    // The extra last element is not part of the capacity passed to LoadPcx, so it must keep Guard.
    std::vector<uint16_t> pixels(colours.size() + 1, Guard);
    ASSERT_TRUE(LoadPcx("p.pcx", pixels.data(), colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) ASSERT_EQ(pixels[i], ToRgb565(colours[i])) << width << " x " << height << " at " << i;
    EXPECT_EQ(pixels.back(), Guard);
  }
}

TEST(AssetsPcx, WriterRunsNeverCrossAScanLine) {
  // Two rows of one colour: each plane of each line is its own run of 4.
  const std::vector<uint8_t> file = WritePcx24(4, 2, std::vector<uint32_t>(8, 0xFFC000));
  const std::vector<uint8_t> data(file.begin() + 128, file.end());
  // A run is 0xC0 plus its length, then the value: four times red 0xFF, green 0xC0 and blue 0x00.
  const std::vector<uint8_t> line = {0xC4, 0xFF, 0xC4, 0xC0, 0xC4, 0x00};
  std::vector<uint8_t> expected = line;
  expected.insert(expected.end(), line.begin(), line.end());
  EXPECT_EQ(data, expected);
  // A lone byte of 0xC0 or more is written as a run of one.
  const std::vector<uint8_t> lone = WritePcx24(1, 1, {0xC0BF01});
  // One pixel still fills two bytes per plane, hence the 0x00 after each colour. 0xBF is below
  // 0xC0 and needs no run byte.
  EXPECT_EQ(std::vector<uint8_t>(lone.begin() + 128, lone.end()),
            (std::vector<uint8_t>{0xC1, 0xC0, 0x00, 0xBF, 0x00, 0x01, 0x00}));
}

TEST(AssetsPcx, DecodesHandMadeFiles) {
  // Runs may cross from plane to plane but not from one scan line to the next. In the origin case
  // 0xC6, 0x08 fills all six bytes of the line, so both pixels are 8, 8, 8, or 0x0841. With one
  // byte per line, 0xC5, 0xFF fills only the three bytes of row 0 and its last two repeats are
  // dropped, so the zeros that follow make row 1 black.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    size_t capacity;
    bool result;
    std::vector<uint16_t> expected;  // the whole destination afterwards
  } cases[] = {
      {"odd width 3 with 4 bytes per line: the planes stay aligned",
       RawPcx(0, 0, 2, 0, 3, 4,
              {0xC1, 0xF8, 0x00, 0x08, 0x11, 0x00, 0xC1, 0xFC, 0x04, 0x22, 0x00, 0x00, 0xC1, 0xF8, 0x33}), 3, true,
       {0xF800, 0x07E0, 0x0821 | 0x001F}},
      {"a run byte 0xC0 consumes the next byte and produces nothing",
       RawPcx(0, 0, 1, 0, 3, 2, {0xC0, 0x77, 0xC2, 0xF8, 0xC0, 0x12, 0x00, 0x00, 0xC2, 0x08}), 2, true,
       {0xF801, 0xF801}},
      {"a run past the end of a scan line stops there",
       RawPcx(0, 0, 0, 1, 3, 1, {0xC5, 0xFF, 0x00, 0x00, 0x00}), 2, true, {0xFFFF, 0x0000}},
      {"xmin and ymin count from their own origin",
       RawPcx(10, 20, 11, 20, 3, 2, {0xC6, 0x08}), 2, true, {0x0841, 0x0841}},
      {"four planes: the fourth is decoded and ignored",
       RawPcx(0, 0, 0, 0, 4, 2, {0xC1, 0xF8, 1, 0, 2, 0, 3, 0xC2, 0xEE}), 1, true, {0xF800}},
      {"a picture larger than its buffer is cut",
       RawPcx(0, 0, 1, 1, 3, 2, {0xC6, 0x00, 0xC6, 0xFF}), 3, true, {0x0000, 0x0000, 0xFFFF, Guard}},
      {"an entry that ends early reads the end-of-file value: white",
       RawPcx(0, 0, 1, 1, 3, 2, {0x00, 0x00, 0x00, 0x00}), 4, true, {0x001F, 0x001F, 0xFFFF, 0xFFFF}},
      {"bytes per line shorter than the width: refused", RawPcx(0, 0, 3, 0, 3, 2, {0xCC, 0x00}), 4, false,
       {Guard, Guard, Guard, Guard}},
      {"fewer than three planes: refused", RawPcx(0, 0, 0, 0, 1, 2, {0x00, 0x00}), 1, false, {Guard}},
      {"a header cut short: refused", std::vector<uint8_t>(60, 0), 1, false, {Guard}},
      {"xmax below xmin: nothing to draw", RawPcx(5, 0, 4, 0, 3, 2, {0x00}), 1, true, {Guard}},
  };
  for (const auto& c : cases) {
    // The entry behind the picture matters for the case that ends early: reading on into it would
    // give blue 0x12 instead of full blue.
    UseArchive({{"p.pcx", c.file}, {"after", {0x12, 0x34, 0x56}}});
    // Sized by the expected pixels and not by the capacity, so that a write past the capacity
    // lands in checked memory.
    std::vector<uint16_t> pixels(c.expected.size(), Guard);
    EXPECT_EQ(LoadPcx("p.pcx", pixels.data(), c.capacity), c.result) << c.what;
    EXPECT_EQ(pixels, c.expected) << c.what;
  }
}

TEST(AssetsPcx, MissingEntryOrArchiveLeavesTheDestination) {
  UseArchive({{"a.pcx", WritePcx24(1, 1, {0})}});
  uint16_t pixel = Guard;
  EXPECT_FALSE(LoadPcx("b.pcx", &pixel, 1));
  EXPECT_EQ(pixel, Guard);
  // Copied before the path is cut, since the test changes the shared buffer in place.
  const std::string saved = ArchivePath;
  ArchivePath[0] = '\0';
  EXPECT_FALSE(LoadPcx("a.pcx", &pixel, 1));
  EXPECT_EQ(pixel, Guard);
  // With the path back, the same entry loads, which shows that the failure above came from the
  // path alone.
  std::snprintf(ArchivePath, sizeof ArchivePath, "%s", saved.c_str());
  EXPECT_TRUE(LoadPcx("a.pcx", &pixel, 1));
  EXPECT_EQ(pixel, 0);
}
