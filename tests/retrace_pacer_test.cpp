// The text screen's 70 Hz retrace wait when presenting a frame takes time of its own.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/common/RetracePacer.h"

namespace {

constexpr int64_t Ms = 1000000;  // nanoseconds
constexpr double Retrace = 1.0 / 70;

// A present as the display does it: it takes `fixedMs`, or with vsync it blocks until
// the next refresh of a monitor of `refreshHz`.
struct Present {
  const char* name;
  double fixedMs;
  double refreshHz;
};

int64_t PresentEnds(const Present& p, int64_t now) {
  if (p.refreshHz <= 0) return now + static_cast<int64_t>(p.fixedMs * Ms);
  const int64_t period = static_cast<int64_t>(1e9 / p.refreshHz);
  return (now / period + 1) * period;
}

// The menu's opening as the show runs it: the first screen, 9 retraces, then 94 frames
// of 3 retraces each and a present. The result is its length in seconds, from the
// first wait to the end of the last present.
double OpeningSeconds(const Present& p, int64_t startNs) {
  RetracePacer pacer;
  pacer.startNs = 0;
  int64_t now = PresentEnds(p, startNs);  // the screen opens
  const int64_t first = now;
  for (int32_t i = 0; i < 9; ++i) now = RetraceWaitUntil(pacer, now);
  for (int32_t frame = 0; frame < 94; ++frame) {
    for (int32_t i = 0; i < 3; ++i) now = RetraceWaitUntil(pacer, now);
    now = PresentEnds(p, now);
  }
  return static_cast<double>(now - first) * 1e-9;
}

TEST(RetracePacer, TheOpeningLastsItsRetracesWhateverThePresentCosts) {
  const Present presents[] = {
      {"instant", 0, 0},
      {"blocks 16.7 ms", 16.7, 0},
      {"blocks 30 ms", 30, 0},
      {"vsync at 60 Hz", 0, 60},
      {"vsync at 50 Hz", 0, 50},
      {"vsync at 75 Hz", 0, 75},
      {"vsync at 144 Hz", 0, 144},
  };
  for (const Present& p : presents) {
    for (const int64_t start : {int64_t{0}, 3 * Ms, 1234567 * Ms + 7}) {
      SCOPED_TRACE(p.name);
      // 291 retraces, give or take one frame of three.
      EXPECT_NEAR(OpeningSeconds(p, start), 291 * Retrace, 3 * Retrace) << "starting at " << start;
    }
  }
}

TEST(RetracePacer, WaitsReturnAtRetracesAndAFarLateCallerCountsAfresh) {
  RetracePacer pacer;
  pacer.startNs = 1000 * Ms;
  struct Step {
    int64_t now;
    int64_t until;
  };
  const Step steps[] = {
      {1000 * Ms + 5, RetraceTime(pacer, 1)},   // first wait: the next retrace
      {1015 * Ms, RetraceTime(pacer, 2)},       // 1 ms after retrace 1: retrace 2, 28.6 ms
      {1050 * Ms, 1050 * Ms},                   // retrace 3 (42.9 ms) has passed: at once
      {1051 * Ms, RetraceTime(pacer, 4)},       // then retrace 4 at 57.1 ms
      {1200 * Ms, RetraceTime(pacer, 15)},      // 10 retraces behind: afresh, after 14 (200 ms)
  };
  for (const Step& s : steps) EXPECT_EQ(RetraceWaitUntil(pacer, s.now), s.until) << "at " << s.now;
  EXPECT_EQ(RetraceTime(pacer, 1), 1000 * Ms + 14285715);
  EXPECT_EQ(RetraceIndexAt(pacer, 1000 * Ms + 14285714), 0);
  EXPECT_EQ(RetraceIndexAt(pacer, 1000 * Ms + 14285715), 1);
}

}  // namespace
