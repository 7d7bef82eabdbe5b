// Start-up's loading, from the archive check to the last table, on the data
// builder's archive (build/data/obuk.dat), and its larger pieces on their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "assets/Archive.h"
#include "assets/Font.h"
#include "assets/Pcx.h"
#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "effects/MeshRenderer.h"
#include "effects/TunnelTable.h"
#include "engine3d/Scenes.h"
#include "show/Show.h"

namespace {

// Changes the working directory of the whole process, so the bare file names used later resolve in
// the data folder. On failure the run is marked as skipped, and callers return before their timing
// loop.
bool EnterDataFolder(benchmark::State& state) {
  if (chdir(OBUK_DATA_DIR) != 0 || access("obuk.dat", R_OK) != 0) {
    state.SkipWithError("no obuk.dat in " OBUK_DATA_DIR " (build the target obuk_data)");
    return false;
  }
  return true;
}

void FreeAssets() {
  FreePictureSets();
  FreeFontPicture();
  FreeLitWater();
  FreeRipple();
  FreeFontStorage();
}

// Everything start-up loads and builds, in its order, without the display, the
// output-mode menu and the music.
void BM_StartUpLoad(benchmark::State& state) {
  if (!EnterDataFolder(state)) return;
  // Allocated once, outside the loop, so the frame's own allocation is not in the figure.
  std::vector<uint16_t> frame(FramePixels);
  for (auto _ : state) {
    // Checked again in each pass, because the check is part of the start-up time being measured.
    if (!CheckArchive("obuk.dat")) {
      state.SkipWithError("obuk.dat fails the archive check");
      return;
    }
    AllocFontStorage();
    LoadFontBytePixels("obuk.bft");
    LoadPcx("exit.pcx", QuitOverlay, QuitOverlayWidth * QuitOverlayHeight);
    LoadPcx("load1.pcx", frame.data(), FramePixels);
    PrepareShowData();
    benchmark::DoNotOptimize(frame.data());
    // The clock stops here, so releasing what the pass loaded is not counted and the next pass
    // loads afresh.
    state.PauseTiming();
    FreeAssets();
    state.ResumeTiming();
  }
}
// CPU time is taken over the whole process, so work on other threads counts too, while wall time
// decides how many iterations run.
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CheckArchive(benchmark::State& state) {
  if (!EnterDataFolder(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(CheckArchive("obuk.dat"));
}
BENCHMARK(BM_CheckArchive)->Unit(benchmark::kMillisecond);

void BM_LoadPictureSets(benchmark::State& state) {
  // Here the archive check runs once before the loop, which leaves only the picture loading in the
  // figure.
  if (!EnterDataFolder(state) || !CheckArchive("obuk.dat")) return;
  for (auto _ : state) {
    LoadPictureSets();
    state.PauseTiming();
    FreePictureSets();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadPictureSets)->Unit(benchmark::kMillisecond);

void BM_LitWaterAndRipple(benchmark::State& state) {
  if (!EnterDataFolder(state) || !CheckArchive("obuk.dat")) return;
  for (auto _ : state) {
    // Both preparations share one figure; only their release is left out.
    PrepareLitWater();
    PrepareRipple();
    state.PauseTiming();
    FreeLitWater();
    FreeRipple();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LitWaterAndRipple)->Unit(benchmark::kMillisecond);

// Works without the data folder, since no file is opened by name here and no archive check comes
// first.
void BM_TrigTables(benchmark::State& state) {
  for (auto _ : state) {
    BuildRotationTables();
    BuildSinCosTables();
    benchmark::DoNotOptimize(RotationTables.SinR[64]);
  }
}
BENCHMARK(BM_TrigTables)->Unit(benchmark::kMicrosecond);

}  // namespace
