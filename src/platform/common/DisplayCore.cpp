#include "platform/common/DisplayCore.h"

#include <cstring>

#include "platform/Display.h"

namespace {

// The surface is allocated once at its largest size (32 bits a pixel), so its address
// never changes when it is re-created in another format.
alignas(64) uint8_t SurfaceStorage[SurfacePixels * 4];
alignas(64) uint8_t OutputStorage[OutputMaxBytes];
alignas(64) uint32_t ScreenStorage[OutputMaxWidth * OutputMaxHeight];

}  // namespace

constinit DisplayKit TheDisplay{nullptr, 1006, false, OutputImage{0, 0, 0, OutputStorage, {}}, ScreenStorage};

const PixelMode* DisplayKitMode(int32_t modeId) {
  const PixelMode* mode = FindPixelMode(modeId);
  return mode && PixelModeWorks(*mode) ? mode : nullptr;
}

void DisplayKitSetOutput(const PixelMode* mode) {
  TheDisplay.mode = mode;
  TheDisplay.output.width = mode ? mode->width : 0;
  TheDisplay.output.height = mode ? mode->height : 0;
  TheDisplay.output.bytesPerPixel = mode ? mode->bytesPerPixel : 0;
}

void DisplayKitCreateSurface(int32_t formatId) {
  TheDisplay.surfaceFormat = formatId == ModeArgb8888 ? ModeArgb8888 : ModeRgb565;
  TheDisplay.locked = false;
  std::memset(SurfaceStorage, 0, sizeof SurfaceStorage);
}

void* DisplayKitPixels() { return SurfaceStorage; }

bool DisplayKitConvert() {
  const PixelMode* mode = TheDisplay.mode;
  if (!mode) return false;
  mode->encode(*mode, SurfaceStorage, TheDisplay.surfaceFormat, TheDisplay.output);
  mode->decode(*mode, TheDisplay.output, TheDisplay.screen);
  return true;
}

// The surface's side of the display is the same on every backend: only opening,
// closing and showing differ.
int32_t DisplayMode() { return TheDisplay.mode ? TheDisplay.mode->id : 0; }
void DisplayCreateSurface(int32_t formatId) { DisplayKitCreateSurface(formatId); }
int32_t DisplaySurfaceFormat() { return TheDisplay.surfaceFormat; }

void* DisplayLock() {
  TheDisplay.locked = true;
  return DisplayKitPixels();
}

void DisplayUnlock() { TheDisplay.locked = false; }
