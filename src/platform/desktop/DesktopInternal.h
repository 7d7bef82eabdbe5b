#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

struct SDL_Window;

// What the desktop backend's files share: the one SDL window and its presentation.
// Everything here runs on the show's thread.

// Opens SDL's video and the window (960 x 720, 4:3) when they are not open yet.
// On failure the reason is kept for DesktopWindowError().
bool DesktopEnsureWindow();
const char* DesktopWindowError();

// The open window, for a dialog over it; null when none is open.
SDL_Window* DesktopWindowHandle();

// Closes the window (SDL's video ends too); the console is what remains.
void DesktopCloseWindow();

// Shows width x height pixels 0xRRGGBB in the window at 4:3. The pixels must stay
// valid until the next call: the window redraws from them after a resize.
// `paced`: a frame of the show, held to 70 a second where vsync does not hold it.
void DesktopPresent(const uint32_t* pixels, int32_t width, int32_t height, bool paced);

// True once the display has gone away (the X server ended, or another program destroyed
// the window): nothing may be asked of it any more.
bool DesktopDisplayLost();

// The window system's side of losing the display. On X, a window that another program
// destroys and a server that goes away both end in Xlib's error handlers, which would end
// the program on the spot: errors about the window only mark it gone, and a failed
// connection calls `connectionLost`, which must not return. On Windows the window is
// gone once its handle is no longer a window. Nothing happens on other window systems.
void DesktopWatchSystemWindow(SDL_Window* window, void (*connectionLost)());
bool DesktopSystemWindowGone();
// The window is about to be closed by the program itself.
void DesktopForgetSystemWindow();

// The console's text as the show wrote it (UTF-8), for a window system that shows it
// in a message box when nobody sees the console.
void DesktopNoteConsoleText(const std::string& text);
// The program ends with `status`: the last word to a user who has no console.
void DesktopReportEnd(int status);
// The watched window's size in pixels as the window system has it now, which can be newer
// than what SDL knows (another program resized it, and the event is still on its way);
// false when no window is watched or the system cannot say.
bool DesktopSystemWindowSize(int32_t& width, int32_t& height);

// Handles the window's events: keys into the keyboard buffer, fullscreen, screenshot,
// redraws, and the close button (which calls the close handler).
void DesktopPumpEvents();

// Retraces since the backend started (70 a second, steady clock).
uint64_t DesktopRetraceCount();

// Returns at the start of the retrace after the one the previous call returned at, at once
// when that has passed already (RetracePacer): time spent presenting does not add up.
void DesktopWaitRetrace();

// The text screen: whether it is showing, and drawing it again when the blink changes.
bool DesktopTextShowing();
void DesktopRefreshText();

// Where screenshots go: on Windows the user's Pictures folder; elsewhere
// $XDG_PICTURES_DIR, the pictures folder of the user's user-dirs.dirs, ~/Pictures, the
// home folder ($HOME, or the password database's when HOME is unset), or the temporary
// folder, never the current one; a fresh file name in it.
std::filesystem::path DesktopScreenshotPath();
// The folder itself (on Windows from DesktopWindows.cpp).
std::filesystem::path DesktopPicturesFolder();
