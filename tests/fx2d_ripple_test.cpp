#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

#include "assets/Font.h"
#include "assets/Tables.h"
#include "base/Random.h"
#include "effects/Ripple.h"
#include "effects/RippleTitle.h"
#include "effects/WaterSimd.h"
#include "support/WaterSupport.h"

namespace {

void FillRandom(std::vector<uint8_t>& bytes, uint32_t seed, int32_t top) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int32_t> value(0, top);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(value(generator));
}

class RippleTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildSinCosTables(); }
};

TEST_F(RippleTest, FastStepAgreesWithReferenceOnEveryCell) {
  // Full byte range, margins included: sums up to 2040 and old values up to 255.
  for (bool avx2 : Avx2Choices()) {
    const Avx2Choice choice(avx2);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      PaddedHeightMap a, b;
      FillRandom(a.bytes, seed, seed == 4 ? 255 : 250);
      FillRandom(b.bytes, seed + 100, 255);
      PaddedHeightMap expected = b;
      RippleStepReference(a.cells(), expected.cells());
      RippleStep(a.cells(), b.cells());
      ASSERT_EQ(expected.bytes, b.bytes) << "seed " << seed << " avx2 " << avx2;
    }
  }
}

TEST_F(RippleTest, RuleForOneCell) {
  struct Case {
    uint8_t neighbour;  // all eight neighbours
    uint8_t old;
    uint8_t result;
  };
  const Case cases[] = {
      {10, 0, 20},    // 80 / 4
      {10, 20, 0},    // exactly zero
      {10, 21, 0},    // negative: the unsigned wrap gives a huge value, so 0
      {0, 255, 0},    // the most negative
      {125, 0, 0},    // 1000 / 4 = 250 is too high
      {124, 0, 248},  // 992 / 4
      {125, 1, 249},  // 250 - 1
      {255, 0, 0},    // 510
      {3, 1, 5},      // 24 / 4 - 1
  };
  for (const Case& c : cases) {
    for (auto step : {RippleStepReference, RippleStep}) {
      PaddedHeightMap a, b;
      const int32_t i = 100 * 320 + 160;
      for (int32_t n : {-321, -320, -319, -1, 1, 319, 320, 321}) a.cells()[i + n] = c.neighbour;
      a.cells()[i] = 200;  // the cell itself does not count
      b.cells()[i] = c.old;
      step(a.cells(), b.cells());
      EXPECT_EQ(c.result, b.cells()[i]) << int(c.neighbour) << " " << int(c.old);
    }
  }
}

TEST_F(RippleTest, StepReadsMarginsAndRowNeighboursButNeverWritesMargins) {
  PaddedHeightMap a, b;
  // The left neighbour of column 0 is the last cell of the row above.
  a.cells()[319] = 200;  // row 0, last column
  a.bytes[0] = 200;      // margin before the map: neighbour -321 of cell 0
  std::memset(b.bytes.data(), 7, HeightMapMargin);
  RippleStep(a.cells(), b.cells());
  EXPECT_EQ(50, b.cells()[320]);  // row 1 column 0: its neighbour -1 is cell 319
  EXPECT_EQ(100, b.cells()[0]);   // cell 0 sees the margin byte and, below left, cell 319
  for (int32_t i = 0; i < HeightMapMargin; ++i) ASSERT_EQ(7, b.bytes[i]);
  for (int32_t i = HeightMapMargin + WaterCells; i < HeightMapBytes; ++i) ASSERT_EQ(0, b.bytes[i]);
}

TEST_F(RippleTest, DropRingRadiusZeroStampsOneCell) {
  PaddedHeightMap m;
  DropRing(m.cells(), 17, 33, 0);
  int32_t stamped = 0;
  for (uint8_t v : m.bytes) stamped += v != 0;
  EXPECT_EQ(1, stamped);
  EXPECT_EQ(DropHeight, m.cells()[33 * 320 + 17]);
}

TEST_F(RippleTest, DropRingDropsPointsOutsideTheFrame) {
  // Half a turn below the centre (angles 0..170 degrees, sine >= 0).
  struct Case {
    int32_t x, y, radius;
  };
  for (const Case& c : {Case{319, 199, 3}, Case{0, 0, 3}, Case{319, 0, 2}, Case{0, 199, 3}, Case{160, 100, 3}}) {
    PaddedHeightMap m;
    DropRing(m.cells(), c.x, c.y, c.radius);
    for (int32_t i = 0; i < HeightMapMargin; ++i) ASSERT_EQ(0, m.bytes[i]);
    for (int32_t i = HeightMapMargin + WaterCells; i < HeightMapBytes; ++i) ASSERT_EQ(0, m.bytes[i]);
    // Every stamped cell is one of the ring's points inside the frame.
    std::vector<uint8_t> expected(WaterCells, 0);
    for (int32_t e = 0; e < 180; e += 10) {
      const int32_t px = static_cast<int32_t>(c.radius * CosTable[e] + c.x);
      const int32_t py = static_cast<int32_t>(c.radius * SinTable[e] + c.y);
      if (px >= 0 && px < 320 && py >= 0 && py < 200) expected[py * 320 + px] = DropHeight;
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m.cells())) << c.x << "," << c.y;
  }
  // In the bottom right corner the ring points right or down, out of the frame, except
  // the last one (170 degrees): trunc(3 cos + 319) = 316, trunc(3 sin + 199) = 199.
  PaddedHeightMap corner;
  DropRing(corner.cells(), 319, 199, 3);
  int32_t stamped = 0;
  for (uint8_t v : corner.bytes) stamped += v != 0;
  EXPECT_EQ(1, stamped);
  EXPECT_EQ(DropHeight, corner.cells()[199 * 320 + 316]);
}

TEST_F(RippleTest, DisplacementWrapsAroundThePicture) {
  std::vector<uint16_t> background(WaterCells);
  for (int32_t i = 0; i < WaterCells; ++i) background[i] = static_cast<uint16_t>(i);
  PaddedHeightMap h;
  // Cell 0: dx = (0 - 200) / 8 = -25 -> offset -25 wraps to 63975.
  h.cells()[1] = 200;
  // Last cell: dy = (249 - 0) / 8 = 31 through the margin -> 63999 + 31 * 320 - 64000.
  h.cells()[63999] = 249;
  // Truncation toward zero: (0 - 7) / 8 = 0, (0 - 9) / 8 = -1.
  h.cells()[1000 * 1 + 1] = 7;
  h.cells()[2000 + 320] = 9;
  for (int32_t path = 0; path < 3; ++path) {
    const Avx2Choice choice(path == 2 && UseAvx2);
    auto displace = path == 0 ? DisplaceBackgroundReference : DisplaceBackground;
    std::vector<uint16_t> frame(WaterCells, 0xABCD);
    displace(h.cells(), background.data(), frame.data());
    EXPECT_EQ(63975, frame[0]);
    EXPECT_EQ(63999 + 31 + 31 * 320 - 64000, frame[63999]);
    EXPECT_EQ(1000, frame[1000]);
    EXPECT_EQ(2000 - 320, frame[2000]);
    EXPECT_EQ(5, frame[5]);
  }
}

TEST_F(RippleTest, FastDisplacementAgreesWithReference) {
  std::vector<uint16_t> background(WaterCells);
  for (int32_t i = 0; i < WaterCells; ++i) background[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  for (bool avx2 : Avx2Choices()) {
    const Avx2Choice choice(avx2);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      PaddedHeightMap h;
      FillRandom(h.bytes, seed, 249);
      std::vector<uint16_t> expected(WaterCells), frame(WaterCells);
      DisplaceBackgroundReference(h.cells(), background.data(), expected.data());
      DisplaceBackground(h.cells(), background.data(), frame.data());
      ASSERT_EQ(expected, frame) << "seed " << seed << " avx2 " << avx2;
    }
  }
}

TEST_F(RippleTest, TitleRainDrawsItsNumbersInOrder) {
  // Each kind of start, worked from the sequence 16838, 5758, 10113, 17515, 31051,
  // 5627, 23010: a new centre (rand() % 3 == 0, then x, then y, then the radius) and a
  // kept centre (only the radius).
  struct Case {
    int32_t skipped;  // values drawn before the frame
    int32_t x, y, radius;
    int32_t next;  // the value after the frame's last
  };
  const Case cases[] = {
      {0, 160, 100, 2, 10113},  // 16838 % 3 = 2: kept; 5758 % 4 = 2
      {2, 235, 51, 3, 23010},   // 10113 % 3 = 0: 17515 % 320, 31051 % 200, 5627 % 4
  };
  for (const Case& c : cases) {
    ResetRandom();
    for (int32_t i = 0; i < c.skipped; ++i) Rand();
    PaddedHeightMap a;
    RippleHeightMaps.map[0] = a.cells();
    RippleTitleState title;
    DropTitleRain(title);
    EXPECT_EQ(Rand(), c.next) << c.skipped;
    EXPECT_EQ(c.x, title.centreX);
    EXPECT_EQ(c.y, title.centreY);
    PaddedHeightMap ring;
    DropRing(ring.cells(), c.x, c.y, c.radius);
    // The travelling drop starts at R = 80 on angle 0: (240, 100) and its neighbours.
    for (int32_t o : {0, -1, 1, -320, 320}) ring.cells()[100 * 320 + 240 + o] = DropHeight;
    EXPECT_EQ(ring.bytes, a.bytes) << c.skipped;
    RippleHeightMaps.map[0] = nullptr;
  }
}

TEST(RippleTitleTime, PhasesByTicks) {
  struct Case {
    uint32_t ticks, t;
  };
  // Each multiple of 8 comes one tick late: 16 at 211, not 210.
  for (const Case& c : {Case{0, 0}, Case{13, 0}, Case{14, 1}, Case{105, 7}, Case{106, 8}, Case{210, 15}, Case{211, 16},
                        Case{420, 31}, Case{421, 32}, Case{630, 47}, Case{631, 48}, Case{1050, 79}, Case{1051, 80}}) {
    EXPECT_EQ(c.t, TitleTime(c.ticks)) << c.ticks;
  }
  EXPECT_EQ(5u, TitleTime(1051) / 16);
  // The exact product n x c lies below 8n / 105 by less than 2^-20 for any 32-bit n,
  // so its whole part is floor((8n - 1) / 105): a multiple of 105 (n = 105k) gives
  // 8k - 1, one short of the 8k that a product rounded to double reaches at 945.
  for (uint32_t n = 105; n <= 1155; n += 105) EXPECT_EQ((8 * n) / 105 - 1, TitleTime(n)) << n;
  EXPECT_EQ(71u, TitleTime(945));
  auto expected = [](uint64_t n) { return n == 0 ? 0 : static_cast<uint32_t>((8 * n - 1) / 105); };
  for (uint64_t n = 0; n < (1u << 20); ++n) ASSERT_EQ(expected(n), TitleTime(static_cast<uint32_t>(n))) << n;
  for (const uint64_t n : {1785ull, 1995ull, 53865ull, 4294967295ull, 4294967280ull, 105ull * 40904181ull}) {
    EXPECT_EQ(expected(n), TitleTime(static_cast<uint32_t>(n))) << n;
  }
  EXPECT_EQ(nullptr, TitleWord(0));
  EXPECT_STREQ("VORDANEK", TitleWord(1));
  EXPECT_STREQ("SOLBENIQ", TitleWord(2));
  EXPECT_STREQ("OBUK", TitleWord(3));
  EXPECT_EQ(nullptr, TitleWord(4));
}

TEST(RippleTitleTime, MatchesTheX87ExtendedProduct) {
  if constexpr (LDBL_MANT_DIG != 64) {
    GTEST_SKIP() << "long double is not the x87 80-bit format on this machine";
  } else {
    // Every multiple of 105 a 32-bit count holds, and a stretch of counts from 0.
    const long double rate = 0.07619047619047618;
    auto extended = [&](uint32_t n) { return static_cast<uint32_t>(static_cast<long double>(n) * rate); };
    for (uint32_t n = 0; n <= 4294967295u - 105; n += 105) ASSERT_EQ(extended(n), TitleTime(n)) << n;
    for (uint32_t n = 0; n < 300000; ++n) ASSERT_EQ(extended(n), TitleTime(n)) << n;
  }
}

TEST(RippleTitleWord, EmptyTextStillDrawsTwoRandomNumbers) {
  AllocFontStorage();
  std::vector<uint16_t> frame(WaterCells, 0x1234);
  ResetRandom();
  DrawTitleWord(frame.data(), "VORDANEK", 0);
  EXPECT_EQ(Rand(), 10113);  // the sequence's third value: two were drawn
  for (uint16_t p : frame) ASSERT_EQ(0x1234, p);
  FreeFontStorage();
}

TEST(RippleTitleWord, WordIsCentredWithJitterDrawnYFirst) {
  AllocFontStorage();
  // "A": 4 x 1 pixels, measured 3, so half its measure is 1.
  BitmapFont.glyphs[static_cast<uint8_t>('A')] = GlyphRecord{4, 1, 0};
  for (int32_t i = 0; i < 4; ++i) BitmapFont.pool[i] = 0xF800;
  BitmapFont.pixelCount = 4;
  // A point of the sequence where the two jitters differ, so their order shows: past
  // 16838 and 5758 (both 2 modulo 4) come 10113 and 17515.
  ResetRandom();
  Rand();
  Rand();
  const int32_t jitterY = 10113 % 4, jitterX = 17515 % 4;
  std::vector<uint16_t> frame(WaterCells, 0);
  DrawTitleWord(frame.data(), "AAAA", 1);  // only the first letter shows
  int32_t drawn = 0;
  for (uint16_t p : frame) drawn += p != 0;
  EXPECT_EQ(4, drawn);
  EXPECT_EQ(0xF800, frame[(50 + jitterY) * 320 + 145 - 1 + jitterX]);
  EXPECT_EQ(0xF800, frame[(50 + jitterY) * 320 + 145 - 1 + jitterX + 3]);
  FreeFontStorage();
}

}  // namespace
