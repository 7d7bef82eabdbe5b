// The whole show in virtual time, as obuk-capture runs it with no files written: the
// menu, start-up's loading, every part with its music mixed, to the closing line. The
// capture runs as a child process (the show ends its process at the end) on the data
// builder's folder. Reported: wall time, the child's CPU time, frames shown a second
// and virtual seconds per real second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>

namespace {

struct RunResult {
  bool ok = false;
  double virtualSeconds = 0;
  double frames = 0;
  std::string error;
};

// A word for the shell, whatever the checkout's path holds.
std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunCapture(const std::string& options) {
  const std::string command = "cd " + ShellWord(OBUK_DATA_DIR) + " && " + ShellWord(OBUK_BINARY_DIR "/obuk-capture") +
                              " " + options + " 2>&1 >/dev/null";
  RunResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    result.error = "cannot start obuk-capture";
    return result;
  }
  std::string text;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = pclose(pipe);
  std::smatch m;
  if (status != 0 ||
      !std::regex_search(text, m, std::regex(R"(status 0 after ([0-9.]+) virtual seconds, display \d+, (\d+) pictures)"))) {
    result.error = "obuk-capture did not end normally: " + text;
    return result;
  }
  result.ok = true;
  result.virtualSeconds = std::stod(m[1]);
  result.frames = std::stod(m[2]);
  return result;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunWholeShow(benchmark::State& state, const std::string& options) {
  RunResult last;
  double cpu = 0;
  for (auto _ : state) {
    const double cpuBefore = ChildCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    last = RunCapture(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = ChildCpuSeconds() - cpuBefore;
    if (!last.ok) {
      state.SkipWithError(last.error.c_str());
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["frames_per_s"] = last.frames / seconds;
    state.counters["x_real_time"] = last.virtualSeconds / seconds;
  }
  state.counters["frames"] = last.frames;
  state.counters["virtual_s"] = last.virtualSeconds;
  state.counters["cpu_s"] = cpu;
}

// 70 frames a second of virtual time: one tick a frame, the show's own pace.
void BM_CaptureWholeShow(benchmark::State& state) { RunWholeShow(state, ""); }
BENCHMARK(BM_CaptureWholeShow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// 35 frames a second: half the frames for the same virtual time.
void BM_CaptureWholeShow35(benchmark::State& state) { RunWholeShow(state, "--fps 35"); }
BENCHMARK(BM_CaptureWholeShow35)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
