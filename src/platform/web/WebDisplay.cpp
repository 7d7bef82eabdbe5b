// The display kit, the text screen and the keyboard in the page: the picture goes to the
// page's canvas and the show waits for the page's next frame.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/common/DisplayCore.h"
#include "platform/common/RetracePacer.h"
#include "platform/common/TextFont.h"
#include "platform/web/WebInternal.h"
#include "show/OutputModeMenu.h"
#include "show/Show.h"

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
  int32_t scene = WebNoScene;  // as the page last heard it
};

PageScreen Screen;
uint32_t TextPixels[MaxPicturePixels];
uint32_t PagePixels[MaxPicturePixels];

void SetScene(int32_t scene) {
  if (scene == Screen.scene) return;
  Screen.scene = scene;
  obuk_scene(scene);
}

// The menu is up once its list shows its choice mark.
int32_t MenuMarkRow() {
  for (int32_t entry = 0; entry < MenuEntryCount; ++entry) {
    const int32_t cell = ((MenuListRow + entry) * TextColumns + MenuMarkColumn) * 2;
    if (Screen.cells[cell] == '-' && Screen.cells[cell + 2] == '>') return entry;
  }
  return -1;
}

void UpdateTextScene() {
  SetScene(Screen.textShowing && MenuMarkRow() >= 0 ? WebMenuScene : WebNoScene);
}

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
  UpdateTextScene();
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
  SetScene(QuitState == 1 ? WebPromptScene : WebShowScene);
  WebPump();
  obuk_wait_frame();
  WebPump();
}

void DisplayToTextMode() {
  DisplayKitSetOutput(nullptr);
  Screen.textShowing = false;
  SetScene(WebNoScene);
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

// ---- pointer controls -----------------------------------------------------------
//
// Taps, clicks and the wheel become the very keys the keyboard sends, so that the show
// sees nothing new: the menu moves its mark and starts, the show opens and answers its
// quit prompt.

namespace {

// Where the prompt's box and its two letters lie in the 320 x 200 frame, a little
// larger than drawn so that a finger finds them.
struct FrameBox {
  int32_t left, top, right, bottom;  // right and bottom exclusive
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};
constexpr FrameBox PromptBox{85, 89, 235, 111};
constexpr FrameBox YesBox{165, 84, 191, 116};
constexpr FrameBox NoBox{191, 84, 220, 116};

void PushScan(int32_t scan) {
  WebPushKey(KeyExtended);
  WebPushKey(scan);
}

// The menu's choice once the moves still waiting in the key buffer are made.
int32_t MenuChoiceAfterWaitingKeys(int32_t choice) {
  for (size_t i = 0; i + 1 < Screen.keys.size(); ++i) {
    if (Screen.keys[i] != KeyExtended) continue;
    const int32_t scan = Screen.keys[++i];
    if (scan == ScanUp && choice > 0) --choice;
    if (scan == ScanDown && choice < MenuEntryCount - 1) ++choice;
  }
  return choice;
}

void MoveMenuChoice(int32_t from, int32_t to) {
  for (; from < to; ++from) PushScan(ScanDown);
  for (; from > to; --from) PushScan(ScanUp);
}

void TapMenu(double fx, double fy) {
  const int32_t mark = MenuMarkRow();
  if (mark < 0) return;
  const int32_t column = static_cast<int32_t>(std::floor(fx * TextColumns));
  const int32_t entry = static_cast<int32_t>(std::floor(fy * TextRows)) - MenuListRow;
  if (column <= MenuBoxLeft || column >= MenuBoxRight || entry < 0 || entry >= MenuEntryCount) return;
  const int32_t choice = MenuChoiceAfterWaitingKeys(mark);
  if (entry == choice) {
    WebPushKey(KeyEnter);
  } else {
    MoveMenuChoice(choice, entry);
  }
}

void TapShow(double fx, double fy) {
  const int32_t x = static_cast<int32_t>(std::floor(fx * ScreenWidth));
  const int32_t y = static_cast<int32_t>(std::floor(fy * ScreenHeight));
  if (Screen.scene != WebPromptScene) {
    WebPushKey(KeyEscape);
  } else if (YesBox.Holds(x, y)) {
    WebPushKey('y');
  } else if (NoBox.Holds(x, y)) {
    WebPushKey('n');
  } else if (!PromptBox.Holds(x, y)) {
    WebPushKey(KeyEscape);  // a second Escape closes the prompt, as on the keyboard
  }
}

}  // namespace

// A tap or click at (fx, fy), fractions of the picture's width and height; beside the
// picture (a phone held upright leaves much of the page black) the show still takes it.
extern "C" EMSCRIPTEN_KEEPALIVE void obuk_tap(double fx, double fy) {
  if (!std::isfinite(fx) || !std::isfinite(fy)) return;
  fx = std::clamp(fx, -1.0, 2.0);
  fy = std::clamp(fy, -1.0, 2.0);
  if (Screen.scene == WebMenuScene) TapMenu(fx, fy);
  if (Screen.scene == WebShowScene || Screen.scene == WebPromptScene) TapShow(fx, fy);
}

// The wheel moves the menu's choice by `steps` entries, down for positive ones.
extern "C" EMSCRIPTEN_KEEPALIVE void obuk_wheel(int32_t steps) {
  if (Screen.scene != WebMenuScene) return;
  const int32_t mark = MenuMarkRow();
  if (mark < 0) return;
  const int32_t choice = MenuChoiceAfterWaitingKeys(mark);
  MoveMenuChoice(choice, std::clamp(choice + steps, 0, MenuEntryCount - 1));
}
