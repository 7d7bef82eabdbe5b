#pragma once
#include <cstdint>

#include "platform/common/PixelFormats.h"

// What the display kit means on every backend: the opened output (or the dummy, which
// does nothing), the one surface and the conversion of a frame for the screen. The
// backends implement platform/Display.h on top of these, adding only their own output.

struct DisplayKit {
  const PixelMode* mode = nullptr;  // nullptr: the dummy output
  int32_t surfaceFormat = 1006;
  bool locked = false;
  OutputImage output;
  // The last converted frame, 0xRRGGBB, output.width x output.height.
  uint32_t* screen = nullptr;
};

extern DisplayKit TheDisplay;

// The mode an id opens as, or nullptr when the kit cannot show it (unknown id, or an
// output not available).
const PixelMode* DisplayKitMode(int32_t modeId);

// Makes `mode` the display's output (nullptr: the dummy).
void DisplayKitSetOutput(const PixelMode* mode);

// Re-creates the surface: the format changes, the pixels are cleared, the address stays.
void DisplayKitCreateSurface(int32_t formatId);
void* DisplayKitPixels();

// Encodes the surface to the output format and decodes it to `TheDisplay.screen`.
// False on the dummy output.
bool DisplayKitConvert();
