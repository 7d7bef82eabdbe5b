#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A small drawing kit for the show's pictures, fonts and relief: floating-point
// colour images, hash noise that can tile, lighting of height fields, and a stroke
// alphabet rendered through distance fields. Everything is deterministic: no clock,
// no system random source; noise comes from integer hashes of the coordinates.

struct Rgb {
  float r = 0, g = 0, b = 0;  // 0..1
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

// A colour from 0xRRGGBB.
Rgb Hex(uint32_t rgb);
Rgb Mix(Rgb a, Rgb b, float t);
float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float x);
float Lerp(float a, float b, float t);

// A colour ramp: stops at positions 0..1 in increasing order.
struct RampStop {
  float at;
  uint32_t colour;
};
Rgb Ramp(const std::vector<RampStop>& stops, float t);

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgb> pixels;

  Image() = default;
  Image(int32_t w, int32_t h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  Rgb& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  const Rgb& At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A float field the size of an image (heights, distances, masks).
struct Field {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> values;

  Field() = default;
  Field(int32_t w, int32_t h, float fill = 0) : width(w), height(h), values(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  float& At(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  float At(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  // Clamped at the borders, or wrapped when `wrap` (for tiling textures).
  float Get(int32_t x, int32_t y, bool wrap = false) const;
};

// 0xRRGGBB pixels, rows from the top, each channel rounded and clamped.
std::vector<uint32_t> ToPixels(const Image& image);

// Noise. `period` > 0 makes the noise tile every `period` units in x and y.
uint32_t HashInt(uint32_t x, uint32_t y, uint32_t seed);
float Hash01(int32_t x, int32_t y, uint32_t seed);
float ValueNoise(float x, float y, uint32_t seed, int32_t period = 0);
// Fractal sum of `octaves` layers, each twice as fine and half as strong; about 0..1.
float Fbm(float x, float y, int32_t octaves, uint32_t seed, int32_t period = 0);
// Distance to the nearest feature point of a cell grid (Worley noise), in cell units.
float CellNoise(float x, float y, uint32_t seed, int32_t period = 0);

// A small deterministic generator for the builder's own choices.
struct ArtRandom {
  uint32_t state;
  explicit ArtRandom(uint32_t seed) : state(seed * 2654435761u + 1u) {}
  uint32_t Next();
  float Unit();                       // 0..1
  float Range(float lo, float hi);
  int32_t Below(int32_t n);           // 0..n-1
};

// Lighting of a height field: the surface normal from the slopes (scaled by
// `steepness`) lit from the direction (lx, ly, lz) (towards the light, y down).
struct Light {
  float diffuse;   // n . l, clamped at 0
  float specular;  // Blinn highlight with the given power
};
Light LightAt(const Field& heights, int32_t x, int32_t y, float steepness, float lx, float ly, float lz, float power,
              bool wrap = false);

// The stroke alphabet: capitals, digits and a little punctuation, drawn as
// polylines on the centre lines of the strokes; the pen radius gives the weight.
struct Segment {
  float ax, ay, bx, by;
};
struct StrokeText {
  std::vector<Segment> segments;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounds of the centre lines
  float advance = 0;                              // where the next text would start
};

// Lays `text` out with the top of the capitals at y and the baseline at y + height;
// `gap` is extra space between letters (pixels), `slant` the italic shear (x per y).
// `stretchX` widens (above 1) or narrows the letters without changing the pen.
StrokeText LayoutText(const std::string& text, float x, float y, float height, float penRadius, float gap = 0,
                      float slant = 0, float stretchX = 1);
// The advance of one character at this height and pen (for proportional fonts).
float TextWidth(const std::string& text, float height, float penRadius, float gap = 0);
// Moves a laid-out text by (dx, dy).
void MoveText(StrokeText& text, float dx, float dy);
// A text laid out so that its centre lines are centred on (cx, cy).
StrokeText CentredText(const std::string& text, float cx, float cy, float height, float penRadius, float gap = 0,
                       float slant = 0, float stretchX = 1);

// Distance from every pixel centre to the nearest centre line of the text; pixels
// farther than `reach` get `reach`.
Field DistanceToText(int32_t width, int32_t height, const StrokeText& text, float reach);
// The same into an existing field, keeping the smaller distance.
void AddDistanceToText(Field& field, const StrokeText& text, float reach);

// Shapes, as signed distances (negative inside).
float RoundedBoxDistance(float x, float y, float cx, float cy, float halfW, float halfH, float radius);
float CircleDistance(float x, float y, float cx, float cy, float radius);

// Lettering over an image: a fill with a vertical colour ramp across the text,
// lit as a bevel, an outline, an optional glow and drop shadow.
struct LetterStyle {
  float pen = 3;                 // stroke radius of the fill
  float outline = 1.5f;          // outline width beyond the fill
  std::vector<RampStop> fill = {{0, 0xFFFFFF}, {1, 0xFFFFFF}};
  uint32_t outlineColour = 0x000000;
  float bevel = 2;               // chamfer width; 0 for a flat fill
  float lightX = -0.6f, lightY = -0.8f, lightZ = 0.9f;
  float shine = 0.7f;            // strength of the highlight
  float glow = 0;                // glow radius in pixels beyond the outline (0 none)
  uint32_t glowColour = 0xFFFFFF;
  float glowStrength = 0.6f;
  float shadowX = 0, shadowY = 0;  // drop shadow offset (0, 0 for none)
  float shadowAlpha = 0.6f;
  bool hardEdge = false;         // no smoothing at the outer edge (pictures with a colour key)
};
void DrawLettering(Image& image, const StrokeText& text, const LetterStyle& style);
// The ink mask of the same lettering (1 inside the outline), for keyed pictures.
Field LetteringMask(int32_t width, int32_t height, const StrokeText& text, const LetterStyle& style);
