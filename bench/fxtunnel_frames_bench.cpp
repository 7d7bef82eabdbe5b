// One frame of the fogged tunnel and one of the greetings, drawn from the builder's
// pictures (build/data/obuk.dat), without the display and the music.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "assets/Archive.h"
#include "assets/Pictures.h"
#include "effects/FogTunnel.h"
#include "effects/Greetings.h"
#include "effects/MeshRenderer.h"

namespace {

void LoadData() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  if (::chdir(OBUK_DATA_DIR) != 0 || !CheckArchive("obuk.dat")) {
    std::fprintf(stderr, "no data archive in %s\n", OBUK_DATA_DIR);
  }
  LoadPictureSets();
  LoadFontPicture();
  InitRenderer(320, 200);
  ClearDepth();
  SetViewport(320, 200);
  SetClip(0, 0, 319, 199, 40);
}

// A frame in the middle of a picture's zoom swing: the grid, the tunnel, the picture
// at about twice its smallest size, the flight.
void FogTunnelFrameBench(benchmark::State& bench) {
  LoadData();
  ResetTunnelView();
  std::vector<uint32_t> frame(320 * 200);
  FogTunnelState state;
  StartFogTunnel(state);
  state.zoomIndex = 60;
  for (auto _ : bench) {
    state.ticks = 399;  // ion2.pcx showing
    FogTunnelFrame(state, frame.data(), 1);
    if (state.zoomIndex >= 100 || state.zoomIndex <= 20) state.zoomIndex = 60;
    benchmark::DoNotOptimize(frame.data());
  }
  EndFogTunnel(state);
}
BENCHMARK(FogTunnelFrameBench)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A frame late in the sway, with no picture.
void FogTunnelSwayFrameBench(benchmark::State& bench) {
  LoadData();
  ResetTunnelView();
  std::vector<uint32_t> frame(320 * 200);
  FogTunnelState state;
  StartFogTunnel(state);
  for (bool& done : state.done) done = true;
  state.ticks = 2500;
  for (auto _ : bench) {
    FogTunnelFrame(state, frame.data(), 1);
    if (state.ticks > 2990) state.ticks = 2500;
    benchmark::DoNotOptimize(frame.data());
  }
  EndFogTunnel(state);
}
BENCHMARK(FogTunnelSwayFrameBench)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A frame of one tick with a name showing.
void GreetingsFrameBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint16_t> frame(320 * 200);
  GreetState state;
  StartGreetings(state, frame.data());
  for (int32_t i = 0; i < 100; ++i) GreetFrame(state, frame.data(), 1, 113);  // into the show
  for (auto _ : bench) {
    GreetFrame(state, frame.data(), 1, 113);
    benchmark::DoNotOptimize(frame.data());
  }
  EndGreetings();
}
BENCHMARK(GreetingsFrameBench)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pieces of those frames.

void TraceGridBench(benchmark::State& bench) {
  ResetTunnelView();
  TunnelGrid grid;
  for (auto _ : bench) {
    TraceTunnelGrid(grid);
    benchmark::DoNotOptimize(grid.depth);
  }
}
BENCHMARK(TraceGridBench)->Unit(benchmark::kMicrosecond);

void DrawGridBench(benchmark::State& bench) {
  LoadData();
  ResetTunnelView();
  FogTunnelState state;
  StartFogTunnel(state);
  TraceTunnelGrid(*state.grid);
  std::vector<uint32_t> frame(320 * 200);
  for (auto _ : bench) {
    DrawGridTunnel(*state.grid, state.texture, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  EndFogTunnel(state);
}
BENCHMARK(DrawGridBench)->Unit(benchmark::kMicrosecond);

// The picture at its smallest, halfway and at its largest.
void ScaledPictureBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint32_t> frame(320 * 200);
  const TunnelPictureRect rect = TunnelPictureRectFor(static_cast<int32_t>(bench.range(0)));
  for (auto _ : bench) {
    DrawScaledPicture(rect.x0, rect.y0, rect.width, rect.height, IonTexture1, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(ScaledPictureBench)->Arg(20)->Arg(49)->Arg(101)->Unit(benchmark::kMicrosecond);

void WarpGridBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint16_t> frame(320 * 200);
  GreetState state;
  StartGreetings(state, frame.data());
  for (int32_t i = 0; i < 100; ++i) GreetFrame(state, frame.data(), 1, 0);
  for (auto _ : bench) {
    WarpGrid(*GreetWarp, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  EndGreetings();
}
BENCHMARK(WarpGridBench)->Unit(benchmark::kMicrosecond);

// Forty balls into the cleared buffer, then the inversion.
void BlobsBench(benchmark::State& bench) {
  std::vector<uint8_t> sprite(BlobSpritePixels), blobs(320 * 200);
  std::vector<uint16_t> frame(320 * 200, 0x4321);
  BuildBlobSprite(sprite.data());
  for (auto _ : bench) {
    std::fill(blobs.begin(), blobs.end(), 0);
    for (int32_t i = 0; i < BallCount; ++i) AddBlob(i * 6, (i * 37) % 136, sprite.data(), blobs.data());
    InvertUnderBlobs(blobs.data(), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BlobsBench)->Unit(benchmark::kMicrosecond);

void GreetObjectBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint16_t> frame(320 * 200);
  GreetState state;
  StartGreetings(state, frame.data());
  for (auto _ : bench) {
    ClearDepth();
    DrawEnvObject(GreetObject);
    GreetObject.angleB = static_cast<uint16_t>(GreetObject.angleB + 600);
    benchmark::DoNotOptimize(frame.data());
  }
  EndGreetings();
}
BENCHMARK(GreetObjectBench)->Unit(benchmark::kMicrosecond);

}  // namespace
