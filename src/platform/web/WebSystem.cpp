// Console, 70 Hz timer, audio output and program exit in the page. The show runs on the
// page's one thread: the timer's ticks and the audio are brought up to date whenever the
// show calls the backend, and while it sleeps the page calls obuk_audio_pump.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Timer.h"
#include "platform/common/Cp850.h"
#include "platform/web/WebInternal.h"

namespace {

// ---- timer ----

struct PageTimer {
  TimerCallback callback = nullptr;
  double start = 0;   // ms on the page's clock
  uint64_t done = 0;  // ticks called since start
};

PageTimer Timer;

// Calls the callback for every tick due by start + k / 70 s. A hidden tab wakes the show
// about once a second, and its frames then take a second's ticks at once, so that the
// pictures keep time with the music; after a longer stall (a tab throttled for minutes,
// a paused debugger) it counts afresh instead of running a burst of late ticks.
void RunDueTicks() {
  constexpr uint64_t StallTicks = 10 * 70;
  if (!Timer.callback) return;
  const double now = WebNow();
  uint64_t due = static_cast<uint64_t>((now - Timer.start) * 70.0 / 1000.0);
  if (due > Timer.done + StallTicks) {
    Timer.start = now;
    Timer.done = 0;
    due = 0;
  }
  for (; Timer.done < due; ++Timer.done) Timer.callback();
}

// ---- audio ----

// The music is mixed ahead of the page's audio clock and placed at its frames: a run of
// frames played back to back is a segment; when the page fell behind (the thread was
// busy), the next frames start a new segment a little ahead of the clock.
struct AudioSegment {
  double contextFrame = 0;  // where its first frame plays
  int64_t firstFrame = 0;   // its first frame's number since AudioOpen
};

constexpr int32_t ChunkFrames = 512;
constexpr double LeadSeconds = 0.2;   // mixed ahead of the context's clock
constexpr double GuardSeconds = 0.04; // the least distance at which frames are placed

struct PageAudio {
  AudioPull pull = nullptr;
  int32_t rate = 0;
  int32_t locks = 0;
  int64_t produced = 0;     // frames pulled since AudioOpen
  double nextFrame = 0;     // clock frame of the next frame pulled
  int64_t heard = 0;        // never goes back
  int64_t musicFrame = -1;  // a module's first frame, until its clock frame is told
  std::vector<AudioSegment> segments;
  std::string error;
};

PageAudio Audio;
int16_t AudioChunk[ChunkFrames * 2];

void PumpAudio() {
  if (!Audio.pull || Audio.locks > 0) return;
  const double now = obuk_audio_now_frame();
  const double guard = GuardSeconds * Audio.rate;
  if (Audio.segments.empty() || Audio.nextFrame < now + guard) {
    Audio.nextFrame = std::ceil(now + guard);
    Audio.segments.push_back(AudioSegment{Audio.nextFrame, Audio.produced});
  }
  const double until = now + LeadSeconds * Audio.rate;
  while (Audio.nextFrame < until) {
    if (Audio.musicFrame >= Audio.produced && Audio.musicFrame < Audio.produced + ChunkFrames) {
      obuk_music_placed(Audio.nextFrame + static_cast<double>(Audio.musicFrame - Audio.produced));
      Audio.musicFrame = -1;
    }
    Audio.pull(AudioChunk, ChunkFrames);
    obuk_audio_push(AudioChunk, ChunkFrames, Audio.nextFrame);
    Audio.produced += ChunkFrames;
    Audio.nextFrame += ChunkFrames;
  }
}

// The frames of the segments that the listener has heard by context frame `heard`.
int64_t FramesHeardBy(double heard) {
  int64_t frames = 0;
  for (size_t i = 0; i < Audio.segments.size(); ++i) {
    const AudioSegment& s = Audio.segments[i];
    if (heard < s.contextFrame) break;
    const int64_t end = i + 1 < Audio.segments.size() ? Audio.segments[i + 1].firstFrame : Audio.produced;
    frames = std::min(end, s.firstFrame + static_cast<int64_t>(heard - s.contextFrame));
  }
  return frames;
}

}  // namespace

double WebNow() { return emscripten_get_now(); }

void WebPump() {
  RunDueTicks();
  PumpAudio();
}

// A module starts as soon as it can be heard: what was mixed ahead of it (silence, or
// the end of the module before) gives way, and its first frame goes at the least
// distance from the clock, as a device's buffer would play it.
void WebNoteMusicStart() {
  if (!Audio.pull) return;
  Audio.musicFrame = Audio.produced;
  const double at = std::ceil(obuk_audio_now_frame() + GuardSeconds * Audio.rate);
  if (Audio.segments.empty() || Audio.nextFrame <= at) return;
  obuk_audio_cut(at);
  Audio.nextFrame = at;
  Audio.segments.push_back(AudioSegment{at, Audio.produced});
}

extern "C" EMSCRIPTEN_KEEPALIVE void obuk_audio_pump() { WebPump(); }

// ---- console ----

void ConsoleWriteBytes(const char* bytes, size_t count) {
  const std::string text = Cp850ToUtf8(bytes, count);
  obuk_console(text.data(), static_cast<int32_t>(text.size()));
}

void ConsoleWrite(const char* text) { ConsoleWriteBytes(text, std::strlen(text)); }

// ---- timer ----

void TimerInstall(TimerCallback callback) {
  Timer = PageTimer{callback, WebNow(), 0};
}

void TimerRemove() {
  Timer.callback = nullptr;
}

// ---- audio ----

int32_t AudioOpen(AudioPull pull) {
  AudioClose();
  const int32_t rate = obuk_audio_rate();
  if (rate <= 0) {
    Audio.error = "the page has no Web Audio output";
    return 0;
  }
  Audio.pull = pull;
  Audio.rate = rate;
  Audio.produced = 0;
  Audio.heard = 0;
  Audio.musicFrame = -1;
  Audio.segments.clear();
  return rate;
}

void AudioClose() {
  if (!Audio.pull) return;
  Audio.pull = nullptr;
  obuk_audio_stop();
}

const char* AudioError() {
  return Audio.error.c_str();
}

int64_t AudioHeardFrames() {
  if (!Audio.pull) return Audio.heard;
  Audio.heard = std::max(Audio.heard, FramesHeardBy(obuk_audio_heard_frame()));
  return Audio.heard;
}

// The callback only runs when the show calls the backend, so a lock only has to keep
// the backend's own calls from pulling.
void AudioLock() {
  ++Audio.locks;
}

void AudioUnlock() {
  if (Audio.locks > 0) --Audio.locks;
}

// ---- exit ----

void ExitProgram(int status) {
  TimerRemove();
  AudioClose();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
