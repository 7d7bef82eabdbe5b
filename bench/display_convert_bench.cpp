// One frame through the display kit's conversion to the screen's 0xRRGGBB pixels, in the
// show's own output format (RGB565), from the 16-bit surface of most parts and from the
// true-colour surface of the fog tunnel, and through two other formats the menu offers.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/Display.h"
#include "platform/common/DisplayCore.h"
#include "platform/common/PixelFormats.h"

namespace {

// A frame of every pixel different, with the surface in `surfaceFormat`, shown in `modeId`.
void Convert(benchmark::State& state, int32_t modeId, int32_t surfaceFormat) {
  DisplayKitCreateSurface(surfaceFormat);
  DisplayKitSetOutput(DisplayKitMode(modeId));
  auto* bytes = static_cast<uint8_t*>(DisplayKitPixels());
  uint32_t x = 1;
  for (int32_t i = 0; i < SurfacePixels * 4; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(DisplayKitConvert());
    benchmark::DoNotOptimize(TheDisplay.screen[0]);
  }
  DisplayKitSetOutput(nullptr);
}

void BM_ConvertRgb565FromRgb565Surface(benchmark::State& state) { Convert(state, ModeRgb565, ModeRgb565); }
void BM_ConvertRgb565FromTrueColourSurface(benchmark::State& state) { Convert(state, ModeRgb565, ModeArgb8888); }
void BM_ConvertBgr565FromRgb565Surface(benchmark::State& state) { Convert(state, 1007, ModeRgb565); }
void BM_ConvertGrey8FromRgb565Surface(benchmark::State& state) { Convert(state, 1020, ModeRgb565); }

}  // namespace

BENCHMARK(BM_ConvertRgb565FromRgb565Surface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertRgb565FromTrueColourSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertBgr565FromRgb565Surface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertGrey8FromRgb565Surface)->Unit(benchmark::kMicrosecond);
