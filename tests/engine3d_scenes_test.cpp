// Glow sprites, the shot's trail and the scenes' timing on the virtual backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Tables.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/Object3DWriter.h"
#include "writers/XmWriter.h"

namespace {

class GlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSinCosTables();
    InitEngine(320, 200, 16);
    BuildGlowMap();
    SetCameraAngles(0, 0, 0);
    SetCameraPosition(0, 0, 0);
    ClearDepthBuffer();
    std::memset(ColourPixels(), 0, EnginePixels * 2);
  }
  static uint16_t Pixel(int32_t x, int32_t y) { return ColourPixels()[y * 320 + x]; }
  static int32_t Changed() {
    int32_t n = 0;
    for (int32_t i = 0; i < EnginePixels; ++i) n += ColourPixels()[i] != 0;
    return n;
  }
};

uint16_t Half(uint16_t c, uint16_t g) {
  return static_cast<uint16_t>((((c >> 11) + (g >> 11)) >> 1) << 11 |
                               ((((c >> 5) & 63) + ((g >> 5) & 63)) >> 1) << 5 | (((c & 31) + (g & 31)) >> 1));
}

TEST_F(GlowTest, DepthRules) {
  DrawGlowSprite(0, 0, 5.9f, 1);  // depth 5: not drawn
  DrawGlowSprite(0, 0, -10, 1);   // behind the camera
  EXPECT_EQ(Changed(), 0);
  DrawGlowSprite(0, 0, 6.5f, 1);
  EXPECT_GT(Changed(), 0);

  // Hidden by anything at its depth or nearer; it never writes the depth buffer.
  ClearDepthBuffer();
  std::memset(ColourPixels(), 0, EnginePixels * 2);
  for (int32_t i = 0; i < EnginePixels; ++i) DepthValues()[i] = 10u * 65536u;
  DrawGlowSprite(0, 0, 10.5f, 1);
  EXPECT_EQ(Changed(), 0);
  DrawGlowSprite(0, 0, 9.5f, 1);
  EXPECT_GT(Changed(), 0);
  for (int32_t i = 0; i < EnginePixels; ++i) ASSERT_EQ(DepthValues()[i], 10u * 65536u);
}

TEST_F(GlowTest, SpritesBlendAndClipAtTheEdges) {
  // At camera depth 256 world units are pixels: a square of 64 around the centre.
  DrawGlowSprite(0, 0, 256, 32);
  const uint16_t glow = GlowMap[32 * 64 + 32];
  EXPECT_EQ(Pixel(160, 100), Half(0, glow));
  EXPECT_EQ(Pixel(128, 68), Half(0, GlowMap[0]));
  std::vector<uint16_t> whole(ColourPixels(), ColourPixels() + EnginePixels);
  DrawGlowSprite(0, 0, 256, 32);
  EXPECT_EQ(Pixel(160, 100), Half(Half(0, glow), glow));  // the later over the earlier

  // Reaching past the left edge: the on-screen half is sampled as in the whole square.
  std::memset(ColourPixels(), 0, EnginePixels * 2);
  DrawGlowSprite(-160, 0, 256, 32);
  for (int32_t y = 68; y < 132; ++y) {
    for (int32_t j = 0; j < 32; ++j) ASSERT_EQ(Pixel(j, y), whole[y * 320 + 160 + j]) << j << "," << y;
  }
  // Far past every edge: nothing, and no write outside the buffers.
  DrawGlowSprite(0, 0, 256, 100000);
  DrawGlowSprite(1e30f, -1e30f, 300, 2);
}

TEST_F(GlowTest, TrailAppearsFromFrame17AndIsCompleteFrom36) {
  // Track 4 at frame i sits at column 160 + (i - 12) x 12, row 100, depth 100.
  std::vector<std::vector<MovementNumbers>> frames(40, std::vector<MovementNumbers>(5));
  for (int32_t i = 0; i < 40; ++i) frames[i][4] = MovementNumbersFor((i - 12) * 12 * 100.0 / 256, 0, 100, 0, 0, 0);
  const std::vector<uint8_t> bytes = WriteMovement(5, frames);
  const Movement m = ParseMovement(bytes.data(), bytes.size(), 40);
  ASSERT_EQ(m.trackCount, 5);
  auto drawn = [](int32_t i) {
    const int32_t x = 160 + (i - 12) * 12;
    return x >= 0 && x < 320 && Pixel(x, 100) != 0;
  };
  const struct {
    int32_t f, first, last;  // the frames whose sprites show
  } cases[] = {{16, 0, -1}, {17, 1, 1}, {20, 1, 4}, {35, 1, 19}, {36, 1, 20}, {38, 3, 22}};
  for (const auto& c : cases) {
    std::memset(ColourPixels(), 0, EnginePixels * 2);
    ShotTrail(m, c.f);
    for (int32_t i = 0; i < 26; ++i) EXPECT_EQ(drawn(i), i >= c.first && i <= c.last) << c.f << ": " << i;
  }
}

ObjectMesh Cube() {
  ObjectMesh mesh;
  for (int32_t i = 0; i < 8; ++i) mesh.vertices.push_back({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f, {}});
  const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    ObjectFace a, b;
    a.a = q[0], a.b = q[1], a.c = q[2];
    b.a = q[0], b.b = q[2], b.c = q[3];
    mesh.faces.push_back(a);
    mesh.faces.push_back(b);
  }
  return mesh;
}

class SceneTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    const std::string dir = MakeTempDir("engine3d_scenes");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(dir + "/m.xm", WriteXm(SyncModule(16, {}))));
    // Fixture objects under the show's names, and short movements whose track 2
    // stands at x = frame index.
    std::vector<std::vector<MovementNumbers>> frames(12, std::vector<MovementNumbers>(5));
    for (int32_t f = 0; f < 12; ++f) {
      frames[f][0] = MovementNumbersFor(0, 0, -30, 0, 0, 0);
      frames[f][2] = MovementNumbersFor(f, 0, 0, 0, 10.0 * f, 0);
      frames[f][3] = MovementNumbersFor(-5, 0, 0, 0, 0, 0);
      frames[f][4] = MovementNumbersFor(5, 0, f, 0, 0, 0);
    }
    std::vector<ArchiveFile> files;
    for (const char* name : {"ship1.3d", "lowc.3d", "obuk.3d", "can.3d", "skott.3d", "glob.3d"}) {
      files.push_back({name, WriteObject3D({Cube()})});
    }
    for (const char* name : {"can.mov", "tupo.mov", "skjut.mov", "obuk1.mov"}) files.push_back({name, WriteMovement(5, frames)});
    ASSERT_NO_FATAL_FAILURE(UseArchive(dir + "/obuk.dat", files));
    ASSERT_TRUE(DisplayOpen(ModeRgb565));
    DisplayCreateSurface(ModeRgb565);
    BuildSinCosTables();
    Load3DAssets();
    StartMusic("m.xm");
  }
  void TearDown() override { StopMusic(); }
};

TEST_F(SceneTimingTest, FrameIndexIsHalfTheTicks) {
  ASSERT_EQ(SkjutMovement.frameCount, 12);
  const ObjectBinding bindings[] = {{2, &Ship1Object}};
  // One tick a frame: indices 0, 0, 1, 1, ... 9, 9, then 10 ends it: 21 frames.
  uint32_t start = TickCounter.load();
  PlayMovementScene(SkjutMovement, 10, bindings, 1, true);
  EXPECT_EQ(TickCounter.load() - start, 21u);
  EXPECT_FLOAT_EQ(BurstOrigin.x, static_cast<float>(10 * 39.73 * 0.025169896803423103));
  // Three ticks a frame: indices 0, 1, 3, 4, 6, 7, 9, then 10: 8 frames.
  VirtualSetTicksPerFrame(3);
  start = TickCounter.load();
  PlayMovementScene(SkjutMovement, 10, bindings, 1, true);
  EXPECT_EQ(TickCounter.load() - start, 24u);
  // Slow frames run the index past the loaded frames: the last one is used.
  VirtualSetTicksPerFrame(40);
  PlayMovementScene(SkjutMovement, 10, bindings, 1, true);
  EXPECT_FLOAT_EQ(BurstOrigin.x, static_cast<float>(11 * 39.73 * 0.025169896803423103));
  VirtualSetTicksPerFrame(1);
}

TEST_F(SceneTimingTest, FiveScenesRunTheirLengths) {
  const uint32_t start = TickCounter.load();
  Run3DScenes();
  // Each scene presents 2 x end + 1 frames of one tick: 799, 399, 199, 749 and 300
  // indices at 35 a second, about 70 seconds in all.
  EXPECT_EQ(TickCounter.load() - start, 2u * (799 + 399 + 199 + 749 + 300) + 5);
  EXPECT_NEAR((TickCounter.load() - start) / 70.0, 69.96, 0.01);
}

}  // namespace
