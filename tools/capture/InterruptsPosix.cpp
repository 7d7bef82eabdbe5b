#include "Interrupts.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "Encoder.h"

namespace {

// Should finishing take longer than this after an interrupt (a stuck encoder), the
// watchdog ends the program.
constexpr long WatchdogMicroseconds = 900000;

volatile sig_atomic_t Interrupted = 0;
volatile sig_atomic_t WatchdogArmed = 0;

constexpr int TempKinds = 3;
char TempPaths[TempKinds][4096];

// Every signal whose default action ends the program, but for those that report a fault
// of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP), which
// must keep ending it, and for the two that are ignored instead.
const int StopSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void OnWatchdog(int) {
  KillRunningEncoderFromSignal();
  for (const char* path : TempPaths)
    if (path[0]) ::unlink(path);
  static const char Message[] = "\nobuk-capture: interrupted; the files could not be finished in time and are left out\n";
  if (::write(2, Message, sizeof Message - 1) < 0) {
    // Nothing more can be said.
  }
  ::_exit(InterruptStatus);
}

void OnInterrupt(int signal) {
  if (Interrupted) OnWatchdog(signal);  // a second one: end now
  Interrupted = 1;
}

template <typename Each>
void ForEachStopSignal(Each each) {
  for (const int signal : StopSignals) each(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
#endif
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);  // a failed write to ffmpeg is reported, not fatal
  ::sigaction(SIGXFSZ, &action, nullptr);  // so is a file past the size limit
  // Without SA_RESTART: a call that waits (an open, a write to a full pipe) returns, so
  // that the capture gets to look at the flag.
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);
  ForEachStopSignal([&](int signal) { ::sigaction(signal, &action, nullptr); });
}

bool InterruptCame() { return Interrupted != 0; }

void ArmInterruptWatchdog() {
  if (WatchdogArmed) return;
  WatchdogArmed = 1;
  struct sigaction action {};
  action.sa_handler = OnWatchdog;
  sigfillset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_usec = WatchdogMicroseconds;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void IgnoreLaterInterrupts() {
  sigset_t all;
  sigemptyset(&all);
  ForEachStopSignal([&](int signal) { sigaddset(&all, signal); });
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
}

void RememberTempFile(TempFile kind, const std::string& path) {
  char* slot = TempPaths[static_cast<int>(kind)];
  // Written with the signals held back, so that a handler never reads half a path.
  sigset_t all, saved;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &saved);
  // A path too long for the slot is not kept at all: a cut one could name another file.
  const size_t n = path.size() < sizeof TempPaths[0] ? path.size() : 0;
  std::memcpy(slot, path.data(), n);
  slot[n] = '\0';
  ::sigprocmask(SIG_SETMASK, &saved, nullptr);
}
