// The desktop backend's sound output and its heard clock, on SDL's file-writing driver
// and on the null device of --no-sound, against the steady clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/AudioOut.h"
#include "platform/desktop/Desktop.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> Pulled{0};

void CountingPull(int16_t* samples, int32_t frames) {
  for (int32_t i = 0; i < frames * 2; ++i) samples[i] = 0;
  Pulled.fetch_add(frames);
}

// Watches the clock for `ms` milliseconds after `opened`: it never goes back, never passes
// the frames pulled, is never ahead of the device's pace (`pace` frames a second) since it
// opened, and (unless the audio is locked) keeps up with it within `lagMs`.
void Watch(Clock::time_point opened, double pace, int32_t ms, bool locked, double lagMs) {
  int64_t last = 0;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    const int64_t heard = AudioHeardFrames();
    const double elapsed = std::chrono::duration<double>(Clock::now() - opened).count();
    ASSERT_GE(heard, last);
    ASSERT_LE(heard, Pulled.load());
    ASSERT_LE(heard, static_cast<int64_t>(elapsed * pace) + 1) << "ahead of the device at " << elapsed << " s";
    if (!locked && elapsed > 0.1) {
      EXPECT_GE(heard, static_cast<int64_t>((elapsed - lagMs * 1e-3) * pace)) << "behind at " << elapsed << " s";
    }
    last = heard;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// `bufferMs`: how long the device takes to play one 1,024-frame buffer.
void PlayAndWatch(double bufferMs, double lagMs) {
  Pulled = 0;
  const Clock::time_point opened = Clock::now();
  const int32_t rate = AudioOpen(CountingPull);
  ASSERT_EQ(rate, 44100) << AudioError();
  const double pace = 1024 / (bufferMs * 1e-3);
  Watch(opened, pace, 400, false, lagMs);
  // A module loading holds the callback off: the device runs dry and the clock waits.
  AudioLock();
  const int64_t pulled = Pulled.load();
  Watch(opened, pace, 150, true, lagMs);
  EXPECT_EQ(Pulled.load(), pulled);
  EXPECT_LE(AudioHeardFrames(), pulled);
  AudioUnlock();
  Watch(opened, pace, 100, true, lagMs);
  AudioClose();
}

TEST(DesktopAudio, TheNullDeviceIsHeardAtItsPace) {
  DesktopSetSilent(true);
  PlayAndWatch(1024 / 44.1, 40);
  DesktopSetSilent(false);
}

// SDL's disk driver writes each buffer and then waits a whole number of milliseconds:
// 23 ms for 1,024 frames, a little faster than 44.1 kHz. Its pace is what is heard.
TEST(DesktopAudio, SdlFileDriverIsHeardAtItsOwnPaceAndNeverAhead) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "23", 1);
  PlayAndWatch(23, 80);
}

}  // namespace
