/*
 * Tests the bitmap font: loading from 16-bit and 8-bit files, measuring, and drawing into a 320 x
 * 200 target. Glyphs are written into a font file, packed into an archive and loaded back, so the
 * tests go through the same loaders as the show. The fixture fills the target with a paper value
 * and points TextTarget at it; a test then checks single pixels and counts those that changed.
 * Font storage is allocated before a test and freed after it, so no loaded font carries over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/BftWriter.h"

namespace {

// Has to differ from the ink a test draws, because Inked counts a pixel by its being unequal to
// this value.
constexpr uint16_t Paper = 0x1234;

// A glyph whose every pixel is `colour`, or distinct values when colour is 0.
BftGlyph Glyph(uint8_t width, uint8_t height, uint16_t colour = 0) {
  BftGlyph glyph{width, height, {}};
  // Counting from 0x100 keeps the distinct values away from 0, which would be transparent. They
  // would meet Paper at i = 4404, far above the 12 pixels of the clipping test's glyph.
  for (int32_t i = 0; i < width * height; ++i) glyph.pixels.push_back(colour ? colour : static_cast<uint16_t>(0x100 + i));
  return glyph;
}

class AssetsFont : public ::testing::Test {
 protected:
  void SetUp() override {
    AllocFontStorage();
    target.assign(320 * 200, Paper);
    TextTarget.pixels = target.data();
  }
  void TearDown() override {
    FreeFontStorage();
    // The target belongs to the fixture and dies with it, so the global pointer must not outlive
    // it.
    TextTarget.pixels = nullptr;
  }

  void UseFont(const std::vector<BftGlyph>& glyphs) {
    UseArchive({{"save.bft", WriteBft16(glyphs)}});
    LoadFont("save.bft");
  }

  uint16_t At(int32_t x, int32_t y) const { return target[static_cast<size_t>(y * 320 + x)]; }
  // Pixels of the target that are not paper.
  int32_t Inked() const {
    int32_t n = 0;
    for (const uint16_t p : target) n += p != Paper;
    return n;
  }

  std::vector<uint16_t> target;
};

}  // namespace

// Drawing advances by width + 1, measuring adds width - 1. "AB" measures 9 + 11 = 20, while A
// covers columns 5 to 14, column 15 stays paper and B covers 16 to 27: 22 inked columns in two
// rows.
TEST_F(AssetsFont, MeasureIsTwoLessPerCharacterThanTheAdvance) {
  std::vector<BftGlyph> glyphs(256);
  glyphs['A'] = Glyph(10, 2, 0xAAAA);
  glyphs['B'] = Glyph(12, 2, 0xBBBB);
  UseFont(glyphs);
  EXPECT_EQ(MeasureText("AB"), 20);
  EXPECT_EQ(MeasureText(""), 0);
  DrawText("AB", 5, 7);
  for (int32_t x = 0; x < 30; ++x) {
    const uint16_t expected = x >= 5 && x <= 14 ? 0xAAAA : x >= 16 && x <= 27 ? 0xBBBB : Paper;
    EXPECT_EQ(At(x, 7), expected) << x;
    EXPECT_EQ(At(x, 8), expected) << x;
  }
  EXPECT_EQ(Inked(), 2 * 22);
  DrawText("", 5, 7);
  EXPECT_EQ(Inked(), 2 * 22);
}

// A character of width 255 adds 254 and one of width 0 adds -1. 129 wide ones give 32766, just
// inside int16_t; 300 give 76200, which wraps to 10664. Height 0 keeps the glyphs free of pixels.
TEST_F(AssetsFont, MeasureSumsInSixteenBits) {
  std::vector<BftGlyph> glyphs(256);
  glyphs['w'] = Glyph(255, 0);
  glyphs['z'] = Glyph(0, 0);
  UseFont(glyphs);
  const struct {
    std::string text;
    int16_t expected;
  } cases[] = {
      {"w", 254}, {"z", -1}, {"zzz", -3}, {std::string(300, 'w'), static_cast<int16_t>(300 * 254 - 65536)},
      {std::string(129, 'w'), static_cast<int16_t>(129 * 254 - 65536)},
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureText(c.text.c_str()), c.expected) << c.text.size();
}

// The places cover partial overlap, a single surviving corner and complete misses. At (-3, -2)
// just glyph pixel (3, 2) lands, at (0, 0), with value 0x100 + 3 + 8 = 0x10B.
TEST_F(AssetsFont, ClipsPixelByPixelAtAllFourEdges) {
  std::vector<BftGlyph> glyphs(256);
  glyphs['g'] = Glyph(4, 3);  // pixel (i, j) is 0x100 + i + 4 j
  UseFont(glyphs);
  const struct {
    int32_t x, y;
  } places[] = {{-2, 50}, {318, 50}, {100, -1}, {100, 198}, {-3, -2}, {318, 199}, {-4, 0}, {320, 0}, {0, -3}, {0, 200},
                {-100000, 5}, {100000, 5}};
  for (const auto& p : places) {
    target.assign(320 * 200, Paper);
    DrawText("g", p.x, p.y);
    int32_t expectedInk = 0;
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 3; ++j) {
        const int32_t X = p.x + i, Y = p.y + j;
        if (X < 0 || X >= 320 || Y < 0 || Y >= 200) continue;
        ++expectedInk;
        EXPECT_EQ(At(X, Y), 0x100 + i + 4 * j) << p.x << "," << p.y;
      }
    }
    // The count catches stray pixels, such as ones wrapped to the other end of a row, which the
    // loop above does not look at.
    EXPECT_EQ(Inked(), expectedInk) << p.x << "," << p.y;
  }
}

// The codes 0x80 and 0xFF are negative where char is signed, so this also checks that glyphs are
// looked up by unsigned byte. The first glyph is 2 wide and advances 3, which puts the second at
// column 13.
TEST_F(AssetsFont, ZeroIsTransparentAndMagentaIsDrawn) {
  std::vector<BftGlyph> glyphs(256);
  glyphs[0x80] = {2, 1, {0, 0xF81F}};
  glyphs[0xFF] = {1, 1, {0xFFFF}};
  UseFont(glyphs);
  DrawText("\x80\xFF", 10, 10);
  EXPECT_EQ(At(10, 10), Paper);
  EXPECT_EQ(At(11, 10), 0xF81F);
  EXPECT_EQ(At(12, 10), Paper);
  EXPECT_EQ(At(13, 10), 0xFFFF);
  EXPECT_EQ(Inked(), 2);
}

TEST_F(AssetsFont, BytePixelsAreZeroExtended) {
  std::vector<BftGlyph> glyphs(256);
  glyphs['a'] = {3, 1, {0x7F, 0xFF, 0x01}};
  UseArchive({{"obuk.bft", WriteBft8(glyphs)}});
  LoadFontBytePixels("obuk.bft");
  EXPECT_EQ(BitmapFont.pixelCount, 3);
  EXPECT_EQ(BitmapFont.pool[0], 0x007F);
  EXPECT_EQ(BitmapFont.pool[1], 0x00FF);
  EXPECT_EQ(BitmapFont.pool[2], 0x0001);
  EXPECT_EQ(BitmapFont.glyphs[uint8_t{'a'}].width, 3);
  // A pool cut short by the entry's end: the missing bytes read as the end-of-file value.
  UseArchive({{"obuk.bft", WriteBftRaw({}, 4, {0x11, 0x22}, true)}, {"next", {0x33, 0x44}}});
  // The next entry holds 0x33 and 0x44; reading past this entry's end would show them in the pool
  // instead of 0x00FF.
  LoadFontBytePixels("obuk.bft");
  EXPECT_EQ(BitmapFont.pixelCount, 4);
  EXPECT_EQ(BitmapFont.pool[1], 0x0022);
  EXPECT_EQ(BitmapFont.pool[2], 0x00FF);
  EXPECT_EQ(BitmapFont.pool[3], 0x00FF);
}

TEST_F(AssetsFont, SecondLoadReplacesRecordsButNotThePoolBeyondItsCount) {
  std::vector<BftGlyph> first(256), second(256);
  first['x'] = Glyph(5, 2, 0x1111);
  second['y'] = Glyph(2, 2, 0x22);
  UseArchive({{"obuk.bft", WriteBft16(first)}, {"save.bft", WriteBft8(second)}});
  LoadFont("obuk.bft");
  LoadFontBytePixels("save.bft");
  EXPECT_EQ(BitmapFont.pixelCount, 4);
  EXPECT_EQ(BitmapFont.glyphs[uint8_t{'x'}].width, 0);
  EXPECT_EQ(BitmapFont.glyphs[uint8_t{'y'}].width, 2);
  // The first font filled 10 pool pixels and the second overwrites 4, so indexes 4 to 9 keep
  // 0x1111.
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(BitmapFont.pool[i], i < 4 ? 0x22 : 0x1111) << i;
}

TEST_F(AssetsFont, GlyphsReachingBeyondThePixelCountDrawNothing) {
  // 'a' lies inside the count of 6, 'b' reaches one pixel beyond it, 'c' far beyond the pool.
  const std::vector<BftRecord> records = [] {
    std::vector<BftRecord> r(256);
    r['a'] = {2, 3, 0};
    r['b'] = {2, 2, 3};
    r['c'] = {255, 255, 65000};
    return r;
  }();
  // The file carries eight pixel values but declares six. 'b' needs indexes 3 to 6, and it is the
  // declared count, not a lack of data, that rules it out.
  UseArchive({{"save.bft", WriteBftRaw(records, 6, {1, 2, 3, 4, 5, 6, 7, 8}, false)}});
  LoadFont("save.bft");
  DrawText("cba", 0, 0);
  EXPECT_EQ(Inked(), 6);
  EXPECT_EQ(At(256 + 3 + 0, 0), 1);  // 'a' after the advances of 'c' (256) and 'b' (3)
  // The last pixel of 'a', column 1 of row 2, is index 2 * 2 + 1 = 5 and so holds 6. Glyphs that
  // draw nothing still move the pen on.
  EXPECT_EQ(At(256 + 3 + 1, 2), 6);
}

// A failed lookup in either loader must leave both the glyph records and the pixel count, here 3 x
// 3 = 9, as they were.
TEST_F(AssetsFont, MissingFontKeepsTheCurrentOne) {
  std::vector<BftGlyph> glyphs(256);
  glyphs['A'] = Glyph(3, 3, 0xAAAA);
  UseFont(glyphs);
  LoadFont("nothere.bft");
  LoadFontBytePixels("nothere.bft");
  EXPECT_EQ(BitmapFont.glyphs[uint8_t{'A'}].width, 3);
  EXPECT_EQ(BitmapFont.pixelCount, 9);
}
