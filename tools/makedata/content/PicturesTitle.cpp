// The first half's pictures: the mosaic under the title's water (turquoise and
// gold), the two ornaments of the rotozoomer and its credits (copper and emerald).
#include <algorithm>
#include <cmath>

#include "content/Pictures.h"
#include "base/ExactMath.h"

namespace {
// Paints the water's mosaic floor, two seamless ornaments and four credit pictures. The floor is
// built in layers: a design sampled once per tile, then bevels and grout, then light over the
// whole picture. The ornaments go through a height field that decides both the shading and which
// texels belong to the mask. The credits lay out two words, join their masks with a bar and draw
// the letters last. BandHeight and WrapDelta supply the ribbon profile and the repetition for the
// ornaments, and Caustic supplies the floor's light.
constexpr float Pi = 3.14159265358979f;

// A ridged noise whose bright lines look like light caustics on a pool floor.
float Caustic(float x, float y) {
  // Shifting the sample point by other noise bends the ridges, so the light lines curl instead of
  // following the noise grid.
  const float wx = x + 1.5f * Fbm(x * 0.7f, y * 0.7f, 2, 91);
  const float wy = y + 1.5f * Fbm(x * 0.7f + 5, y * 0.7f, 2, 92);
  // Folding turns the noise value 0.5 into a peak of 1 and both 0 and 1 into 0, which leaves lines
  // where the noise crosses its middle.
  const float a = 1 - std::fabs(2 * ValueNoise(wx, wy, 93) - 1);
  const float b = 1 - std::fabs(2 * ValueNoise(wx * 1.9f + 3, wy * 1.9f, 94) - 1);
  // High powers thin the lines: a ridge of 0.9 keeps about 0.53 at the sixth power, one of 0.5
  // only 0.016. The sum can reach 1.2.
  return ExactPow(a, 6.0f) * 0.7f + ExactPow(b, 8.0f) * 0.5f;
}

// A band profile across a ribbon of half width w at distance d from its centre line:
// a rounded top with a groove along the middle.
float BandHeight(float d, float w) {
  // Beyond the ribbon the height is exactly 0, which callers rely on to tell the background from
  // the pattern.
  if (d >= w) return 0;
  const float t = d / w;
  float h = std::sqrt(std::max(0.0f, 1 - t * t));
  // The groove takes 0.25 off at the centre and nothing at 0.18 of the half width, so it joins the
  // rounded top without a step.
  if (t < 0.18f) h -= 0.25f * (1 - t / 0.18f);
  return h;
}

// Signed distance to the nearest multiple of the period. With a period of 128, 200.5 becomes
// -55.5, so one shape drawn around 0 repeats at 0, 128 and 256.
float WrapDelta(float d, float period) { return d - period * std::round(d / period); }

}  // namespace

// Tile must divide both W and H: 64 x 40 tiles of 5 pixels cover the picture exactly, and a
// remainder would stay unpainted.
Picture MakeWaterBackground() {
  constexpr int32_t W = 320, H = 200, Tile = 5;
  Image image(W, H);
  const float cx = 160, cy = 100;
  // The colour of the floor's design at a point: a gold star in a medallion, rings
  // in the corners and a border, all on turquoise.
  const auto design = [&](float x, float y) -> Rgb {
    // The border tests run from the edge inwards. Points are sampled at tile centres, 2.5, 7.5 and
    // 12.5 from the edge, so each of the three bands is one tile wide.
    const float border = std::min({x, y, W - x, H - y});
    if (border < 6) return Hex(0x0A2A5A);
    if (border < 11) return (static_cast<int32_t>((x + y) / 10) % 2) ? Hex(0xE8B040) : Hex(0x0A2A5A);
    if (border < 14) return Hex(0x0A2A5A);
    // The vertical factor flattens the medallion: its radius of 76 reaches 76 pixels sideways but
    // about 69 up and down.
    const float dx = x - cx, dy = (y - cy) * 1.1f;
    const float r = ExactHypot(dx, dy), a = ExactAtan2(dy, dx);
    if (r < 76) {
      if (r > 70) return Hex(0x0A2A5A);
      // The cosine passes 0.5 for a third of each of its 24 periods, giving 24 short gold marks
      // around the rim.
      if (r > 64) return ExactCos(a * 24) > 0.5f ? Hex(0xFFD060) : Hex(0x104A8A);
      // The absolute cosine peaks eight times per turn, so the star has eight points, from radius
      // 25.2 in the notches to 60 at the tips. The inner star runs from 17 to 34, always outside
      // the two central discs.
      const float star = 60 * (0.42f + 0.58f * ExactPow(std::fabs(ExactCos(a * 4)), 6.0f));
      const float inner = 34 * (0.5f + 0.5f * ExactPow(std::fabs(ExactCos(a * 4 + 0.785f)), 4.0f));
      if (r < 9) return Hex(0xFFF0B0);
      if (r < 13) return Hex(0xC05010);
      if (r < inner) return Mix(Hex(0xFFE070), Hex(0xE07820), r / inner);
      // The inner star is tested first, so here r is between inner and star. The floor of 1 keeps
      // the division steady where the two outlines nearly touch.
      if (r < star) return Mix(Hex(0xF0B030), Hex(0xA85010), (r - inner) / std::max(1.0f, star - inner));
      return Mix(Hex(0x0E6A7A), Hex(0x0A3A6A), r / 64);
    }
    // Rings around each corner.
    const float corner = std::min({ExactHypot(x, y), ExactHypot(W - x, y), ExactHypot(x, H - y), ExactHypot(W - x, H - y)});
    if (corner < 66) {
      // Rings repeat every 16 pixels: a distance of 50 leaves 2 and is gold, while 10 matches
      // neither band and falls through to the open floor.
      const float band = std::fmod(corner, 16.0f);
      if (band < 4) return Hex(0xE8B040);
      if (band < 7) return Hex(0x0A2A5A);
    }
    // The open floor: turquoise waves.
    const float wave = ExactSin(x * 0.08f + ExactSin(y * 0.05f) * 2.5f) * ExactCos(y * 0.07f - x * 0.02f);
    return wave > 0.45f ? Hex(0x38D8CC) : wave < -0.55f ? Hex(0x1488A8) : Hex(0x20B4B8);
  };
  for (int32_t ty = 0; ty < H / Tile; ++ty) {
    for (int32_t tx = 0; tx < W / Tile; ++tx) {
      const float mx = static_cast<float>(tx * Tile) + Tile / 2.0f, my = static_cast<float>(ty * Tile) + Tile / 2.0f;
      // The hash takes the tile's index, so all pixels of a tile share one brightness between 0.88
      // and 1.1.
      const Rgb c = design(mx, my) * (0.88f + 0.22f * Hash01(tx, ty, 7));
      for (int32_t y = 0; y < Tile; ++y) {
        for (int32_t x = 0; x < Tile; ++x) {
          Rgb p = c;
          // Grout lies only on the left and top side, since the neighbouring tile brings the next
          // line. The order settles the corners: grout wins over light, and light over shade.
          if (x == 0 || y == 0) p = Hex(0x30281E);                     // grout
          else if (x == 1 || y == 1) p = p * 1.18f;                    // lit edge
          else if (x == Tile - 1 || y == Tile - 1) p = p * 0.78f;      // shaded edge
          image.At(tx * Tile + x, ty * Tile + y) = p;
        }
      }
    }
  }
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Light is added per pixel after the tiling, so the lines run on across tiles and grout.
      const float light = Caustic(fx / 38, fy / 38);
      const float shade = 0.78f + 0.22f * Fbm(fx / 90, fy / 90, 3, 95);
      image.At(x, y) = image.At(x, y) * shade + Hex(0xC8FFF0) * (light * 0.4f);
    }
  }
  return {"wback.pcx", W, H, ToPixels(image)};
}

// The first pass stores a height and a tint selector per texel; the second lights the complete
// heights and builds the mask.
Picture MakeRootPicture(int32_t which) {
  constexpr int32_t S = 256;
  Image image(S, S);
  Field height(S, S, 0);
  Field hue(S, S, 0);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      float h = 0, k = 0;
      if (which == 1) {
        // Chain rings on a 128 grid, with small knots between them.
        const float dx = WrapDelta(fx, 128), dy = WrapDelta(fy, 128);
        const float ring = std::fabs(ExactHypot(dx, dy) - 50);
        const float ring2 = std::fabs(ExactHypot(dx, dy) - 24);
        const float kx = WrapDelta(fx - 64, 128), ky = WrapDelta(fy - 64, 128);
        const float knot = std::fabs(ExactHypot(kx, ky) - 10);
        const float bar = std::min(std::fabs(kx), std::fabs(ky));
        const float barReach = std::max(std::fabs(kx), std::fabs(ky));
        // Taking the maximum merges crossing parts instead of piling them up, so the height stays
        // within 0 to 1.
        h = std::max({BandHeight(ring, 8), BandHeight(ring2, 4) * 0.7f, BandHeight(knot, 5) * 0.9f,
                      barReach < 30 ? BandHeight(bar, 3) * 0.6f : 0.0f});
        k = ExactHypot(dx, dy) / 60;
      } else {
        // Woven vines: two families of waves, four each way.
        float best = 0;
        for (int32_t i = 0; i < 4; ++i) {
          const float phase = static_cast<float>(i) * 1.7f;
          // Each vine swings 18 texels about its own line (32, 96, 160 or 224) and makes two full
          // waves in 256, so its ends meet at the edge.
          const float vy = WrapDelta(fy - (32 + 64 * static_cast<float>(i)) - 18 * ExactSin(2 * Pi * fx / 256 * 2 + phase), 256);
          const float vx = WrapDelta(fx - (32 + 64 * static_cast<float>(i)) - 18 * ExactSin(2 * Pi * fy / 256 * 2 + phase + 1), 256);
          // Over and under: each family lies on top on alternate crossings.
          const bool horizontalOnTop = ExactSin(2 * Pi * fx / 64 + 2 * Pi * fy / 64) > 0;
          // The lower family is scaled to 0.8 so that the maximum picks the upper one: where two
          // centre lines cross, 0.75 beats 0.6.
          const float hh = BandHeight(std::fabs(vy), 7) * (horizontalOnTop ? 1.0f : 0.8f);
          const float hv = BandHeight(std::fabs(vx), 7) * (horizontalOnTop ? 0.8f : 1.0f);
          best = std::max({best, hh, hv});
        }
        // Leaves between the vines.
        const float lx = WrapDelta(fx, 64), ly = WrapDelta(fy, 64);
        // A turned ellipse around each multiple of 64, about 11 texels long and 4.6 wide from its
        // centre; the factor 2.4 narrows it.
        const float leaf = ExactHypot(lx * 0.9f + ly * 0.45f, (ly * 0.9f - lx * 0.45f) * 2.4f);
        h = std::max(best, leaf < 11 ? (1 - leaf / 11) * 0.8f : 0.0f);
        k = leaf < 11 ? 1.0f : 0.3f;
      }
      height.At(x, y) = h;
      hue.At(x, y) = k;
    }
  }
  Field mask(S, S, 0);
  for (int32_t y = 0; y < S; ++y) {
    for (int32_t x = 0; x < S; ++x) {
      const float h = height.At(x, y);
      // Texels this low keep mask 0 and stay background.
      if (h <= 0.02f) continue;
      mask.At(x, y) = 1;
      const Light l = LightAt(height, x, y, 6, -0.6f, -0.7f, 0.8f, 30, true);
      const float grain = Fbm(static_cast<float>(x) / 8, static_cast<float>(y) / 8, 3, 300u + static_cast<uint32_t>(which), 32);
      Rgb base = which == 1 ? Ramp({{0, 0x5A2410}, {0.5f, 0xC06A30}, {1, 0xF0B070}}, h * 0.7f + grain * 0.3f)
                            : Ramp({{0, 0x06301C}, {0.5f, 0x18905A}, {1, 0x8AF0B0}}, h * 0.7f + grain * 0.3f);
      if (which == 2 && hue.At(x, y) > 0.5f) base = Mix(base, Hex(0xC8E060), 0.35f);
      // Selector values below 0.5 lie within 30 texels of a ring centre, so only the inner ring,
      // at 20 to 28, gets the green-blue tint.
      if (which == 1 && hue.At(x, y) < 0.5f) base = Mix(base, Hex(0x30B0A0), 0.25f);
      Rgb c = base * (0.25f + 0.9f * l.diffuse) + Rgb{1, 0.95f, 0.8f} * (0.6f * l.specular);
      image.At(x, y) = c;
    }
  }
  return {which == 1 ? "root1.pcx" : "root2.pcx", S, S, KeyedPixels(image, mask, Key::Black)};
}

// The index runs from 0 to 3 and goes straight into the table, unlike the root pictures, which
// count from 1.
Picture MakeCreditPicture(int32_t which) {
  struct Credit {
    const char* file;
    int32_t width, height;
    const char* title;
    const char* name;
    float titleSize, nameSize;
  };
  static const Credit credits[4] = {
      {"ocode.pcx", 226, 69, "CODE", "VORDANEK", 30, 17},
      {"o3d.pcx", 306, 81, "3D", "SOLBENIQ", 40, 20},
      {"ogfx.pcx", 178, 85, "GFX", "MIRALUNE", 36, 15},
      {"omusic.pcx", 274, 71, "MUSIC", "TESSAROV", 30, 17},
  };
  const Credit& c = credits[which];
  Image image(c.width, c.height, Rgb{1, 1, 1});
  LetterStyle title;
  title.pen = c.titleSize * 0.13f;
  title.outline = 2;
  title.fill = {{0, 0xFFE8B0}, {0.4f, 0xF0A050}, {0.8f, 0xA04818}, {1, 0x601808}};
  title.outlineColour = 0x081A10;
  title.bevel = title.pen;
  title.shine = 0.8f;
  title.shadowX = 3;
  title.shadowY = 3;
  title.shadowAlpha = 1;
  title.hardEdge = true;
  // Half the letters' surroundings count too: for a title size of 30 this is 3.9 + 2 + 1 = 6.9,
  // which keeps pen and outline inside the picture.
  const float margin = title.pen + title.outline + 1;
  StrokeText titleText = LayoutText(c.title, margin, margin, c.titleSize, title.pen, 4, 0.15f);

  // Copied once the title style is complete, so the name inherits its outline colour, shine,
  // shadow strength and hard edge.
  LetterStyle name = title;
  name.pen = c.nameSize * 0.11f;
  name.outline = 1.5f;
  name.fill = {{0, 0xD8FFE0}, {0.5f, 0x40D088}, {1, 0x0A6A40}};
  name.bevel = name.pen;
  name.shadowX = 2;
  name.shadowY = 2;
  const float nameWidth = TextWidth(c.name, c.nameSize, name.pen, 3);
  const float nameMargin = name.pen + name.outline + 3;
  // Measured back from the right and bottom sides, so the name sits in the corner opposite the
  // title.
  StrokeText nameText = LayoutText(c.name, static_cast<float>(c.width) - nameWidth - nameMargin,
                                   static_cast<float>(c.height) - c.nameSize - nameMargin, c.nameSize, name.pen, 3, 0.15f);

  // A thin bar that joins the two words.
  Field mask = LetteringMask(c.width, c.height, titleText, title);
  const Field nameMask = LetteringMask(c.width, c.height, nameText, name);
  const float barY = titleText.maxY + title.pen + 6;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      if (fy >= barY && fy < barY + 4 && fx > margin && fx < titleText.maxX + 30) {
        // The bar has four rows, dark outside and green inside. With barY at 46.8 these are rows
        // 47 to 50. It is painted before the letters so that they cover it.
        image.At(x, y) = (fy < barY + 1 || fy >= barY + 3) ? Hex(0x081A10) : Hex(0x40C080);
        mask.At(x, y) = 1;
      }
      // The name's mask is merged as a plain yes or no; without this its letters would be left out
      // of the key mask.
      if (nameMask.At(x, y) > 0.5f) mask.At(x, y) = 1;
    }
  }
  DrawLettering(image, titleText, title);
  DrawLettering(image, nameText, name);
  return {c.file, c.width, c.height, KeyedPixels(image, mask, Key::White)};
}
