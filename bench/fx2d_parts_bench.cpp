// One frame's drawing of the title, the rotozoomer and the lit water, on the data
// builder's pictures (build/data/obuk.dat), after the water has run for a while as
// it does in the show. The "Reference" runs draw the same frames with the plain loops.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "base/Random.h"
#include "effects/LitWater.h"
#include "effects/Ripple.h"
#include "effects/RippleTitle.h"
#include "effects/RotoLayers.h"
#include "effects/WaterSimd.h"

namespace {

constexpr int32_t Pixels = 320 * 200;

// Start-up's share that the three parts need, once.
void LoadShowData() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  if (!CheckArchive(OBUK_DATA_DIR "/obuk.dat")) {
    std::fprintf(stderr, "no archive in " OBUK_DATA_DIR "\n");
    std::exit(1);
  }
  AllocFontStorage();
  BuildRotationTables();
  LoadPictureSets();
  PrepareLitWater();
  PrepareRipple();
  BuildSinCosTables();
  LoadFont("save.bft");
}

void BM_TitleFrame(benchmark::State& state) {
  LoadShowData();
  UseAvx2 = state.range(0) != 0;
  RippleTitleState title;
  std::vector<uint16_t> frame(Pixels);
  // Ten seconds of water at 70 frames a second, into the third word.
  for (uint32_t f = 0; f < 700; ++f) {
    DropTitleRain(title);
    DrawTitleFrame(title, f, frame.data());
    title.current = 1 - title.current;
  }
  for (auto _ : state) {
    DropTitleRain(title);
    DrawTitleFrame(title, 700, frame.data());
    title.current = 1 - title.current;
    benchmark::DoNotOptimize(frame.data());
  }
}

void BM_TitleFrameReference(benchmark::State& state) {
  LoadShowData();
  RippleTitleState title;
  std::vector<uint16_t> frame(Pixels);
  for (uint32_t f = 0; f < 700; ++f) {
    DropTitleRain(title);
    DrawTitleFrame(title, f, frame.data());
    title.current = 1 - title.current;
  }
  for (auto _ : state) {
    DropTitleRain(title);
    uint8_t* b = RippleHeightMaps.map[1 - title.current];
    RippleStepReference(RippleHeightMaps.map[title.current], b);
    DisplaceBackgroundReference(b, RippleBackground, frame.data());
    DrawTitleWord(frame.data(), "OBUK", 4);
    title.current = 1 - title.current;
    benchmark::DoNotOptimize(frame.data());
  }
}

void RotoFrame(benchmark::State& state, bool reference) {
  LoadShowData();
  std::vector<int16_t> offsets(RotoOffsetEntries);
  BuildRotoOffsets(offsets.data());
  std::vector<uint16_t> frame(Pixels, 0);
  RotoMotion motion;
  for (auto _ : state) {
    if (reference) {
      for (int32_t n = 0; n < 4; ++n) {
        const int32_t layer = RotoLayerAt(motion.order, n);
        const bool odd = (layer & 1) != 0;
        const int16_t depth = motion.depth[layer];
        RotoZoomLayerReference(RotoOffsetAt(offsets.data(), depth), 0, depth, odd ? motion.angle1 : motion.angle2,
                               odd ? Root1Picture : Root2Picture, frame.data());
      }
    } else {
      DrawRotoLayers(motion, offsets.data(), frame.data());
    }
    AdvanceRoto(motion, 1);
    DrawCredit(50, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
void BM_RotoFrame(benchmark::State& state) { RotoFrame(state, false); }
void BM_RotoFrameReference(benchmark::State& state) { RotoFrame(state, true); }

// The lit water after three seconds (the water is busiest towards the end).
struct LitWaterRun {
  LitWaterState water;
  std::vector<uint16_t> frame = std::vector<uint16_t>(Pixels);
  LitWaterRun() {
    LoadShowData();
    StartLitWater(water);
    for (int32_t f = 0; f < 210; ++f) DrawLitWaterFrame(water, frame.data());
  }
};

void BM_LitWaterFrame(benchmark::State& state) {
  UseAvx2 = state.range(0) != 0;
  LitWaterRun run;
  for (auto _ : state) {
    DrawLitWaterFrame(run.water, run.frame.data());
    benchmark::DoNotOptimize(run.frame.data());
  }
}

void BM_LitWaterFrameReference(benchmark::State& state) {
  LitWaterRun run;
  LitWaterState& w = run.water;
  for (auto _ : state) {
    uint8_t* b = WaterHeightMaps.map[1 - w.current];
    RippleStepReference(WaterHeightMaps.map[w.current], b);
    int32_t lx = 0, ly = 0;
    LitWaterLight(w.p, w.q, lx, ly);
    ShadeLitWaterReference(b, ReliefMap, LightMap, run.frame.data(), lx, ly);
    w.current = 1 - w.current;
    LitWaterRaindrop(WaterHeightMaps.map[w.current], ReliefMap);
    w.p += 3;
    w.q += 2;
    benchmark::DoNotOptimize(run.frame.data());
  }
}

// The vector paths this processor can run: 1 for AVX2 (where it has it), 0 for SSE2.
void Paths(benchmark::internal::Benchmark* b) {
#if defined(OBUK_HAVE_AVX2_PATHS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) b->Arg(1);
#endif
  b->Arg(0);
}

}  // namespace

BENCHMARK(BM_TitleFrame)->Apply(Paths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotoFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotoFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LitWaterFrame)->Apply(Paths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LitWaterFrameReference)->Unit(benchmark::kMicrosecond);
