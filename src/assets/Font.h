#pragma once
#include <cstdint>

// The proportional bitmap font: 256 glyph records and a pool of 16-bit pixels
// (0 transparent, anything else an RGB565 colour drawn as it is).

struct GlyphRecord {
  uint8_t width;
  uint8_t height;
  uint16_t offset;  // index of the glyph's first pixel in the pool
};
static_assert(sizeof(GlyphRecord) == 4);

constexpr int32_t FontPoolPixels = 65535;

struct BitmapFontRecord {
  GlyphRecord* glyphs = nullptr;  // 256 records
  uint16_t* pool = nullptr;       // FontPoolPixels pixels
  uint16_t pixelCount = 0;
};

extern BitmapFontRecord BitmapFont;

struct TextTargetRecord {
  uint16_t* pixels = nullptr;
  int32_t width = 320;
  int32_t height = 200;
};

extern TextTargetRecord TextTarget;

void AllocFontStorage();
void FreeFontStorage();
void LoadFontBytePixels(const char* name);
void LoadFont(const char* name);
int16_t MeasureText(const char* text);
void DrawText(const char* text, int32_t x, int32_t y);
