// Console, 70 Hz timer, audio device and program exit on the desktop.
#include <SDL.h>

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

struct AudioState {
  SDL_AudioDeviceID device = 0;
  AudioPull pull = nullptr;
  std::atomic<int64_t> frames{0};  // frames pulled since AudioOpen
  std::string error;
};

AudioState Audio;

void AudioCallback(void*, Uint8* stream, int length) {
  const int32_t frames = length / 4;
  if (Audio.pull) {
    Audio.pull(reinterpret_cast<int16_t*>(stream), frames);
    Audio.frames.fetch_add(frames, std::memory_order_release);
  } else {
    std::memset(stream, 0, static_cast<size_t>(length));
  }
}

}  // namespace

// ---- console ----

void ConsoleWriteBytes(const char* bytes, size_t count) {
  const std::string text = Cp850ToUtf8(bytes, count);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void ConsoleWrite(const char* text) { ConsoleWriteBytes(text, std::strlen(text)); }

// ---- timer ----

void TimerInstall(TimerCallback callback) {
  TimerRemove();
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

int32_t AudioOpen(AudioPull pull) {
  AudioClose();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Audio.error = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // frames a buffer: about 23 ms
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  Audio.pull = pull;
  Audio.frames.store(0);
  // The device may run at its own 48,000 Hz; any other rate is converted by SDL.
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Audio.device && have.freq != 44100 && have.freq != 48000) {
    SDL_CloseAudioDevice(Audio.device);
    Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (!Audio.device) {
    Audio.error = SDL_GetError();
    Audio.pull = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  SDL_PauseAudioDevice(Audio.device, 0);
  return have.freq;
}

void AudioClose() {
  if (!Audio.device) return;
  SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  Audio.pull = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* AudioError() { return Audio.error.c_str(); }

int64_t AudioHeardFrames() { return Audio.frames.load(std::memory_order_acquire); }

void AudioLock() {
  if (Audio.device) SDL_LockAudioDevice(Audio.device);
}

void AudioUnlock() {
  if (Audio.device) SDL_UnlockAudioDevice(Audio.device);
}

// ---- exit ----

void ExitProgram(int status) {
  TimerRemove();
  AudioClose();
  DesktopCloseWindow();
  SDL_Quit();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
