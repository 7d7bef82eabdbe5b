// The display kit and the text screen on the desktop window.
#include <cstdio>
#include <cstring>

#include "platform/Display.h"
#include "platform/TextScreen.h"
#include "platform/common/DisplayCore.h"
#include "platform/common/TextFont.h"
#include "platform/desktop/DesktopInternal.h"

namespace {

struct TextState {
  bool showing = false;
  bool blinkOn = true;
  uint8_t cells[TextScreenBytes] = {};
};

TextState Text;
uint32_t TextPixels[TextPixelWidth * TextPixelHeight];

// The VGA's attribute blink: 16 retraces on, 16 off.
bool BlinkPhase() { return (DesktopRetraceCount() / 16) % 2 == 0; }

void PresentText() {
  Text.blinkOn = BlinkPhase();
  RenderTextScreen(Text.cells, Text.blinkOn, TextPixels);
  DesktopPresent(TextPixels, TextPixelWidth, TextPixelHeight, false);
}

}  // namespace

bool DisplayOpen(int32_t modeId) {
  const PixelMode* mode = DisplayKitMode(modeId);
  if (!mode || !DesktopEnsureWindow()) {
    DisplayKitSetOutput(nullptr);
    // The show tries its chosen mode first and then the fallback; only when the fallback
    // fails too is there no picture at all, and then the reason is worth a line.
    if (modeId == ModeVirtual16 && !DesktopEnsureWindow())
      std::fprintf(stderr, "obuk: no window: %s\n", DesktopWindowError());
    return false;
  }
  DisplayKitSetOutput(mode);
  Text.showing = false;
  return true;
}

bool DisplayUsable() { return TheDisplay.mode != nullptr; }

void DisplayClose() {
  DisplayKitSetOutput(nullptr);
  DesktopCloseWindow();
}

void DisplayUpdate() {
  if (DisplayKitConvert()) DesktopPresent(TheDisplay.screen, TheDisplay.output.width, TheDisplay.output.height, true);
  DesktopPumpEvents();
}

void DisplayToTextMode() {
  DisplayKitSetOutput(nullptr);
  Text.showing = false;
  DesktopCloseWindow();
}

void TextScreenOpen() {
  DisplayKitSetOutput(nullptr);
  std::memset(Text.cells, 0, sizeof Text.cells);
  Text.showing = DesktopEnsureWindow();
  if (Text.showing) PresentText();
}

void TextScreenShow(const uint8_t* cells) {
  std::memcpy(Text.cells, cells, sizeof Text.cells);
  if (Text.showing) PresentText();
  DesktopPumpEvents();
}

void WaitRetrace() {
  DesktopPumpEvents();
  DesktopWaitRetrace();
  DesktopPumpEvents();
  DesktopRefreshText();
}

bool DesktopTextShowing() { return Text.showing; }

void DesktopRefreshText() {
  if (Text.showing && BlinkPhase() != Text.blinkOn) PresentText();
}
