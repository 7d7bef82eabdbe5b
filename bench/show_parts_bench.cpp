// The median frame of every part of the show in virtual time, measured the way the
// browser's test mode measures it (scripts/web-bench.py puts the two side by side): the
// wall time between two pictures shown while a part runs, drawing and display conversion
// included. The show runs once in a child process, since it ends its process at the end;
// each part then reports its median frame as one benchmark.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ShowEvents.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/Show.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PartTimes {
  std::string name;
  int32_t frames = 0;
  double medianSeconds = 0;
};

// ---- in the child -------------------------------------------------------------------

struct Watch {
  int fd = -1;
  bool inPart = false;
  Clock::time_point last;
  std::vector<double> seconds;
};

Watch Child;

void OnFrame(uint64_t, const uint32_t*, int32_t, int32_t) {
  if (!Child.inPart) return;
  const Clock::time_point now = Clock::now();
  Child.seconds.push_back(std::chrono::duration<double>(now - Child.last).count());
  Child.last = now;
}

void OnEvent(ShowEvent event, const char* name, int32_t) {
  if (event == ShowEvent::PartStart) {
    Child.inPart = true;
    Child.seconds.clear();
    Child.last = Clock::now();
  } else if (event == ShowEvent::PartEnd) {
    Child.inPart = false;
    std::vector<double>& s = Child.seconds;
    double median = 0;
    if (!s.empty()) {
      std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
      median = s[s.size() / 2];
    }
    const std::string line = std::string(name) + "\t" + std::to_string(s.size()) + "\t" + std::to_string(median) + "\n";
    if (::write(Child.fd, line.data(), line.size()) < 0) std::_Exit(2);
  }
}

[[noreturn]] void RunShowInChild(int fd) {
  Child.fd = fd;
  if (::chdir(OBUK_DATA_DIR) != 0) std::_Exit(2);
  VirtualSetConsoleEcho(false);
  VirtualSetFrameListener(OnFrame);
  SetShowEventListener(OnEvent);
  RunShow();
}

// ---- in the parent ------------------------------------------------------------------

std::vector<PartTimes> MeasureParts(std::string& error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "no pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RunShowInChild(fds[1]);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the show did not end normally in " OBUK_DATA_DIR;
    return {};
  }
  std::vector<PartTimes> parts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    parts.push_back(PartTimes{line.substr(0, tab1), std::atoi(line.c_str() + tab1 + 1), std::atof(line.c_str() + tab2 + 1)});
  }
  return parts;
}

void ReportPart(benchmark::State& state, const PartTimes& part) {
  for (auto _ : state) state.SetIterationTime(part.medianSeconds);
  state.counters["frames"] = part.frames;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  const std::vector<PartTimes> parts = MeasureParts(error);
  if (parts.empty()) {
    std::fprintf(stderr, "show_parts_bench: %s\n", error.empty() ? "no part ran" : error.c_str());
    return 1;
  }
  for (const PartTimes& part : parts) {
    std::string name = part.name;  // "hold 149" as one word of the table
    std::replace(name.begin(), name.end(), ' ', '_');
    benchmark::RegisterBenchmark(("BM_ShowPartFrame/" + name).c_str(), ReportPart, part)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
