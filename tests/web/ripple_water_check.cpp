// The water's WebAssembly ripple step and the title's picture seen through the water
// against their references, in WebAssembly: the web build compiles this program and
// the native tests run it under Node.js (web_ripple_water_check). The native test
// programs check the SSE2 and AVX2 paths; this one checks the paths only the browser
// takes. Exits 0 when every case agrees, 1 with a line per failing case otherwise.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "assets/Tables.h"
#include "effects/Ripple.h"
#include "support/WaterSupport.h"

int main() {
  int32_t failures = 0;
  // Random maps, margins included, up to the drop height and over the whole byte range
  // (sums up to 2,040 and old values up to 255), and maps of one value.
  struct Case {
    uint32_t seed;
    int32_t top;  // the highest cell; 0 or below: every cell -top
  };
  const Case cases[] = {{1, 250}, {2, 250}, {3, 40}, {4, 255}, {5, -250}, {6, 0}, {7, -255}};
  for (const Case& c : cases) {
    std::mt19937 generator(c.seed);
    std::uniform_int_distribution<int32_t> value(0, c.top > 0 ? c.top : 0), old(0, 255);
    PaddedHeightMap current, previous;
    for (uint8_t& b : current.bytes) b = static_cast<uint8_t>(c.top > 0 ? value(generator) : -c.top);
    for (uint8_t& b : previous.bytes) b = static_cast<uint8_t>(old(generator));
    PaddedHeightMap expected = previous;
    RippleStepReference(current.cells(), expected.cells());
    RippleStep(current.cells(), previous.cells());
    int32_t differ = 0, first = -1;
    for (int32_t i = 0; i < HeightMapBytes; ++i) {
      if (expected.bytes[i] != previous.bytes[i]) {
        if (first < 0) first = i - HeightMapMargin;
        ++differ;
      }
    }
    if (differ != 0) {
      std::printf("seed %u: %d cells differ from the reference (the first at cell %d)\n", c.seed, differ, first);
      ++failures;
    }
  }
  // A row's first cell has the row above's last one on its left, and the margins are
  // read but never written.
  PaddedHeightMap a, b;
  a.cells()[319] = 200;
  a.bytes[0] = 200;
  std::memset(b.bytes.data(), 7, HeightMapMargin);
  RippleStep(a.cells(), b.cells());
  if (b.cells()[320] != 50 || b.cells()[0] != 100) {
    std::printf("the cells beside a row's ends: %d and %d, not 50 and 100\n", b.cells()[320], b.cells()[0]);
    ++failures;
  }
  for (int32_t i = 0; i < HeightMapBytes; ++i) {
    const bool margin = i < HeightMapMargin || i >= HeightMapMargin + WaterCells;
    if (margin && b.bytes[i] != (i < HeightMapMargin ? 7 : 0)) {
      std::printf("margin byte %d was written\n", i);
      ++failures;
      break;
    }
  }
  // The picture through calm, mid and rough water (rough water displaces by up to 31
  // rows and columns, past both ends of the picture near its first and last rows).
  for (const int32_t top : {7, 60, 255}) {
    std::mt19937 generator(static_cast<uint32_t>(top));
    std::uniform_int_distribution<int32_t> height(0, top), colour(0, 0xFFFF);
    PaddedHeightMap heights;
    for (uint8_t& b : heights.bytes) b = static_cast<uint8_t>(height(generator));
    std::vector<uint16_t> background(WaterCells), expected(WaterCells, 0x1234), actual(WaterCells, 0x1234);
    for (uint16_t& p : background) p = static_cast<uint16_t>(colour(generator));
    DisplaceBackgroundReference(heights.cells(), background.data(), expected.data());
    DisplaceBackground(heights.cells(), background.data(), actual.data());
    int32_t differ = 0, first = -1;
    for (int32_t i = 0; i < WaterCells; ++i) {
      if (expected[i] != actual[i]) {
        if (first < 0) first = i;
        ++differ;
      }
    }
    if (differ != 0) {
      std::printf("water up to %d: %d pixels of the picture differ (the first at row %d, column %d)\n", top, differ,
                  first / 320, first % 320);
      ++failures;
    }
  }
  std::printf("%s\n", failures == 0 ? "every cell and pixel agrees with the reference" : "some differ");
  return failures == 0 ? 0 : 1;
}
