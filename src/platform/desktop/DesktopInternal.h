#pragma once
#include <cstdint>
#include <string>

// What the desktop backend's files share: the one SDL window and its presentation.
// Everything here runs on the show's thread.

// Opens SDL's video and the window (960 x 720, 4:3) when they are not open yet.
bool DesktopEnsureWindow();

// Closes the window (SDL's video ends too); the console is what remains.
void DesktopCloseWindow();

// Shows width x height pixels 0xRRGGBB in the window at 4:3. The pixels must stay
// valid until the next call: the window redraws from them after a resize.
// `paced`: a frame of the show, held to 70 a second where vsync does not hold it.
void DesktopPresent(const uint32_t* pixels, int32_t width, int32_t height, bool paced);

// Handles the window's events: keys into the keyboard buffer, fullscreen, screenshot,
// redraws, and the close button (which calls the close handler).
void DesktopPumpEvents();

// Retraces since the backend started (70 a second, steady clock).
uint64_t DesktopRetraceCount();

// Waits until the start of retrace `index` on the steady clock.
void DesktopWaitForRetrace(uint64_t index);

// The text screen: whether it is showing, and drawing it again when the blink changes.
bool DesktopTextShowing();
void DesktopRefreshText();

// Where screenshots go: $XDG_PICTURES_DIR, the pictures folder of the user's
// user-dirs.dirs, ~/Pictures, or the current folder; a fresh file name in it.
std::string DesktopScreenshotPath();
