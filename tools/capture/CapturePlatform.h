#pragma once
#include <cstddef>
#include <string>

// The few system services the capture needs beyond standard C++ (interrupts are in
// Interrupts.h): a terminal, temporary files, the replacing move and finding a program.
// CapturePlatformPosix.cpp and CapturePlatformWindows.cpp implement them.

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

#ifdef _WIN32
// Text in the ANSI code page (as `main`'s arguments come) as UTF-16, for the wide calls.
std::wstring WideFromAnsi(const std::string& text);
// Appends `arg` to a command line, so that the C runtime's parser of the program started
// reads it back as it was.
void AppendArgument(std::wstring& line, const std::wstring& arg);
#endif
