// Placeholder until the glyphs are drawn: every cell shows its background colour.
#include "platform/common/TextFont.h"
namespace {
const uint8_t Blank[8] = {};
const uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
}  // namespace
const uint8_t* TextGlyph(uint8_t) { return Blank; }
void RenderTextScreen(const uint8_t* cells, bool, uint32_t* pixels) {
  for (int32_t y = 0; y < TextPixelHeight; ++y)
    for (int32_t x = 0; x < TextPixelWidth; ++x)
      pixels[y * TextPixelWidth + x] = Palette[(cells[((y / 8) * 80 + x / 8) * 2 + 1] >> 4) & 7];
}
