/*
 * Publishes the music's position and sync value, then takes at most one waiting key and runs the
 * quit prompt as a small state machine on QuitState: 0 is closed, 1 is open, 2 is ending. Escape
 * opens the prompt and a second Escape closes it, y ends the show, n resumes it. The prompt is
 * painted last and straight into the locked surface, so FrameService has to run after the picture
 * is drawn and before it is shown.
 */
#include "base/ShowEvents.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "show/Show.h"

int32_t QuitState = 0;
// 150 x 22 pixels in 565 layout, row after row; QuitOverlayKey marks the see-through ones.
uint16_t QuitOverlay[150 * 22];
uint32_t PlayPosition = 0;
int32_t SyncValue = 0;

namespace {

constexpr int32_t OverlayLeft = (ScreenWidth - 150) / 2;  // 85
constexpr int32_t OverlayTop = (ScreenHeight - 22) / 2;   // 89

void DrawQuitOverlay() {
  void* pixels = DisplayLock();
  if (DisplaySurfaceFormat() == ModeArgb8888) {
    // A 32-bit surface: the prompt is widened to 32-bit pixels at the same place,
    // so that it reads as clearly as on the 16-bit frames.
    auto* frame = static_cast<uint32_t*>(pixels);
    for (int32_t row = 0; row < 22; ++row) {
      for (int32_t column = 0; column < 150; ++column) {
        const uint16_t p = QuitOverlay[row * 150 + column];
        if (p == QuitOverlayKey) continue;
        const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        // The top bits are repeated below so that full intensity stays full: 31 becomes 248 | 7 =
        // 255.
        frame[(OverlayTop + row) * ScreenWidth + OverlayLeft + column] =
            ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
      }
    }
  } else {
    auto* frame = static_cast<uint16_t*>(pixels);
    for (int32_t row = 0; row < 22; ++row) {
      for (int32_t column = 0; column < 150; ++column) {
        const uint16_t p = QuitOverlay[row * 150 + column];
        if (p != QuitOverlayKey) frame[(OverlayTop + row) * ScreenWidth + OverlayLeft + column] = p;
      }
    }
  }
  DisplayUnlock();
}

}  // namespace

void FrameService() {
  PlayStatus status;
  if (!GetPlayStatus(&status)) FailMusic();
  PlayPosition = status.position;
  // Compared before the store below, so a change is reported once.
  if (status.syncValue != SyncValue) ReportShowEvent(ShowEvent::SyncChange, "", status.syncValue);
  SyncValue = status.syncValue;

  if (KeyWaiting()) {
    const int32_t key = ReadKey();
    if (key == KeyEscape) {
      ++QuitState;
      if (QuitState >= 2) {
        QuitState = 0;
        return;
      }
    }
    if (QuitState == 1) {
      if (key == 'y' || key == 'Y') {
        QuitState = 2;
        EndShow();
      }
      if (key == 'n' || key == 'N') {
        QuitState = 0;
        return;
      }
    }
  }

  if (QuitState == 1) DrawQuitOverlay();
}
