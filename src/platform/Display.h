#pragma once
#include <cstdint>

// The display kit: one 320 x 200 display and one surface on it.
// Both backends implement these; the show never sees which one runs.

constexpr int32_t ScreenWidth = 320;
constexpr int32_t ScreenHeight = 200;

// Pixel-format and output-mode ids of the kit.
constexpr int32_t ModeArgb8888 = 1000;
constexpr int32_t ModeRgb565 = 1006;
constexpr int32_t ModeVirtual16 = 1126;  // the kit's 16-bit fallback mode

// Opens the display in a mode. Afterwards the display refers either to a working
// output or to the dummy output, which does nothing. Returns true on success.
bool DisplayOpen(int32_t modeId);

// True when the display refers to a working output (not the dummy).
bool DisplayUsable();

// Closes the display (it refers to the dummy afterwards).
void DisplayClose();

// The mode the display was opened in (0 while closed).
int32_t DisplayMode();

// (Re-)creates the 320 x 200 surface in a pixel format (ModeRgb565 or ModeArgb8888).
// The old contents are gone; the pixel address stays the same for the whole run.
void DisplayCreateSurface(int32_t formatId);

// The surface's pixel format.
int32_t DisplaySurfaceFormat();

// Locks the surface and returns its pixels: 64,000 pixels, rows of 320, top row first,
// 16 bits each (RGB565) or 32 bits each (ARGB8888). The pixels keep their contents
// between frames and may be written after Unlock.
void* DisplayLock();
void DisplayUnlock();

// Converts the surface to the display's output format and shows it.
// Also lets the backend handle its window events.
void DisplayUpdate();

// Leaves graphics for the text console at the end of the show.
void DisplayToTextMode();
