// The pictures of the show's frame: the loading screen, the quit question and the
// still picture between the two halves.
#include <algorithm>
#include <cmath>

#include "content/Pictures.h"
#include "base/ExactMath.h"

namespace {

// A night sky: a vertical ramp, a faint nebula and stars of a few sizes.
void PaintStars(Image& image, int32_t bottom, uint32_t seed, float density) {
  for (int32_t y = 0; y < bottom; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      // Each pixel draws its own hash, so a seed gives the same sky on every run and the density
      // is roughly the share of pixels that become stars.
      const float h = Hash01(x, y, seed);
      if (h < density) {
        // Brightness needs a second hash: h is already known to be below the density here, so it
        // would make all stars nearly equally dim.
        const float b = 0.35f + 0.65f * Hash01(x, y, seed + 1);
        // Stars fade out linearly towards the bottom row; with bottom at 122, row 61 gets half
        // brightness.
        const float fade = 1 - static_cast<float>(y) / static_cast<float>(bottom);
        image.At(x, y) = image.At(x, y) + Rgb{b, b, b * 1.1f} * fade;
      }
    }
  }
}

}  // namespace

Picture MakeLoadingPicture() {
  constexpr int32_t W = 320, H = 200;
  Image image(W, H);
  const float horizon = 132;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      Rgb c;
      if (fy < horizon) {
        c = Ramp({{0, 0x02030C}, {0.6f, 0x0A1440}, {1, 0x2A2F7A}}, fy / horizon);
        const float n = Fbm(fx / 60, fy / 40, 5, 11);
        c = c + Hex(0x3A1A5A) * (SmoothStep(0.45f, 0.8f, n) * 0.6f);
      } else {
        // A floor of glowing lines running to the horizon.
        const float depth = (fy - horizon + 2) / (H - horizon);
        // Dividing by depth gives the perspective. Lines lie 10 units apart in u, which is 80 *
        // depth pixels: 80 near the bottom but 8 at depth 0.1, all meeting towards column 160.
        const float u = (fx - 160) / (depth * 8 + 0.0001f);
        // Cross lines fall on multiples of 6 in v, so they crowd together towards the horizon: one
        // at depth 1, the next at 30/36, about 0.83.
        const float v = 30 / depth;
        const float lineU = std::fabs(u / 10 - std::round(u / 10)) * 10;
        const float lineV = std::fabs(v / 6 - std::round(v / 6)) * 6;
        // Multiplying by depth again undoes part of the perspective, so the line width is judged
        // closer to screen size; the larger of the two strengths wins, so crossings do not add up.
        const float line = std::max(1 - SmoothStep(0, 0.9f + 0.6f / depth, lineU * depth * 1.5f),
                                    1 - SmoothStep(0, 0.5f, lineV * depth * 0.6f));
        c = Ramp({{0, 0x1A0830}, {1, 0x05020C}}, depth) + Hex(0xFF6A20) * (line * (0.3f + 0.7f * depth));
      }
      // A glow along the horizon behind the letters.
      c = c + Hex(0xFF7A30) * (0.35f * ExactExp(-std::fabs(fy - horizon) / 6));
      image.At(x, y) = c;
    }
  }
  // The stars stop ten rows above the horizon and go in before the lettering, which then covers
  // them.
  PaintStars(image, static_cast<int32_t>(horizon) - 10, 5, 0.012f);

  LetterStyle big;
  big.pen = 9;
  big.outline = 2.5f;
  big.fill = {{0, 0xFFFBD0}, {0.35f, 0xFFC040}, {0.7f, 0xF05A18}, {1, 0x801020}};
  big.outlineColour = 0x0A0618;
  big.bevel = 7;
  big.shine = 0.9f;
  big.glow = 12;
  big.glowColour = 0xFF6020;
  big.glowStrength = 0.5f;
  big.shadowX = 5;
  big.shadowY = 5;
  DrawLettering(image, CentredText("OBUK", 160, 82, 74, 9, 8, 0.12f), big);

  LetterStyle small;
  small.pen = 1.4f;
  small.outline = 1.2f;
  small.fill = {{0, 0xC8F4FF}, {1, 0x40A8FF}};
  small.outlineColour = 0x04081A;
  small.bevel = 0;
  DrawLettering(image, CentredText("LOADING", 160, 166, 11, 1.4f, 4), small);
  // Three dots that belong to the word.
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t y = 168; y < 172; ++y)
      for (int32_t x = 0; x < 4; ++x) image.At(204 + i * 8 + x, y) = Hex(0x80D0FF);
  }
  return {"load1.pcx", W, H, ToPixels(image)};
}

Picture MakeQuitPicture() {
  constexpr int32_t W = 150, H = 22;
  Image image(W, H);
  Field mask(W, H, 0);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // The distance is negative inside the plate. Measured at pixel centres, the outermost column
      // at mid-height gives exactly 0 and still belongs to it.
      const float d = RoundedBoxDistance(fx, fy, 75, 11, 74.5f, 10.5f, 10);
      // Pixels skipped here keep mask 0 and turn into the magenta key at the end.
      if (d > 0) continue;
      mask.At(x, y) = 1;
      Rgb c = Ramp({{0, 0xE0483A}, {0.45f, 0x9A1420}, {1, 0x3A0410}}, fy / H);
      // Going inwards from the left edge at mid-height, the distances 0 and -1 give two bright
      // pixels and -2 gives the dark one.
      if (d > -1.6f) c = Hex(0xFFC070);           // a bright rim
      else if (d > -2.6f) c = Hex(0x200008);      // and a dark line inside it
      image.At(x, y) = c;
    }
  }
  LetterStyle style;
  style.pen = 1.5f;
  style.outline = 1.0f;
  style.fill = {{0, 0xFFFFFF}, {1, 0xFFE080}};
  style.outlineColour = 0x1A0004;
  style.bevel = 0;
  style.hardEdge = true;
  // The letters do not extend the mask, so they must stay inside the plate: anything outside it is
  // replaced by the key.
  DrawLettering(image, CentredText("QUIT? Y/N", 75, 11, 10, 1.5f, 2.5f), style);
  return {"exit.pcx", W, H, KeyedPixels(image, mask, Key::Magenta)};
}

Picture MakeStillPicture() {
  constexpr int32_t W = 320, H = 200;
  Image image(W, H);
  const float horizon = 128;
  const float sunX = 118, sunY = 126;
  // The sky and the sun behind the hills.
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Example: row 150 takes the colours of row 106.
      const float sky = std::min(fy, 2 * horizon - fy);  // the lake mirrors the sky
      Rgb c = Ramp({{0, 0x0C0628}, {0.45f, 0x3A1258}, {0.75f, 0xA02C6A}, {0.92f, 0xF07040}, {1, 0xFFC070}}, sky / horizon);
      // Stretching the vertical distance flattens the glow and the disc, which reaches 13 pixels
      // sideways but about 11 up.
      const float sd = ExactHypot(fx - sunX, (sky - sunY) * 1.2f);
      c = c + Hex(0xFFB050) * (0.9f * ExactExp(-sd / 30)) + Hex(0xFFF0C0) * (sd < 13 ? 1.0f : 0.0f);
      const float cloud = Fbm(fx / 70, sky / 14, 5, 21);
      // Clouds are mixed in after the sun so that they can veil it, at most by 70 percent.
      c = Mix(c, Ramp({{0, 0x40163A}, {1, 0xFF8A50}}, sky / horizon), SmoothStep(0.55f, 0.75f, cloud) * 0.7f);
      image.At(x, y) = c;
    }
  }
  PaintStars(image, 70, 77, 0.01f);
  // A ringed planet in the upper right, lit from the low sun.
  const float px = 238, py = 52, pr = 34;
  // This box is just large enough: the tilted ring reaches about 67 pixels to either side of the
  // centre at column 238.
  for (int32_t y = 0; y < 110; ++y) {
    for (int32_t x = 170; x < W; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // From here on lengths are in planet radii, so the disc is simply r2 < 1.
      const float dx = (fx - px) / pr, dy = (fy - py) / pr;
      // The ring: an ellipse tilted a little, in front of the lower half.
      const float rx = dx * 0.96f + dy * 0.28f, ry = -dx * 0.28f + dy * 0.96f;
      // Scaling ry by 3.2 turns the flattened ring back into a circle, so that plain radii can
      // bound the band and the thin gap at 1.62.
      const float ringR = std::sqrt(rx * rx + (ry * 3.2f) * (ry * 3.2f));
      const bool ringBand = ringR > 1.35f && ringR < 2.05f && std::fabs(ringR - 1.62f) > 0.05f;
      const bool ringFront = ry > 0;
      const float r2 = dx * dx + dy * dy;
      Rgb& p = image.At(x, y);
      // The front half of the ring takes precedence over the disc, and the disc over the back
      // half. The r2 test also keeps the square root below from going negative.
      if (r2 < 1 && !(ringBand && ringFront)) {
        const float nz = std::sqrt(1 - r2);
        // The light comes from the left, below and in front, matching the sun's place; y grows
        // downwards, hence the positive dy term.
        const float lit = std::max(0.0f, -dx * 0.7f + dy * 0.3f + nz * 0.55f);
        const float bands = Fbm(dy * 6 + Fbm(dx * 3, dy * 3, 3, 4) * 0.8f, 0.5f, 4, 33);
        const Rgb surface = Ramp({{0, 0x5A2A6A}, {0.5f, 0xC0607A}, {1, 0xFFC890}}, bands);
        p = surface * (0.08f + 1.05f * lit);
      } else if (ringBand) {
        const float shade = ringFront ? 1.0f : (r2 < 1.0f ? 0.0f : 0.8f);
        if (shade > 0) p = Mix(p, Ramp({{0, 0xB07090}, {1, 0xFFE0B0}}, (ringR - 1.35f) / 0.7f), 0.75f * shade);
      }
    }
  }
  // Two ranges of hills against the sky.
  for (int32_t x = 0; x < W; ++x) {
    const float fx = static_cast<float>(x);
    // A constant second coordinate walks a single line through the noise, giving one height per
    // column. With noise at 0.5 the far ridge tops out at row 105 and the near one at 119.
    const float far = horizon - 10 - 26 * Fbm(fx / 90, 3.5f, 5, 51);
    const float near = horizon - 2 - 14 * Fbm(fx / 50, 7.5f, 5, 52);
    for (int32_t y = 0; y < static_cast<int32_t>(horizon); ++y) {
      const float fy = static_cast<float>(y);
      // The near range is tested first so that it hides the far one, which lets 15 percent of the
      // sky through as haze.
      if (fy > near) image.At(x, y) = Hex(0x12061E);
      else if (fy > far) image.At(x, y) = Mix(image.At(x, y), Hex(0x3A1448), 0.85f);
    }
  }
  // The lake: the sky above mirrored (already painted), darker and broken by ripples.
  for (int32_t y = static_cast<int32_t>(horizon); y < H; ++y) {
    const float depth = (static_cast<float>(y) - horizon) / (H - horizon);
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x);
      // Ripples widen from 6 pixels at the horizon to about 36 at the bottom edge.
      const float wave = ValueNoise(fx / (6 + 30 * depth), static_cast<float>(y) / 1.5f, 61);
      // Row 128 reads row 127 and row 199 reads row 56. The sources all lie above the horizon, so
      // the lake can be written in place, but the planet and hills must be finished first to be
      // reflected.
      const int32_t mirrorY = std::clamp(static_cast<int32_t>(2 * horizon - static_cast<float>(y) - 1), 0, H - 1);
      // The sideways shift grows with depth: a wave of 0.9 moves the sample 2 pixels at depth 0.5,
      // and the clamp holds it inside the row.
      const int32_t sx = std::clamp(x + static_cast<int32_t>((wave - 0.5f) * 8 * (0.3f + depth)), 0, W - 1);
      Rgb c = image.At(sx, mirrorY) * (0.65f - 0.3f * depth);
      // Only wave crests above 0.72 glint, and they fade with distance from the sun's column.
      c = c + Hex(0xFFD090) * (SmoothStep(0.72f, 0.9f, wave) * 0.35f * ExactExp(-std::fabs(fx - sunX) / 40));
      image.At(x, y) = c;
    }
  }
  LetterStyle sign;
  sign.pen = 1.2f;
  sign.outline = 1;
  sign.fill = {{0, 0xFFD0A0}, {1, 0xE07050}};
  sign.outlineColour = 0x100418;
  sign.bevel = 0;
  DrawLettering(image, LayoutText("OBUK", 274, 186, 8, 1.2f, 2), sign);
  return {"quil000.pcx", W, H, ToPixels(image)};
}
