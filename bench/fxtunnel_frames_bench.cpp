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

}  // namespace

namespace {
void TraceGridBench(benchmark::State& bench) {
  ResetTunnelView();
  TunnelGrid grid;
  for (auto _ : bench) { TraceTunnelGrid(grid); benchmark::DoNotOptimize(grid.depth); }
}
BENCHMARK(TraceGridBench)->Unit(benchmark::kMicrosecond);
void DrawGridBench(benchmark::State& bench) {
  ResetTunnelView();
  TunnelGrid grid;
  TraceTunnelGrid(grid);
  std::vector<uint32_t> tex(65536, 0x123456), frame(64000);
  for (auto _ : bench) { DrawGridTunnel(grid, tex.data(), frame.data()); benchmark::DoNotOptimize(frame.data()); }
}
BENCHMARK(DrawGridBench)->Unit(benchmark::kMicrosecond);
void WarpBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint16_t> frame(320 * 200);
  GreetState state;
  StartGreetings(state, frame.data());
  for (int32_t i = 0; i < 100; ++i) GreetFrame(state, frame.data(), 1, 113);
  for (auto _ : bench) { WarpGrid(*GreetWarp, frame.data()); benchmark::DoNotOptimize(frame.data()); }
  EndGreetings();
}
BENCHMARK(WarpBench)->Unit(benchmark::kMicrosecond);
void BlobBench(benchmark::State& bench) {
  std::vector<uint8_t> sprite(4096), buf(64000);
  std::vector<uint16_t> frame(64000);
  BuildBlobSprite(sprite.data());
  for (auto _ : bench) {
    std::fill(buf.begin(), buf.end(), 0);
    for (int i = 0; i < 40; ++i) AddBlob(i * 5, i * 3, sprite.data(), buf.data());
    InvertUnderBlobs(buf.data(), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BlobBench)->Unit(benchmark::kMicrosecond);
void ObjectBench(benchmark::State& bench) {
  LoadData();
  std::vector<uint16_t> frame(320 * 200);
  GreetState state;
  StartGreetings(state, frame.data());
  for (auto _ : bench) { ClearDepth(); DrawEnvObject(GreetObject); GreetObject.angleB += 600; benchmark::DoNotOptimize(frame.data()); }
  EndGreetings();
}
BENCHMARK(ObjectBench)->Unit(benchmark::kMicrosecond);
void NoiseBench(benchmark::State& bench) {
  NoiseField noise{};
  for (auto _ : bench) { SeedNoise(noise, NoiseFrameSeedCell); SmoothNoise(noise, 48); ClampNoise(noise); benchmark::DoNotOptimize(noise.a); }
}
BENCHMARK(NoiseBench)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
void PictureBench(benchmark::State& bench) {
  std::vector<uint32_t> picture(256 * 128), frame(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = (i * 2654435761u) % 5 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i);
  const TunnelPictureRect rect = TunnelPictureRectFor(static_cast<int32_t>(bench.range(0)));
  for (auto _ : bench) {
    DrawScaledPicture(rect.x0, rect.y0, rect.width, rect.height, picture.data(), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(PictureBench)->Arg(20)->Arg(60)->Arg(101)->Unit(benchmark::kMicrosecond);
}  // namespace
