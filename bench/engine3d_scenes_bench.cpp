// One frame of each 3D scene with the builder's objects and paths: depth clear, all
// objects, glob, the trail where there is one, and the copy into the FrameBuffer.
// Each iteration draws the next frame index of the scene, so the figure is the mean
// over the scene's views; repetitions give the median (and the fastest) of those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/Archive.h"
#include "assets/Tables.h"
#include "content/Content.h"
#include "engine3d/Engine3D.h"
#include "engine3d/Scenes.h"
#include "platform/Display.h"
#include "writers/ArchiveWriter.h"

namespace {

uint16_t* Frame = nullptr;

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  const std::string built = std::string(OBUK_DATA_DIR) + "/obuk.dat";
  if (!CheckArchive(built.c_str())) {
    std::vector<ArchiveFile> files;
    AddModels(files);
    AddPaths(files);
    const std::string path = std::string(OBUK_BINARY_DIR) + "/engine3d_bench.dat";
    WriteFileBytes(path, GzipBytes(BuildArchiveContent(files)));
    CheckArchive(path.c_str());
  }
  BuildSinCosTables();
  Load3DAssets();
  DisplayOpen(ModeRgb565);
  DisplayCreateSurface(ModeRgb565);
  Frame = static_cast<uint16_t*>(DisplayLock());
  DisplayUnlock();
}

void SceneFrame(benchmark::State& state) {
  Prepare();
  const SceneEntry& scene = MovementScenes[state.range(0)];
  int32_t f = 0;
  for (auto _ : state) {
    DrawMovementFrame(*scene.movement, f, scene.bindings, scene.bindingCount, scene.trail);
    std::memcpy(Frame, ColourBuffer.pixels, EnginePixels * sizeof(uint16_t));
    benchmark::ClobberMemory();
    f = (f + 1) % scene.endIndex;
  }
}
// On a shared machine the slowest repetitions measure the neighbours; the fastest
// is reported beside the median.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(SceneFrame)->DenseRange(0, MovementSceneCount - 1)->Unit(benchmark::kMicrosecond)->Repetitions(7)
    ->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);

void BurstFrame(benchmark::State& state) {
  Prepare();
  const SceneEntry& hunt = MovementScenes[3];
  DrawMovementFrame(*hunt.movement, hunt.endIndex - 1, hunt.bindings, hunt.bindingCount, hunt.trail);
  const MovementFrame last = MovementAt(*hunt.movement, 2, hunt.endIndex);
  BurstOrigin = {last.x, last.y, last.z};
  InitParticles();
  int32_t f = 0;
  for (auto _ : state) {
    DrawBurstFrame(f);
    std::memcpy(Frame, ColourBuffer.pixels, EnginePixels * sizeof(uint16_t));
    benchmark::ClobberMemory();
    f = (f + 1) % BurstEndIndex;
  }
}
BENCHMARK(BurstFrame)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

}  // namespace
