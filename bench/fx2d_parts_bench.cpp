// One frame's drawing of the title, the rotozoomer and the lit water.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/Tables.h"
#include "base/Random.h"
#include "effects/LitWater.h"
#include "effects/Ripple.h"
#include "effects/RotoLayers.h"

namespace {

constexpr int32_t Pixels = 320 * 200;

struct Map {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(HeightMapBytes, 0);
  uint8_t* cells() { return bytes.data() + HeightMapMargin; }
};

// Water after a few seconds of drops, as the parts see it.
struct Water {
  Map maps[2];
  int32_t current = 0;
  Water() {
    BuildSinCosTables();
    for (int32_t frame = 0; frame < 200; ++frame) {
      DropRing(maps[current].cells(), Rand() % 320, Rand() % 200, Rand() % 4);
      RippleStep(maps[current].cells(), maps[1 - current].cells());
      current = 1 - current;
    }
  }
};

// Picture-like test data: smooth colour gradients with transparent holes.
std::vector<uint16_t> Picture(int32_t width, int32_t height, bool holes) {
  std::vector<uint16_t> p(static_cast<size_t>(width * height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool hole = holes && ((x / 16 + y / 16) % 3 == 0);
      p[y * width + x] = hole ? 0 : static_cast<uint16_t>(((x >> 3) << 11) | ((y >> 2) << 5) | ((x + y) >> 4 & 31) | 1);
    }
  }
  return p;
}

void TitleFrame(benchmark::State& state, bool fast) {
  Water water;
  const std::vector<uint16_t> background = Picture(320, 200, false);
  std::vector<uint16_t> frame(Pixels);
  for (auto _ : state) {
    uint8_t* a = water.maps[water.current].cells();
    uint8_t* b = water.maps[1 - water.current].cells();
    DropRing(a, Rand() % 320, Rand() % 200, Rand() % 4);
    if (fast) {
      RippleStep(a, b);
      DisplaceBackground(b, background.data(), frame.data());
    } else {
      RippleStepReference(a, b);
      DisplaceBackgroundReference(b, background.data(), frame.data());
    }
    water.current = 1 - water.current;
    benchmark::DoNotOptimize(frame.data());
  }
}
void BM_TitleFrame(benchmark::State& state) { TitleFrame(state, true); }
void BM_TitleFrameReference(benchmark::State& state) { TitleFrame(state, false); }

void RotoFrame(benchmark::State& state, bool fast) {
  BuildRotationTables();
  const std::vector<uint16_t> root1 = Picture(256, 256, true), root2 = Picture(256, 256, true);
  std::vector<int16_t> offsets(RotoOffsetEntries);
  BuildRotoOffsets(offsets.data());
  std::vector<uint16_t> frame(Pixels, 0);
  RotoMotion motion;
  for (auto _ : state) {
    for (int32_t n = 0; n < 4; ++n) {
      const int32_t layer = RotoLayerAt(motion.order, n);
      const bool odd = (layer & 1) != 0;
      const int16_t depth = motion.depth[layer];
      (fast ? RotoZoomLayer : RotoZoomLayerReference)(RotoOffsetAt(offsets.data(), depth), 0, depth,
                                                      odd ? motion.angle1 : motion.angle2,
                                                      odd ? root1.data() : root2.data(), frame.data());
    }
    AdvanceRoto(motion, 1);
    benchmark::DoNotOptimize(frame.data());
  }
}
void BM_RotoFrame(benchmark::State& state) { RotoFrame(state, true); }
void BM_RotoFrameReference(benchmark::State& state) { RotoFrame(state, false); }

void LitWaterFrame(benchmark::State& state, bool fast) {
  Water water;
  std::vector<uint8_t> relief(Pixels);
  std::vector<uint32_t> slopes(Pixels);
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const double d = std::hypot(x - 160.0, (y - 100.0) * 1.6);
      relief[y * 320 + x] = d < 80 ? static_cast<uint8_t>(255 - 2 * d) : 0;
    }
  }
  BuildReliefSlopes(relief.data(), slopes.data());
  std::vector<uint8_t> light(LitWaterLightBytes, 0);
  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t c = 0; c < 256; ++c) {
      float v = 1.0f - std::sqrt(((c - 128) / 128.0f) * ((c - 128) / 128.0f) + ((r - 128) / 128.0f) * ((r - 128) / 128.0f));
      if (v < 0) v = 0;
      light[r * 256 + c] = static_cast<uint8_t>((64 * std::pow(v, 9.0f) + 191 * v) * 0.125f);
    }
  }
  std::vector<uint16_t> frame(Pixels);
  int32_t p = 0, q = 0;
  for (auto _ : state) {
    uint8_t* a = water.maps[water.current].cells();
    uint8_t* b = water.maps[1 - water.current].cells();
    int32_t lx = 0, ly = 0;
    LitWaterLight(p, q, lx, ly);
    if (fast) {
      RippleStep(a, b);
      ShadeLitWater(b, relief.data(), slopes.data(), light.data(), frame.data(), lx, ly);
    } else {
      RippleStepReference(a, b);
      ShadeLitWaterReference(b, relief.data(), light.data(), frame.data(), lx, ly);
    }
    water.current = 1 - water.current;
    LitWaterRaindrop(water.maps[water.current].cells(), relief.data());
    p += 3;
    q += 2;
    benchmark::DoNotOptimize(frame.data());
  }
}
void BM_LitWaterFrame(benchmark::State& state) { LitWaterFrame(state, true); }
void BM_LitWaterFrameReference(benchmark::State& state) { LitWaterFrame(state, false); }

}  // namespace

BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotoFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotoFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LitWaterFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LitWaterFrameReference)->Unit(benchmark::kMicrosecond);

namespace {
void BM_RippleStepOnly(benchmark::State& state) {
  Water water;
  for (auto _ : state) {
    RippleStep(water.maps[water.current].cells(), water.maps[1 - water.current].cells());
    water.current = 1 - water.current;
  }
}
void BM_DisplaceOnly(benchmark::State& state) {
  Water water;
  const std::vector<uint16_t> background = Picture(320, 200, false);
  std::vector<uint16_t> frame(Pixels);
  for (auto _ : state) {
    DisplaceBackground(water.maps[0].cells(), background.data(), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
}  // namespace
BENCHMARK(BM_RippleStepOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplaceOnly)->Unit(benchmark::kMicrosecond);
