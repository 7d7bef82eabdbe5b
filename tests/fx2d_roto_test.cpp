#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "assets/Tables.h"
#include "effects/RotoLayers.h"

namespace {

constexpr int32_t Pixels = 320 * 200;

std::vector<uint16_t> Texture(uint32_t seed, int32_t transparentPercent) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int32_t> percent(0, 99);
  std::uniform_int_distribution<int32_t> colour(1, 0xFFFF);
  std::vector<uint16_t> texture(65536);
  for (uint16_t& t : texture)
    t = percent(generator) < transparentPercent ? 0 : static_cast<uint16_t>(colour(generator));
  return texture;
}

class RotoTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildRotationTables(); }
};

TEST_F(RotoTest, FastLayerAgreesWithReference) {
  const std::vector<uint16_t> texture = Texture(7, 40);
  struct Case {
    int16_t uc, vc, zoom;
    uint8_t angle;
  };
  // Depths of the show, a magnified one, zero, negative ones (after a long frame) and
  // steps large enough to wrap the 16-bit coordinates within a row.
  const Case cases[] = {{0, 0, 200, 0},         {12345, 0, 400, 64},     {-11072, 0, 800, 200},
                        {0, 0, 1, 17},          {0, 0, 0, 99},           {-32768, 77, -300, 128},
                        {32767, -5, 32767, 33}, {100, 200, -32768, 255}, {0, 0, 256, 32}};
  for (const Case& c : cases) {
    std::vector<uint16_t> expected(Pixels), actual(Pixels);
    for (int32_t i = 0; i < Pixels; ++i) expected[i] = actual[i] = static_cast<uint16_t>(i * 31);
    RotoZoomLayerReference(c.uc, c.vc, c.zoom, c.angle, texture.data(), expected.data());
    RotoZoomLayer(c.uc, c.vc, c.zoom, c.angle, texture.data(), actual.data());
    ASSERT_EQ(expected, actual) << c.uc << " " << c.zoom << " " << int(c.angle);
  }
}

TEST_F(RotoTest, CentreSampleAndTransparentTexels) {
  // At depth 256 and angle 0 a row steps one texel a pixel; pixel (x, 100) samples
  // column 128 + x + 1 - 160 of texture row 128.
  std::vector<uint16_t> texture(65536, 0);
  texture[128 * 256 + 128] = 0x1111;
  texture[128 * 256 + 129] = 0x2222;
  for (auto draw : {RotoZoomLayerReference, RotoZoomLayer}) {
    std::vector<uint16_t> frame(Pixels, 0x7777);
    draw(0, 0, 256, 0, texture.data(), frame.data());
    EXPECT_EQ(0x1111, frame[100 * 320 + 159]);
    EXPECT_EQ(0x2222, frame[100 * 320 + 160]);
    int32_t kept = 0;
    for (uint16_t p : frame) kept += p == 0x7777;
    EXPECT_EQ(Pixels - 2, kept);  // texels of 0 leave the old pixels
  }
}

TEST_F(RotoTest, IndexCarriesFromColumnIntoRow) {
  // At angle 0 and depth 256 pixel (159, 100) samples u = uc: with uc = 0x7F00 it reads
  // column 0x7F + 0x80 = 0xFF of row 0x80; one pixel on, 0x80 + 0x80 carries into the
  // row byte and reads column 0 of row 0x81, not column 0 of row 0x80.
  std::vector<uint16_t> texture(65536, 0);
  texture[0x80FF] = 0x00AA;  // row 0x80, column 0xFF
  texture[0x8100] = 0x00BB;  // row 0x81, column 0x00: reached by the carry
  texture[0x8000] = 0x00CC;  // row 0x80, column 0x00: what a wrap inside the row would read
  for (auto draw : {RotoZoomLayerReference, RotoZoomLayer}) {
    std::vector<uint16_t> frame(Pixels, 0);
    draw(0x7F00, 0, 256, 0, texture.data(), frame.data());
    EXPECT_EQ(0x00AA, frame[100 * 320 + 159]);
    EXPECT_EQ(0x00BB, frame[100 * 320 + 160]);
  }
}

TEST(RotoMotionTest, AdvanceAndOrder) {
  RotoMotion motion;
  AdvanceRoto(motion, 0);  // no tick: nothing moves
  EXPECT_EQ(200, motion.depth[0]);
  EXPECT_EQ(0, motion.angle1);
  EXPECT_EQ(64, motion.angle2);

  AdvanceRoto(motion, 150);  // 200 - 300 = -100 -> 700
  EXPECT_EQ(700, motion.depth[0]);
  EXPECT_EQ(100, motion.depth[1]);
  EXPECT_EQ(300, motion.depth[2]);
  EXPECT_EQ(500, motion.depth[3]);
  EXPECT_EQ(1, motion.order);
  EXPECT_EQ(150, motion.angle1);
  EXPECT_EQ(214, motion.angle2);

  AdvanceRoto(motion, 300);  // three layers pass the viewer in one frame; angles wrap
  EXPECT_EQ(100, motion.depth[0]);
  EXPECT_EQ(300, motion.depth[1]);
  EXPECT_EQ(500, motion.depth[2]);
  EXPECT_EQ(700, motion.depth[3]);
  EXPECT_EQ(0, motion.order);  // 1 + 3 = 4 becomes 0
  EXPECT_EQ(static_cast<uint8_t>(450), motion.angle1);

  // The deepest layer is always drawn first.
  const int32_t expected[4][4] = {{3, 2, 1, 0}, {0, 3, 2, 1}, {1, 0, 3, 2}, {2, 1, 0, 3}};
  for (uint8_t order = 0; order < 4; ++order) {
    for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(expected[order][n], RotoLayerAt(order, n));
  }
  RotoMotion start;
  AdvanceRoto(start, 150);
  EXPECT_EQ(0, RotoLayerAt(start.order, 0));  // layer 0 went to the back (700)
}

TEST(RotoOffsetTest, TableAndItsEnds) {
  std::vector<int16_t> offsets(RotoOffsetEntries);
  BuildRotoOffsets(offsets.data());
  EXPECT_EQ(0, offsets[0]);
  EXPECT_EQ(0, offsets[800]);                            // sin of just below pi
  EXPECT_EQ(static_cast<int16_t>(45922), offsets[100]);  // trunc(120000 sin(pi / 8)), low 16 bits
  EXPECT_EQ(offsets[100], RotoOffsetAt(offsets.data(), 100));
  // Depths outside the table (only after a frame of more than 400 ticks) read its ends.
  EXPECT_EQ(offsets[0], RotoOffsetAt(offsets.data(), -1000));
  EXPECT_EQ(offsets[800], RotoOffsetAt(offsets.data(), 20000));
}

TEST(RotoCreditTest, WhiteIsTransparentMagentaIsNot) {
  const uint16_t picture[2 * 3] = {0xFFFF, 0xF81F, 0x0000, 0x1234, 0xFFFF, 0xFFFE};
  std::vector<uint16_t> frame(Pixels, 0x5555);
  BlitCredit(picture, 3, 2, 317, 198, frame.data());
  EXPECT_EQ(0x5555, frame[198 * 320 + 317]);
  EXPECT_EQ(0xF81F, frame[198 * 320 + 318]);
  EXPECT_EQ(0x0000, frame[198 * 320 + 319]);
  EXPECT_EQ(0x1234, frame[199 * 320 + 317]);
  EXPECT_EQ(0x5555, frame[199 * 320 + 318]);
  EXPECT_EQ(0xFFFE, frame[199 * 320 + 319]);
}

}  // namespace
