// Feeds arbitrary .bft files to both font loaders and draws every character with the
// result: nothing may read outside the pool or write outside the target.
// Input: one byte of mode (bit 0: 16-bit pixels, bit 1: load the other kind first),
// two bytes each of signed x and y, then the file.
#include "FuzzSupport.h"
#include "assets/Font.h"
#include "writers/BftWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  AllocFontStorage();
  std::vector<BftGlyph> glyphs(256);
  glyphs['A'] = {3, 2, {1, 0, 0xF81F, 4, 5, 6}};
  glyphs[200] = {2, 1, {7, 8}};
  for (const uint8_t mode : {0, 1}) {
    std::vector<uint8_t> input = {mode, 0xFE, 0xFF, 5, 0};
    const std::vector<uint8_t> file = mode ? WriteBft16(glyphs) : WriteBft8(glyphs);
    input.insert(input.end(), file.begin(), file.end());
    WriteFuzzSeed(mode ? "bft16" : "bft8", input);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = data[0];
  const int16_t x = static_cast<int16_t>(data[1] | data[2] << 8);
  const int16_t y = static_cast<int16_t>(data[3] | data[4] << 8);
  if (!UseFuzzArchive({{"f.bft", std::vector<uint8_t>(data + 5, data + size)}, {"next", {0xFF, 0xFF}}})) std::abort();
  const bool wide = mode & 1;
  if (mode & 2) wide ? LoadFontBytePixels("f.bft") : LoadFont("f.bft");
  wide ? LoadFont("f.bft") : LoadFontBytePixels("f.bft");

  char text[256];
  for (int32_t c = 1; c < 256; ++c) text[c - 1] = static_cast<char>(c);
  text[255] = '\0';
  static uint16_t target[320 * 200];
  TextTarget.pixels = target;
  MeasureText(text);
  DrawText(text, x, y);
  DrawText(text + 100, x / 64, y / 128);
  TextTarget.pixels = nullptr;
  return 0;
}
