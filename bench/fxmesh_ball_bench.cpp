// One frame of the spiked ball and tunnel part with the builder's pictures, and the
// start-up tunnel table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "assets/Archive.h"
#include "assets/Pictures.h"
#include "effects/MeshRenderer.h"
#include "effects/SphereTunnel.h"
#include "effects/SpikedBall.h"
#include "effects/TunnelTable.h"

namespace {

void BM_BuildTunnelTable(benchmark::State& state) {
  for (auto _ : state) {
    BuildTunnelTable(10000.0f, 4.0f);
    benchmark::DoNotOptimize(TunnelTable[12345]);
  }
}
BENCHMARK(BM_BuildTunnelTable)->Unit(benchmark::kMillisecond);

std::vector<uint16_t> Frame(64000);

void SetUpPart() {
  static bool loaded = false;
  if (!loaded) {
    CheckArchive(OBUK_DATA_DIR "/obuk.dat");
    LoadPictureSets();
    InitRenderer(320, 200);
    ClearDepth();
    SetViewport(320, 200);
    SetClip(0, 0, 319, 199, 40);
    BuildTunnelTable(10000.0f, 4.0f);
    loaded = true;
  }
}

// Frames at a fixed moment: after flying for `flightTicks` ticks (0: the ball still
// at its start, smearing), the same tick is drawn again and again, which is the same
// work as a frame with ticks.
void BM_BallFrame(benchmark::State& state) {
  SetUpPart();
  const auto flightTicks = static_cast<uint32_t>(state.range(0));
  BeginSphereTunnel(Frame.data(), 0);
  uint32_t t = 0;
  DrawSphereTunnelFrame(++t, flightTicks ? SyncBallFlight : 0);
  for (uint32_t k = 0; k < flightTicks; ++k) DrawSphereTunnelFrame(++t, 0);
  for (auto _ : state) {
    DrawSphereTunnelFrame(t, 0);
    benchmark::DoNotOptimize(Frame[32160]);
  }
  state.counters["z"] = SpikedBall.positionZ;
}
// 0: smearing at z = 90; then the tunnel behind the ball at z = 98, 130, 250, 1290.
BENCHMARK(BM_BallFrame)->Arg(0)->Arg(2)->Arg(10)->Arg(40)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_BallFrameWithOverlay(benchmark::State& state) {
  SetUpPart();
  BeginSphereTunnel(Frame.data(), 0);
  uint32_t t = 0;
  DrawSphereTunnelFrame(++t, SyncBallFlight);
  for (uint32_t k = 0; k < 10; ++k) DrawSphereTunnelFrame(++t, 0);
  for (auto _ : state) {
    DrawSphereTunnelFrame(t, SyncOverlay3);
    benchmark::DoNotOptimize(Frame[32160]);
  }
}
BENCHMARK(BM_BallFrameWithOverlay)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
void BM_DrawTunnel(benchmark::State& state) {
  SetUpPart();
  uint16_t offset = 0;
  for (auto _ : state) {
    DrawTunnel(offset, EyePicture, Frame.data());
    offset = static_cast<uint16_t>(offset + 2052);
    benchmark::DoNotOptimize(Frame[32160]);
  }
}
BENCHMARK(BM_DrawTunnel)->Unit(benchmark::kMicrosecond);
void BM_ClearDepth(benchmark::State& state) {
  SetUpPart();
  for (auto _ : state) {
    ClearDepth();
    benchmark::DoNotOptimize(EnvDepthBuffer[32160]);
  }
}
BENCHMARK(BM_ClearDepth)->Unit(benchmark::kMicrosecond);
void BM_DrawBall(benchmark::State& state) {
  SetUpPart();
  BuildSpikedBall(EnvPicture, Frame.data());
  ComputeNormals(SpikedBall);
  SpikedBall.positionZ = static_cast<float>(state.range(0));
  for (auto _ : state) {
    ClearDepth();
    DrawEnvObject(SpikedBall);
    benchmark::DoNotOptimize(Frame[32160]);
  }
}
BENCHMARK(BM_DrawBall)->Arg(90)->Arg(130)->Arg(250)->Arg(1290)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
void BM_BlendOverlay(benchmark::State& state) {
  SetUpPart();
  for (auto _ : state) {
    BlendOverlay(GosFrame3, Frame.data());
    benchmark::DoNotOptimize(Frame[32160]);
  }
}
BENCHMARK(BM_BlendOverlay)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
// The whole part, frame by frame at one tick a frame, on the sync timeline of the
// builder's "greet.xm": 64 after 8 s, 81, 82 and 83 four seconds apart, 8 at 26 s.
// Reports the median, 90th percentile and slowest frame.
void BM_BallPartFrames(benchmark::State& state) {
  SetUpPart();
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    std::fill(Frame.begin(), Frame.end(), uint16_t{0});
    BeginSphereTunnel(Frame.data(), 0);
    for (uint32_t t = 1; t <= 26 * 70; ++t) {
      const int32_t sync = t < 560 ? -1 : t < 840 ? 64 : t < 1120 ? 81 : t < 1400 ? 82 : t < 1680 ? 83 : 0;
      const auto start = std::chrono::steady_clock::now();
      DrawSphereTunnelFrame(t, sync);
      const auto end = std::chrono::steady_clock::now();
      times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    benchmark::DoNotOptimize(Frame[32160]);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2];
  state.counters["p90_us"] = times[times.size() * 9 / 10];
  state.counters["max_us"] = times.back();
}
BENCHMARK(BM_BallPartFrames)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace
