#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "Encoder.h"
#include "Interrupts.h"

// On Windows the console's Ctrl+C, Ctrl+Break and close are the interrupts: the console
// calls the handler on a thread of its own, so the flags are atomics and the paths are
// guarded by a lock; the watchdog is a thread that waits.

namespace {

constexpr auto WatchdogTime = std::chrono::milliseconds(900);

std::atomic<bool> Interrupted{false};
std::atomic<bool> WatchdogArmed{false};
std::atomic<bool> Ignoring{false};

constexpr int TempKinds = 3;
std::mutex TempLock;
char TempPaths[TempKinds][4096];

[[noreturn]] void EndNow() {
  KillRunningEncoderFromSignal();
  {
    std::lock_guard lock(TempLock);
    for (const char* path : TempPaths)
      if (path[0]) ::_unlink(path);
  }
  static const char Message[] = "\nobuk-capture: interrupted; the files could not be finished in time and are left out\n";
  if (::_write(2, Message, sizeof Message - 1) < 0) {
    // Nothing more can be said.
  }
  ::_exit(InterruptStatus);
}

// For the close event Windows ends the program once this returns: it waits for the
// capture to finish (or for the watchdog) instead.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (Ignoring) return TRUE;
  if (Interrupted.exchange(true)) EndNow();  // a second one: end now
  if (event == CTRL_CLOSE_EVENT) std::this_thread::sleep_for(WatchdogTime * 2);
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool InterruptCame() { return Interrupted; }

void ArmInterruptWatchdog() {
  if (WatchdogArmed.exchange(true)) return;
  std::thread([] {
    std::this_thread::sleep_for(WatchdogTime);
    if (!Ignoring) EndNow();
  }).detach();
}

void IgnoreLaterInterrupts() { Ignoring = true; }

void RememberTempFile(TempFile kind, const std::string& path) {
  std::lock_guard lock(TempLock);
  char* slot = TempPaths[static_cast<int>(kind)];
  // A path too long for the slot is not kept at all: a cut one could name another file.
  const size_t n = path.size() < sizeof TempPaths[0] ? path.size() : 0;
  std::memcpy(slot, path.data(), n);
  slot[n] = '\0';
}
