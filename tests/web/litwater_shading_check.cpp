// The lit water's WebAssembly shading against the reference, in WebAssembly: the web
// build compiles this program and the native tests run it under Node.js
// (web_litwater_shading_check). The native test programs check the SSE2 and AVX2
// paths; this one checks the path only the browser takes. Exits 0 when every case
// agrees, 1 with a line per failing case otherwise.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "effects/LitWater.h"
#include "support/WaterSupport.h"

namespace {

constexpr int32_t Pixels = 320 * 200;

}  // namespace

int main() {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int32_t> byte(0, 255), height(0, 250);
  const std::vector<uint8_t> spot = SpotLight();
  // A light map lit everywhere, its edges too: no group may be skipped as dark.
  std::vector<uint8_t> noisy(LitWaterLightBytes, 0);
  for (int32_t i = 0; i < 65536; ++i) noisy[i] = static_cast<uint8_t>(byte(generator));
  struct Case {
    int32_t lx, ly;
    bool calm;   // heights below 8: slopes of the water, but no displacement
    bool rough;  // heights up to the drop height: displaced reads everywhere, wrapping at both ends
    const std::vector<uint8_t>* light;
  };
  const Case cases[] = {
      {160, 100, false, true, &spot},   {40, 0, false, true, &spot},         {280, 200, false, true, &spot},
      {-500, 900, false, true, &spot},  {400, -300, false, true, &spot},     {-3990, 4100, false, true, &spot},
      {2000000000, -2000000000, false, true, &spot}, {100, 50, true, false, &spot}, {250, 180, true, false, &spot},
      {160, 100, false, false, &spot},  {160, 100, false, true, &noisy},     {30, 190, true, false, &noisy},
  };
  int32_t failures = 0;
  for (const Case& c : cases) {
    PaddedHeightMap heights;
    std::vector<uint8_t> relief(Pixels);
    for (int32_t i = 0; i < Pixels; ++i) {
      const int32_t h = height(generator);
      heights.cells()[i] = static_cast<uint8_t>(c.rough ? h : c.calm ? h % 8 : h % 40);
    }
    for (uint8_t& b : relief) b = static_cast<uint8_t>(byte(generator));
    std::vector<uint32_t> slopes(Pixels);
    BuildReliefSlopes(relief.data(), slopes.data());
    std::vector<uint16_t> expected(Pixels, 0x4321), actual(Pixels, 0x4321);
    ShadeLitWaterReference(heights.cells(), relief.data(), c.light->data(), expected.data(), c.lx, c.ly);
    ShadeLitWater(heights.cells(), relief.data(), slopes.data(), c.light->data(), actual.data(), c.lx, c.ly);
    int32_t differ = 0, first = -1;
    for (int32_t i = 0; i < Pixels; ++i) {
      if (expected[i] != actual[i]) {
        if (first < 0) first = i;
        ++differ;
      }
    }
    int32_t untouched = 0;  // rows 0, 198 and 199 stay as they were
    for (int32_t i = 0; i < 320; ++i) {
      untouched += actual[i] == 0x4321 && actual[198 * 320 + i] == 0x4321 && actual[199 * 320 + i] == 0x4321;
    }
    if (differ != 0 || untouched != 320) {
      std::printf("light at %d,%d: %d pixels differ from the reference (the first at row %d, column %d), "
                  "%d columns of rows 0, 198, 199 untouched\n",
                  c.lx, c.ly, differ, first / 320, first % 320, untouched);
      ++failures;
    }
  }
  std::printf("%d of %d cases agree with the reference\n", static_cast<int32_t>(std::size(cases)) - failures,
              static_cast<int32_t>(std::size(cases)));
  return failures == 0 ? 0 : 1;
}
