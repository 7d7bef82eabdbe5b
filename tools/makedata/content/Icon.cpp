/*
 * Paints one 512 x 512 picture and shrinks it to each size in IconSizes. DrawMaster fills in the
 * background pixel by pixel, lays the lettering over it and only then cuts out the rounded tile,
 * returning floating-point colours already multiplied by their alpha. Reduce averages that master
 * across and then down, with weights from AreaTaps, and divides the alpha out again as it packs
 * each pixel. Averaging premultiplied colours keeps the see-through corners from darkening the
 * tile's edge.
 */
#include "content/Icon.h"

#include <algorithm>
#include <cmath>

#include "content/Art.h"
#include "base/ExactMath.h"

namespace {

constexpr int32_t MasterSize = 512;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // colour premultiplied by a
};

// The drawing at MasterSize, premultiplied.
std::vector<Rgba> DrawMaster() {
  constexpr int32_t S = MasterSize;
  constexpr float centre = S / 2.0f, half = S / 2.0f - 10, corner = 92, horizon = 352;
  Image image(S, S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      Rgb c;
      if (fy < horizon) {
        c = Ramp({{0, 0x03051A}, {0.65f, 0x0C1848}, {1, 0x30307E}}, fy / horizon);
        c = c + Hex(0x44206A) * (SmoothStep(0.4f, 0.8f, Fbm(fx / 90, fy / 70, 4, 23)) * 0.7f);
        // Integer division gives each 3 x 3 block one hash value, so a star is a small square;
        // about one block in a hundred lights up, fading towards the horizon.
        if (Hash01(x / 3, y / 3, 29) < 0.01f) c = c + Rgb{0.8f, 0.8f, 0.9f} * (1 - fy / horizon);
      } else {
        // Lines running to a vanishing point on the horizon, and rungs that close up
        // towards it.
        const float near = (fy - horizon) / (S - horizon);
        // The 0.02 keeps the division bounded just below the horizon, where near is only about
        // 0.003.
        const float across = (fx - centre) / (near + 0.02f) / 64;
        const float along = 1.5f / (near + 0.02f);
        // Multiplying the spacing back in turns the offset into pixels, so these lines keep one
        // width at every depth.
        const float lineAcross = std::fabs(across - std::round(across)) * (near + 0.02f) * 64;
        // Here the offset is relative to along, so rungs thin out with distance: they fade about 5
        // pixels from their middle at the bottom, but half a pixel where near + 0.02 is 0.1.
        const float lineAlong = std::fabs(along - std::round(along)) / along * 90;
        const float line = std::max(1 - SmoothStep(0.8f, 3.0f, lineAcross), 1 - SmoothStep(0.5f, 3.0f, lineAlong));
        c = Ramp({{0, 0x240A3C}, {1, 0x08020E}}, near) + Hex(0xFF6A20) * (line * (0.35f + 0.65f * near));
      }
      c = c + Hex(0xFF7A30) * (0.45f * ExactExp(-std::fabs(fy - horizon) / 14));
      image.At(x, y) = c;
    }
  }

  LetterStyle style;
  style.pen = 34;
  style.outline = 9;
  style.fill = {{0, 0xFFFBD0}, {0.35f, 0xFFC040}, {0.7f, 0xF05A18}, {1, 0x801020}};
  style.outlineColour = 0x0A0618;
  style.bevel = 26;
  style.shine = 0.9f;
  style.glow = 44;
  style.glowColour = 0xFF6020;
  style.glowStrength = 0.55f;
  style.shadowX = 14;
  style.shadowY = 14;
  DrawLettering(image, CentredText("O", centre, centre - 4, 300, 34, 0, 0.12f, 1.25f), style);

  std::vector<Rgba> master(static_cast<size_t>(S) * S);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const float d = RoundedBoxDistance(fx, fy, centre, centre, half, half, corner);
      Rgb c = image.At(x, y);
      if (d > -7) c = Mix(c, Hex(0xFFB860), 0.85f);  // a bright rim that outlines the tile at any size
      else if (d > -11) c = Hex(0x0A0618);
      // Coverage falls from 1 to 0 over one pixel across the edge: d = -0.5 gives 1, 0 gives 0.5
      // and 0.5 gives 0.
      const float a = Clamp01(0.5f - d);
      master[static_cast<size_t>(y) * S + static_cast<size_t>(x)] = {Clamp01(c.r) * a, Clamp01(c.g) * a, Clamp01(c.b) * a, a};
    }
  }
  return master;
}

// How much of each target pixel's span of source pixels every source pixel covers.
struct Tap {
  int32_t source;
  float weight;
};

// Weights for each target pixel add up to 1, bar rounding. From 512 to 22 the scale is 23.27, so
// pixel 0 takes sources 0 to 22 at 1/23.27 each and source 23 at 0.27/23.27.
std::vector<std::vector<Tap>> AreaTaps(int32_t from, int32_t to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int32_t i = 0; i < to; ++i) {
    const double lo = i * scale, hi = (i + 1) * scale;
    for (int32_t s = static_cast<int32_t>(std::floor(lo)); s < static_cast<int32_t>(std::ceil(hi)); ++s) {
      const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
      if (cover > 0) taps[static_cast<size_t>(i)].push_back({s, static_cast<float>(cover / scale)});
    }
  }
  return taps;
}

uint32_t Channel(float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255)); }

// The master reduced to size x size by averaging the area each pixel covers.
IconPicture Reduce(const std::vector<Rgba>& master, int32_t size) {
  // One table serves both passes because master and icon are square: the taps name columns in the
  // first pass and rows in the second.
  const std::vector<std::vector<Tap>> taps = AreaTaps(MasterSize, size);
  IconPicture icon{size, std::vector<uint32_t>(static_cast<size_t>(size) * size)};
  std::vector<Rgba> rows(static_cast<size_t>(MasterSize) * size);  // reduced across, full height
  for (int32_t y = 0; y < MasterSize; ++y)
    for (int32_t x = 0; x < size; ++x) {
      Rgba sum;
      for (const Tap& t : taps[static_cast<size_t>(x)]) {
        const Rgba& p = master[static_cast<size_t>(y) * MasterSize + static_cast<size_t>(t.source)];
        sum = {sum.r + p.r * t.weight, sum.g + p.g * t.weight, sum.b + p.b * t.weight, sum.a + p.a * t.weight};
      }
      rows[static_cast<size_t>(y) * size + static_cast<size_t>(x)] = sum;
    }
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      Rgba sum;
      for (const Tap& t : taps[static_cast<size_t>(y)]) {
        const Rgba& p = rows[static_cast<size_t>(t.source) * size + static_cast<size_t>(x)];
        sum = {sum.r + p.r * t.weight, sum.g + p.g * t.weight, sum.b + p.b * t.weight, sum.a + p.a * t.weight};
      }
      const uint32_t a = Channel(sum.a);
      // Testing the rounded alpha avoids dividing by zero or a tiny sum: a nonzero a means sum.a
      // is at least about 0.002. Otherwise the whole pixel becomes 0.
      const float un = a > 0 ? 1 / sum.a : 0;  // back to straight alpha
      icon.pixels[static_cast<size_t>(y) * size + static_cast<size_t>(x)] =
          a << 24 | Channel(sum.r * un) << 16 | Channel(sum.g * un) << 8 | Channel(sum.b * un);
    }
  return icon;
}

}  // namespace

std::vector<IconPicture> MakeIcons() {
  const std::vector<Rgba> master = DrawMaster();
  std::vector<IconPicture> icons;
  for (const int32_t size : IconSizes) icons.push_back(Reduce(master, size));
  return icons;
}
