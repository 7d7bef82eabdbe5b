// The desktop window on an X server: what Xlib says when the display goes away.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/desktop/DesktopInternal.h"

namespace {

struct X11Watch {
  Display* display = nullptr;
  ::Window window = 0;  // 0: nothing watched
  bool gone = false;
  void (*connectionLost)() = nullptr;
  XErrorHandler previous = nullptr;  // SDL's own
};

X11Watch Watch;

int OnXError(Display* display, XErrorEvent* error) {
  if (Watch.window != 0 && error->resourceid == Watch.window) {
    // Xlib is in the middle of a call here; the show ends at its next present or poll.
    Watch.gone = true;
    return 0;
  }
  return Watch.previous ? Watch.previous(display, error) : 0;
}

int OnXIOError(Display*) {
  if (Watch.connectionLost) Watch.connectionLost();
  return 0;  // Xlib ends the program when this returns
}

}  // namespace

void DesktopWatchSystemWindow(SDL_Window* window, void (*connectionLost)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Watch.display = info.info.x11.display;
  Watch.window = info.info.x11.window;
  Watch.gone = false;
  Watch.connectionLost = connectionLost;
  static bool installed = false;
  if (installed) return;
  installed = true;
  Watch.previous = XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
}

bool DesktopSystemWindowGone() { return Watch.gone; }

void DesktopForgetSystemWindow() {
  Watch.window = 0;
  Watch.gone = false;
}

// A terminal shows what the console gets.
void DesktopNoteConsoleText(const std::string&) {}
void DesktopReportEnd(int) {}

bool DesktopSystemWindowSize(int32_t& width, int32_t& height) {
  if (Watch.window == 0 || Watch.gone || !Watch.display) return false;
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(Watch.display, Watch.window, &root, &x, &y, &w, &h, &border, &depth) || Watch.gone) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}
