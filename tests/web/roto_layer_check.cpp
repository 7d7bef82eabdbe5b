// The rotozoomer's layer in WebAssembly against the reference, in WebAssembly: the web
// build compiles this program and the native tests run it under Node.js
// (web_roto_layer_check). The native test programs check the SSE2 path as the native
// compilers build it; this one checks it with WebAssembly's own texel reads. Exits 0
// when every case agrees, 1 with a line per failing case otherwise.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "assets/Tables.h"
#include "effects/RotoLayers.h"

int main() {
  BuildRotationTables();
  // A texture with every fifth texel transparent (0), over a frame of known pixels.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int32_t> colour(1, 0xFFFF), percent(0, 99);
  std::vector<uint16_t> texture(65536);
  for (uint16_t& t : texture) t = percent(generator) < 20 ? 0 : static_cast<uint16_t>(colour(generator));
  struct Case {
    int16_t uc, vc, zoom;
    uint8_t angle;
  };
  // Depths of the show, a magnified one, zero, negative ones and steps that wrap the
  // 16-bit coordinates within a row.
  const Case cases[] = {{0, 0, 200, 0},     {12345, 0, 400, 64},     {-11072, 0, 800, 200},   {0, 0, 1, 17},
                        {0, 0, 0, 99},      {-32768, 77, -300, 128}, {32767, -5, 32767, 33},  {100, 200, -32768, 255},
                        {0x7F00, 0, 256, 0}};
  int32_t failures = 0;
  for (const Case& c : cases) {
    std::vector<uint16_t> expected(320 * 200), actual(320 * 200);
    for (int32_t i = 0; i < 320 * 200; ++i) expected[i] = actual[i] = static_cast<uint16_t>(i * 31);
    RotoZoomLayerReference(c.uc, c.vc, c.zoom, c.angle, texture.data(), expected.data());
    RotoZoomLayer(c.uc, c.vc, c.zoom, c.angle, texture.data(), actual.data());
    int32_t differ = 0;
    for (int32_t i = 0; i < 320 * 200; ++i) differ += expected[i] != actual[i];
    if (differ != 0) {
      std::printf("centre %d,%d, depth %d, angle %d: %d pixels differ from the reference\n", c.uc, c.vc, c.zoom,
                  c.angle, differ);
      ++failures;
    }
  }
  std::printf("%d of %d cases agree with the reference\n", static_cast<int32_t>(std::size(cases)) - failures,
              static_cast<int32_t>(std::size(cases)));
  return failures == 0 ? 0 : 1;
}
