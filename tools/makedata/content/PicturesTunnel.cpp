// The tunnels' pictures: the fog tunnel's wall and its six zoomed words (red and
// orange against the cyan fog), the ball tunnel's wall of eyes, the environment
// map and the three overlays (amber over blue).
#include <algorithm>
#include <cmath>

#include "content/Pictures.h"
#include "base/ExactMath.h"

namespace {

// Paints the tunnels' walls, word pictures, overlays and environment map, all computed pixel by
// pixel. Badge and Overlay do the work behind MakeIonPicture and MakeGosPicture: they start from
// white, record covered pixels in a mask and hand both to KeyedPixels. The walls and the
// environment map fill their whole square and go through ToPixels instead. WrapDelta folds a
// distance to the nearest multiple of a period, so 50 with a period of 22 becomes 6; rings, dots,
// pipes and eyes all repeat through it.
float WrapDelta(float d, float period) { return d - period * std::round(d / period); }

// Bright words on a badge, on white; used by the fog tunnel's pictures.
Picture Badge(const char* file, const char* word, uint32_t seed) {
  constexpr int32_t W = 256, H = 128;
  Image image(W, H, Rgb{1, 1, 1});
  Field mask(W, H, 0);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // The distance is negative inside the badge and positive outside. The box is 248 x 116
      // around the centre, leaving 4 white pixels at the sides and 6 above and below.
      const float d = RoundedBoxDistance(fx, fy, 128, 64, 124, 58, 26);
      if (d > 0) continue;
      mask.At(x, y) = 1;
      const float n = Fbm(fx / 20, fy / 20, 4, seed);
      Rgb c = Ramp({{0, 0x3A0A08}, {0.6f, 0x1A0404}, {1, 0x080000}}, fy / H) + Hex(0x401008) * (n * 0.6f);
      // Scan lines and a ring of lights around the rim.
      if (y % 4 == 0) c = c * 0.8f;
      // Tested from the rim inwards: 3 pixels of orange, 2 dark, then 4 of lights. It comes after
      // the scan lines so that they do not stripe the rim.
      if (d > -3) c = Hex(0xFF9030);
      else if (d > -5) c = Hex(0x200400);
      else if (d > -9) {
        const float along = ExactAtan2(fy - 64, fx - 128);
        // Forty lights per turn, each lit for about 30 percent of its share of the angle.
        c = ExactSin(along * 40) > 0.6f ? Hex(0xFFD070) : Hex(0x702010);
      }
      image.At(x, y) = c;
    }
  }
  LetterStyle style;
  style.pen = 5.5f;
  style.outline = 2;
  style.fill = {{0, 0xFFF4C0}, {0.45f, 0xFFB040}, {1, 0xE03010}};
  style.outlineColour = 0x100000;
  style.bevel = 5;
  style.shine = 0.9f;
  style.glow = 8;
  style.glowColour = 0xFF5010;
  style.glowStrength = 0.5f;
  const float size = 56;
  const float width = TextWidth(word, size, style.pen, 6);
  // Long words are squeezed to 196 pixels and short ones keep their shape: a width of 245 gives
  // 0.8. That leaves about 17 pixels to the rim's lights on each side.
  const float stretch = std::min(1.0f, 196 / width);
  DrawLettering(image, CentredText(word, 128, 64, size, style.pen, 6, 0.1f, stretch), style);
  // The letters need no mask of their own here, because the badge beneath them is already covered.
  return {file, W, H, KeyedPixels(image, mask, Key::White)};
}

// Stacked big letters with rings on white, blended over the ball tunnel.
Picture Overlay(const char* file, int32_t width, int32_t height, const std::vector<std::string>& lines, float size,
                float ringX, float ringY) {
  Image image(width, height, Rgb{1, 1, 1});
  Field mask(width, height, 0);
  // Concentric rings of dots behind the letters.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const float r = ExactHypot(fx - ringX, fy - ringY);
      // Distance to the nearest ring; the radii are multiples of 22.
      const float ring = std::fabs(WrapDelta(r, 22));
      const float dots = ExactHypot(WrapDelta(fx, 6), WrapDelta(fy, 6));
      // Solid rings are about 4.4 pixels wide. The limit of 20 drops the ring of radius 0, which
      // would be a blot at the centre.
      if (ring < 2.2f && r > 20) {
        image.At(x, y) = Mix(Hex(0xFFB030), Hex(0x2040C0), Clamp01(r / 200));
        mask.At(x, y) = 1;
      } else if (dots < 1.6f && ring < 7 && r > 20) {
        image.At(x, y) = Hex(0x6080FF);
        mask.At(x, y) = 1;
      }
    }
  }
  LetterStyle style;
  style.pen = size * 0.12f;
  style.outline = 3;
  style.fill = {{0, 0xFFF8C0}, {0.3f, 0xFFC040}, {0.7f, 0xE07010}, {1, 0x803008}};
  style.outlineColour = 0x081040;
  style.bevel = style.pen;
  style.shine = 1;
  style.hardEdge = true;
  style.shadowX = 4;
  style.shadowY = 4;
  style.shadowAlpha = 1;
  // Each line gets an equal share of the height and is centred in it: two lines in 148 pixels sit
  // at 37 and 111.
  const float step = static_cast<float>(height) / static_cast<float>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const StrokeText text = CentredText(lines[i], static_cast<float>(width) * 0.5f, step * (static_cast<float>(i) + 0.5f),
                                        size, style.pen, 6, 0.1f);
    const Field m = LetteringMask(width, height, text, style);
    // Both fields have the picture's size, so one flat index fits both. The masks of all lines are
    // joined with the rings, since the key is applied once at the end.
    for (size_t k = 0; k < m.values.size(); ++k)
      if (m.values[k] > 0.5f) mask.values[k] = 1;
    DrawLettering(image, text, style);
  }
  return {file, width, height, KeyedPixels(image, mask, Key::White)};
}

}  // namespace

// The first pass fills the relief and the second lights and colours it. Both must keep the same
// plate size, hash seed and pipe formula, or the colours would slip off the shapes.
Picture MakeTunnelWall() {
  constexpr int32_t S = 256;
  Image image(S, S);
  Field height(S, S, 0);
  // Rows run around the tunnel, columns along it. Plates of 32 x 64 texels with
  // seams, bolts and vents; pipes run along the tunnel.
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const int32_t px = x / 64, py = y / 32;
      const int32_t lx = x % 64, ly = y % 32;
      // One hash value decides a plate's kind: below 0.35 it has vents, from 0.6 to 0.85 a glowing
      // strip, and above 0.85 it is grey.
      const float kind = Hash01(px, py, 401);
      float h = 0.5f;
      const int32_t edge = std::min({lx, ly, 63 - lx, 31 - ly});
      if (edge < 1) h = 0.0f;
      else if (edge < 3) h = 0.5f * static_cast<float>(edge) / 3.0f + 0.2f;
      if (kind < 0.35f && lx > 10 && lx < 54 && ly > 8 && ly < 24 && (lx % 6) < 3) h = 0.15f;  // vents
      const float bx = static_cast<float>(std::min(lx, 63 - lx)), by = static_cast<float>(std::min(ly, 31 - ly));
      if (ExactHypot(bx - 5, by - 5) < 2.2f) h = 0.8f;                                             // bolts
      // Pipes along the tunnel every 64 rows.
      const float pipe = std::fabs(WrapDelta(static_cast<float>(y) - 16, 64));
      // Pipes come last and replace whatever the plate had there. Their centres are rows 16, 80,
      // 144 and 208, the middle of every second plate row. The test keeps the root's argument
      // positive.
      if (pipe < 6) h = 0.6f + 0.4f * std::sqrt(1 - (pipe / 6) * (pipe / 6));
      height.At(x, y) = h;
    }
  }
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const int32_t px = x / 64, py = y / 32;
      const float kind = Hash01(px, py, 401);
      // The noise period of 16 equals 256 / 16, so the grime joins at the edges.
      const float grime = Fbm(static_cast<float>(x) / 16, static_cast<float>(y) / 16, 4, 402, 16);
      const Light l = LightAt(height, x, y, 4, 0.3f, -0.8f, 0.7f, 20, true);
      Rgb base = Ramp({{0, 0x2A0A08}, {0.5f, 0x7A2414}, {1, 0xB84A24}}, grime);
      if (kind > 0.85f) base = Hex(0x3A3A44);
      const float pipe = std::fabs(WrapDelta(static_cast<float>(y) - 16, 64));
      if (pipe < 6) base = Hex(0xC07030);
      Rgb c = base * (0.3f + 0.85f * l.diffuse) + Rgb{1, 0.8f, 0.6f} * (0.45f * l.specular);
      // Glowing strips on some plates.
      const int32_t ly = y % 32, lx = x % 64;
      if (kind > 0.6f && kind < 0.85f && ly > 13 && ly < 18 && lx > 8 && lx < 56)
        c = Mix(Hex(0xFFD080), Hex(0xFF6020), std::fabs(static_cast<float>(ly) - 15.5f) / 2.5f);
      image.At(x, y) = c;
    }
  }
  return {"mess.pcx", S, S, ToPixels(image)};
}

// Takes 1 to 6, shifted down by one for the tables. The number also enters the seed, so each badge
// has its own noise.
Picture MakeIonPicture(int32_t which) {
  static const char* const words[6] = {"FLY", "INTO", "THE", "CYAN", "LIGHT", "OBUK"};
  static const char* const files[6] = {"ion1.pcx", "ion2.pcx", "ion3.pcx", "ion4.pcx", "ion5.pcx", "ion6.pcx"};
  return Badge(files[which - 1], words[which - 1], 410u + static_cast<uint32_t>(which));
}

Picture MakeGosPicture(int32_t which) {
  // The last two arguments place the rings' centre: the top right corner here, the middle of the
  // left side for the second picture and the middle of the third.
  if (which == 1) return Overlay("gos1.pcx", 118, 148, {"G", "O"}, 52, 118, 0);
  if (which == 2) return Overlay("gos2.pcx", 160, 200, {"S", "U", "B"}, 46, 0, 100);
  return Overlay("gos3.pcx", 267, 200, {"2"}, 150, 134, 100);
}

Picture MakeEyePicture() {
  constexpr int32_t S = 256, Cell = 32;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // Every other row of eyes is shifted by half a cell, a honeycomb that tiles.
      const int32_t row = y / Cell;
      const float shift = (row % 2) ? Cell / 2.0f : 0.0f;
      // In odd rows the eyes sit on the cell borders, so one is cut by the picture's edge; at fx =
      // 0.5 the wrap turns -31.5 into 0.5 and completes it. The eight rows are an even number, so
      // the shift also alternates from the last row to the first.
      const float dx = WrapDelta(fx - shift - Cell / 2.0f, Cell), dy = fy - static_cast<float>(row * Cell) - Cell / 2.0f;
      const float r = ExactHypot(dx, dy);
      const float a = ExactAtan2(dy, dx);
      const float flesh = Fbm(fx / 12, fy / 12, 4, 501, 21);
      Rgb c = Ramp({{0, 0x040A28}, {0.6f, 0x10286A}, {1, 0x3050A0}}, flesh);
      const float vein = 1 - std::fabs(2 * ValueNoise(fx / 9, fy / 9, 502, 28) - 1);
      c = c + Hex(0x6020A0) * (ExactPow(vein, 10.0f) * 0.6f);
      const float iris = 13;
      if (r < iris + 2) {
        // Noise that changes quickly with the angle and slowly with the radius gives streaks
        // running out from the pupil. The offset of 20 keeps the coordinate positive for all
        // angles.
        const float fibre = Fbm(a * 6 + 20, r / 3, 3, 503);
        Rgb eye = Ramp({{0, 0x3A1404}, {0.35f, 0xC06010}, {0.7f, 0xFFB030}, {1, 0xFFE890}}, r / iris * 0.6f + fibre * 0.5f);
        eye = eye * (0.6f + 0.6f * fibre);
        if (r > iris - 1.5f) eye = Hex(0x1A0804);                 // the dark rim of the iris
        if (r < 4.5f) eye = Hex(0x020204);                        // the pupil
        // Must follow the pupil, since the highlight lies partly on it.
        if (ExactHypot(dx + 3, dy + 3) < 2.0f) eye = Hex(0xFFFFF0);  // a highlight
        // The outer two texels blend the eye into the flesh, half and half at r = 14.
        c = r < iris ? eye : Mix(eye, c, (r - iris) / 2);
      } else {
        // Darkens the flesh near the eye like a socket; it is back to full brightness at r = 18.
        c = c * SmoothStep(iris + 1, iris + 5, r);
      }
      image.At(x, y) = c;
    }
  }
  return {"eye.pcx", S, S, ToPixels(image)};
}

Picture MakeEnvironmentMap() {
  constexpr int32_t S = 256;
  Image image(S, S);
  // Close to unit length, and it must stay so: the dot product below is raised to the power 200,
  // where even 1.01 would grow to about 7.
  const float sx = -0.45f, sy = -0.62f, sz = 0.64f;  // the sun
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      float nx = (static_cast<float>(x) + 0.5f - 128) / 127, ny = (static_cast<float>(y) + 0.5f - 128) / 127;
      float r2 = nx * nx + ny * ny;
      // Points outside the disc are pulled back to its rim, so the corners repeat the rim's
      // colours and the root below never gets a negative value.
      if (r2 > 0.999f) {
        const float s = std::sqrt(0.999f / r2);
        nx *= s;
        ny *= s;
        r2 = 0.999f;
      }
      const float nz = std::sqrt(1 - r2);
      // The view ray (0, 0, -1) reflected on a sphere with this normal.
      const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
      Rgb c;
      // Rows grow downwards, so a negative ry looks up into the sky; both ramps start at the
      // horizon.
      if (ry < 0) {
        const float up = -ry;
        c = Ramp({{0, 0xE8F8FF}, {0.15f, 0x80C8F0}, {0.5f, 0x2A60C0}, {1, 0x0A1850}}, up);
        const float cloud = Fbm(rx * 3 + 7, rz * 3, 4, 601);
        // Clouds thin out towards the zenith, where up reaches 1.
        c = Mix(c, Hex(0xF0F4FF), SmoothStep(0.55f, 0.8f, cloud) * (1 - up) * 0.8f);
      } else {
        const float down = ry;
        c = Ramp({{0, 0xFFE0A0}, {0.08f, 0xB07030}, {0.4f, 0x603818}, {1, 0x180804}}, down);
        const float field = Fbm(rx * 8, rz * 8, 3, 602);
        c = c * (0.75f + 0.5f * field);
      }
      const float sun = std::max(0.0f, rx * sx + ry * sy + rz * sz);
      // The high power makes the small disc and the low one the wide glow: at 0.99 they give about
      // 0.13 and 0.89 before weighting. Negative products were cut to 0, since an even power would
      // light the far side too.
      c = c + Hex(0xFFF4D0) * (ExactPow(sun, 200.0f) * 1.5f + ExactPow(sun, 12.0f) * 0.35f);
      // A second, cool light from the lower right.
      const float rim = std::max(0.0f, rx * 0.7f + ry * 0.5f + rz * 0.5f);
      c = c + Hex(0x60A0FF) * (ExactPow(rim, 40.0f) * 0.8f);
      image.At(x, y) = c;
    }
  }
  return {"obsenv02.pcx", S, S, ToPixels(image)};
}
