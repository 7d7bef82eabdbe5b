// The 3D objects' textures (steel blue with orange): hull plating, the container's
// label, the logo's metal and the sky inside the globe. All tile every 256 texels.
#include <algorithm>
#include <cmath>

#include "content/Pictures.h"
#include "base/ExactMath.h"

namespace {
// Paints four 256 x 256 textures, one for each call of MakeTexturePicture, which picks the builder
// by number. Each builder colours an image texel by texel from noise, hashes and colour ramps,
// then converts it with ToPixels under its own file name. Hull first fills a whole height field
// and then lights it, while Label adds its lettering once the steel is painted. WrapDelta gives
// the signed distance to the nearest multiple of the period, so 250 with a period of 256 becomes
// -6; Sky uses it to carry star halos over the edges.
float WrapDelta(float d, float period) { return d - period * std::round(d / period); }

Picture Hull() {
  constexpr int32_t S = 256;
  Image image(S, S);
  Field height(S, S, 0);
  // Plates of 64 x 32, some split in two, with seams and rivets.
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const int32_t px = x / 64, py = y / 32;
      int32_t lx = x % 64;
      const int32_t ly = y % 32;
      const bool split = Hash01(px, py, 801) > 0.5f;
      // Column 40 of a split plate becomes column 8 of a plate 32 wide, so each half gets its own
      // seams and rivets.
      if (split) lx %= 32;
      const int32_t w = split ? 32 : 64;
      const int32_t edge = std::min({lx, ly, w - 1 - lx, 31 - ly});
      // The outermost texel of a plate is the seam at height 0; inside it the plate climbs from
      // 0.52 to 0.58 over four texels.
      float h = edge < 1 ? 0.0f : 0.5f + 0.02f * std::min(edge, 4);
      const float rx = static_cast<float>(std::min(lx, w - 1 - lx)), ry = static_cast<float>(std::min(ly, 31 - ly));
      // Distances are folded to the nearest corner, so one test sets a 2 x 2 rivet (offsets 3 and
      // 4) in all four corners.
      if (ExactHypot(rx - 3.5f, ry - 3.5f) < 1.5f) h = 0.75f;
      height.At(x, y) = h;
    }
  }
  // Colouring is a second pass because LightAt works on the finished height field.
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const int32_t px = x / 64, py = y / 32;
      const float kind = Hash01(px, py, 802);
      const float wear = Fbm(static_cast<float>(x) / 24, static_cast<float>(y) / 24, 4, 803, 256 / 24 + 1);
      const float scratch = ValueNoise(static_cast<float>(x) / 40, static_cast<float>(y) * 1.5f, 804);
      Rgb base = Ramp({{0, 0x3A4658}, {0.5f, 0x6A7A90}, {1, 0x98A8C0}}, wear * 0.8f + kind * 0.2f);
      if (kind > 0.82f) {
        // Hazard stripes.
        base = (static_cast<int32_t>((x + y) / 8) % 2) ? Hex(0xE8A020) : Hex(0x202020);
      } else if (kind < 0.12f) {
        base = Hex(0xC05A20);  // an orange plate
      }
      if (scratch > 0.93f) base = base * 1.25f;
      const Light l = LightAt(height, x, y, 5, -0.5f, -0.6f, 0.8f, 24, true);
      Rgb c = base * (0.35f + 0.75f * l.diffuse) + Rgb{0.9f, 0.95f, 1} * (0.4f * l.specular);
      // Small lights in the seams.
      if (y % 32 == 16 && x % 64 == 62) c = Hex(0xFFB040);
      image.At(x, y) = c;
    }
  }
  return {"text1.pcx", S, S, ToPixels(image)};
}

Picture Label() {
  constexpr int32_t S = 256;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Corrugated steel: ribs across the width, painted orange and worn.
      const float rib = 0.5f + 0.5f * ExactCos(fx * 3.14159265f / 8);
      const float wear = Fbm(fx / 20, fy / 20, 5, 811, 13);
      Rgb c = Ramp({{0, 0x7A2A08}, {0.5f, 0xD86018}, {1, 0xF89040}}, rib * 0.6f + wear * 0.4f);
      if (wear > 0.68f) c = Mix(c, Hex(0x5A5048), SmoothStep(0.68f, 0.8f, wear));  // rust and bare metal
      // A pale band with the owner's name and stripes.
      if (fy > 96 && fy < 160) c = Mix(Hex(0xE8E4D8), Hex(0xA8A498), wear) * (0.85f + 0.15f * rib);
      if ((fy > 88 && fy < 94) || (fy > 162 && fy < 168)) c = Hex(0x1A2A50);
      if (fy > 150 && fy < 156 && static_cast<int32_t>(fx) % 6 < 3) c = Hex(0x101010);
      image.At(x, y) = c;
    }
  }
  LetterStyle style;
  style.pen = 4;
  style.outline = 0;
  style.fill = {{0, 0x1A2A50}, {1, 0x0A1430}};
  style.bevel = 0;
  // The pen width is given both in the style and to CentredText; change the two together.
  DrawLettering(image, CentredText("OBUK", 128, 119, 30, 4, 8), style);
  LetterStyle small = style;
  small.pen = 1;
  DrawLettering(image, CentredText("CARGO 2026", 128, 144, 7, 1, 2), small);
  return {"text2.pcx", S, S, ToPixels(image)};
}

Picture Metal() {
  constexpr int32_t S = 256;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Brushed metal: noise stretched along x, plus broad reflections.
      const float brush = ValueNoise(fx / 64, fy / 1.2f, 821, 4) * 0.6f + ValueNoise(fx / 16, fy / 0.6f, 822, 16) * 0.4f;
      // The sheen repeats every 128 texels across and every 256 down, so it closes at both edges.
      const float sheen = 0.5f + 0.5f * ExactSin((fx + fy * 0.5f) * 3.14159265f / 64);
      Rgb c = Ramp({{0, 0x5A3808}, {0.4f, 0xB88020}, {0.75f, 0xF0C860}, {1, 0xFFF4C0}}, sheen * 0.65f + brush * 0.35f);
      image.At(x, y) = c;
    }
  }
  return {"text3.pcx", S, S, ToPixels(image)};
}

Picture Sky() {
  constexpr int32_t S = 256;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x) / 256, fy = static_cast<float>(y) / 256;
      const float n = Fbm(fx * 4, fy * 4, 6, 831, 4);
      const float m = Fbm(fx * 4 + 3, fy * 4 + 1, 5, 832, 4);
      // Stretches the noise about its middle: 0.5 stays 0.5, while values below about 0.08 or
      // above 0.92 pass the ends of the ramp.
      Rgb c = Ramp({{0, 0x020410}, {0.5f, 0x081A40}, {0.7f, 0x3A1A6A}, {0.85f, 0xC04A8A}, {1, 0xFFC0A0}}, n * 1.2f - 0.1f);
      c = c + Hex(0x10A0A0) * (SmoothStep(0.6f, 0.8f, m) * 0.35f);
      const float star = Hash01(x, y, 833);
      // Brightness grows from 0 at the threshold, so 0.996 gives a star of half strength.
      if (star > 0.992f) c = c + Rgb{1, 1, 1} * ((star - 0.992f) / 0.008f);
      image.At(x, y) = c;
    }
  }
  // A few bright stars with soft halos, wrapping over the edges.
  ArtRandom random(834);
  for (int32_t i = 0; i < 14; ++i) {
    const float sx = random.Range(0, 256), sy = random.Range(0, 256), size = random.Range(1.5f, 4);
    for (int32_t y = 0; y < S; ++y) {
      for (int32_t x = 0; x < S; ++x) {
        const float d = ExactHypot(WrapDelta(static_cast<float>(x) - sx, 256), WrapDelta(static_cast<float>(y) - sy, 256));
        // At six times the size the halo has fallen to about 0.0025, so the cut leaves no visible
        // rim.
        if (d < size * 6) image.At(x, y) = image.At(x, y) + Hex(0xD0E0FF) * ExactExp(-d / size);
      }
    }
  }
  return {"text4.pcx", S, S, ToPixels(image)};
}
}  // namespace

// Takes 1 to 3 for hull, label and metal; any other number gives the sky.
Picture MakeTexturePicture(int32_t which) {
  if (which == 1) return Hull();
  if (which == 2) return Label();
  if (which == 3) return Metal();
  return Sky();
}
