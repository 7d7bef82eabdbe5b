/*
 * Checks the precomputed tables and the picture buffers that the program keeps in globals. Each
 * test calls a build, prepare or load function and then reads the globals it filled; where data
 * comes from files, UseArchive must supply them first. Tests that allocate buffers end with the
 * matching free function and check that pointers are null again. Many expected values sit right at
 * an edge, such as the last pixel of a pasted picture or the first one beside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/PcxWriter.h"

namespace {

std::vector<uint8_t> FlatPcx(int32_t width, int32_t height, uint32_t colour) {
  return WritePcx24(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), colour));
}

}  // namespace

TEST(AssetsTables, SinCosTablesStepByThreePointOneFour) {
  // The step is 3.14 / 180 per degree, not pi / 180. Entry 90 is therefore sin(1.57) = 0.99999968
  // and not 1, and entry 180 is about 0.0016 and not 0. A more exact pi would change these tables
  // and fail here.
  BuildSinCosTables();
  EXPECT_EQ(SinTable[0], 0.0);
  EXPECT_EQ(CosTable[0], 1.0);
  EXPECT_NE(SinTable[90], 1.0);
  EXPECT_NEAR(SinTable[90], std::sin(90 * 3.14 / 180), 1e-13);
  EXPECT_NEAR(SinTable[90], 0.99999968, 1e-8);
  EXPECT_NEAR(CosTable[359], std::cos(359 * 3.14 / 180), 1e-13);
  EXPECT_NEAR(SinTable[180], std::sin(3.14), 1e-13);
}

TEST(AssetsTables, RotationTablesInExtendedPrecision) {
  BuildRotationTables();
  // Values are cut toward zero: SinR[64] is a hair below 256 and becomes 255, and 256 * 1.2 =
  // 307.2 becomes 307. The Q tables run a quarter turn ahead of the R tables, so SinQ starts at
  // its peak and CosQ[64] is at its lowest.
  const struct {
    const int16_t* table;
    const char* name;
    int32_t index;
    int16_t expected;
  } cases[] = {
      {RotationTables.SinR, "SinR", 0, 0},     {RotationTables.CosR, "CosR", 0, 256},
      {RotationTables.SinR, "SinR", 64, 255},  // just short of a quarter turn
      {RotationTables.CosR, "CosR", 64, 0},    {RotationTables.SinR, "SinR", 128, 0},
      {RotationTables.SinR, "SinR", 192, -255}, {RotationTables.SinQ, "SinQ", 0, 307},
      {RotationTables.CosQ, "CosQ", 0, 0},     {RotationTables.CosQ, "CosQ", 64, -307},
      {RotationTables.SinR, "SinR", 32, 181},  {RotationTables.CosR, "CosR", 160, -181},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table[c.index], c.expected) << c.name << "[" << c.index << "]";
  // Cutting takes less than 1 from SinQ and less than 1 from CosR, the latter scaled to 1.2, so
  // the two sides differ by less than 1.2 and the tolerance of 1.5 holds.
  for (int32_t i = 0; i < 256; ++i) {
    EXPECT_LE(std::abs(RotationTables.SinR[i]), 256);
    EXPECT_LE(std::abs(RotationTables.CosQ[i]), 307);
    // A quarter turn ahead: SinQ follows CosR scaled by 1.2.
    EXPECT_NEAR(RotationTables.SinQ[i], RotationTables.CosR[i] * 1.2, 1.5) << i;
  }
}

TEST(AssetsTables, LitWaterMapsAndShortRelief) {
  // One file shorter than the 320 x 200 map, one that fits exactly and one that is longer.
  const struct {
    size_t reliefBytes;
  } cases[] = {{100}, {64000}, {70000}};
  for (const auto& c : cases) {
    std::vector<uint8_t> relief(c.reliefBytes);
    // Values run from 1 to 251 and are never 0, so the zeros expected behind a short file cannot
    // come from the file.
    for (size_t i = 0; i < relief.size(); ++i) relief[i] = static_cast<uint8_t>(i % 251 + 1);
    UseArchive({{"obuk.raw", relief}});
    PrepareLitWater();
    for (size_t i = 0; i < 64000; ++i) {
      ASSERT_EQ(ReliefMap[i], i < c.reliefBytes ? relief[i] : 0) << c.reliefBytes << " at " << i;
    }
    // The light values fit (v^9 * 64 + v * 191) / 8, cut to an integer, with v = 1 - distance /
    // 128 from the centre. The centre has v = 1: 255 / 8 = 31.875 gives 31.
    EXPECT_EQ(LightMap[128 * 256 + 128], 31);
    // The four corners lie more than 128 from the centre, where v is negative, and the two edge
    // midpoints lie exactly 128 away; all must be 0.
    for (const int32_t at : {0, 255, 255 * 256, 255 * 256 + 255, 0 * 256 + 128, 128 * 256 + 0}) EXPECT_EQ(LightMap[at], 0) << at;
    EXPECT_EQ(LightMap[128 * 256 + 192], 11);  // half way: (64 / 512 + 95.5) / 8
    EXPECT_EQ(LightMap[128 * 256 + 144], 23);  // v = 0.875
    for (int32_t i = 0; i < 2; ++i) {
      // The map pointer sits one row of 320 and one more cell into the buffer, so indexes down to
      // -321 stay inside the allocation.
      EXPECT_EQ(WaterHeightMaps.map[i], WaterHeightMaps.start[i] + 321);
      for (int32_t b = 0; b < HeightMapBytes; ++b) ASSERT_EQ(WaterHeightMaps.start[i][b], 0);
    }
    // The loop prepares the maps again after this, so freeing must leave a state that
    // PrepareLitWater can start from.
    FreeLitWater();
    EXPECT_EQ(LightMap, nullptr);
    EXPECT_EQ(WaterHeightMaps.start[1], nullptr);
  }
}

TEST(AssetsTables, RippleBuffersAndBackground) {
  UseArchive({{"wback.pcx", FlatPcx(320, 200, 0x0000F8)}});
  PrepareRipple();
  EXPECT_EQ(RippleBackground[0], 0x001F);
  EXPECT_EQ(RippleBackground[63999], 0x001F);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(RippleHeightMaps.map[i], RippleHeightMaps.start[i] + 321);
    for (int32_t b = 0; b < HeightMapBytes; ++b) ASSERT_EQ(RippleHeightMaps.start[i][b], 0);
  }
  FreeRipple();
  EXPECT_EQ(RippleBackground, nullptr);
}

TEST(AssetsTables, PictureSetsComposeTheGosFramesAndConvertTheIons) {
  // The gos pictures are smaller than a 320 x 200 frame, and the rest of each frame is expected to
  // be white. The first is 118 wide and sits at the right edge, columns 202 to 319 and rows 0 to
  // 147; the other two start at column 0.
  std::vector<ArchiveFile> files = {
      {"gos1.pcx", FlatPcx(118, 148, 0xF80000)},
      {"gos2.pcx", FlatPcx(160, 200, 0x00FC00)},
      {"gos3.pcx", FlatPcx(267, 200, 0x0000F8)},
      {"ion1.pcx", FlatPcx(256, 128, 0xFFFFFF)},
      {"ion2.pcx", FlatPcx(256, 128, 0xFFFBFF)},
      {"ocode.pcx", FlatPcx(226, 69, 0x080408)},
      {"font.pcx", FlatPcx(320, 131, 0x000008)},
  };
  UseArchive(files);
  LoadPictureSets();
  LoadFontPicture();
  EXPECT_EQ(GosFrame1[0 * 320 + 201], 0xFFFF);
  EXPECT_EQ(GosFrame1[0 * 320 + 202], 0xF800);
  EXPECT_EQ(GosFrame1[147 * 320 + 319], 0xF800);
  EXPECT_EQ(GosFrame1[148 * 320 + 250], 0xFFFF);
  EXPECT_EQ(GosFrame2[199 * 320 + 159], 0x07E0);
  EXPECT_EQ(GosFrame2[199 * 320 + 160], 0xFFFF);
  EXPECT_EQ(GosFrame3[0 * 320 + 266], 0x001F);
  EXPECT_EQ(GosFrame3[0 * 320 + 267], 0xFFFF);
  EXPECT_EQ(IonTexture1[0], 0xFFFFFFFFu);
  EXPECT_EQ(IonTexture1[IonTexturePixels - 1], 0xFFFFFFFFu);
  // Green 0xFB drops to 62 of 63, so this near white is not the key and its top byte is 0.
  EXPECT_EQ(IonTexture2[5], 0x00F8F8F8u);
  // A missing picture leaves the shared work buffer as the previous one left it.
  EXPECT_EQ(IonTexture3[5], 0x00F8F8F8u);
  EXPECT_EQ(EyePicture[5], 0u);  // a missing picture of its own buffer stays black
  EXPECT_EQ(CodeCredit[226 * 69 - 1], 0x0821);
  EXPECT_EQ(FontPicture[FontPicturePixels - 1], 0x0001);
  // Root pictures, picture sets and the font are released by separate calls.
  FreeRootPictures();
  EXPECT_EQ(Root1Picture, nullptr);
  FreePictureSets();
  FreeFontPicture();
  EXPECT_EQ(GosFrame1, nullptr);
}
