#pragma once
#include <cstddef>
#include <string>

// The few system services the capture needs beyond standard C++: interrupts, a
// watchdog, temporary files, the replacing move and finding a program.
// CapturePlatformPosix.cpp and CapturePlatformWindows.cpp implement them.

// Ctrl+C (SIGINT, SIGTERM; on Windows the console's Ctrl+C, Ctrl+Break and close) calls
// `handler`, from a signal handler or from a thread of its own: it may only set flags
// and call the ...Now functions below. Broken pipes and oversized files become failed
// writes instead of ending the program.
void InstallInterruptHandler(void (*handler)());

// Calls `handler` once, `microseconds` from now, in the same restricted way.
void StartWatchdog(long microseconds, void (*handler)());

// What a handler may do.
void RemoveFileNow(const char* path);
void WriteErrorNow(const char* text, size_t size);
[[noreturn]] void ExitNow(int status);

// True when stderr is a terminal (or a console).
bool ErrorsToTerminal();

// Makes and opens a new file from `name`, whose last six characters are XXXXXX (they
// are replaced), not inherited by other programs, with permission bits `mode` where the
// system has them. The descriptor, or -1 with errno set.
int OpenTempFile(std::string& name, unsigned mode);

// Moves `from` onto `to`, replacing a file that is there; false with errno set.
bool MoveReplacing(const std::string& from, const std::string& to);

// The full path of the program `name` ("ffmpeg"): on the PATH, and on Windows as
// name.exe beside this program first; empty when there is none.
std::string FindProgram(const std::string& name);

// Where FindProgram looks, for the message when it finds nothing.
extern const char* const ProgramSearchPlaces;
