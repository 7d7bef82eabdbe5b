// The two parts in virtual time, with small pictures and modules of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Pictures.h"
#include "base/Random.h"
#include "effects/FogTunnel.h"
#include "effects/Greetings.h"
#include "effects/MeshRenderer.h"
#include "effects/Parts.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/Show.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {


// The screen's 0xRRGGBB back to RGB565.
uint16_t Packed(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

struct FrameRecord {
  uint64_t tick = 0;
  int32_t format = 0;
  int32_t sync = 0;  // the sync value the frame was drawn with
  std::vector<uint32_t> pixels;
};
std::vector<FrameRecord> Frames;
int32_t DrawnWithSync = 0;

void RecordFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height) {
  FrameRecord record;
  record.tick = tick;
  record.format = DisplaySurfaceFormat();
  record.sync = DrawnWithSync;
  if (width == 320 && height == 200) record.pixels.assign(pixels, pixels + 64000);
  Frames.push_back(std::move(record));
  DrawnWithSync = SyncValue;  // what the next frame is drawn with
}

class PartsTest : public ::testing::Test {
 protected:
  void StartModule(const std::string& name, const XmModule& module) {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    const std::string dir = MakeTempDir(name);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(dir + "/m.xm", WriteXm(module)));
    QuitState = 0;
    ASSERT_TRUE(DisplayOpen(ModeArgb8888));
    DisplayCreateSurface(ModeRgb565);
    StartMusic("m.xm");
    Frames.clear();
    DrawnWithSync = SyncValue;
    VirtualSetFrameListener(RecordFrame);
  }
  void TearDown() override {
    VirtualSetFrameListener(nullptr);
    StopMusic();
  }
};

// Six pictures of one colour each, a key border round them, and a black tunnel wall.
class FogTunnelPartTest : public PartsTest {
 protected:
  void SetUp() override {
    saved_ = {MessPicture, nullptr};
    mess_.assign(65536, 0);
    MessPicture = mess_.data();
    uint32_t** targets[6] = {&IonTexture1, &IonTexture2, &IonTexture3, &IonTexture4, &IonTexture5, &IonTexture6};
    for (int32_t k = 0; k < 6; ++k) {
      savedIon_[k] = *targets[k];
      ion_[k].assign(256 * 128, Colours[k]);
      for (int32_t x = 0; x < 256; ++x) ion_[k][x] = TunnelPictureKey;
      *targets[k] = ion_[k].data();
    }
    ResetTunnelView();
    StartModule("fog-part", SyncModule(64, {}));
  }
  void TearDown() override {
    PartsTest::TearDown();
    MessPicture = saved_.first;
    uint32_t** targets[6] = {&IonTexture1, &IonTexture2, &IonTexture3, &IonTexture4, &IonTexture5, &IonTexture6};
    for (int32_t k = 0; k < 6; ++k) *targets[k] = savedIon_[k];
    ResetTunnelView();
  }

  static constexpr uint32_t Colours[6] = {0xF80000, 0x00FC00, 0x0000F8, 0xF8FC00, 0xF800F8, 0x808080};
  std::pair<uint16_t*, uint16_t*> saved_;
  uint32_t* savedIon_[6] = {};
  std::vector<uint16_t> mess_;
  std::vector<uint32_t> ion_[6];
};

TEST_F(FogTunnelPartTest, FlightWithTheSixPicturesInTrueColour) {
  const uint64_t start = VirtualTicks();
  RunFogTunnel();
  const uint64_t ticks = VirtualTicks() - start;
  EXPECT_GE(ticks, 3200u);
  EXPECT_LE(ticks, 3202u);
  EXPECT_EQ(DisplaySurfaceFormat(), ModeRgb565);
  ASSERT_GT(Frames.size(), 3000u);
  for (const FrameRecord& f : Frames) ASSERT_EQ(f.format, ModeArgb8888);
  EXPECT_NEAR(TunnelCameraZ, 10.0f + 5 * 3200, 10.0f);

  // T of a frame: the ticks before it, less 200. The centre of the frame shows the
  // fog (cyan on the black wall) or the picture of the moment.
  auto centreAt = [&](int32_t t) {
    for (const FrameRecord& f : Frames) {
      if (static_cast<int64_t>(f.tick - start) - 200 == t) return f.pixels[100 * 320 + 160];
    }
    return 0xDEADu;
  };
  const int32_t thresholds[6] = {50, 350, 650, 950, 1250, 1550};
  for (int32_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(centreAt(thresholds[k] - 10), 0x00FFFFu);
    EXPECT_EQ(centreAt(thresholds[k] + 5), Colours[k]);
    EXPECT_EQ(centreAt(thresholds[k] + 100), Colours[k]);
    EXPECT_EQ(centreAt(thresholds[k] + 195), Colours[k]);
    EXPECT_EQ(centreAt(thresholds[k] + 250), 0x00FFFFu);
  }
  // The picture swells with the zoom: its top edge climbs from about row 83 to 14.
  auto topEdge = [&](int32_t t) {
    for (const FrameRecord& f : Frames) {
      if (static_cast<int64_t>(f.tick - start) - 200 != t) continue;
      for (int32_t y = 0; y < 200; ++y) {
        if (f.pixels[y * 320 + 160] == Colours[1]) return y;
      }
    }
    return -1;
  };
  EXPECT_NEAR(topEdge(352), 84, 2);  // the key row sits above the colour
  EXPECT_NEAR(topEdge(451), 15, 2);
  // The sway moves the fog away from the centre late in the part.
  int32_t cyanLate = 0;
  for (const FrameRecord& f : Frames) cyanLate += static_cast<int64_t>(f.tick - start) > 2300 && f.pixels[100 * 320 + 160] == 0x00FFFFu;
  EXPECT_LT(cyanLate, 600);
}

TEST_F(FogTunnelPartTest, LongerFramesKeepTheTiming) {
  // Two ticks a frame: T steps by 2, the part still ends at 3000.
  VirtualSetTicksPerFrame(2);
  const uint64_t start = VirtualTicks();
  RunFogTunnel();
  EXPECT_LE(VirtualTicks() - start, 3204u);
  EXPECT_GE(VirtualTicks() - start, 3200u);
  EXPECT_NEAR(TunnelCameraZ, 10.0f + 5 * 3200, 12.0f);
}

TEST_F(FogTunnelPartTest, AFrameWithoutATickStandsStill) {
  FogTunnelState state;
  StartFogTunnel(state);
  std::vector<uint32_t> first(64000), again(64000);
  state.ticks = 120;  // the first picture, on its way up
  FogTunnelFrame(state, first.data(), 1);
  FogTunnelFrame(state, first.data(), 1);
  // The view takes the zoom entry that the last tick reached: after that, frames
  // without a tick are all alike.
  FogTunnelFrame(state, first.data(), 0);
  const float fov = TunnelFov, z = TunnelCameraZ;
  const int32_t zoom = state.zoomIndex, ticks = state.ticks;
  FogTunnelFrame(state, first.data(), 0);
  FogTunnelFrame(state, again.data(), 0);
  EXPECT_EQ(first, again);
  EXPECT_EQ(TunnelFov, fov);
  EXPECT_EQ(TunnelCameraZ, z);
  EXPECT_EQ(state.zoomIndex, zoom);
  EXPECT_EQ(state.ticks, ticks);
  EXPECT_EQ(first[100 * 320 + 160], Colours[0]);
  EndFogTunnel(state);
}

class GreetingsPartTest : public PartsTest {
 protected:
  void SetUp() override {
    savedFont_ = FontPicture;
    savedSlem_ = Slem256Picture;
    savedEnv_ = EnvPicture;
    font_.assign(FontPicturePixels, 0);
    for (int32_t g = 0; g < 30; ++g) {
      for (int32_t r = 1; r < 32; ++r) {
        for (int32_t c = 1; c < 32; ++c) font_[((g / 10) * 32 + r) * 320 + (g % 10) * 32 + c] = GlyphColour(g);
      }
    }
    slem_.assign(65536, 0xA514);
    env_.assign(65536, 0x07E0);
    FontPicture = font_.data();
    Slem256Picture = slem_.data();
    EnvPicture = env_.data();
    std::vector<std::pair<int32_t, uint8_t>> syncs;
    for (int32_t i = 0; i < 10; ++i) syncs.push_back({4 + 4 * i, static_cast<uint8_t>(112 + i)});
    syncs.push_back({46, 5});
    StartModule("greet-part", SyncModule(64, syncs));
    // The renderer as start-up sets it up (once: nothing frees its buffers).
    static const bool rendererReady = [] {
      InitRenderer(320, 200);
      ClearDepth();
      SetViewport(320, 200);
      SetClip(0, 0, 319, 199, 40);
      return true;
    }();
    (void)rendererReady;
  }
  void TearDown() override {
    PartsTest::TearDown();
    FontPicture = savedFont_;
    Slem256Picture = savedSlem_;
    EnvPicture = savedEnv_;
  }
  static uint16_t GlyphColour(int32_t g) { return static_cast<uint16_t>(0x8000 | (g + 1) * 0x21); }

  // How many letters of a text stand at (x, y) in a frame (letters under the
  // tumbling object's corner of the frame are not looked at).
  static int32_t LettersAt(const FrameRecord& f, const char* text, int32_t x, int32_t y, int32_t* looked) {
    int32_t found = 0;
    *looked = 0;
    for (int32_t k = 0; text[k]; ++k) {
      const int32_t cx = x + 32 * k + 16, cy = y + 16;
      if (cx >= 200 && cy >= 100) continue;
      ++*looked;
      found += Packed(f.pixels[cy * 320 + cx]) == GlyphColour(BigGlyph(text[k]));
    }
    return found;
  }

  uint16_t* savedFont_ = nullptr;
  uint16_t* savedSlem_ = nullptr;
  uint16_t* savedEnv_ = nullptr;
  std::vector<uint16_t> font_, slem_, env_;
};

TEST_F(GreetingsPartTest, NamesOnTheirSyncValuesUntilFive) {
  ResetRandom();
  RunGreetings();
  EXPECT_EQ(SyncValue, 5);
  EXPECT_EQ(BlobBuffer, nullptr);
  EXPECT_EQ(BlobSprite, nullptr);

  // Where the names stand: the part's first twenty random numbers, x modulo the room
  // left by the name's letters of 34 pixels and y modulo 165 (16838 % 48 and 5758 % 165
  // for MOONSOFT).
  const int32_t px[10] = {38, 63, 79, 42, 0, 81, 84, 81, 19, 45};
  const int32_t py[10] = {148, 25, 17, 159, 126, 62, 15, 53, 63, 156};
  int32_t shown[10] = {};
  for (const FrameRecord& f : Frames) {
    ASSERT_EQ(f.pixels.size(), 64000u);
    int32_t looked = 0;
    const bool nameShown = f.sync >= 112 && f.sync <= 121;
    if (!nameShown) {
      ASSERT_EQ(LettersAt(f, "GREETS", 50, 3, &looked), 6);  // a name may stand over it
    }
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t found = LettersAt(f, GreetNames[i], px[i], py[i], &looked);
      if (f.sync == 112 + i) {
        // Drawn after the inversion; only the object, at the edge of the corner left
        // out, may cover a letter.
        if (looked > 0) {
          ASSERT_GE(found, looked - 1) << GreetNames[i];
        }
        ++shown[i];
      } else if (looked > 1) {
        ASSERT_LT(found, looked) << GreetNames[i] << " at sync " << f.sync;
      }
    }
  }
  for (int32_t i = 0; i < 10; ++i) EXPECT_GT(shown[i], 10) << GreetNames[i];
}

TEST_F(GreetingsPartTest, LensBallsAndObjectMoveWithTheTicks) {
  RunGreetings();
  ASSERT_GT(Frames.size(), 100u);
  // The first frame has no tick: the warp grid is still 0, every block samples the
  // black texel (0, 0); the balls at the top invert it to white.
  const FrameRecord& first = Frames[0];
  int32_t white = 0, black = 0, green = 0;
  for (int32_t i = 0; i < 64000; ++i) {
    const uint16_t p = Packed(first.pixels[i]);
    white += p == 0xFFFF;
    black += p == 0x0000;
    green += p == 0x07E0;
  }
  EXPECT_GT(black, 40000);
  EXPECT_GT(white, 500);
  EXPECT_GT(green, 50);  // the object, textured with the green environment map
  // Later the lens shows the picture (0xA514) and its negative (0x5AEC) under the balls.
  const FrameRecord& later = Frames[Frames.size() / 2];
  int32_t picture = 0, negative = 0;
  for (const uint32_t rgb : later.pixels) {
    picture += Packed(rgb) == 0xA514;
    negative += Packed(rgb) == 0x5AEC;
  }
  EXPECT_GT(picture, 5000);
  EXPECT_GT(negative, 100);
  // The object turns: its pixels differ between frames far apart.
  int32_t changed = 0;
  for (int32_t y = 110; y < 200; ++y) {
    for (int32_t x = 210; x < 320; ++x) {
      changed += (Packed(Frames[10].pixels[y * 320 + x]) == 0x07E0) != (Packed(Frames[60].pixels[y * 320 + x]) == 0x07E0);
    }
  }
  EXPECT_GT(changed, 50);
}

TEST_F(GreetingsPartTest, AFrameWithoutATickOnlySeedsAndFalls) {
  std::vector<uint16_t> frame(64000);
  GreetState state;
  StartGreetings(state, frame.data());
  GreetFrame(state, frame.data(), 0, 0);
  // No tick yet: the grid is still 0, so every block samples texel (0, 0), black.
  EXPECT_EQ(frame[199 * 320 + 0], 0x0000);
  EXPECT_EQ(GreetWarp->gx[500], 0);
  GreetFrame(state, frame.data(), 3, 0);
  const WarpPoints grid = *GreetWarp;
  const GreetState before = state;
  const uint16_t angle = GreetObject.angleB;
  const NoiseField noise = *GreetNoise;
  GreetFrame(state, frame.data(), 0, 0);
  EXPECT_EQ(std::memcmp(GreetWarp->gx, grid.gx, sizeof grid.gx), 0);
  EXPECT_EQ(std::memcmp(GreetWarp->gy, grid.gy, sizeof grid.gy), 0);
  EXPECT_EQ(GreetObject.angleB, angle);
  for (int32_t i = 0; i < BallCount; ++i) {
    EXPECT_EQ(state.balls[i].x, before.balls[i].x);
    EXPECT_EQ(state.balls[i].y, before.balls[i].y);
    EXPECT_FLOAT_EQ(state.balls[i].ySpeed, before.balls[i].ySpeed + 0.05f);
  }
  // Only the seeded cells of the noise changed.
  for (int32_t k = 0; k < NoiseCells; ++k) {
    if (k >= NoiseFrameSeedCell && k < NoiseFrameSeedCell + NoiseSeedCount) continue;
    ASSERT_EQ(GreetNoise->a[k], noise.a[k]) << k;
    ASSERT_EQ(GreetNoise->b[k], noise.b[k]) << k;
  }
  GreetFrame(state, frame.data(), 2, 0);
  EXPECT_EQ(GreetObject.angleB, static_cast<uint16_t>(angle + 1200));
  EndGreetings();
}

}  // namespace
