/*
 * Turns strings into lit, outlined lettering on float colour images, and supplies the colour,
 * noise and relief arithmetic around it. Text runs from a glyph table, built on first use, through
 * LayoutText, which yields segments in pixels, to AddDistanceToText, which leaves in each pixel
 * the distance to its nearest segment. DrawLettering and LetteringMask then cut that field at the
 * pen and outline radii. The noise functions hold no state, so equal arguments give equal values,
 * whereas ArtRandom advances its state with each draw and depends on call order.
 */
#include "content/Art.h"
#include "base/ExactMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265358979f;

// One glyph of the stroke alphabet: polylines in a box one unit high (y down, 0 at
// the top of the capitals, 1 on the baseline) and `width` units wide.
struct StrokeGlyph {
  float width = 0;
  std::vector<std::vector<std::pair<float, float>>> lines;

  StrokeGlyph& Line(std::initializer_list<std::pair<float, float>> points) {
    lines.emplace_back(points);
    return *this;
  }
  // An elliptic arc from angle a0 to a1 (degrees; 0 is +x, 90 is down), as a polyline.
  StrokeGlyph& Arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    std::vector<std::pair<float, float>> points;
    // About ten degrees per piece and never fewer than six: a half circle gets 18 pieces, a 40
    // degree arc gets 6.
    const int steps = std::max(6, static_cast<int>(std::fabs(a1 - a0) / 10.0f));
    for (int i = 0; i <= steps; ++i) {
      const float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(steps)) * Pi / 180.0f;
      points.emplace_back(cx + rx * ExactCos(a), cy + ry * ExactSin(a));
    }
    lines.push_back(points);
    return *this;
  }
  // LayoutText makes segments from pairs of points, so a single point would draw nothing. The tiny
  // second step gives the pen something to round into a dot.
  StrokeGlyph& Dot(float x, float y) { return Line({{x, y}, {x, y + 0.01f}}); }
};

StrokeGlyph G(float width) {
  StrokeGlyph g;
  g.width = width;
  return g;
}

// Never returns null, and the pointer stays valid because the table is static and constant.
// Characters without strokes, lower case among them, come back as the blank of the space.
const StrokeGlyph* GlyphFor(char c) {
  static const std::vector<StrokeGlyph> table = [] {
    std::vector<StrokeGlyph> t(128);
    t['A'] = G(0.72f).Line({{0, 1}, {0.36f, 0}, {0.72f, 1}}).Line({{0.14f, 0.64f}, {0.58f, 0.64f}});
    t['B'] = G(0.62f)
                 .Line({{0.34f, 0.48f}, {0, 0.48f}, {0, 0}, {0.34f, 0}})
                 .Arc(0.34f, 0.24f, 0.24f, 0.24f, -90, 90)
                 .Line({{0, 0.48f}, {0, 1}, {0.36f, 1}})
                 .Line({{0.34f, 0.48f}, {0.36f, 0.48f}})
                 .Arc(0.36f, 0.74f, 0.26f, 0.26f, -90, 90);
    t['C'] = G(0.7f).Arc(0.4f, 0.5f, 0.4f, 0.5f, 38, 322);
    t['D'] = G(0.68f).Line({{0.22f, 0}, {0, 0}, {0, 1}, {0.22f, 1}}).Arc(0.22f, 0.5f, 0.46f, 0.5f, -90, 90);
    t['E'] = G(0.56f).Line({{0.56f, 0}, {0, 0}, {0, 1}, {0.56f, 1}}).Line({{0, 0.5f}, {0.46f, 0.5f}});
    t['F'] = G(0.54f).Line({{0.54f, 0}, {0, 0}, {0, 1}}).Line({{0, 0.5f}, {0.44f, 0.5f}});
    // The order of the angles sets the direction: 320 down to 0 runs over the top, the left and
    // the bottom, and ends at (0.8, 0.5), where the two bars start.
    t['G'] = G(0.78f).Arc(0.4f, 0.5f, 0.4f, 0.5f, 320, 0).Line({{0.8f, 0.5f}, {0.8f, 0.8f}}).Line({{0.8f, 0.5f}, {0.44f, 0.5f}});
    t['H'] = G(0.62f).Line({{0, 0}, {0, 1}}).Line({{0.62f, 0}, {0.62f, 1}}).Line({{0, 0.5f}, {0.62f, 0.5f}});
    t['I'] = G(0).Line({{0, 0}, {0, 1}});
    t['J'] = G(0.5f).Line({{0.5f, 0}, {0.5f, 0.72f}}).Arc(0.25f, 0.72f, 0.25f, 0.28f, 0, 180);
    t['K'] = G(0.62f).Line({{0, 0}, {0, 1}}).Line({{0.62f, 0}, {0, 0.62f}}).Line({{0.2f, 0.44f}, {0.64f, 1}});
    t['L'] = G(0.52f).Line({{0, 0}, {0, 1}, {0.52f, 1}});
    t['M'] = G(0.8f).Line({{0, 1}, {0, 0}, {0.4f, 0.62f}, {0.8f, 0}, {0.8f, 1}});
    t['N'] = G(0.64f).Line({{0, 1}, {0, 0}, {0.64f, 1}, {0.64f, 0}});
    t['O'] = G(0.82f).Arc(0.41f, 0.5f, 0.41f, 0.5f, 0, 360);
    t['P'] = G(0.6f).Line({{0, 1}, {0, 0}, {0.34f, 0}}).Arc(0.34f, 0.26f, 0.26f, 0.26f, -90, 90).Line({{0.34f, 0.52f}, {0, 0.52f}});
    t['Q'] = G(0.82f).Arc(0.41f, 0.5f, 0.41f, 0.5f, 0, 360).Line({{0.52f, 0.72f}, {0.84f, 1.04f}});
    t['R'] = G(0.62f)
                 .Line({{0, 1}, {0, 0}, {0.34f, 0}})
                 .Arc(0.34f, 0.26f, 0.26f, 0.26f, -90, 90)
                 .Line({{0.34f, 0.52f}, {0, 0.52f}})
                 .Line({{0.3f, 0.52f}, {0.62f, 1}});
    // Angles may pass 360 to keep an arc running one way. The upper bowl ends at (0.3, 0.5), where
    // the lower one starts, and 510 is the lower left at 150 degrees.
    t['S'] = G(0.6f).Arc(0.3f, 0.25f, 0.3f, 0.25f, 330, 90).Arc(0.3f, 0.75f, 0.3f, 0.25f, 270, 510);
    t['T'] = G(0.64f).Line({{0, 0}, {0.64f, 0}}).Line({{0.32f, 0}, {0.32f, 1}});
    t['U'] = G(0.62f).Line({{0, 0}, {0, 0.66f}}).Arc(0.31f, 0.66f, 0.31f, 0.34f, 180, 0).Line({{0.62f, 0.66f}, {0.62f, 0}});
    t['V'] = G(0.7f).Line({{0, 0}, {0.35f, 1}, {0.7f, 0}});
    t['W'] = G(1.0f).Line({{0, 0}, {0.22f, 1}, {0.5f, 0.3f}, {0.78f, 1}, {1.0f, 0}});
    t['X'] = G(0.64f).Line({{0, 0}, {0.64f, 1}}).Line({{0.64f, 0}, {0, 1}});
    t['Y'] = G(0.66f).Line({{0, 0}, {0.33f, 0.5f}, {0.66f, 0}}).Line({{0.33f, 0.5f}, {0.33f, 1}});
    t['Z'] = G(0.6f).Line({{0, 0}, {0.6f, 0}, {0, 1}, {0.6f, 1}});
    t['0'] = G(0.6f).Arc(0.3f, 0.5f, 0.3f, 0.5f, 0, 360);
    t['1'] = G(0.3f).Line({{0.02f, 0.18f}, {0.26f, 0}, {0.26f, 1}});
    // The line starts where the arc stops: at 380 degrees, x = 0.3 + 0.3 * cos 20 = 0.582 and y =
    // 0.28 + 0.28 * sin 20 = 0.376.
    t['2'] = G(0.6f).Arc(0.3f, 0.28f, 0.3f, 0.28f, 200, 380).Line({{0.582f, 0.376f}, {0, 1}, {0.6f, 1}});
    t['3'] = G(0.58f).Arc(0.28f, 0.25f, 0.27f, 0.25f, 200, 450).Arc(0.28f, 0.75f, 0.3f, 0.25f, 270, 520);
    t['4'] = G(0.64f).Line({{0.46f, 1}, {0.46f, 0}, {0, 0.7f}, {0.64f, 0.7f}});
    t['5'] = G(0.6f).Line({{0.56f, 0}, {0.06f, 0}, {0.03f, 0.5f}}).Arc(0.28f, 0.7f, 0.3f, 0.3f, 220, 510);
    // The stem is part of a larger ellipse that touches the ring at its left side, (0, 0.7). The 9
    // is this shape turned by half a circle.
    t['6'] = G(0.6f).Arc(0.3f, 0.7f, 0.3f, 0.3f, 0, 360).Arc(0.56f, 0.7f, 0.56f, 0.7f, 180, 252);
    t['7'] = G(0.6f).Line({{0, 0}, {0.6f, 0}, {0.2f, 1}});
    t['8'] = G(0.6f).Arc(0.3f, 0.25f, 0.25f, 0.25f, 0, 360).Arc(0.3f, 0.74f, 0.3f, 0.26f, 0, 360);
    t['9'] = G(0.6f).Arc(0.3f, 0.3f, 0.3f, 0.3f, 0, 360).Arc(0.04f, 0.3f, 0.56f, 0.7f, 0, 72);
    t['!'] = G(0).Line({{0, 0}, {0, 0.66f}}).Dot(0, 0.95f);
    t['?'] = G(0.5f).Arc(0.25f, 0.25f, 0.25f, 0.25f, 180, 450).Line({{0.25f, 0.5f}, {0.25f, 0.68f}}).Dot(0.25f, 0.95f);
    t['.'] = G(0).Dot(0, 0.95f);
    t[','] = G(0.05f).Line({{0.05f, 0.92f}, {0, 1.1f}});
    t[':'] = G(0).Dot(0, 0.35f).Dot(0, 0.95f);
    t['-'] = G(0.4f).Line({{0, 0.55f}, {0.4f, 0.55f}});
    t['\''] = G(0).Line({{0, 0}, {0, 0.25f}});
    t['/'] = G(0.5f).Line({{0, 1}, {0.5f, 0}});
    t['&'] = G(0.7f)
                 .Arc(0.28f, 0.22f, 0.18f, 0.22f, 60, 300)
                 .Line({{0.37f, 0.03f}, {0.44f, 0.1f}})
                 .Line({{0.36f, 0.41f}, {0.1f, 0.6f}})
                 .Arc(0.3f, 0.76f, 0.26f, 0.24f, 215, 60)
                 .Line({{0.43f, 0.97f}, {0.7f, 0.55f}})
                 .Line({{0.36f, 0.41f}, {0.72f, 1}});
    t[' '] = G(0.42f);
    return t;
  }();
  // Plain char may be signed, and a byte above 127 would then give a negative index.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 128) return &table[' '];
  const StrokeGlyph& g = table[u];
  if (g.lines.empty() && u != ' ') return &table[' '];
  return &g;
}

// Projects the point onto the segment and clamps to its ends, which gives strokes round caps. For
// (0,0)-(10,0) and the point (13,4), t falls from 1.3 to 1 and the distance is 5.
float SegmentDistance(float px, float py, const Segment& s) {
  const float vx = s.bx - s.ax, vy = s.by - s.ay;
  const float wx = px - s.ax, wy = py - s.ay;
  const float len2 = vx * vx + vy * vy;
  // A segment of zero length is treated as a point instead of dividing by zero.
  float t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = wx - t * vx, dy = wy - t * vy;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Rgb Hex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f};
}

// t is not clamped here; values outside 0..1 extrapolate past the two colours.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

float SmoothStep(float edge0, float edge1, float x) {
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

// Needs at least one stop. Positions before the first or after the last stop take the colour of
// that end.
Rgb Ramp(const std::vector<RampStop>& stops, float t) {
  if (t <= stops.front().at) return Hex(stops.front().colour);
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      // With sorted stops the divisor cannot be zero: if two share a position, the earlier one has
      // already caught t, and the pair acts as a hard colour step.
      const float f = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
      return Mix(Hex(stops[i - 1].colour), Hex(stops[i].colour), f);
    }
  }
  return Hex(stops.back().colour);
}

float Field::Get(int32_t x, int32_t y, bool wrap) const {
  if (wrap) {
    // The remainder of a negative number is negative, hence the added width: -1 in a width of 64
    // becomes 63.
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
  } else {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
  }
  return At(x, y);
}

std::vector<uint32_t> ToPixels(const Image& image) {
  std::vector<uint32_t> out(image.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const Rgb& p = image.pixels[i];
    // Glow and highlights can push a channel past 1. Without the clamp, 1.3 would give 332 and
    // spill into the bits of the neighbouring channel.
    const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    out[i] = (channel(p.r) << 16) | (channel(p.g) << 8) | channel(p.b);
  }
  return out;
}

// Unsigned arithmetic wraps by definition, so the result is the same on every platform. The right
// shifts carry high bits down, where multiplication alone would not bring them.
uint32_t HashInt(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float Hash01(int32_t x, int32_t y, uint32_t seed) {
  // 24 bits fit a float exactly, so the result can be 0 but never reaches 1. Negative coordinates
  // wrap to large unsigned values and still hash consistently.
  return static_cast<float>(HashInt(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) >> 8) / 16777216.0f;
}

namespace {
int32_t Wrap(int32_t v, int32_t period) { return period > 0 ? ((v % period) + period) % period : v; }
}  // namespace

float ValueNoise(float x, float y, uint32_t seed, int32_t period) {
  // Floor rather than truncation keeps the fractions in 0..1 for negative coordinates too.
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  // The eased fraction has no slope at the lattice points, which hides creases between cells.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // Both corners are wrapped after the step of one: with period 4, cell 3 blends towards column 0,
  // so the edges of a tile meet.
  const int32_t x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  const int32_t y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  const float a = Hash01(x0, y0, seed), b = Hash01(x1, y0, seed);
  const float c = Hash01(x0, y1, seed), d = Hash01(x1, y1, seed);
  return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

float Fbm(float x, float y, int32_t octaves, uint32_t seed, int32_t period) {
  float sum = 0, amplitude = 0.5f, norm = 0;
  for (int32_t i = 0; i < octaves; ++i) {
    // A separate seed per octave keeps the layers from repeating the same lattice values.
    sum += amplitude * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u, period);
    norm += amplitude;
    amplitude *= 0.5f;
    x *= 2;
    y *= 2;
    // The coordinates have doubled, so the period must double with them or the finer layers would
    // repeat inside the tile.
    if (period > 0) period *= 2;
  }
  // Dividing by the summed weights restores the range: three octaves weigh 0.875 together. At
  // least one octave is needed, or this is 0 / 0.
  return sum / norm;
}

float CellNoise(float x, float y, uint32_t seed, int32_t period) {
  const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
  float best = 10;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t cx = ix + dx, cy = iy + dy;
      // Only the hash sees the wrapped cell. The point itself is placed in the unwrapped one, so a
      // neighbour across the seam stays next to x and y.
      const int32_t hx = Wrap(cx, period), hy = Wrap(cy, period);
      const float px = static_cast<float>(cx) + Hash01(hx, hy, seed);
      const float py = static_cast<float>(cy) + Hash01(hx, hy, seed + 7u);
      best = std::min(best, ExactHypot(px - x, py - y));
    }
  }
  return best;
}

// The state must not be zero, because these shifts and xors map zero to itself. Each step is
// reversible, so a non-zero state never becomes zero.
uint32_t ArtRandom::Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}
float ArtRandom::Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
float ArtRandom::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
// n must be positive, as it is the divisor.
int32_t ArtRandom::Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }

Light LightAt(const Field& heights, int32_t x, int32_t y, float steepness, float lx, float ly, float lz, float power,
              bool wrap) {
  // The samples lie two pixels apart, hence the half. At an unwrapped border Get repeats the edge
  // value, which halves the slope of an even incline there.
  const float sx = (heights.Get(x + 1, y, wrap) - heights.Get(x - 1, y, wrap)) * 0.5f * steepness;
  const float sy = (heights.Get(x, y + 1, wrap) - heights.Get(x, y - 1, wrap)) * 0.5f * steepness;
  float nx = -sx, ny = -sy, nz = 1;
  const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= nl;
  ny /= nl;
  nz /= nl;
  // The light vector may have any length except zero.
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= ll;
  ly /= ll;
  lz /= ll;
  const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
  // Half vector between the light and a viewer straight above.
  float hx = lx, hy = ly, hz = lz + 1;
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hl;
  hy /= hl;
  hz /= hl;
  const float specular = ExactPow(std::max(0.0f, nx * hx + ny * hy + nz * hz), power);
  return {diffuse, specular};
}

StrokeText LayoutText(const std::string& text, float x, float y, float height, float penRadius, float gap, float slant,
                      float stretchX) {
  StrokeText out;
  out.minX = out.minY = 1e9f;
  out.maxX = out.maxY = -1e9f;
  // Starts one pen radius in, so that an upright stroke at the glyph's left side has its ink begin
  // at x.
  float pen = x + penRadius;
  for (const char c : text) {
    const StrokeGlyph* g = GlyphFor(c);
    for (const auto& line : g->lines) {
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        const auto map = [&](std::pair<float, float> p) {
          const float py = y + p.second * height;
          // The shear pivots on the baseline: at height 20 and slant 0.2 the top moves 4 pixels
          // right, and tails below the baseline move left.
          const float px = pen + p.first * height * stretchX + (y + height - py) * slant;
          return std::pair<float, float>(px, py);
        };
        const auto a = map(line[i]);
        const auto b = map(line[i + 1]);
        out.segments.push_back({a.first, a.second, b.first, b.second});
        out.minX = std::min({out.minX, a.first, b.first});
        out.maxX = std::max({out.maxX, a.first, b.first});
        out.minY = std::min({out.minY, a.second, b.second});
        out.maxY = std::max({out.maxY, a.second, b.second});
      }
    }
    pen += g->width * height * stretchX + 2 * penRadius + gap;
  }
  // Empty or blank text would otherwise keep the huge starting bounds. The advance still counts
  // its spaces.
  if (out.segments.empty()) out.minX = out.minY = out.maxX = out.maxY = 0;
  out.advance = pen - penRadius - gap;
  return out;
}

// Laid out from 0, so the advance equals the width, for a whole string as well as for one
// character.
float TextWidth(const std::string& text, float height, float penRadius, float gap) {
  return LayoutText(text, 0, 0, height, penRadius, gap).advance;
}

void MoveText(StrokeText& text, float dx, float dy) {
  for (Segment& s : text.segments) {
    s.ax += dx;
    s.bx += dx;
    s.ay += dy;
    s.by += dy;
  }
  text.minX += dx;
  text.maxX += dx;
  text.minY += dy;
  text.maxY += dy;
  text.advance += dx;
}

StrokeText CentredText(const std::string& text, float cx, float cy, float height, float penRadius, float gap, float slant,
                       float stretchX) {
  StrokeText t = LayoutText(text, 0, 0, height, penRadius, gap, slant, stretchX);
  // Centres the drawn strokes, not the cap height: a comma's tail lifts the other letters
  // slightly, and spaces at the ends have no effect.
  MoveText(t, cx - (t.minX + t.maxX) * 0.5f, cy - (t.minY + t.maxY) * 0.5f);
  return t;
}

Field DistanceToText(int32_t width, int32_t height, const StrokeText& text, float reach) {
  // Starting at `reach` makes it the cap, since later writes only lower a value.
  Field f(width, height, reach);
  AddDistanceToText(f, text, reach);
  return f;
}

void AddDistanceToText(Field& field, const StrokeText& text, float reach) {
  // Each segment only touches the pixels of its own box grown by `reach`.
  for (const Segment& s : text.segments) {
    // Clipping to the field leaves the loops empty for a segment wholly outside it.
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(s.ax, s.bx) - reach)));
    const int32_t x1 = std::min(field.width - 1, static_cast<int32_t>(std::ceil(std::max(s.ax, s.bx) + reach)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(s.ay, s.by) - reach)));
    const int32_t y1 = std::min(field.height - 1, static_cast<int32_t>(std::ceil(std::max(s.ay, s.by) + reach)));
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const float d = SegmentDistance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, s);
        float& v = field.At(x, y);
        if (d < v) v = d;
      }
    }
  }
}

// Folds the point into one quadrant and measures against the box shrunk by `radius`, which should
// not exceed either half size. With halves 10 and 5 and radius 2, the centre gives -3 - 2 = -5,
// the distance to the nearest side.
float RoundedBoxDistance(float x, float y, float cx, float cy, float halfW, float halfH, float radius) {
  const float qx = std::fabs(x - cx) - (halfW - radius);
  const float qy = std::fabs(y - cy) - (halfH - radius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float CircleDistance(float x, float y, float cx, float cy, float radius) { return ExactHypot(x - cx, y - cy) - radius; }

void DrawLettering(Image& image, const StrokeText& text, const LetterStyle& style) {
  const float edge = style.pen + style.outline;
  // The 2 extra pixels leave room for the smoothed rim, which ends 0.6 beyond the edge.
  const float reach = edge + style.glow + 2;
  const Field distance = DistanceToText(image.width, image.height, text, reach);
  Field heights(image.width, image.height, 0);
  for (size_t i = 0; i < heights.values.size(); ++i) {
    const float inside = style.pen - distance.values[i];
    // Height climbs from 0 at the rim of the fill to `bevel` that many pixels inside. A bevel of 0
    // needs its own branch because SmoothStep would divide by it.
    heights.values[i] = style.bevel > 0 ? SmoothStep(0, style.bevel, inside) * style.bevel : (inside > 0 ? 1.0f : 0.0f);
  }
  // The shadow goes down before glow, outline and fill, so that they cover it.
  if (style.shadowX != 0 || style.shadowY != 0) {
    StrokeText moved = text;
    MoveText(moved, style.shadowX, style.shadowY);
    const Field shadow = DistanceToText(image.width, image.height, moved, edge + 3);
    // (a hard shadow belongs to the ink of a keyed picture)
    for (size_t i = 0; i < shadow.values.size(); ++i) {
      const float cover = style.hardEdge ? (shadow.values[i] <= edge ? 1.0f : 0.0f)
                                         : 1 - SmoothStep(edge - 1, edge + 2, shadow.values[i]);
      image.pixels[i] = image.pixels[i] * (1 - cover * style.shadowAlpha);
    }
  }
  const float top = text.minY - style.pen, bottom = text.maxY + style.pen;
  for (int32_t y = 0; y < image.height; ++y) {
    // The ramp spans the ink from top to bottom, sampled at the row's centre. The minimum of 1
    // guards against text without height.
    const Rgb base = Ramp(style.fill, (static_cast<float>(y) + 0.5f - top) / std::max(1.0f, bottom - top));
    for (int32_t x = 0; x < image.width; ++x) {
      const float d = distance.At(x, y);
      if (d >= reach) continue;
      Rgb& p = image.At(x, y);
      if (style.glow > 0) {
        // Full strength up to the edge, then fading to about 0.135 of that at `glow` pixels beyond
        // it.
        const float g = ExactExp(-std::max(0.0f, d - edge) / (style.glow * 0.5f)) * style.glowStrength;
        p = p + Hex(style.glowColour) * g;
      }
      const float outerCover = style.hardEdge ? (d <= edge ? 1.0f : 0.0f) : 1 - SmoothStep(edge - 0.6f, edge + 0.6f, d);
      if (outerCover <= 0) continue;
      p = Mix(p, Hex(style.outlineColour), outerCover);
      // Stays soft even with `hardEdge`: here the fill blends into the outline, not into the
      // background.
      const float fillCover = 1 - SmoothStep(style.pen - 0.6f, style.pen + 0.6f, d);
      if (fillCover <= 0) continue;
      Rgb c = base;
      if (style.bevel > 0) {
        const Light l = LightAt(heights, x, y, 1.0f, style.lightX, style.lightY, style.lightZ, 24);
        // The 0.35 keeps slopes turned from the light from going black. With the default light a
        // flat top has a diffuse term near 0.67 and a factor near 0.85.
        c = c * (0.35f + 0.75f * l.diffuse) + Rgb{1, 1, 1} * (l.specular * style.shine);
      }
      p = Mix(p, c, fillCover);
    }
  }
}

Field LetteringMask(int32_t width, int32_t height, const StrokeText& text, const LetterStyle& style) {
  const float edge = style.pen + style.outline;
  Field mask = DistanceToText(width, height, text, edge + 1);
  if (style.shadowX != 0 || style.shadowY != 0) {
    StrokeText moved = text;
    MoveText(moved, style.shadowX, style.shadowY);
    // Keeping the smaller distance in one field gives the union of letters and shadow.
    AddDistanceToText(mask, moved, edge + 1);
  }
  // The same test as the hard edge in DrawLettering, so mask and picture agree to the pixel. Glow
  // is not part of the mask.
  for (float& v : mask.values) v = v <= edge ? 1.0f : 0.0f;
  return mask;
}
