/*
 * Checks the fog tunnel from a single traced ray to the finished 320 x 200 frame. A ray yields
 * depth, angle and light; storing it in the grid turns light into a fog value, and the fill
 * interpolates the grid over 8 x 8 pixel blocks, fetches a texel for each pixel and adds the fog
 * to blue and green. Most fill tests skip the tracing and write grid values by hand, so the
 * expected pixels can be worked out on paper. The view settings are globals shared by all tests,
 * which is why the fixture resets them around each one. The last tests cover the zoomed picture
 * overlay and the widening of 16-bit texels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "effects/FogTunnel.h"

namespace {

class FogTunnelTest : public ::testing::Test {
 protected:
  // Tests assign sway, camera and field of view directly, so the reset runs on both sides: a test
  // neither inherits a changed view nor leaves one behind.
  void SetUp() override { ResetTunnelView(); }
  void TearDown() override { ResetTunnelView(); }

  // A grid with the same values everywhere.
  static TunnelGrid Uniform(int32_t depth, int32_t angle, int32_t fog) {
    TunnelGrid grid;
    for (int32_t n = 0; n < TunnelGridPoints; ++n) {
      grid.depth[n] = depth;
      grid.angle[n] = angle;
      grid.fog[n] = fog;
    }
    return grid;
  }

  // Every texel holds its own index, so a pixel tells which texel it came from.
  static std::vector<uint32_t> IndexTexture() {
    std::vector<uint32_t> texture(TunnelTexturePixels);
    // The index goes into the upper 16 bits because fog changes just the blue and green bytes;
    // shifting a pixel right by 16 recovers the texel whatever the fog was.
    for (int32_t i = 0; i < TunnelTexturePixels; ++i) texture[i] = static_cast<uint32_t>(i) << 16;
    return texture;
  }

  // The fill pattern marks pixels that a draw call left alone.
  std::vector<uint32_t> frame = std::vector<uint32_t>(320 * 200, 0xDEADBEEFu);
};

TEST_F(FogTunnelTest, AngleScaleIsFourTimesAtanOfTwoAsAFloat) {
  EXPECT_EQ(TunnelAngleScale, 4.428595066070557f);
}

TEST_F(FogTunnelTest, RayAlongTheAxisIsFog) {
  const TunnelPoint point = TraceTunnelPoint(20, 13);
  EXPECT_EQ(point.light, 0);
  // Starts from zeros so that the 128, 128, 255 checked below must have been stored by the trace.
  TunnelGrid grid = Uniform(0, 0, 0);
  TraceTunnelGrid(grid);
  const int32_t n = 13 * TunnelGridColumns + 20;
  EXPECT_EQ(grid.depth[n], 128);
  EXPECT_EQ(grid.angle[n], 128);
  EXPECT_EQ(grid.fog[n], 255);
}

TEST_F(FogTunnelTest, EveryRayStaysInItsByteRanges) {
  for (const float sway : {0.0f, 0.37f, -2.5f}) {
    TunnelSwayX = sway;
    TunnelSwayY = -sway / 2;
    TunnelCameraZ = 16010.0f;
    for (int32_t gy = 0; gy < TunnelGridRows; ++gy) {
      for (int32_t gx = 0; gx < TunnelGridColumns; ++gx) {
        const TunnelPoint p = TraceTunnelPoint(gx, gy);
        ASSERT_GE(p.depth, 0);
        ASSERT_LE(p.depth, 255);
        ASSERT_GE(p.angle, 0);
        // Half a turn is the largest angle: pi * 256 / 4.4286 = 181.6, truncated to 181. The angle
        // therefore never uses the full byte range.
        ASSERT_LE(p.angle, 181);
        ASSERT_GE(p.light, 0);
        ASSERT_LE(p.light, 255);
      }
    }
  }
}

TEST_F(FogTunnelTest, NearRaysAreBrightAndFarRaysDark) {
  // The corner ray meets the wall soon (t = 256 / 0.766), the one next to the axis
  // far away (t = 256 * 20.02): light 50000 / t.
  EXPECT_EQ(TraceTunnelPoint(0, 0).light, 149);
  const TunnelPoint far = TraceTunnelPoint(21, 13);
  EXPECT_EQ(far.light, 9);
  EXPECT_EQ(far.angle, 0);  // straight to the right: atan2(0, x) = 0
  EXPECT_EQ(TraceTunnelPoint(19, 13).angle, 181);  // to the left: pi * 256 / scale
}

struct FogCase {
  int32_t light;
  int32_t depth, angle, fog;  // what the grid stores
  uint32_t addedByte;         // what the pixels get on blue and green
};

TEST_F(FogTunnelTest, LightDecidesTheFog) {
  // The switch lies between light 30 and 31. Up to 30 the traced depth and angle are replaced by
  // 128 and the fog is full; from 31 on they are kept and the fog is the negated light, whose low
  // byte is added: -31 gives 256 - 31 = 225.
  const FogCase cases[] = {
      {0, 128, 128, 255, 255},
      {30, 128, 128, 255, 255},
      {31, 7, 9, -31, 225},
      {255, 7, 9, -255, 1},
  };
  // With blue and green at zero the pixel shows the added fog byte itself, and the red value
  // proves that fog leaves red alone.
  const std::vector<uint32_t> texture(TunnelTexturePixels, 0x00300000u);  // red only
  for (const FogCase& c : cases) {
    SCOPED_TRACE(c.light);
    TunnelGrid grid = Uniform(0, 0, 0);
    for (int32_t n = 0; n < TunnelGridPoints; ++n) StoreTunnelPoint(grid, n, {7, 9, c.light});
    EXPECT_EQ(grid.depth[0], c.depth);
    EXPECT_EQ(grid.angle[0], c.angle);
    EXPECT_EQ(grid.fog[0], c.fog);
    DrawGridTunnel(grid, texture.data(), frame.data());
    for (const uint32_t p : frame) {
      ASSERT_EQ(p, 0x00300000u | c.addedByte << 8 | c.addedByte);
    }
  }
}

TEST_F(FogTunnelTest, BlueAndGreenSaturate) {
  const std::vector<uint32_t> texture(TunnelTexturePixels, 0xAB40E4F0u);  // green 228, blue 240
  // Fog 30 takes green to 258 and blue to 270, both held at 255 with no carry into red. The dim
  // texture stays below the limit: 0x20 + 30 = 0x3E and 0x30 + 30 = 0x4E.
  const TunnelGrid grid = Uniform(0, 0, 30);
  DrawGridTunnel(grid, texture.data(), frame.data());
  EXPECT_EQ(frame[0], 0xAB40FFFFu);
  const std::vector<uint32_t> dim(TunnelTexturePixels, 0x00102030u);
  DrawGridTunnel(grid, dim.data(), frame.data());
  EXPECT_EQ(frame[12345], 0x00103E4Eu);
}

TEST_F(FogTunnelTest, DepthFoldsAcrossTheWrapAndRunsIntoTheNextRow) {
  // Depth 250 on the block's left corners and 4 on its right: +10 over the block.
  TunnelGrid grid = Uniform(250, 5, 0);
  // The same change in each grid row keeps the depth constant vertically, so all eight pixel rows
  // of the block must match. The difference 4 - 250 = -246 folds to +10, a step of 1.25 per pixel:
  // the fourth pixel is 253.75, read as 253.
  for (int32_t gy = 0; gy < TunnelGridRows; ++gy) grid.depth[gy * TunnelGridColumns + 1] = 4;
  const std::vector<uint32_t> texture = IndexTexture();
  DrawGridTunnel(grid, texture.data(), frame.data());
  const int32_t columns[8] = {250, 251, 252, 253, 255, 256, 257, 258};
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t c = 0; c < 8; ++c) {
      // Column 256 of row 5 is column 0 of row 6.
      EXPECT_EQ(frame[row * 320 + c] >> 16, static_cast<uint32_t>(5 * 256 + columns[c])) << c;
    }
  }
  // And back the short way from 4 to 250 in the next block: -10 over the block.
  EXPECT_EQ(frame[8] >> 16, static_cast<uint32_t>(5 * 256 + 4));
  // Seven steps of -1.25 from 4 give -4.75, which rounds down to -5 and not toward zero, so the
  // texel comes from the end of row 4.
  EXPECT_EQ(frame[15] >> 16, static_cast<uint32_t>(5 * 256 + 4 - 9));
}

TEST_F(FogTunnelTest, FogFoldsFromNearWallToFogPoint) {
  // -200 at the left, a fog point (255) at the right: a step of +199 / 8 per pixel.
  TunnelGrid grid = Uniform(0, 0, -200);
  // The difference 255 - (-200) = 455 exceeds half the byte range and folds to 455 - 256 = 199.
  for (int32_t gy = 0; gy < TunnelGridRows; ++gy) grid.fog[gy * TunnelGridColumns + 1] = 255;
  const std::vector<uint32_t> texture(TunnelTexturePixels, 0);
  DrawGridTunnel(grid, texture.data(), frame.data());
  for (int32_t c = 0; c < 8; ++c) {
    // 16.16 fixed point: 199 * 65536 / 8 = 0x18E000. The right shift rounds down, so at c = 7 the
    // value -25.875 becomes -26.
    const int32_t fog = (-200 * 65536 + c * 0x18E000) >> 16;
    EXPECT_EQ(frame[c] & 0xFFu, static_cast<uint32_t>(fog) & 0xFFu) << c;
  }
  EXPECT_EQ(frame[7] & 0xFFu, 230u);  // -26; the block's end, -1 (byte 255), is not drawn
}

TEST_F(FogTunnelTest, EveryPixelIsWrittenOnce) {
  const TunnelGrid grid = Uniform(3, 2, 0);
  const std::vector<uint32_t> texture = IndexTexture();
  DrawGridTunnel(grid, texture.data(), frame.data());
  // A skipped pixel would still hold the fixture's fill pattern and fail here.
  for (const uint32_t p : frame) ASSERT_EQ(p, static_cast<uint32_t>(2 * 256 + 3) << 16);
}

TEST_F(FogTunnelTest, FastFillAgreesWithReference) {
  std::mt19937 generator(11);
  std::vector<uint32_t> texture(TunnelTexturePixels);
  for (uint32_t& t : texture) t = generator();
  std::uniform_int_distribution<int32_t> byte(0, 255), light(0, 255);
  int32_t compared = 0;
  for (int32_t round = 0; round < 6; ++round) {
    TunnelGrid grid;
    if (round == 0) {
      TraceTunnelGrid(grid);
    } else {
      // Random planes, fog points among them, and the fold in every direction.
      for (int32_t n = 0; n < TunnelGridPoints; ++n) StoreTunnelPoint(grid, n, {byte(generator), byte(generator) % 182, light(generator)});
    }
    std::vector<uint32_t> expected(320 * 200, 1);
    DrawGridTunnelReference(grid, texture.data(), expected.data());
    for (const TunnelFill fill : {TunnelFill::FourLanes, TunnelFill::EightLanes}) {
      // Prefilled with 2 where the reference frame has 1, so a pixel that both fills miss still
      // shows up as a difference.
      std::vector<uint32_t> actual(320 * 200, 2);
      if (!DrawGridTunnelUsing(fill, grid, texture.data(), actual.data())) continue;  // not on this machine
      ++compared;
      ASSERT_EQ(expected, actual) << round << " " << static_cast<int>(fill);
    }
    std::vector<uint32_t> actual(320 * 200, 2);
    DrawGridTunnel(grid, texture.data(), actual.data());
    ASSERT_EQ(expected, actual) << round;
    TunnelSwayX = 1.5f;
    TunnelFov = 77.0f;
  }
#if defined(__SSE2__)
  // Unsupported fills are skipped silently above; this makes sure that at least one comparison per
  // round, on average, really took place.
  EXPECT_GE(compared, 6);
#endif
}

TEST_F(FogTunnelTest, PictureRectangleFollowsTheZoom) {
  const TunnelPictureRect small = TunnelPictureRectFor(20);
  EXPECT_TRUE(small.x0 == 133 || small.x0 == 134) << small.x0;
  EXPECT_EQ(small.y0, 83);
  EXPECT_NEAR(small.width, 52, 1);
  EXPECT_EQ(small.height, 34);
  // Both rectangles stay centred near (160, 100): 83 + 34 / 2 = 100 for the small one, 14 + 171 /
  // 2 = 99.5 for the large one.
  const TunnelPictureRect large = TunnelPictureRectFor(101);
  EXPECT_EQ(large.x0, 28);
  EXPECT_EQ(large.y0, 14);
  EXPECT_EQ(large.width, 263);
  EXPECT_EQ(large.height, 171);
  EXPECT_LE(large.x0 + large.width, 320);
  EXPECT_LE(large.y0 + large.height, 200);
}

TEST_F(FogTunnelTest, ScaledPictureSkipsTheKeyAndStaysInItsRectangle) {
  std::vector<uint32_t> picture(256 * 128);
  for (int32_t i = 0; i < 256 * 128; ++i) picture[i] = static_cast<uint32_t>(i);
  // Halving 256 x 128 to 128 x 64 reads every second texel, so texel (4, 2) lands on pixel (10 +
  // 2, 20 + 1) = (12, 21), the one hole expected below.
  picture[2 * 256 + 4] = TunnelPictureKey;
  DrawScaledPicture(10, 20, 128, 64, picture.data(), frame.data());
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const uint32_t p = frame[y * 320 + x];
      const bool inside = x >= 10 && x < 138 && y >= 20 && y < 84;
      if (!inside || (x == 12 && y == 21)) {
        ASSERT_EQ(p, 0xDEADBEEFu) << x << "," << y;
      } else {
        ASSERT_EQ(p, static_cast<uint32_t>((y - 20) * 2 * 256 + (x - 10) * 2)) << x << "," << y;
      }
    }
  }
}

TEST_F(FogTunnelTest, MessTexelsWidenWithoutAKey) {
  // The 5-6-5 fields move to the top of their bytes and the low bits stay zero, so full white
  // becomes F8 FC F8 and not FF FF FF.
  EXPECT_EQ(WidenTunnelTexel(0xFFFF), 0x00F8FCF8u);
  EXPECT_EQ(WidenTunnelTexel(0x0000), 0u);
  EXPECT_EQ(WidenTunnelTexel(0x8410), 0x00808080u);
}

}  // namespace
