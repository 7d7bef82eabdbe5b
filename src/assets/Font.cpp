#include "assets/Font.h"

#include <algorithm>
#include <cstdlib>

#include "assets/Archive.h"

BitmapFontRecord BitmapFont;
TextTargetRecord TextTarget;

namespace {

constexpr int32_t GlyphCount = 256;

// Reads the glyph table and the pixel count; the pool is read by the caller, in its
// own pixel width. Bytes beyond the entry's end read as the end-of-file value.
uint16_t LoadGlyphTable(EntryStream& stream) {
  for (int32_t c = 0; c < GlyphCount; ++c) {
    uint8_t bytes[4];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(GetEntryByte(stream));
    GlyphRecord& glyph = BitmapFont.glyphs[c];
    glyph.width = bytes[0];
    glyph.height = bytes[1];
    glyph.offset = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  }
  const uint8_t low = static_cast<uint8_t>(GetEntryByte(stream));
  const uint8_t high = static_cast<uint8_t>(GetEntryByte(stream));
  return static_cast<uint16_t>(low | high << 8);
}

}  // namespace

void AllocFontStorage() {
  // Cleared, so that a font whose first load fails draws nothing.
  BitmapFont.glyphs = static_cast<GlyphRecord*>(std::calloc(GlyphCount, sizeof(GlyphRecord)));
  BitmapFont.pool = static_cast<uint16_t*>(std::calloc(FontPoolPixels, sizeof(uint16_t)));
  BitmapFont.pixelCount = 0;
}

void FreeFontStorage() {
  std::free(BitmapFont.pool);
  BitmapFont.pool = nullptr;
  std::free(BitmapFont.glyphs);
  BitmapFont.glyphs = nullptr;
  BitmapFont.pixelCount = 0;
}

void LoadFontBytePixels(const char* name) {
  if (!BitmapFont.glyphs) return;
  EntryStream stream;
  if (!OpenEntry(name, stream)) return;
  const uint16_t count = LoadGlyphTable(stream);
  BitmapFont.pixelCount = count;
  // The bytes in file order, one pool pixel each, zero-extended; those beyond the
  // entry's end read as the end-of-file value, whose low byte is 0xFF.
  static uint8_t bytes[FontPoolPixels];
  const size_t got = ReadEntry(stream, bytes, count);
  for (size_t i = 0; i < count; ++i) BitmapFont.pool[i] = i < got ? bytes[i] : 0x00FF;
  CloseEntry(stream);
}

void LoadFont(const char* name) {
  if (!BitmapFont.glyphs) return;
  EntryStream stream;
  if (!OpenEntry(name, stream)) return;
  const uint16_t count = LoadGlyphTable(stream);
  BitmapFont.pixelCount = count;
  // One block read of the little-endian pixels; a short read keeps the old pool
  // beyond what it delivered.
  static uint8_t bytes[FontPoolPixels * 2];
  const size_t got = ReadEntry(stream, bytes, static_cast<size_t>(count) * 2);
  for (size_t i = 0; i + 1 < got; i += 2) {
    BitmapFont.pool[i / 2] = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
  }
  CloseEntry(stream);
}

int16_t MeasureText(const char* text) {
  if (!BitmapFont.glyphs) return 0;
  uint16_t sum = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    sum = static_cast<uint16_t>(sum + BitmapFont.glyphs[*c].width - 1);
  }
  return static_cast<int16_t>(sum);
}

void DrawText(const char* text, int32_t x, int32_t y) {
  if (!BitmapFont.glyphs || !TextTarget.pixels) return;
  const int32_t targetWidth = TextTarget.width;
  const int32_t targetHeight = TextTarget.height;
  int64_t left = x;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    const GlyphRecord glyph = BitmapFont.glyphs[*c];
    const int32_t w = glyph.width;
    const int32_t h = glyph.height;
    // A glyph whose pixels reach beyond the font's pixel count (and so possibly beyond
    // the pool) is damaged data: it draws nothing but still advances.
    const bool valid = static_cast<int64_t>(glyph.offset) + static_cast<int64_t>(w) * h <= BitmapFont.pixelCount;
    if (valid) {
      // Clipping by single pixels: only the glyph's columns and rows that fall on
      // the target are visited (columns outer, rows inner).
      const uint16_t* pixels = BitmapFont.pool + glyph.offset;
      const int64_t firstColumn = std::max<int64_t>(0, -left);
      const int64_t endColumn = std::min<int64_t>(w, targetWidth - left);
      const int64_t firstRow = std::max<int64_t>(0, -static_cast<int64_t>(y));
      const int64_t endRow = std::min<int64_t>(h, targetHeight - static_cast<int64_t>(y));
      for (int64_t i = firstColumn; i < endColumn; ++i) {
        const int64_t column = left + i;
        for (int64_t j = firstRow; j < endRow; ++j) {
          const uint16_t v = pixels[i + j * w];
          if (v != 0) TextTarget.pixels[(y + j) * targetWidth + column] = v;
        }
      }
    }
    left += w + 1;
  }
}
