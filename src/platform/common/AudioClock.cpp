#include "platform/common/AudioClock.h"

#include <algorithm>

namespace {

constexpr int64_t NsPerSecond = 1000000000;
// Past this a reading says nothing more: the clock is held at the frames produced anyway.
constexpr int64_t LongestStepNs = 10 * NsPerSecond;

// Frames played in `ns` nanoseconds, rounded down (towards the past for negative spans),
// so that an estimate is never ahead of the sound by a rounding.
int64_t FramesIn(int64_t ns, int32_t rate) {
  ns = std::clamp(ns, -LongestStepNs, LongestStepNs);
  const int64_t scaled = ns * rate;
  int64_t frames = scaled / NsPerSecond;
  if (scaled % NsPerSecond < 0) --frames;
  return frames;
}

// Where the recent readings put the sound at `nowNs`: the latest of their extrapolations,
// that is the reading of the callback that was woken least late.
int64_t Extrapolate(const AudioClock& clock, int64_t nowNs) {
  int64_t best = clock.frame[0] + FramesIn(nowNs - clock.time[0], clock.rate);
  for (int32_t i = 1; i < clock.readings; ++i)
    best = std::max(best, clock.frame[i] + FramesIn(nowNs - clock.time[i], clock.rate));
  return best;
}

}  // namespace

void AudioClockStart(AudioClock& clock, int32_t rate, int32_t bufferFrames, int64_t latencyFrames) {
  clock = AudioClock{};
  clock.rate = rate;
  clock.bufferFrames = bufferFrames;
  clock.latencyFrames = latencyFrames;
}

void AudioClockCallback(AudioClock& clock, int64_t nowNs, int32_t frames) {
  const int64_t reading = clock.produced - clock.latencyFrames;
  const int64_t expected = clock.readings > 0 ? Extrapolate(clock, nowNs) : reading;
  if (expected - reading > clock.bufferFrames / 2) {
    // The device waited for this buffer: it has played all it had, and what came before
    // no longer tells its pace.
    clock.heard = std::max(clock.heard, std::min(expected, clock.produced));
    clock.readings = 0;
    clock.next = 0;
  }
  clock.time[clock.next] = nowNs;
  clock.frame[clock.next] = reading;
  clock.next = (clock.next + 1) % AudioClockReadings;
  clock.readings = std::min(clock.readings + 1, AudioClockReadings);
  clock.produced += frames;
}

int64_t AudioClockHeard(AudioClock& clock, int64_t nowNs) {
  if (clock.readings == 0) return clock.heard;
  const int64_t estimate = std::min(Extrapolate(clock, nowNs), clock.produced);
  clock.heard = std::max(clock.heard, estimate);
  return clock.heard;
}
