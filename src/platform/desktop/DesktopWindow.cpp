// The desktop's one SDL window: sharp 4:3 presentation, window events and the keyboard.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exit.h"
#include "platform/Keyboard.h"
#include "platform/common/PngFile.h"
#include "platform/common/RetracePacer.h"
#include "platform/desktop/DesktopInternal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t StartWidth = 960;
constexpr int32_t StartHeight = 720;
constexpr int32_t ShotWidth = 1600;
constexpr int32_t ShotHeight = 1200;
constexpr auto FramePeriod = std::chrono::nanoseconds(1000000000 / 70);
// The largest window: no side beyond what the renderer's textures take (a GL renderer
// draws into the window as into a texture of its size), nor beyond 16,384 where it names
// no limit, and no more pixels than 8,192 x 8,192 (three 4K displays side by side, or one
// 8K display, hold fewer). SDL's software renderer draws into a window surface whose
// size in bytes must fit an int, which 32,767 x 32,767 at 4 bytes a pixel does not, and a
// frame of a gigapixel is memory nobody has for a window.
constexpr int32_t SoftwareLargestSide = 16384;
constexpr int64_t LargestArea = int64_t{8192} * 8192;

bool FitsWindow(int64_t w, int64_t h, int32_t largestSide) {
  return w <= largestSide && h <= largestSide && w * h <= LargestArea;
}

struct WindowState {
  bool videoOpen = false;
  bool failed = false;  // the window could not be made: do not try on every call
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool targets = false;  // the renderer can draw into textures
  SDL_Texture* source = nullptr;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  SDL_Texture* upscaled = nullptr;
  int32_t upscaledWidth = 0;
  int32_t upscaledHeight = 0;
  const uint32_t* pixels = nullptr;  // the picture on show
  int32_t width = 0;
  int32_t height = 0;
  bool uploaded = false;
  bool vsync = false;
  bool pace = true;
  Clock::time_point lastFrame;
  Clock::duration refreshPeriod = std::chrono::microseconds(16667);
  int32_t measured = 0;  // intervals between presents looked at so far in this window
  int32_t tooFast = 0;   // of them, shorter than a refresh could be
  int32_t maxTexture = 8192;
  int32_t largestSide = SoftwareLargestSide;  // of the window's drawable, in pixels
  bool tooLarge = false;  // a size change beyond it was kept from the renderer
  std::string error;  // why there is no window
  bool lost = false;  // the display is gone: no more calls to it
};

WindowState Window;
std::deque<int32_t> KeyBuffer;
CloseHandler OnClose = nullptr;
const Clock::time_point Epoch = Clock::now();
RetracePacer Retraces;  // retrace 0 at Epoch

// The largest 4:3 rectangle in the middle of an output of w x h.
SDL_Rect FitFourThree(int32_t w, int32_t h) {
  SDL_Rect r;
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
    r.h = h;
    r.w = h * 4 / 3;
  } else {
    r.w = w;
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

void DestroyTextures() {
  if (Window.source) SDL_DestroyTexture(Window.source);
  if (Window.upscaled) SDL_DestroyTexture(Window.upscaled);
  Window.source = Window.upscaled = nullptr;
  Window.sourceWidth = Window.sourceHeight = Window.upscaledWidth = Window.upscaledHeight = 0;
  Window.uploaded = false;
}

bool Upload() {
  if (!Window.pixels) return false;
  if (!Window.source || Window.sourceWidth != Window.width || Window.sourceHeight != Window.height) {
    if (Window.source) SDL_DestroyTexture(Window.source);
    Window.source = SDL_CreateTexture(Window.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      Window.width, Window.height);
    if (!Window.source) return false;
    SDL_SetTextureScaleMode(Window.source, SDL_ScaleModeNearest);
    Window.sourceWidth = Window.width;
    Window.sourceHeight = Window.height;
  }
  SDL_UpdateTexture(Window.source, nullptr, Window.pixels, Window.width * 4);
  Window.uploaded = true;
  return true;
}

// Draws the picture into `dest` of the current render target: first a nearest-neighbour
// upscale by whole factors to at least the destination's size, then a linear scale down
// to it. Pixels stay sharp at any size and the 4:3 stretch does not blur them.
void DrawPicture(SDL_Texture* renderTarget, const SDL_Rect& dest) {
  if (!Window.uploaded && !Upload()) return;
  if (!Window.targets) {
    SDL_SetRenderTarget(Window.renderer, renderTarget);
    SDL_RenderCopy(Window.renderer, Window.source, nullptr, &dest);
    return;
  }
  int32_t fx = (dest.w + Window.width - 1) / Window.width;
  int32_t fy = (dest.h + Window.height - 1) / Window.height;
  fx = std::max(1, std::min(fx, Window.maxTexture / Window.width));
  fy = std::max(1, std::min(fy, Window.maxTexture / Window.height));
  const int32_t w = Window.width * fx;
  const int32_t h = Window.height * fy;
  if (!Window.upscaled || Window.upscaledWidth != w || Window.upscaledHeight != h) {
    if (Window.upscaled) SDL_DestroyTexture(Window.upscaled);
    Window.upscaled = SDL_CreateTexture(Window.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    Window.upscaledWidth = Window.upscaled ? w : 0;
    Window.upscaledHeight = Window.upscaled ? h : 0;
    if (Window.upscaled) SDL_SetTextureScaleMode(Window.upscaled, SDL_ScaleModeLinear);
  }
  if (Window.upscaled) {
    SDL_SetRenderTarget(Window.renderer, Window.upscaled);
    SDL_RenderCopy(Window.renderer, Window.source, nullptr, nullptr);
    SDL_SetRenderTarget(Window.renderer, renderTarget);
    SDL_RenderCopy(Window.renderer, Window.upscaled, nullptr, &dest);
  } else {
    SDL_SetRenderTarget(Window.renderer, renderTarget);
    SDL_RenderCopy(Window.renderer, Window.source, nullptr, &dest);
  }
}

// A window made larger than the renderer can draw (another program can resize it to
// anything X allows, whatever the largest size asked of the window manager): it is
// drawn no more, since a renderer asked for such a frame fails inside the driver, and
// is made as large as the renderer takes. The next size change draws it again.
//
// On X a GL driver takes the size to draw at from the X server itself at every frame,
// which can be ahead of SDL's: the server is asked first (a round trip a frame).
bool WindowTooLarge() {
  int32_t w = 0, h = 0, cw = 0, ch = 0;
  SDL_GetWindowSizeInPixels(Window.window, &w, &h);
  SDL_GetWindowSize(Window.window, &cw, &ch);
  int32_t xw = 0, xh = 0;
  if (DesktopSystemWindowSize(xw, xh)) {
    w = cw = xw;  // X counts in pixels, and so does SDL there
    h = ch = xh;
  }
  if (FitsWindow(w, h, Window.largestSide)) return false;
  // The largest size of the same shape, in the screen units SDL sizes windows in (a
  // high-density display has more pixels than units).
  double scale = std::min({1.0, static_cast<double>(Window.largestSide) / w, static_cast<double>(Window.largestSide) / h});
  scale = std::min(scale, std::sqrt(static_cast<double>(LargestArea) / (static_cast<double>(w) * h)));
  SDL_SetWindowSize(Window.window, std::max(1, static_cast<int32_t>(cw * scale)),
                    std::max(1, static_cast<int32_t>(ch * scale)));
  return true;
}

// SDL's software renderer takes a new window surface of the new size as soon as it
// hears of a size change, before the program sees the event: sizes beyond the largest
// window are kept from it (and from the program), and the window is made smaller at the
// next look at the events.
int SDLCALL KeepTooLargeSizes(void*, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT) return 1;
  if (e->window.event != SDL_WINDOWEVENT_RESIZED && e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return 1;
  if (FitsWindow(e->window.data1, e->window.data2, Window.largestSide)) return 1;
  Window.tooLarge = true;
  return 0;
}

void Redraw() {
  if (!Window.videoOpen) return;
  if (WindowTooLarge()) return;
  SDL_SetRenderTarget(Window.renderer, nullptr);
  SDL_SetRenderDrawColor(Window.renderer, 0, 0, 0, 255);
  SDL_RenderClear(Window.renderer);
  int32_t w = 0, h = 0;
  SDL_GetRendererOutputSize(Window.renderer, &w, &h);
  if (Window.pixels && w > 0 && h > 0) DrawPicture(nullptr, FitFourThree(w, h));
  SDL_RenderPresent(Window.renderer);
}

// Holds the show's frames to 70 a second where presentation does not wait for vsync.
// Where the renderer claims vsync, the intervals between presents tell whether it
// really waits: presents that wait for the retrace are never much closer together than
// the display's refresh period. Pauses (loading) are not counted.
void Pace() {
  const Clock::time_point now = Clock::now();
  if (!Window.pace) {
    const Clock::duration interval = now - Window.lastFrame;
    Window.lastFrame = now;
    if (interval > std::chrono::milliseconds(100)) return;
    if (interval < Window.refreshPeriod * 7 / 10) ++Window.tooFast;
    if (++Window.measured == 60) {
      Window.pace = Window.tooFast > 30;
      Window.measured = Window.tooFast = 0;
    }
    return;
  }
  const Clock::time_point due = Window.lastFrame + FramePeriod;
  if (now < due) {
    std::this_thread::sleep_until(due);
    Window.lastFrame = due;
  } else {
    Window.lastFrame = now;
  }
}

void ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(Window.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(Window.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Redraw();
}

void TakeScreenshot() {
  if (!Window.pixels || !Window.targets) return;
  SDL_Texture* shot =
      SDL_CreateTexture(Window.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ShotWidth, ShotHeight);
  if (!shot) {
    std::fprintf(stderr, "obuk: no screenshot: %s\n", SDL_GetError());
    return;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(ShotWidth) * ShotHeight);
  SDL_SetRenderTarget(Window.renderer, shot);
  SDL_SetRenderDrawColor(Window.renderer, 0, 0, 0, 255);
  SDL_RenderClear(Window.renderer);
  DrawPicture(shot, SDL_Rect{0, 0, ShotWidth, ShotHeight});
  SDL_SetRenderTarget(Window.renderer, shot);
  const int read = SDL_RenderReadPixels(Window.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), ShotWidth * 4);
  SDL_SetRenderTarget(Window.renderer, nullptr);
  SDL_DestroyTexture(shot);
  if (read != 0) {
    std::fprintf(stderr, "obuk: no screenshot: %s\n", SDL_GetError());
    return;
  }
  const std::filesystem::path path = DesktopScreenshotPath();
  const std::u8string name = path.u8string();
  const char* shown = reinterpret_cast<const char*>(name.c_str());
  if (WritePng(path, pixels.data(), ShotWidth, ShotHeight))
    std::fprintf(stderr, "Screenshot: %s\n", shown);
  else
    std::fprintf(stderr, "obuk: cannot write the screenshot %s\n", shown);
  Redraw();
}

void PushKey(int32_t code) { KeyBuffer.push_back(code); }

void PushExtended(int32_t scan) {
  KeyBuffer.push_back(KeyExtended);
  KeyBuffer.push_back(scan);
}

// The scan code of a keypad key as a cursor key (NumLock off); 0 for the others.
int32_t KeypadScanCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_8: return ScanUp;
    case SDLK_KP_2: return ScanDown;
    case SDLK_KP_4: return 0x4B;
    case SDLK_KP_6: return 0x4D;
    case SDLK_KP_7: return 0x47;
    case SDLK_KP_1: return 0x4F;
    case SDLK_KP_9: return 0x49;
    case SDLK_KP_3: return 0x51;
    case SDLK_KP_0: return 0x52;
    case SDLK_KP_PERIOD: return 0x53;
    default: return 0;
  }
}

// Keys that give no text: DOS codes, extended keys as 0 and their scan code.
void HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F11) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  if (sym == SDLK_F12) {
    if (!key.repeat) TakeScreenshot();
    return;
  }
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) {
    PushKey(static_cast<int32_t>(sym - SDLK_a + 1));
    return;
  }
  // With NumLock off the keypad is a second set of cursor keys, as on a PC; with NumLock
  // on its digits come as text.
  if (!(mod & KMOD_NUM)) {
    const int32_t scan = KeypadScanCode(sym);
    if (scan != 0) {
      PushExtended(scan);
      return;
    }
  }
  switch (sym) {
    case SDLK_ESCAPE: PushKey(KeyEscape); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: PushKey(KeyEnter); break;
    case SDLK_BACKSPACE: PushKey(8); break;
    case SDLK_TAB: PushKey(9); break;
    case SDLK_UP: PushExtended(ScanUp); break;
    case SDLK_DOWN: PushExtended(ScanDown); break;
    case SDLK_LEFT: PushExtended(0x4B); break;
    case SDLK_RIGHT: PushExtended(0x4D); break;
    case SDLK_HOME: PushExtended(0x47); break;
    case SDLK_END: PushExtended(0x4F); break;
    case SDLK_PAGEUP: PushExtended(0x49); break;
    case SDLK_PAGEDOWN: PushExtended(0x51); break;
    case SDLK_INSERT: PushExtended(0x52); break;
    case SDLK_DELETE: PushExtended(0x53); break;
    default:
      if (sym >= SDLK_F1 && sym <= SDLK_F10) PushExtended(0x3B + static_cast<int32_t>(sym - SDLK_F1));
      break;
  }
}

// Printable keys come as text, so letters keep their case and the keyboard layout counts.
void HandleText(const char* text) {
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 32 && c < 127) PushKey(c);
  }
}

[[noreturn]] void Close() {
  if (OnClose) OnClose();
  ExitProgram(0);
}

// The display has gone away: the show ends as after a confirmed quit, with a line that
// says why, without another call to the display.
[[noreturn]] void DisplayGone(const char* why) {
  static bool ending = false;
  if (ending) {  // a fault while ending: nothing more can be done in order
    std::fflush(stdout);
    std::_Exit(1);
  }
  ending = true;
  Window.lost = true;
  std::fprintf(stderr, "obuk: %s\n", why);
  Close();
}

void ConnectionLost() { DisplayGone("the connection to the display was lost"); }

void CheckWindowGone() {
  if (Window.videoOpen && !Window.lost && DesktopSystemWindowGone())
    DisplayGone("the window was destroyed by another program");
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: Close(); break;
    case SDL_KEYDOWN: HandleKeyDown(e.key); break;
    case SDL_TEXTINPUT: HandleText(e.text.text); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      DestroyTextures();
      Redraw();
      break;
    default: break;
  }
}

}  // namespace

bool DesktopEnsureWindow() {
  if (Window.videoOpen) return true;
  if (Window.failed) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Window.error = SDL_GetError();
    Window.failed = true;
    return false;
  }
  // With no display to show on, SDL falls back to its offscreen driver: a window
  // nobody sees and no keyboard, so the menu would wait for ever. Only when asked for
  // by name (SDL_VIDEODRIVER) is such a driver used.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    Window.error = "no display to show it on";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Window.failed = true;
    return false;
  }
  Window.window = SDL_CreateWindow("OBUK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, StartWidth, StartHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (Window.window) {
    Window.renderer = SDL_CreateRenderer(Window.window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!Window.renderer) Window.renderer = SDL_CreateRenderer(Window.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!Window.renderer) Window.renderer = SDL_CreateRenderer(Window.window, -1, 0);
  }
  if (!Window.window || !Window.renderer) {
    Window.error = SDL_GetError();
    if (Window.window) SDL_DestroyWindow(Window.window);
    Window.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Window.failed = true;
    return false;
  }
  SDL_SetWindowMinimumSize(Window.window, 320, 240);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(Window.renderer, &info);
  Window.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  Window.pace = !Window.vsync;
  Window.measured = Window.tooFast = 0;
  SDL_DisplayMode display{};
  if (SDL_GetWindowDisplayMode(Window.window, &display) == 0 && display.refresh_rate > 0)
    Window.refreshPeriod = std::chrono::microseconds(1000000 / display.refresh_rate);
  Window.targets = SDL_RenderTargetSupported(Window.renderer) == SDL_TRUE;
  if (info.max_texture_width > 0 && info.max_texture_height > 0)
    Window.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
  // A GL renderer draws into the window as into a texture of its size: no larger than its
  // textures can be. A window manager keeps the window to it; without one, Redraw does.
  Window.largestSide = info.max_texture_width > 0 && info.max_texture_height > 0
                           ? std::min({info.max_texture_width, info.max_texture_height, SoftwareLargestSide})
                           : SoftwareLargestSide;
  SDL_SetWindowMaximumSize(Window.window, Window.largestSide, Window.largestSide);
  SDL_SetEventFilter(KeepTooLargeSizes, nullptr);
  Window.lastFrame = Clock::now();
  Window.videoOpen = true;
  DesktopWatchSystemWindow(Window.window, ConnectionLost);
  SDL_StartTextInput();
  SDL_ShowCursor(SDL_DISABLE);  // no mouse pointer over the picture, as on the machine it was made for
  Redraw();
  return true;
}

const char* DesktopWindowError() { return Window.error.c_str(); }

bool DesktopDisplayLost() { return Window.lost; }

void DesktopCloseWindow() {
  if (!Window.videoOpen || Window.lost) return;
  DesktopForgetSystemWindow();
  SDL_SetEventFilter(nullptr, nullptr);
  DestroyTextures();
  SDL_DestroyRenderer(Window.renderer);
  SDL_DestroyWindow(Window.window);
  Window.renderer = nullptr;
  Window.window = nullptr;
  Window.pixels = nullptr;
  Window.videoOpen = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopPresent(const uint32_t* pixels, int32_t width, int32_t height, bool paced) {
  CheckWindowGone();
  if (!DesktopEnsureWindow()) return;
  Window.pixels = pixels;
  Window.width = width;
  Window.height = height;
  Window.uploaded = false;  // Redraw uploads it, unless the window is too large to draw
  Redraw();
  if (paced) Pace();
}

void DesktopPumpEvents() {
  CheckWindowGone();
  if (!Window.videoOpen) return;
  SDL_Event e;
  while (Window.videoOpen && SDL_PollEvent(&e)) HandleEvent(e);
  if (Window.videoOpen && Window.tooLarge) {
    Window.tooLarge = false;
    Redraw();  // which makes the window smaller
  }
}

uint64_t DesktopRetraceCount() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Epoch).count();
  return static_cast<uint64_t>(ns) * 70 / 1000000000;
}

void DesktopWaitRetrace() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Epoch).count();
  const int64_t until = RetraceWaitUntil(Retraces, now);
  if (until > now) std::this_thread::sleep_until(Epoch + std::chrono::nanoseconds(until));
}

bool KeyWaiting() {
  DesktopPumpEvents();
  DesktopRefreshText();
  return !KeyBuffer.empty();
}

int32_t ReadKey() {
  for (;;) {
    DesktopPumpEvents();
    DesktopRefreshText();
    if (!KeyBuffer.empty()) break;
    // Without a window no key can come: take the default answer.
    if (!Window.videoOpen) return KeyEnter;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 10)) HandleEvent(e);
  }
  const int32_t code = KeyBuffer.front();
  KeyBuffer.pop_front();
  return code;
}

void SetCloseHandler(CloseHandler handler) { OnClose = handler; }

SDL_Window* DesktopWindowHandle() { return Window.window; }
