// The desktop's heard-sample clock against fake sound devices whose every frame's
// moment of hearing is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/common/AudioClock.h"

namespace {

constexpr int64_t Ms = 1000000;  // nanoseconds

// Worked by hand: 48 kHz, 480-frame buffers, 960 frames ahead of each callback.
TEST(AudioClock, ReadingsExtrapolatedAtTheRateAndHeldAtTheFramesProduced) {
  AudioClock clock;
  AudioClockStart(clock, 48000, 480, 960);
  EXPECT_EQ(AudioClockHeard(clock, 5 * Ms), 0) << "nothing before the first callback";
  AudioClockCallback(clock, 10 * Ms, 480);  // frame -960 heard at 10 ms
  struct Case {
    int64_t at;
    int64_t heard;
  };
  const Case cases[] = {
      {10 * Ms, 0},    // -960: nothing yet
      {30 * Ms, 0},    // -960 + 960 = 0
      {35 * Ms, 240},  // + 5 ms of 48 kHz
      {40 * Ms, 480},  // all 480 produced frames
      {90 * Ms, 480},  // the device has nothing more: held at the frames produced
      {60 * Ms, 480},  // never back
  };
  for (const Case& c : cases) EXPECT_EQ(AudioClockHeard(clock, c.at), c.heard) << "at " << c.at / Ms << " ms";
}

TEST(AudioClock, ALateCallbackDoesNotHoldTheClockBackAndAStarvedDeviceRestartsIt) {
  AudioClock clock;
  AudioClockStart(clock, 48000, 480, 480);
  AudioClockCallback(clock, 0, 480);        // frame -480 at 0 ms
  AudioClockCallback(clock, 10 * Ms, 480);  // on time: frame 0 at 10 ms
  AudioClockCallback(clock, 23 * Ms, 480);  // 3 ms late: says frame 480 at 23 ms
  // The on-time reading counts: at 24 ms frame 14 ms x 48 = 672 is heard, not 528.
  EXPECT_EQ(AudioClockHeard(clock, 24 * Ms), 672);
  // The next callback comes 200 ms late: the device ran dry at 40 ms and restarts with
  // this buffer, whose first frame (1440) plays 10 ms after the callback.
  AudioClockCallback(clock, 230 * Ms, 480);
  EXPECT_EQ(AudioClockHeard(clock, 230 * Ms), 1440) << "held at what was produced before";
  EXPECT_EQ(AudioClockHeard(clock, 245 * Ms), 1440 + 240);
}

// A sound device as a program meets it: it plays its queue at its own rate (a little off
// the nominal one), asks for a buffer once it holds `askAt` frames or fewer, and the
// callback runs up to `jitterMs` late (and later still while the show holds the audio
// lock). A frame is heard `outputMs` after the device has played it out of its queue.
struct FakeDevice {
  const char* name;
  int32_t rate;
  int32_t buffer;
  int32_t askAt;
  double outputMs;
  double jitterMs;
  double driftPpm;
  double lockFromS;  // the show holds the lock (a module loads) from here ...
  double lockMs;     // ... for this long
  double lockEveryS = 0;  // and again this often (0: once)
};

// The start of the hold that `t` falls in or comes after most recently; -1 before the first.
double HoldBefore(const FakeDevice& d, double t) {
  if (t < d.lockFromS) return -1;
  if (d.lockEveryS <= 0) return d.lockFromS;
  return d.lockFromS + std::floor((t - d.lockFromS) / d.lockEveryS) * d.lockEveryS;
}

struct Outcome {
  std::vector<double> rowHeardS;    // when each row's first frame is heard
  std::vector<double> rowVisibleS;  // the first show frame that sees it
  std::vector<double> rowQueryS;    // the first 1 ms query that sees it
};

// Runs `seconds` of the device and of a show that looks at the clock 70 times a second
// (and, for the clock's own precision, once every millisecond). Rows start every 1,000
// frames (a few a frame), from frame 20,000.
Outcome RunDevice(const FakeDevice& d, double seconds) {
  const int32_t rowStep = 1000;
  const int64_t firstRow = 20000;
  const double rate = d.rate * (1.0 + d.driftPpm * 1e-6);
  AudioClock clock;
  AudioClockStart(clock, d.rate, d.buffer,
                  d.askAt + static_cast<int64_t>(d.outputMs * 1e-3 * d.rate));  // what the backend knows
  Outcome out;
  const size_t rows = static_cast<size_t>((seconds * d.rate * 0.9 - firstRow) / rowStep);
  out.rowHeardS.assign(rows, -1);
  out.rowVisibleS.assign(rows, -1);
  out.rowQueryS.assign(rows, -1);

  uint32_t random = 12345;
  auto jitter = [&] {
    random = random * 1103515245u + 12345u;
    return d.jitterMs * 1e-3 * static_cast<double>((random >> 16) & 0x7FFF) / 32767.0;
  };
  double t = 0;
  double played = 0;   // frames played out of the queue
  int64_t written = 0;  // frames in the queue so far
  double nextQuery = 0.0005;
  double nextFrame = 0.003;  // the show's frames, at their own phase
  size_t visible = 0, queried = 0;
  // Plays the queue up to time `to`, noting when row frames are heard.
  auto playTo = [&](double to) {
    const double before = played;
    played = std::min(static_cast<double>(written), played + (to - t) * rate);
    for (size_t r = 0; r < rows; ++r) {
      const double f = static_cast<double>(firstRow + static_cast<int64_t>(r) * rowStep);
      if (out.rowHeardS[r] < 0 && f > before && f <= played)
        out.rowHeardS[r] = t + (f - before) / rate + d.outputMs * 1e-3;
    }
    t = to;
  };
  auto looks = [&](double at, double& next, size_t& seen, std::vector<double>& when, double step) {
    const int64_t heard = AudioClockHeard(clock, static_cast<int64_t>(at * 1e9));
    while (seen < rows && firstRow + static_cast<int64_t>(seen) * rowStep <= heard) when[seen++] = at;
    next += step;
  };
  while (t < seconds) {
    // The next callback: once the queue is down to askAt frames, a little late, and not
    // while the lock is held.
    const double queue = static_cast<double>(written) - played;
    double due = t + std::max(0.0, queue - d.askAt) / rate + jitter();
    const double hold = HoldBefore(d, due);
    if (hold >= 0 && due < hold + d.lockMs * 1e-3) due = hold + d.lockMs * 1e-3;
    while (std::min(nextQuery, nextFrame) < due) {
      const bool frame = nextFrame < nextQuery;
      const double at = frame ? nextFrame : nextQuery;
      playTo(at);
      if (frame)
        looks(at, nextFrame, visible, out.rowVisibleS, 1.0 / 70);
      else
        looks(at, nextQuery, queried, out.rowQueryS, 0.001);
    }
    playTo(due);
    AudioClockCallback(clock, static_cast<int64_t>(due * 1e9), d.buffer);
    playTo(due + 0.0002);  // mixing the buffer takes a moment before it is queued
    written += d.buffer;
  }
  return out;
}

// Each device: a value is never visible before its row is heard, and it is visible on
// the first show frame after that, give or take the clock's 3 ms.
TEST(AudioClock, RowsBecomeVisibleOnTheFirstFrameOnceHeardAndNeverBefore) {
  const FakeDevice devices[] = {
      {"double-buffered, on time", 44100, 1024, 1024, 0, 0, 0, 100, 0},
      {"double-buffered, late callbacks", 44100, 1024, 1024, 2, 3, 0, 100, 0},
      {"three buffers, fast crystal", 48000, 512, 1024, 5, 2, 150, 100, 0},
      {"deep server queue, slow crystal", 48000, 1024, 3072, 40, 4, -200, 100, 0},
      {"asks with half a buffer left", 44100, 1024, 512, 1, 2, 0, 100, 0},
      {"starved while a module loads", 44100, 1024, 1024, 3, 2, 50, 4.0, 250},
      // Held up again and again, each time for tens of milliseconds: for more than half a
      // buffer but less than the 23 ms the device holds, so that the clock starts again
      // from a late reading; for a little more, so that the device plays dry for a few
      // milliseconds before it restarts; and for more than its whole queue.
      {"held up 15 ms, often", 44100, 1024, 1024, 3, 2, 50, 1.0, 15, 0.2},
      {"held up 30 ms, often", 44100, 1024, 1024, 3, 2, 50, 1.0, 30, 0.2},
      {"held up 40 ms, often", 44100, 1024, 1024, 1, 1, 0, 1.0, 40, 0.25},
      {"asking with half a buffer left, held up 20 ms, often", 44100, 1024, 512, 1, 2, 0, 1.0, 20, 0.2},
      {"three buffers held up 60 ms, often", 48000, 512, 1024, 5, 2, 150, 1.0, 60, 0.3},
      {"deep queue held up 50 ms, often", 48000, 1024, 3072, 40, 4, -200, 1.0, 50, 0.35},
  };
  for (const FakeDevice& d : devices) {
    SCOPED_TRACE(d.name);
    const Outcome out = RunDevice(d, 10.0);
    int32_t checked = 0;
    for (size_t r = 0; r < out.rowHeardS.size(); ++r) {
      const double heard = out.rowHeardS[r];
      if (heard < 0 || out.rowVisibleS[r] < 0 || out.rowQueryS[r] < 0) continue;
      ++checked;
      EXPECT_GE(out.rowQueryS[r], heard) << "row " << r << " seen before it is heard";
      EXPECT_GE(out.rowVisibleS[r], heard) << "row " << r << " shown before it is heard";
      // Right after a starved device restarts, the clock is a buffer behind for one callback.
      const double hold = HoldBefore(d, heard);
      const bool restart = hold >= 0 && heard < hold + d.lockMs * 1e-3 + 0.05;
      const double slack = restart ? d.buffer / static_cast<double>(d.rate) : 0.003;
      EXPECT_LE(out.rowQueryS[r] - heard, slack + 0.001) << "row " << r << ": the clock lags";
      EXPECT_LE(out.rowVisibleS[r] - heard, 1.0 / 70 + slack) << "row " << r << " shown late";
    }
    EXPECT_GT(checked, 300);
  }
}

}  // namespace
