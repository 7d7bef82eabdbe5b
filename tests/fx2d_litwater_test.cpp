#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "assets/Tables.h"
#include "base/Random.h"
#include "effects/LitWater.h"
#include "effects/Ripple.h"
#include "effects/WaterSimd.h"
#include "support/WaterSupport.h"

namespace {

constexpr int32_t Pixels = 320 * 200;

// The relief and its slopes, as the part reads them.
struct Relief {
  std::vector<uint8_t> raw = std::vector<uint8_t>(Pixels, 0);
  std::vector<uint32_t> slopes = std::vector<uint32_t>(Pixels);
  const uint32_t* Slopes() {
    BuildReliefSlopes(raw.data(), slopes.data());
    return slopes.data();
  }
};

uint16_t Water(int32_t l) { return static_cast<uint16_t>(l + (l >> 1) * 64 + (l >> 1) * 2048); }
uint16_t Land(int32_t l) { return static_cast<uint16_t>(l * 2048 + l * 64); }

TEST(LitWaterTest, FastShadingAgreesWithReference) {
  std::mt19937 generator(5);
  std::uniform_int_distribution<int32_t> byte(0, 255), height(0, 250);
  const std::vector<uint8_t> light = SpotLight();
  struct Case {
    int32_t lx, ly;
  };
  // Rough water (displaced reads everywhere) and calm water (heights below 8: no
  // displacement, but slopes), under lights near, far and absurdly far.
  for (const Case& c : {Case{160, 100}, Case{40, 0}, Case{280, 200}, Case{-500, 900}, Case{400, -300},
                        Case{-3990, 4100}, Case{2000000000, -2000000000}, Case{100, 50}, Case{250, 180}}) {
    PaddedHeightMap h;
    Relief relief;
    const bool calm = c.lx == 100 || c.lx == 250;
    for (uint8_t& b : h.bytes) b = static_cast<uint8_t>(calm ? height(generator) % 8 : height(generator));
    for (uint8_t& b : relief.raw) b = static_cast<uint8_t>(byte(generator));
    std::vector<uint16_t> expected(Pixels, 0x4321);
    ShadeLitWaterReference(h.cells(), relief.raw.data(), light.data(), expected.data(), c.lx, c.ly);
    for (bool avx2 : Avx2Choices()) {
      const Avx2Choice choice(avx2);
      std::vector<uint16_t> actual(Pixels, 0x4321);
      ShadeLitWater(h.cells(), relief.raw.data(), relief.Slopes(), light.data(), actual.data(), c.lx, c.ly);
      ASSERT_EQ(expected, actual) << c.lx << "," << c.ly << " avx2 " << avx2;
    }
    for (int32_t i = 0; i < 320; ++i) {
      ASSERT_EQ(0x4321, expected[i]);              // row 0
      ASSERT_EQ(0x4321, expected[198 * 320 + i]);  // rows 198 and 199
      ASSERT_EQ(0x4321, expected[199 * 320 + i]);
    }
  }
}

TEST(LitWaterTest, FlatSceneUnderTheLight) {
  // A light map whose cells tell where they were read: column 255 and column 0 differ.
  std::vector<uint8_t> light(LitWaterLightBytes, 0);
  for (int32_t r = 0; r < 256; ++r) {
    light[r * 256 + 255] = 31;
    light[r * 256 + 0] = 5;
    light[r * 256 + 128] = 20;
  }
  PaddedHeightMap h;  // still water, level 0
  Relief relief;
  for (int32_t k = 0; k < 320; ++k) {
    relief.raw[50 * 320 + k] = 95;  // below 2h + 96: water
    relief.raw[51 * 320 + k] = 96;  // not below: relief
  }
  // Rows 49 and 50 are water, 51 is relief with a slope of 96 up and 0 down.
  for (int32_t shade = 0; shade < 3; ++shade) {
    const Avx2Choice choice(shade == 2 && UseAvx2);
    std::vector<uint16_t> frame(Pixels, 0);
    const auto run = [&](int32_t lx, int32_t ly) {
      if (shade == 0)
        ShadeLitWaterReference(h.cells(), relief.raw.data(), light.data(), frame.data(), lx, ly);
      else
        ShadeLitWater(h.cells(), relief.raw.data(), relief.Slopes(), light.data(), frame.data(), lx, ly);
    };
    run(160, 49);
    EXPECT_EQ(Water(20), frame[49 * 320 + 160]);  // straight under the light: nx = ny = 128
    // nx = 128 - (0 - 160) = 288, out of range: 255, not 0.
    EXPECT_EQ(Water(31), frame[49 * 320 + 0]);
    // A negative nx (128 - 200) also becomes 255.
    run(100, 49);
    EXPECT_EQ(Water(31), frame[49 * 320 + 300]);
    // Row 51 is relief: the slope below (0) minus the slope above (95) moves ny, not nx.
    run(160, 51);
    EXPECT_EQ(Land(light[(0 - 95 + 128) * 256 + 128]), frame[51 * 320 + 160]);
  }
}

TEST(LitWaterTest, RaindropsOnlyOnLowRelief) {
  Relief relief;
  std::fill(relief.raw.begin(), relief.raw.end(), 64);
  PaddedHeightMap map;
  ResetRandom();
  LitWaterRaindrop(map.cells(), relief.raw.data());
  EXPECT_EQ(Rand(), 10113);  // both numbers drawn: the sequence's third value comes next
  for (uint8_t v : map.bytes) ASSERT_EQ(0, v);

  // Low relief: the cross of five cells at the first two values, 16838 % 320 = 198
  // and 5758 % 200 = 158.
  std::fill(relief.raw.begin(), relief.raw.end(), 63);
  ResetRandom();
  LitWaterRaindrop(map.cells(), relief.raw.data());
  const int32_t c = 158 * 320 + 198;
  int32_t stamped = 0;
  for (uint8_t v : map.bytes) stamped += v != 0;
  EXPECT_EQ(5, stamped);
  for (int32_t o : {0, 1, -1, 320, -320}) EXPECT_EQ(DropHeight, map.cells()[c + o]);
}

TEST(LitWaterTest, RaindropOnTheTopRowReachesTheMargin) {
  // The sequence's 67th pair of values is the first whose y falls on row 0: values 133
  // and 134 of the sequence are 15610 (x = 15610 % 320 = 250) and 5000 (y = 0).
  ResetRandom();
  for (int32_t i = 0; i < 132; ++i) Rand();
  Relief relief;  // all 0: low everywhere
  PaddedHeightMap map;
  LitWaterRaindrop(map.cells(), relief.raw.data());
  const int32_t x = 250;
  EXPECT_EQ(DropHeight, map.bytes[HeightMapMargin + x - 320]);  // in the margin before the map
  // The ripple step never clears the margin, and the cell below it feeds row 0.
  PaddedHeightMap previous;
  RippleStep(map.cells(), previous.cells());
  EXPECT_EQ(DropHeight, map.bytes[HeightMapMargin + x - 320]);
}

}  // namespace
