// The three parts run whole on the virtual backend, with a small archive and a module
// made by the data builder's writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "effects/Parts.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/Show.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/BftWriter.h"
#include "writers/PcxWriter.h"
#include "writers/XmWriter.h"

namespace {


std::vector<uint8_t> Picture(int32_t width, int32_t height, uint32_t colour) {
  return WritePcx24(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), colour));
}

// What the display showed: for every presented frame, the sync value the part saw
// and a few pixels (0xRRGGBB).
struct Shown {
  int32_t sync;
  uint32_t topLeft;
  uint32_t wordArea;  // an OR of the pixels of rows 50..56, columns 130..170
  uint32_t row0, row198, row199, middle;
};
std::vector<Shown> Frames;

void Listen(uint64_t, const uint32_t* pixels, int32_t width, int32_t height) {
  if (width != 320 || height != 200) return;  // the text screen
  Shown s{
      SyncValue, pixels[0], 0, pixels[160], pixels[198 * 320 + 160], pixels[199 * 320 + 160], pixels[100 * 320 + 160]};
  for (int32_t y = 50; y < 57; ++y) {
    for (int32_t x = 130; x < 170; ++x) s.wordArea |= pixels[y * 320 + x];
  }
  Frames.push_back(s);
}

class PartsTest : public ::testing::Test {
 protected:
  // Writes the archive and the module into a fresh folder and opens the display there.
  void Start(const std::string& name, const std::vector<ArchiveFile>& files, const XmModule& module) {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    const std::string dir = MakeTempDir(name);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(UseArchive(dir + "/obuk.dat", files));
    ASSERT_TRUE(WriteFileBytes(dir + "/m.xm", WriteXm(module)));
    QuitState = 0;
    ASSERT_TRUE(DisplayOpen(ModeRgb565));
    DisplayCreateSurface(ModeRgb565);
    BuildSinCosTables();
    BuildRotationTables();
    Frames.clear();
    VirtualSetFrameListener(Listen);
  }
  void TearDown() override {
    VirtualSetFrameListener(nullptr);
    StopMusic();
  }
};

TEST_F(PartsTest, RippleTitleTypesItsWordsAndEndsAfter15Seconds) {
  // A red 3 x 5 block for every capital letter, on a blue background.
  std::vector<BftGlyph> glyphs(256);
  for (int32_t c = 'A'; c <= 'Z'; ++c) {
    glyphs[c].width = 3;
    glyphs[c].height = 5;
    glyphs[c].pixels.assign(15, 0xF800);
  }
  Start("fx2d-title", {{"save.bft", WriteBft16(glyphs)}, {"wback.pcx", Picture(320, 200, 0x0000FF)}}, SyncModule(32, {}));
  AllocFontStorage();
  PrepareRipple();
  StartMusic("m.xm");
  const uint32_t start = TickCounter;
  RunRippleTitle();

  // One tick a frame: frame n is drawn for n elapsed ticks, so phase 5 (from 1051
  // ticks) comes in frame 1051, the last.
  ASSERT_EQ(1052u, Frames.size());
  EXPECT_EQ(1052u, TickCounter - start);
  const auto redIn = [](size_t frame) { return (Frames[frame].wordArea & 0xF80000) != 0; };
  EXPECT_FALSE(redIn(0));
  EXPECT_FALSE(redIn(210));
  EXPECT_FALSE(redIn(211));  // phase 1 with no letter yet: the text is empty
  EXPECT_TRUE(redIn(230));   // "V"
  EXPECT_TRUE(redIn(500));   // "SOLBENIQ"
  EXPECT_TRUE(redIn(800));   // "OBUK"
  EXPECT_FALSE(redIn(900));  // phase 4: water only
  EXPECT_EQ(0u, Frames[900].middle & 0xFFFF00) << "the background stays blue";
  EXPECT_NE(0u, Frames[900].middle & 0x0000FF);
  // Its buffers are released; the font stays.
  EXPECT_EQ(nullptr, RippleBackground);
  EXPECT_EQ(nullptr, RippleHeightMaps.start[0]);
  EXPECT_EQ(nullptr, RippleHeightMaps.start[1]);
  EXPECT_EQ(3, BitmapFont.glyphs[static_cast<uint8_t>('V')].width);
  FreeFontStorage();
}

TEST_F(PartsTest, RotoLayersShowCreditsOnTheirSyncValuesAndEndOnOne) {
  // Opaque textures, so every frame repaints the whole screen; a green code credit.
  Start("fx2d-roto",
        {{"root1.pcx", Picture(256, 256, 0x808080)},
         {"root2.pcx", Picture(256, 256, 0x404040)},
         {"ocode.pcx", Picture(226, 69, 0x00FF00)},
         {"o3d.pcx", Picture(306, 81, 0xFFFFFF)}},  // all transparent
        SyncModule(32, {{2, 49}, {6, 50}, {10, 7}, {14, 1}}));
  LoadPictureSets();
  StartMusic("m.xm");
  RunRotoLayers();

  ASSERT_GT(Frames.size(), 10u);
  EXPECT_EQ(1, Frames.back().sync);  // it ends in the first frame that sees 1
  int32_t creditFrames = 0, whiteCreditFrames = 0;
  for (size_t i = 0; i + 1 < Frames.size(); ++i) {
    const Shown& f = Frames[i];
    EXPECT_NE(1, f.sync);
    const bool green = f.topLeft == 0x00FF00;
    EXPECT_EQ(f.sync == 49, green) << "frame " << i << " sync " << f.sync;
    creditFrames += green;
    if (f.sync == 50) {
      ++whiteCreditFrames;
      EXPECT_NE(0xFFFFFFu, f.topLeft);  // a white credit leaves the layers visible
    }
  }
  EXPECT_GT(creditFrames, 0);
  EXPECT_GT(whiteCreditFrames, 0);
  EXPECT_EQ(nullptr, Root1Picture);
  EXPECT_EQ(nullptr, Root2Picture);
  FreePictureSets();
}

TEST_F(PartsTest, RotoLayersWithSyncOneAlreadyThereShowOneFrame) {
  Start("fx2d-roto-one", {}, SyncModule(32, {{0, 1}}));
  LoadPictureSets();
  StartMusic("m.xm");
  HoldUntilSync(1);
  Frames.clear();
  RunRotoLayers();
  EXPECT_EQ(1u, Frames.size());
  FreePictureSets();
}

// A raised square in the middle of a flat relief.
std::vector<uint8_t> Relief() {
  std::vector<uint8_t> relief(64000, 0);
  for (int32_t y = 60; y < 140; ++y) {
    for (int32_t x = 110; x < 210; ++x) relief[y * 320 + x] = 200;
  }
  return relief;
}

TEST_F(PartsTest, LitWaterRunsItsSecondsWithBlackEdgeRows) {
  Start("fx2d-lit", {{"obuk.raw", Relief()}}, SyncModule(32, {}));
  PrepareLitWater();
  StartMusic("m.xm");
  RunLitWater(1);
  // Frame n starts n ticks in; the frame starting at 70 ticks is the last.
  ASSERT_EQ(71u, Frames.size());
  for (const Shown& f : Frames) {
    EXPECT_EQ(0u, f.row0);
    EXPECT_EQ(0u, f.row198);
    EXPECT_EQ(0u, f.row199);
  }
  EXPECT_NE(0u, Frames[0].middle);  // the light starts over the middle of the screen
  EXPECT_EQ(nullptr, LightMap);
  EXPECT_EQ(nullptr, ReliefMap);
  EXPECT_EQ(nullptr, WaterHeightMaps.start[0]);
}

TEST_F(PartsTest, LitWaterWithNoSecondsOnlyClearsTheFrame) {
  Start("fx2d-lit-zero", {{"obuk.raw", Relief()}}, SyncModule(32, {}));
  PrepareLitWater();
  StartMusic("m.xm");
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  DisplayUnlock();
  for (int32_t i = 0; i < 64000; ++i) frame[i] = 0x1234;
  RunLitWater(0);
  EXPECT_TRUE(Frames.empty());
  for (int32_t i = 0; i < 64000; ++i) ASSERT_EQ(0, frame[i]);
  EXPECT_EQ(nullptr, LightMap);
}

}  // namespace
