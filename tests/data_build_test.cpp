// The show's data set as the builder makes it: the same bytes on every run, and
// every entry the show names present, of its size, and readable by the show's own
// loaders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pcx.h"
#include "content/Content.h"
#include "engine3d/Engine3D.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

std::vector<ArchiveFile> BuildFiles() {
  std::vector<ArchiveFile> files;
  AddPictures(files);
  AddFonts(files);
  AddRelief(files);
  AddModels(files);
  AddPaths(files);
  return files;
}

// The archive written once into a folder of its own; the tests read it there.
class DataSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = MakeTempDir("data-build");
    ASSERT_TRUE(WriteFileBytes(Dir + "/obuk.dat", GzipBytes(BuildArchiveContent(BuildFiles()))));
  }
  void SetUp() override {
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
    ASSERT_TRUE(CheckArchive("obuk.dat"));
  }
  static std::string Dir;
};
std::string DataSet::Dir;

struct PictureCase {
  const char* name;
  int32_t width, height;
  int32_t key;  // the see-through value, -1 for an opaque picture
};

const PictureCase Pictures[] = {
    {"load1.pcx", 320, 200, -1},  {"exit.pcx", 150, 22, 0xF81F},  {"quil000.pcx", 320, 200, -1},
    {"wback.pcx", 320, 200, -1},  {"font.pcx", 320, 96, 0},       {"slem256.pcx", 256, 256, -1},
    {"root1.pcx", 256, 256, 0},   {"root2.pcx", 256, 256, 0},     {"mess.pcx", 256, 256, -1},
    {"gos1.pcx", 118, 148, 0xFFFF}, {"gos2.pcx", 160, 200, 0xFFFF}, {"gos3.pcx", 267, 200, 0xFFFF},
    {"ion1.pcx", 256, 128, 0xFFFF}, {"ion2.pcx", 256, 128, 0xFFFF}, {"ion3.pcx", 256, 128, 0xFFFF},
    {"ion4.pcx", 256, 128, 0xFFFF}, {"ion5.pcx", 256, 128, 0xFFFF}, {"ion6.pcx", 256, 128, 0xFFFF},
    {"eye.pcx", 256, 256, -1},    {"obsenv02.pcx", 256, 256, -1}, {"ocode.pcx", 226, 69, 0xFFFF},
    {"o3d.pcx", 306, 81, 0xFFFF}, {"ogfx.pcx", 178, 85, 0xFFFF},  {"omusic.pcx", 274, 71, 0xFFFF},
    {"text1.pcx", 256, 256, -1},  {"text2.pcx", 256, 256, -1},    {"text3.pcx", 256, 256, -1},
    {"text4.pcx", 256, 256, -1},
};

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

}  // namespace

TEST(DataBuild, SameBytesOnEveryRun) {
  const auto first = BuildFiles();
  const auto second = BuildFiles();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, second[i].name);
    EXPECT_TRUE(first[i].data == second[i].data) << first[i].name;
  }
  EXPECT_TRUE(ComposeTitleModule() == ComposeTitleModule());
  EXPECT_TRUE(ComposeTunnelModule() == ComposeTunnelModule());
  EXPECT_TRUE(ComposeGreetingsModule() == ComposeGreetingsModule());
}

TEST_F(DataSet, EveryPictureDecodesToItsSize) {
  for (const PictureCase& c : Pictures) {
    SCOPED_TRACE(c.name);
    const int64_t size = FindEntrySize(c.name);
    ASSERT_GT(size, 128);
    std::vector<uint8_t> file(static_cast<size_t>(size));
    ASSERT_EQ(LoadArchiveFile(c.name, file.data(), file.size()), file.size());
    EXPECT_EQ(Le16(file, 8) - Le16(file, 4) + 1, c.width);
    EXPECT_EQ(Le16(file, 10) - Le16(file, 6) + 1, c.height);
    EXPECT_EQ(file[65], 3);

    // One pixel more than the picture: the loader must leave it alone.
    const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    std::vector<uint16_t> picture(pixels + 1, 0x1234);
    ASSERT_TRUE(LoadPcx(c.name, picture.data(), picture.size()));
    EXPECT_EQ(picture[pixels], 0x1234);

    // No flat placeholder: many colours. A keyed picture has both see-through and
    // drawn parts.
    const std::set<uint16_t> colours(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(pixels));
    EXPECT_GT(colours.size(), 40u);
    if (c.key >= 0) {
      const size_t keyed = static_cast<size_t>(std::count(picture.begin(), picture.end() - 1, static_cast<uint16_t>(c.key)));
      EXPECT_GT(keyed, pixels / 100);
      EXPECT_LT(keyed, pixels * 19 / 20);
    }
  }
}

TEST_F(DataSet, KeyedPicturesHaveTheirKeysWhereThePartsNeedThem) {
  std::vector<uint16_t> exit(150 * 22);
  ASSERT_TRUE(LoadPcx("exit.pcx", exit.data(), exit.size()));
  EXPECT_EQ(exit[0], 0xF81F);                 // the corners lie outside the shape
  EXPECT_EQ(exit[150 * 22 - 1], 0xF81F);
  EXPECT_NE(exit[11 * 150 + 4], 0xF81F);      // the shape reaches nearly to the sides

  // The rotozoomer's ornaments leave large holes for the layers behind them.
  for (const char* name : {"root1.pcx", "root2.pcx"}) {
    std::vector<uint16_t> p(65536);
    ASSERT_TRUE(LoadPcx(name, p.data(), p.size()));
    const auto holes = std::count(p.begin(), p.end(), 0);
    EXPECT_GT(holes, 65536 * 3 / 10) << name;
    EXPECT_LT(holes, 65536 * 8 / 10) << name;
  }

  // The big font: glyphs 0 to 28 ("!", "?", space, "A" to "Z"); every cell but the
  // space holds a letter.
  std::vector<uint16_t> font(41920, 0);
  ASSERT_TRUE(LoadPcx("font.pcx", font.data(), font.size()));
  for (int32_t g = 0; g < 29; ++g) {
    int32_t ink = 0;
    for (int32_t r = 0; r < 32; ++r)
      for (int32_t c = 0; c < 32; ++c) ink += font[static_cast<size_t>(((g / 10) * 32 + r) * 320 + (g % 10) * 32 + c)] != 0;
    if (g == 2) {
      EXPECT_EQ(ink, 0);
    } else {
      EXPECT_GT(ink, 60) << "glyph " << g;
    }
  }
}

TEST_F(DataSet, FontsLoadAndDrawTheTitleWords) {
  AllocFontStorage();
  LoadFontBytePixels("obuk.bft");
  EXPECT_GT(BitmapFont.pixelCount, 0);
  LoadFont("save.bft");
  for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    const GlyphRecord& g = BitmapFont.glyphs[static_cast<unsigned char>(c)];
    SCOPED_TRACE(std::string(1, c));
    EXPECT_GT(g.width, 2);
    EXPECT_GE(g.height, 10);
    EXPECT_LE(g.height, 24);
    EXPECT_LE(g.offset + g.width * g.height, BitmapFont.pixelCount);
  }
  std::vector<uint16_t> frame(64000, 0);
  TextTarget.pixels = frame.data();
  for (const char* word : {"VORDANEK", "SOLBENIQ", "OBUK"}) {
    std::fill(frame.begin(), frame.end(), 0);
    const int16_t w = MeasureText(word);
    EXPECT_GT(w, 40);
    EXPECT_LT(w, 280);  // the title centres words on column 145
    DrawText(word, 145 - w / 2, 50);
    const auto ink = std::count_if(frame.begin(), frame.end(), [](uint16_t p) { return p != 0; });
    EXPECT_GT(ink, 300) << word;
    // Several colours in each word.
    EXPECT_GT(std::set<uint16_t>(frame.begin(), frame.end()).size(), 20u) << word;
  }
  FreeFontStorage();
}

TEST_F(DataSet, ReliefRisesFromALowFloor) {
  ASSERT_EQ(FindEntrySize("obuk.raw"), 64000);
  std::vector<uint8_t> relief(64000);
  ASSERT_EQ(LoadArchiveFile("obuk.raw", relief.data(), relief.size()), 64000u);
  const auto low = std::count_if(relief.begin(), relief.end(), [](uint8_t h) { return h < 64; });
  const auto high = std::count_if(relief.begin(), relief.end(), [](uint8_t h) { return h > 150; });
  EXPECT_GT(low, 64000 / 2);  // raindrops have room to fall
  EXPECT_GT(high, 64000 / 20);
  // The floor is low all round the edges, and the slopes are smooth.
  int32_t steepest = 0;
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t h = relief[static_cast<size_t>(y * 320 + x)];
      if (x < 4 || x >= 316 || y < 4 || y >= 196) {
        EXPECT_LT(h, 64) << x << "," << y;
      }
      if (x + 1 < 320) steepest = std::max(steepest, std::abs(h - relief[static_cast<size_t>(y * 320 + x + 1)]));
      if (y + 1 < 200) steepest = std::max(steepest, std::abs(h - relief[static_cast<size_t>((y + 1) * 320 + x)]));
    }
  }
  EXPECT_LT(steepest, 40);
}

TEST_F(DataSet, ObjectsAndMovementsLoad) {
  for (const char* name : {"ship1.3d", "lowc.3d", "obuk.3d", "can.3d", "skott.3d", "glob.3d"}) {
    SCOPED_TRACE(name);
    ASSERT_GT(FindEntrySize(name), 0);
    Object3D object;
    LoadObject3D(object, name);
    uint32_t faces = object.faceCount;
    for (const Object3D& sub : object.subObjects) faces += sub.faceCount;
    EXPECT_GT(faces, 0u);
  }
  const std::pair<const char*, int32_t> movements[] = {{"can.mov", 799}, {"tupo.mov", 199}, {"skjut.mov", 799}, {"obuk1.mov", 399}};
  for (const auto& [name, frames] : movements) {
    SCOPED_TRACE(name);
    ASSERT_GT(FindEntrySize(name), 0);
    const Movement m = LoadMovement(name, frames);
    EXPECT_EQ(m.frameCount, frames);
    EXPECT_GE(m.trackCount, 2);
  }
}
