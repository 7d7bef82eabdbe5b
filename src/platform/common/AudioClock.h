#pragma once
#include <cstdint>

// When the samples a pull callback produced are heard, worked out from the callback's own
// timing. A device asks for a buffer when it has room for one; what it still holds at that
// moment (`latencyFrames`: the buffers queued ahead plus the device's own delay) plays
// before the first frame of the new buffer. So at the moment of a callback that starts
// after `produced` frames, frame `produced - latencyFrames` is being heard, and between
// callbacks the count moves on at the device's rate.
//
// A callback that is woken late only makes its own reading late, so the clock follows the
// earliest of the recent readings. A reading far behind that, more than half a buffer,
// means the device ran dry (the callback was held up) and restarted: the clock starts
// from the new reading. The clock never goes back and never passes the frames produced.
//
// Plain arithmetic on steady-clock nanoseconds, without a device: the caller keeps it
// consistent across threads.

constexpr int32_t AudioClockReadings = 8;  // about 0.2 s of 1,024-frame callbacks

struct AudioClock {
  int32_t rate = 0;            // frames a second
  int32_t bufferFrames = 0;    // frames of one callback, as the device asked for them
  int64_t latencyFrames = 0;   // frames still ahead of a callback's first frame
  int64_t produced = 0;        // frames the callbacks have produced
  int64_t heard = 0;           // the last value handed out
  // The recent readings: at `time[i]` (ns), frame `frame[i]` was being heard.
  int64_t time[AudioClockReadings] = {};
  int64_t frame[AudioClockReadings] = {};
  int32_t readings = 0;  // how many of them are filled
  int32_t next = 0;      // where the next one goes
};

void AudioClockStart(AudioClock& clock, int32_t rate, int32_t bufferFrames, int64_t latencyFrames);

// A callback that began at `nowNs` and produced `frames` frames.
void AudioClockCallback(AudioClock& clock, int64_t nowNs, int32_t frames);

// The frames heard by `nowNs`.
int64_t AudioClockHeard(AudioClock& clock, int64_t nowNs);
