// Console, 70 Hz timer, audio device and program exit on the desktop.
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Timer.h"
#include "platform/common/AudioClock.h"
#include "platform/common/Cp850.h"
#include "platform/desktop/DesktopInternal.h"

namespace {

// ---- timer ----

struct TimerState {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool running = false;
  std::atomic<TimerCallback> callback{nullptr};
};

TimerState Timer;

void StopThreadsAtExit();

// Calls the callback on deadlines start + k / 70 s, so rounding never adds up to drift.
// After a long stall (the machine slept) it starts counting afresh instead of firing
// a burst of late ticks.
void TimerLoop() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  int64_t k = 0;
  std::unique_lock lock(Timer.mutex);
  for (;;) {
    ++k;
    const auto deadline = start + std::chrono::nanoseconds(k * 1000000000 / 70);
    if (Timer.wake.wait_until(lock, deadline, [] { return !Timer.running; })) return;
    if (Clock::now() - deadline > std::chrono::seconds(1)) {
      start = Clock::now();
      k = 0;
    }
    const TimerCallback callback = Timer.callback.load();
    lock.unlock();
    if (callback) callback();
    lock.lock();
  }
}

// ---- audio ----

using Clock = std::chrono::steady_clock;

int64_t SteadyNs(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

constexpr int32_t SilentRate = 44100;
constexpr int32_t SilentFrames = 1024;

struct AudioState {
  SDL_AudioDeviceID device = 0;
  AudioPull pull = nullptr;
  std::string error;
  // The heard clock, fed by the callbacks and read by the show.
  std::mutex clockMutex;
  AudioClock clock;
  // The null device: a thread that pulls buffers at the pace a sound card would.
  bool silent = false;
  std::thread silentThread;
  std::mutex pullMutex;  // held while the null device pulls: the audio lock
  std::mutex stopMutex;
  std::condition_variable stopWake;
  bool silentRunning = false;
  int16_t silentBuffer[SilentFrames * 2] = {};
  // No device could be opened: the show ends with the music kit's error line.
  bool deviceMissing = false;
};

AudioState Audio;

void NoteCallback(Clock::time_point at, int32_t frames) {
  std::lock_guard lock(Audio.clockMutex);
  AudioClockCallback(Audio.clock, SteadyNs(at), frames);
}

// The reading is taken once the buffer is mixed: a device that starts to play a buffer
// when it gets it (the disk driver) would otherwise be ahead by the mixing time, and for
// the others it is a lag of a fraction of a millisecond.
void AudioCallback(void*, Uint8* stream, int length) {
  const int32_t frames = length / 4;
  if (Audio.pull) {
    Audio.pull(reinterpret_cast<int16_t*>(stream), frames);
    NoteCallback(Clock::now(), frames);
  } else {
    std::memset(stream, 0, static_cast<size_t>(length));
  }
}

// What an SDL driver still holds ahead of a callback's first frame. SDL 2 does not report
// a device's latency, but how each driver feeds its device says it: the disk and dummy
// drivers write a buffer as soon as it is made and then wait as long as it plays; the
// sound servers are asked for a latency of one buffer; ALSA keeps two periods of one
// buffer each and asks for the next when one is left. A sound server also renders in
// blocks of its own (PulseAudio's null sink: 5.8 ms), so a buffer is heard up to a block
// later than one buffer's time says: measured there, one buffer showed sync values up to
// 5 ms before their sound, and a quarter of a buffer more (5.8 ms at 1,024 frames) keeps
// them from ever coming early.
int64_t DriverLatencyFrames(const char* driver, int32_t bufferFrames) {
  const int64_t buffer = bufferFrames;
  const auto is = [driver](const char* name) { return driver && SDL_strcmp(driver, name) == 0; };
  if (is("disk") || is("dummy")) return 0;
  if (is("alsa")) return 2 * buffer;
  return buffer + buffer / 4;
}

// The null device of --no-sound: a buffer every 1,024 frames' time on steady deadlines,
// each heard while the next is due. A buffer the show held up (a module loading) is
// late, as on a sound card that ran dry: the pace starts again from it.
void SilentLoop() {
  const auto period = std::chrono::nanoseconds(int64_t{SilentFrames} * 1000000000 / SilentRate);
  Clock::time_point start = Clock::now();
  int64_t k = 0;
  std::unique_lock lock(Audio.stopMutex);
  for (;;) {
    Clock::time_point due = start + std::chrono::nanoseconds(k * SilentFrames * 1000000000 / SilentRate);
    if (Audio.stopWake.wait_until(lock, due, [] { return !Audio.silentRunning; })) return;
    lock.unlock();
    {
      std::lock_guard pulling(Audio.pullMutex);
      const Clock::time_point now = Clock::now();
      if (now - due > period / 2) {
        start = due = now;
        k = 0;
      }
      Audio.pull(Audio.silentBuffer, SilentFrames);
    }
    NoteCallback(due, SilentFrames);
    ++k;
    lock.lock();
  }
}

int32_t OpenSilentDevice() {
  AudioClockStart(Audio.clock, SilentRate, SilentFrames, 0);
  {
    std::lock_guard lock(Audio.stopMutex);
    Audio.silentRunning = true;
  }
  Audio.silentThread = std::thread(SilentLoop);
  return SilentRate;
}

void CloseSilentDevice() {
  {
    std::lock_guard lock(Audio.stopMutex);
    Audio.silentRunning = false;
  }
  Audio.stopWake.notify_all();
  if (Audio.silentThread.joinable()) Audio.silentThread.join();
}

}  // namespace

// ---- console ----

void ConsoleWriteBytes(const char* bytes, size_t count) {
  const std::string text = Cp850ToUtf8(bytes, count);
  DesktopNoteConsoleText(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void ConsoleWrite(const char* text) { ConsoleWriteBytes(text, std::strlen(text)); }

// ---- timer ----

void TimerInstall(TimerCallback callback) {
  TimerRemove();
  StopThreadsAtExit();
  Timer.callback = callback;
  {
    std::lock_guard lock(Timer.mutex);
    Timer.running = true;
  }
  Timer.thread = std::thread(TimerLoop);
}

void TimerRemove() {
  {
    std::lock_guard lock(Timer.mutex);
    Timer.running = false;
  }
  Timer.wake.notify_all();
  if (Timer.thread.joinable()) Timer.thread.join();
  Timer.callback = nullptr;
}

// ---- audio ----

void DesktopSetSilent(bool silent) { Audio.silent = silent; }

int32_t AudioOpen(AudioPull pull) {
  AudioClose();
  StopThreadsAtExit();
  Audio.pull = pull;
  if (Audio.silent) return OpenSilentDevice();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Audio.error = SDL_GetError();
    Audio.deviceMissing = true;
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // frames a buffer: about 23 ms
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  // The device may run at its own 48,000 Hz; any other rate is converted by SDL.
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Audio.device && have.freq != 44100 && have.freq != 48000) {
    SDL_CloseAudioDevice(Audio.device);
    Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (!Audio.device) {
    Audio.error = SDL_GetError();
    Audio.deviceMissing = true;
    Audio.pull = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  {
    std::lock_guard lock(Audio.clockMutex);
    AudioClockStart(Audio.clock, have.freq, have.samples, DriverLatencyFrames(SDL_GetCurrentAudioDriver(), have.samples));
  }
  SDL_PauseAudioDevice(Audio.device, 0);
  return have.freq;
}

void AudioClose() {
  CloseSilentDevice();
  if (Audio.device) {
    SDL_CloseAudioDevice(Audio.device);
    Audio.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  Audio.pull = nullptr;
}

const char* AudioError() { return Audio.error.c_str(); }

int64_t AudioHeardFrames() {
  const int64_t now = SteadyNs(Clock::now());
  std::lock_guard lock(Audio.clockMutex);
  return AudioClockHeard(Audio.clock, now);
}

void AudioLock() {
  if (Audio.device) SDL_LockAudioDevice(Audio.device);
  if (Audio.silentThread.joinable()) Audio.pullMutex.lock();
}

void AudioUnlock() {
  if (Audio.silentThread.joinable()) Audio.pullMutex.unlock();
  if (Audio.device) SDL_UnlockAudioDevice(Audio.device);
}

// ---- exit ----

namespace {

// The audio callback and the timer read the music kit's state, which the program's
// static objects destroy at exit. Whatever calls exit() (a library's fatal error handler
// among them), these threads stop first.
void StopBackgroundThreads() {
  TimerRemove();
  AudioClose();
}

void StopThreadsAtExit() {
  static bool registered = false;
  if (!registered) std::atexit(StopBackgroundThreads);
  registered = true;
}

// Started from a desktop menu, the show has no terminal for its console line, and without
// a sound device the window would just close after the loading picture, as if it had
// crashed. Then a dialog over the window says what happened and how to watch without sound; it is closed
// before the show ends as it does from a terminal. With a terminal the line is enough.
// (On Windows DesktopReportEnd says it, as it says every failing end to a user who has
// no console.)
void TellMissingSoundDevice() {
#ifndef _WIN32
  if (!Audio.deviceMissing || ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO)) return;
  const std::string text = "OBUK found no sound device to play its music on (" + Audio.error +
                           ").\n\nThe show is timed by its music and needs a sound device.\n"
                           "To watch it without sound, start it from a terminal as:\n\n    obuk --no-sound";
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "OBUK: no sound device", text.c_str(), DesktopWindowHandle());
#endif
}

}  // namespace

void ExitProgram(int status) {
  StopBackgroundThreads();
  if (DesktopDisplayLost()) {
    // Nothing more can be said to the display; the show did not end as it should have.
    if (status == 0) status = 1;
  } else {
    TellMissingSoundDevice();
    DesktopCloseWindow();
    SDL_Quit();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  DesktopReportEnd(status);
  std::exit(status);
}
