#pragma once
#include <string>

// The signals that end a program when nobody handles them (Ctrl+C, SIGTERM, a closed
// terminal's SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...) are the user's or the system's wish
// that the capture stop: each only raises a flag, which the capture looks at between
// ticks and pictures, so that it ends with its files finished and status 130. A second
// one, or the watchdog once armed, removes the temporary files and ends the program at
// once. Everything the handlers touch is prepared beforehand, so that they do only what
// a signal handler may do.

constexpr int InterruptStatus = 130;

// Installs the handlers; a failed write to a closed pipe or past the file size limit is
// then reported as an error instead of ending the program. Call first in main.
void CatchInterrupts();

// True once an interrupt has come.
bool InterruptCame();

// Gives the finishing of the files a short while: past it the watchdog ends the program.
// Call when the capture acts on an interrupt.
void ArmInterruptWatchdog();

// Interrupts that come from here on are left unanswered: the program has decided its
// status and is ending.
void IgnoreLaterInterrupts();

// The temporary files the watchdog removes: one of each kind at a time, an empty path
// forgets it.
enum class TempFile { Wav, Video, Picture };
void RememberTempFile(TempFile kind, const std::string& path);
