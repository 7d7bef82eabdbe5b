// The desktop window on an X server: what Xlib says when the display goes away.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string>

#include "platform/desktop/DesktopInternal.h"

namespace {

struct X11Watch {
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
