// The two .bft fonts: "save.bft", the colourful proportional font of the title's
// words, and "obuk.bft", the start-up font in byte pixels.
#include <algorithm>
#include <cmath>
#include <string>

#include "content/Art.h"
#include "content/Content.h"
#include "content/Fonts.h"
#include "writers/BftWriter.h"

namespace {

uint16_t ToRgb565(const Rgb& c) {
  const auto channel = [](float v, int32_t bits) {
    // 31 for five bits and 63 for six. 0xFF8020 becomes 31, 32 and 4, packed as 0xFC04.
    const int32_t top = (1 << bits) - 1;
    return static_cast<uint16_t>(std::clamp(static_cast<int32_t>(std::lround(Clamp01(v) * static_cast<float>(top))), 0, top));
  };
  return static_cast<uint16_t>((channel(c.r, 5) << 11) | (channel(c.g, 6) << 5) | channel(c.b, 5));
}

// One glyph drawn with the stroke alphabet into its own small picture; `toPixel`
// turns an inked colour into the font's pixel value (never 0, which is see-through).
template <typename ToPixel>
BftGlyph DrawGlyph(char c, float size, const LetterStyle& style, int32_t cellHeight, ToPixel toPixel) {
  const std::string s(1, c);
  // A first layout at the origin only measures, since the picture's width must be known before it
  // is made.
  const StrokeText probe = LayoutText(s, 0, 0, size, style.pen);
  const int32_t width = static_cast<int32_t>(std::ceil(probe.advance + 2 * style.outline + std::max(style.shadowX, 0.0f)));
  // LayoutText insets by the pen in x but not in y, so the pen is added only to the vertical
  // offset.
  const StrokeText text = LayoutText(s, style.outline, style.pen + style.outline + 0.3f, size, style.pen);
  Image image(width, cellHeight);
  DrawLettering(image, text, style);
  const Field mask = LetteringMask(width, cellHeight, text, style);
  BftGlyph glyph;
  // Width and height are stored in bytes, so a cell may not exceed 255 either way.
  glyph.width = static_cast<uint8_t>(width);
  glyph.height = static_cast<uint8_t>(cellHeight);
  glyph.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(cellHeight), 0);
  // Pixels outside the ink keep 0 and stay see-through.
  for (size_t i = 0; i < glyph.pixels.size(); ++i)
    if (mask.values[i] > 0.5f) glyph.pixels[i] = toPixel(image.pixels[i]);
  return glyph;
}

template <typename ToPixel>
std::vector<BftGlyph> MakeFont(float size, const LetterStyle& style, int32_t cellHeight, int32_t spaceWidth, ToPixel toPixel) {
  // Indexed by byte value; characters outside FontCharacters, apart from lower case and the space,
  // keep a default glyph.
  std::vector<BftGlyph> glyphs(256);
  for (const char c : std::string(FontCharacters)) {
    glyphs[static_cast<unsigned char>(c)] = DrawGlyph(c, size, style, cellHeight, toPixel);
  }
  // Lower case reads as upper case.
  for (char c = 'a'; c <= 'z'; ++c) glyphs[static_cast<unsigned char>(c)] = glyphs[static_cast<unsigned char>(c - 'a' + 'A')];
  // Set after the loops, so that it replaces a drawn space: the glyph keeps only its width.
  glyphs[' '].width = static_cast<uint8_t>(spaceWidth);
  glyphs[' '].height = 0;
  glyphs[' '].pixels.clear();
  return glyphs;
}

}  // namespace

std::vector<BftGlyph> MakeTitleFontGlyphs() {
  LetterStyle style;
  style.pen = 2.1f;
  style.outline = 1.2f;
  style.fill = {{0, 0xFFFFE0}, {0.3f, 0xFFE040}, {0.6f, 0xFF8020}, {1, 0xD02060}};
  style.outlineColour = 0x0A0820;
  // Equal to the pen, so the chamfer rises right up to the centre line.
  style.bevel = 2.1f;
  style.shine = 0.9f;
  // A smoothed rim would mix with the black background and leave a dark fringe within the mask.
  style.hardEdge = true;
  style.shadowX = 1.5f;
  style.shadowY = 1.5f;
  style.shadowAlpha = 1;
  return MakeFont(15, style, TitleFontHeight, 8, [](const Rgb& c) {
    const uint16_t p = ToRgb565(c);
    // The full-strength shadow is pure black and would pack to 0, the see-through value. The
    // substitute is a very dark grey: red 1, green 2, blue 1.
    return p == 0 ? static_cast<uint16_t>(0x0841) : p;
  });
}

std::vector<BftGlyph> MakeStartFontGlyphs() {
  LetterStyle style;
  style.pen = 1.2f;
  style.outline = 0.8f;
  style.fill = {{0, 0xFFFFFF}, {1, 0xA0A0A0}};
  style.outlineColour = 0x202020;
  style.bevel = 0;
  style.hardEdge = true;
  return MakeFont(9, style, StartFontHeight, 5, [](const Rgb& c) {
    const float grey = (c.r + c.g + c.b) / 3;
    // At least 1, because 0 is see-through, and at most 255, so that the value fits the byte
    // pixels of this font.
    return static_cast<uint16_t>(std::clamp(static_cast<int32_t>(std::lround(grey * 255)), 1, 255));
  });
}

void AddFonts(std::vector<ArchiveFile>& files) {
  files.push_back({"obuk.bft", WriteBft8(MakeStartFontGlyphs())});
  files.push_back({"save.bft", WriteBft16(MakeTitleFontGlyphs())});
}
