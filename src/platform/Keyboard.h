#pragma once
#include <cstdint>

// The keyboard as DOS programs read it: character codes from a buffer, one per read.
// Escape gives 27, Enter 13; an extended key (arrows, function keys) gives 0 and then
// its scan code on the next read (Up 0x48, Down 0x50). Keys pressed at any time,
// loading included, wait in the buffer.

constexpr int32_t KeyEscape = 27;
constexpr int32_t KeyEnter = 13;
constexpr int32_t KeySpace = 32;
constexpr int32_t KeyExtended = 0;
constexpr int32_t ScanUp = 0x48;
constexpr int32_t ScanDown = 0x50;

// True when a code is waiting.
bool KeyWaiting();

// Reads one code, waiting for a key if none is there.
int32_t ReadKey();

// Called when the user closes the window: the show treats it as a confirmed quit.
// The handler runs on the show's thread, from inside a display or keyboard call.
using CloseHandler = void (*)();
void SetCloseHandler(CloseHandler handler);
