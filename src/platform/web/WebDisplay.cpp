// The display kit, the text screen and the keyboard in the page: the picture goes to the
// page's canvas and the show waits for the page's next frame.
#include <emscripten.h>

#include <cstring>
#include <deque>

#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/common/DisplayCore.h"
#include "platform/common/RetracePacer.h"
#include "platform/common/TextFont.h"
#include "platform/web/WebInternal.h"

namespace {

constexpr int32_t MaxPicturePixels = TextPixelWidth * TextPixelHeight;
static_assert(MaxPicturePixels >= OutputMaxWidth * OutputMaxHeight);
constexpr double RetraceMs = 1000.0 / 70.0;
constexpr int32_t KeyPollMs = 10;

struct PageScreen {
  bool textShowing = false;
  bool textBlank = true;  // nothing shown on it since it opened
  bool blinkOn = true;
  uint8_t cells[TextScreenBytes] = {};
  std::deque<int32_t> keys;
  RetracePacer retraces;  // retrace 0 at the page's time origin
};

PageScreen Screen;
uint32_t TextPixels[MaxPicturePixels];
uint32_t PagePixels[MaxPicturePixels];

// 0xRRGGBB words to the canvas's RGBA bytes.
void Present(const uint32_t* pixels, int32_t width, int32_t height, int32_t kind) {
  const int32_t count = width * height;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    PagePixels[i] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
  }
  obuk_present(PagePixels, width, height, kind);
}

uint64_t RetraceCount() { return static_cast<uint64_t>(WebNow() / RetraceMs); }

// The VGA's attribute blink: 16 retraces on, 16 off.
bool BlinkPhase() { return (RetraceCount() / 16) % 2 == 0; }

void PresentText() {
  Screen.blinkOn = BlinkPhase();
  RenderTextScreen(Screen.cells, Screen.blinkOn, TextPixels);
  Present(TextPixels, TextPixelWidth, TextPixelHeight, Screen.textBlank ? WebBlankTextPicture : WebTextPicture);
}

void RefreshText() {
  if (Screen.textShowing && BlinkPhase() != Screen.blinkOn) PresentText();
}

}  // namespace

// ---- display --------------------------------------------------------------------

bool DisplayOpen(int32_t modeId) {
  const PixelMode* mode = DisplayKitMode(modeId);
  DisplayKitSetOutput(mode);
  if (mode) Screen.textShowing = false;
  return mode != nullptr;
}

bool DisplayUsable() { return TheDisplay.mode != nullptr; }

void DisplayClose() {
  DisplayKitSetOutput(nullptr);
}

void DisplayUpdate() {
  if (DisplayKitConvert()) Present(TheDisplay.screen, TheDisplay.output.width, TheDisplay.output.height, WebShowPicture);
  WebPump();
  obuk_wait_frame();
  WebPump();
}

void DisplayToTextMode() {
  DisplayKitSetOutput(nullptr);
  Screen.textShowing = false;
  obuk_text_mode();
}

// ---- text screen ----------------------------------------------------------------

void TextScreenOpen() {
  DisplayKitSetOutput(nullptr);
  std::memset(Screen.cells, 0, sizeof Screen.cells);
  Screen.textShowing = true;
  Screen.textBlank = true;
  PresentText();
}

void TextScreenShow(const uint8_t* cells) {
  std::memcpy(Screen.cells, cells, sizeof Screen.cells);
  Screen.textBlank = false;
  if (Screen.textShowing) PresentText();
}

void WaitRetrace() {
  WebPump();
  const int64_t now = static_cast<int64_t>(WebNow() * 1e6);
  const double wait = static_cast<double>(RetraceWaitUntil(Screen.retraces, now) - now) / 1e6;
  if (wait > 0) emscripten_sleep(static_cast<unsigned>(wait + 0.999));
  WebPump();
  RefreshText();
}

// ---- keyboard -------------------------------------------------------------------

void WebPushKey(int32_t code) { Screen.keys.push_back(code); }

bool KeyWaiting() {
  WebPump();
  RefreshText();
  return !Screen.keys.empty();
}

int32_t ReadKey() {
  for (;;) {
    WebPump();
    RefreshText();
    if (!Screen.keys.empty()) break;
    emscripten_sleep(KeyPollMs);
  }
  const int32_t code = Screen.keys.front();
  Screen.keys.pop_front();
  return code;
}

// A page has no window of its own to close: closing the tab ends it, program and all.
void SetCloseHandler(CloseHandler) {}

extern "C" EMSCRIPTEN_KEEPALIVE void obuk_key(int32_t code) { WebPushKey(code); }
