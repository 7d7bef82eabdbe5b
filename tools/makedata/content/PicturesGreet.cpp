// The greetings' pictures: the marbled picture under the lens and the big font
// (magenta, pink and yellow).
#include <algorithm>
#include <cmath>

#include "content/Pictures.h"
#include "base/ExactMath.h"

Picture MakeLensPicture() {
  constexpr int32_t S = 256;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      // 64 pixels make one noise unit, so the picture spans four units each way.
      const float fx = static_cast<float>(x) / 64, fy = static_cast<float>(y) / 64;
      // Marbling: noise whose domain is pushed around by noise, twice.
      const float qx = Fbm(fx, fy, 4, 701), qy = Fbm(fx + 5.2f, fy + 1.3f, 4, 702);
      // The fixed offsets and separate seeds keep the x and y pushes unrelated; with equal ones
      // the marbling would shift along one diagonal only.
      const float rx = Fbm(fx + 4 * qx + 1.7f, fy + 4 * qy + 9.2f, 4, 703);
      const float ry = Fbm(fx + 4 * qx + 8.3f, fy + 4 * qy + 2.8f, 4, 704);
      const float v = Fbm(fx + 4 * rx, fy + 4 * ry, 5, 705);
      // The scale and offset stretch the middle of the noise over the whole ramp: 0.08 lands on 0,
      // 0.5 on 0.525 and 0.88 on 1.
      Rgb c = Ramp({{0, 0x12022A}, {0.35f, 0x6A0A7A}, {0.5f, 0xE0288A}, {0.62f, 0xFF80A0}, {0.72f, 0xFFE060}, {0.8f, 0xFFFFD0},
                    {1, 0x40C8E0}},
                   v * 1.25f - 0.1f);
      // Veins of light where the marbling folds.
      const float fold = 1 - std::fabs(2 * rx - 1);
      // The fold is 1 where rx is 0.5, and the high power thins it to a line: at rx 0.45 it is
      // 0.9, which leaves about 0.28.
      c = c + Hex(0xFFD0F0) * (ExactPow(fold, 12.0f) * 0.5f);
      image.At(x, y) = c;
    }
  }
  return {"slem256.pcx", S, S, ToPixels(image)};
}

Picture MakeBigFontPicture() {
  constexpr int32_t W = 320, H = 96, Cell = 32;
  Image image(W, H);
  Field mask(W, H, 0);
  LetterStyle style;
  style.pen = 3.2f;
  style.outline = 1.6f;
  style.fill = {{0, 0xFFFFC0}, {0.35f, 0xFFD030}, {0.7f, 0xFF6080}, {1, 0xA01070}};
  style.outlineColour = 0x1A0028;
  style.bevel = 3;
  style.shine = 0.9f;
  style.hardEdge = true;
  style.shadowX = 1.5f;
  style.shadowY = 1.5f;
  style.shadowAlpha = 1;
  const std::string letters = BigFontLetters;
  // Glyphs fill rows of ten, so "A", at index 3, is centred at x 112, y 15.5. The sheet holds 30
  // cells; a 31st letter would start at row 96, below the image.
  for (size_t g = 0; g < letters.size(); ++g) {
    const float cx = static_cast<float>((g % 10) * Cell) + Cell / 2.0f;
    const float cy = static_cast<float>((g / 10) * Cell) + Cell / 2.0f - 0.5f;
    const std::string s(1, letters[g]);
    const float size = 22;
    const float width = TextWidth(s, size, style.pen);
    // Keep every glyph inside its cell, outline and shadow included.
    const float stretch = std::min(1.0f, (Cell - 2 * (style.outline + 2)) / std::max(1.0f, width));
    const StrokeText text = CentredText(s, cx - 0.7f, cy - 0.7f, size, style.pen, 0, 0, stretch);
    // The scratch image is as large as the sheet so that the text keeps its sheet coordinates;
    // copying just this glyph's cell stops it from spilling into a neighbour.
    Image cell(W, H);
    DrawLettering(cell, text, style);
    const Field m = LetteringMask(W, H, text, style);
    const int32_t x0 = static_cast<int32_t>(g % 10) * Cell, y0 = static_cast<int32_t>(g / 10) * Cell;
    for (int32_t y = y0; y < y0 + Cell; ++y) {
      for (int32_t x = x0; x < x0 + Cell; ++x) {
        if (m.At(x, y) > 0.5f) {
          mask.At(x, y) = 1;
          image.At(x, y) = cell.At(x, y);
        }
      }
    }
  }
  return {"font.pcx", W, H, KeyedPixels(image, mask, Key::Black)};
}
