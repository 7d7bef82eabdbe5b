/*
 * Draws a textured, fogged tunnel by tracing one ray per corner of an 8 by 8 pixel block and
 * interpolating depth, angle and fog between the corners. Each frame traces the grid from the
 * global view variables, fills the frame, lays any due picture on top, and only then moves the
 * camera, zoom and sway for the next frame. The reference, four-lane and eight-lane fills do the
 * same integer arithmetic, so a change to one belongs in all three. StartFogTunnel must come
 * before the first frame, and EndFogTunnel releases what it allocated.
 */
#include "effects/FogTunnel.h"

#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OBUK_TUNNEL_AVX2 1
#endif

#include "assets/Pictures.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"
#include "base/ExactMath.h"

// Grid offsets are divided by this, so a larger value narrows the view and magnifies the tunnel.
// FogTunnelFrame also uses it as the size of the overlaid picture, which ties the two zooms
// together.
float TunnelFov = 20.0f;
float TunnelCameraZ = 10.0f;
// Both sways are added to the ray's direction before it is normalised, so they turn the view while
// the eye stays on the axis.
float TunnelSwayX = 0.0f;
float TunnelSwayY = 0.0f;
// About 4.43 rather than 2 pi: a half turn therefore gives 3.1416 * 256 / 4.43, or 181 texture
// rows, instead of 128.
float TunnelAngleScale = static_cast<float>(4.0 * ExactAtan2(2.0, 1.0));

namespace {

constexpr float TunnelRadius = 256.0f;
constexpr float RayZ = 1.0f;
constexpr float Epsilon = 1e-9f;
constexpr int32_t FogLightLimit = 30;  // this light or less is lost in the fog
// The fills divide by this with a shift of 3, and the vector versions write exactly eight pixels
// per block row, so it cannot be changed alone.
constexpr int32_t BlockSize = 8;
constexpr int32_t FrameRowPixels = 320;

// Six pictures, each shown from its threshold on for one swing of the zoom.
constexpr int32_t PictureThresholds[TunnelPictureCount] = {50, 350, 650, 950, 1250, 1550};
// The zoom index is clamped to this before the table is read again, so the table needs at least
// 101 entries.
constexpr int32_t ZoomTop = 100;  // the swing's far end (zoom table entries 0..100)

// A coordinate difference spread over a block is taken modulo 256 (a step of 32 per
// pixel), the short way around, so that the depth wrap from 255 to 0 interpolates.
inline int32_t Fold(int32_t step) {
  // Going from depth 250 to 4 gives -246 * 8192 = -2015232 per pixel; adding 0x200000 leaves
  // 81920, or 1.25. Eight such steps reach 260, which is 4 modulo 256.
  if (step < -0x100001) step += 0x200000;
  if (step > 0x100001) step -= 0x200000;
  return step;
}

inline uint32_t SaturateByte(uint32_t value) { return value > 255u ? 255u : value; }

// trunc for the tracer's values: in range for every ray that hits the wall; a ray that
// runs almost along the axis may give a far larger one, and only its low bits are kept.
inline int32_t TruncLow(float value) {
  // Converting a float outside the int32_t range directly would be undefined. NaN fails both
  // comparisons too, and TruncTo turns it into 0.
  if (value > -2147483648.0f && value < 2147483648.0f) return static_cast<int32_t>(value);
  return static_cast<int32_t>(TruncTo<int64_t>(value));
}

}  // namespace

// Expands 5-6-5 colour to 8 bits a channel with the low bits left at zero, so 0xFFFF becomes
// 0x00F8FCF8. The top byte stays 0.
uint32_t WidenTunnelTexel(uint16_t p) {
  const uint32_t r = p >> 11, g = (p >> 5) & 0x3Fu, b = p & 0x1Fu;
  return (r << 3) << 16 | (g << 2) << 8 | (b << 3);
}

// StartFogTunnel does not touch these globals and a run leaves them changed, so call this before a
// run that has to begin from the initial view.
void ResetTunnelView() {
  TunnelFov = 20.0f;
  TunnelCameraZ = 10.0f;
  TunnelSwayX = 0.0f;
  TunnelSwayY = 0.0f;
}

namespace {

// The ray of one grid point. With `skipFog`, a ray that ends in the fog gets no depth
// and angle (the grid replaces them anyway), which saves its arctangent.
template <bool skipFog>
inline TunnelPoint TraceRay(int32_t gx, int32_t gy) {
  // Without sway, column 20 and row 13 look straight down the axis. At a field value of 20, column
  // 40 gives dx = 1, which is 45 degrees off it.
  float dx = static_cast<float>(gx - 20) / TunnelFov + TunnelSwayX;
  float dy = static_cast<float>(gy - 13) / TunnelFov + TunnelSwayY;
  float dz = RayZ;
  // Unit length makes t below a true distance along the ray, which the light formula relies on.
  const float n = 1.0f / (std::sqrt(dx * dx + dy * dy + dz * dz) + Epsilon);
  dx *= n;
  dy *= n;
  dz *= n;

  // The ray starts on the axis; it meets the wall of radius R where t^2 * A = R^2.
  const float a = dx * dx + dy * dy;
  // This is R / sqrt(a) written as the quadratic's root. Epsilon keeps a ray on the axis, where a
  // is 0, from dividing zero by zero: t comes out as 0 and is caught below.
  const float t = std::sqrt(4.0f * a * TunnelRadius * TunnelRadius) / (2.0f * a + Epsilon);
  TunnelPoint point;
  if (!(t > 0.0f)) return point;  // along the axis: never meets the wall

  // Light falls with distance. Since t is about 256 at the least, it peaks near 195, and beyond
  // about 1613 it truncates to 30 or less and counts as fog. The 45-degree ray has t = 362 and
  // light 138.
  float light = 50000.0f / t;
  if (light > 255.0f) light = 255.0f;
  point.light = TruncLow(light);
  // This must be the same test as in StoreTunnelPoint, which discards depth and angle for exactly
  // these points.
  if (skipFog && point.light <= FogLightLimit) return point;

  const float x = t * dx;
  const float y = t * dy;
  const float z = t * dz + TunnelCameraZ;
  // The texture repeats every 256 depth units, so the mask loses nothing as the camera moves on.
  // The 45-degree ray with the camera at 10 has z = 266, giving 159.
  point.depth = TruncLow(std::fabs(z) * 0.6f) & 0xFF;
  // |atan2| mirrors the texture about the horizontal axis: 0 .. 181.
  point.angle = TruncLow(std::fabs(ClassicAtan2(y, x)) * 256.0f / TunnelAngleScale);
  return point;
}

}  // namespace

// Unlike the grid's own tracing, this also works out depth and angle for points in the fog. The
// stored grid is the same either way.
TunnelPoint TraceTunnelPoint(int32_t gx, int32_t gy) { return TraceRay<false>(gx, gy); }

void StoreTunnelPoint(TunnelGrid& grid, int32_t n, const TunnelPoint& point) {
  if (point.light <= FogLightLimit) {
    // One fixed coordinate for all fogged points means that a block with four fogged corners shows
    // a single texel, with no shimmer from distant, fast-changing coordinates.
    grid.depth[n] = 128;
    grid.angle[n] = 128;
    // Beside a wall point of light 31, stored as -31, the difference is -286. Fold turns that into
    // a short descent from 255 to 225, which is -31 as a byte, rather than a sweep through the
    // whole fog range.
    grid.fog[n] = 255;
  } else {
    grid.depth[n] = point.depth;
    grid.angle[n] = point.angle;
    // As a byte this reads 256 - light: near walls get little fog, far ones much.
    grid.fog[n] = -point.light;
  }
}

void TraceTunnelGrid(TunnelGrid& grid) {
  for (int32_t gy = 0; gy < TunnelGridRows; ++gy) {
    for (int32_t gx = 0; gx < TunnelGridColumns; ++gx) {
      StoreTunnelPoint(grid, gy * TunnelGridColumns + gx, TraceRay<true>(gx, gy));
    }
  }
}

// Works in 16.16 fixed point: values run down the left and right edges of a block, and each pixel
// row is interpolated between them. The frame must have rows of 320 pixels, and the texture must
// hold 65536 texels because the index is masked to 16 bits.
void DrawGridTunnelReference(const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame) {
  constexpr int32_t One = 65536;
  for (int32_t br = 0; br < TunnelGridRows - 1; ++br) {
    for (int32_t bc = 0; bc < TunnelGridColumns - 1; ++bc) {
      // Corner indices of the block: neighbouring blocks share corners, so the grid has one more
      // row and column than there are blocks.
      const int32_t tl = br * TunnelGridColumns + bc;
      const int32_t tr = tl + 1;
      const int32_t bl = tl + TunnelGridColumns;
      const int32_t brn = bl + 1;

      int32_t leftDepth = grid.depth[tl] * One, rightDepth = grid.depth[tr] * One;
      int32_t leftAngle = grid.angle[tl] * One, rightAngle = grid.angle[tr] * One;
      int32_t leftFog = grid.fog[tl] * One, rightFog = grid.fog[tr] * One;
      // The shift rounds down, so an edge may miss its lower corner by a fraction. Each block
      // restarts from the grid's values, so the error never builds up across the frame.
      const int32_t leftDepthStep = Fold((grid.depth[bl] * One - leftDepth) >> 3);
      const int32_t rightDepthStep = Fold((grid.depth[brn] * One - rightDepth) >> 3);
      const int32_t leftAngleStep = Fold((grid.angle[bl] * One - leftAngle) >> 3);
      const int32_t rightAngleStep = Fold((grid.angle[brn] * One - rightAngle) >> 3);
      const int32_t leftFogStep = Fold((grid.fog[bl] * One - leftFog) >> 3);
      const int32_t rightFogStep = Fold((grid.fog[brn] * One - rightFog) >> 3);

      uint32_t* row = frame + br * BlockSize * FrameRowPixels + bc * BlockSize;
      for (int32_t r = 0; r < BlockSize; ++r, row += FrameRowPixels) {
        // The edges are folded separately and may have wrapped at different rows, so their
        // difference has to be folded again for every pixel row.
        const int32_t depthStep = Fold((rightDepth - leftDepth) >> 3);
        const int32_t angleStep = Fold((rightAngle - leftAngle) >> 3);
        const int32_t fogStep = Fold((rightFog - leftFog) >> 3);
        int32_t depth = leftDepth, angle = leftAngle, fog = leftFog;
        for (int32_t c = 0; c < BlockSize; ++c) {
          // Neither coordinate is masked: a column past 255 reads into the next row.
          const uint32_t index =
              (static_cast<uint32_t>(angle >> 16) * 256u + static_cast<uint32_t>(depth >> 16)) & 0xFFFFu;
          const uint32_t texel = texture[index];
          // Stored fog is negative for visible walls, and the mask makes it an amount to add: -138
          // becomes 118.
          const uint32_t f = static_cast<uint32_t>(fog >> 16) & 0xFFu;
          const uint32_t blue = SaturateByte((texel & 0xFFu) + f);
          const uint32_t green = SaturateByte(((texel >> 8) & 0xFFu) + f);
          // Red and the top byte pass through unchanged, so the fog tends to cyan rather than
          // white.
          row[c] = (texel & 0xFFFF0000u) | (green << 8) | blue;
          depth += depthStep;
          angle += angleStep;
          fog += fogStep;
        }
        leftDepth += leftDepthStep;
        rightDepth += rightDepthStep;
        leftAngle += leftAngleStep;
        rightAngle += rightAngleStep;
        leftFog += leftFogStep;
        rightFog += rightFogStep;
      }
    }
  }
}

#if defined(__SSE2__)
// The same fill, four pixels at a time: the lanes hold value + k * step, and the fog
// goes onto blue and green with one saturating byte addition.
static void DrawGridTunnelFourLanes(const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame) {
  constexpr int32_t One = 65536;
  const __m128i indexMask = _mm_set1_epi32(0xFFFF);
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  for (int32_t br = 0; br < TunnelGridRows - 1; ++br) {
    for (int32_t bc = 0; bc < TunnelGridColumns - 1; ++bc) {
      const int32_t tl = br * TunnelGridColumns + bc;
      const int32_t tr = tl + 1;
      const int32_t bl = tl + TunnelGridColumns;
      const int32_t brn = bl + 1;

      int32_t leftDepth = grid.depth[tl] * One, rightDepth = grid.depth[tr] * One;
      int32_t leftAngle = grid.angle[tl] * One, rightAngle = grid.angle[tr] * One;
      int32_t leftFog = grid.fog[tl] * One, rightFog = grid.fog[tr] * One;
      const int32_t leftDepthStep = Fold((grid.depth[bl] * One - leftDepth) >> 3);
      const int32_t rightDepthStep = Fold((grid.depth[brn] * One - rightDepth) >> 3);
      const int32_t leftAngleStep = Fold((grid.angle[bl] * One - leftAngle) >> 3);
      const int32_t rightAngleStep = Fold((grid.angle[brn] * One - rightAngle) >> 3);
      const int32_t leftFogStep = Fold((grid.fog[bl] * One - leftFog) >> 3);
      const int32_t rightFogStep = Fold((grid.fog[brn] * One - rightFog) >> 3);

      uint32_t* row = frame + br * BlockSize * FrameRowPixels + bc * BlockSize;
      for (int32_t r = 0; r < BlockSize; ++r, row += FrameRowPixels) {
        const int32_t depthStep = Fold((rightDepth - leftDepth) >> 3);
        const int32_t angleStep = Fold((rightAngle - leftAngle) >> 3);
        const int32_t fogStep = Fold((rightFog - leftFog) >> 3);
        // The multiples are computed as scalars because SSE2 has no instruction for the low half
        // of a 32-bit lane product.
        const __m128i depth0 = _mm_add_epi32(_mm_set1_epi32(leftDepth),
                                             _mm_set_epi32(3 * depthStep, 2 * depthStep, depthStep, 0));
        const __m128i angle0 = _mm_add_epi32(_mm_set1_epi32(leftAngle),
                                             _mm_set_epi32(3 * angleStep, 2 * angleStep, angleStep, 0));
        const __m128i fog0 = _mm_add_epi32(_mm_set1_epi32(leftFog),
                                           _mm_set_epi32(3 * fogStep, 2 * fogStep, fogStep, 0));
        const __m128i depth1 = _mm_add_epi32(depth0, _mm_set1_epi32(4 * depthStep));
        const __m128i angle1 = _mm_add_epi32(angle0, _mm_set1_epi32(4 * angleStep));
        const __m128i fog1 = _mm_add_epi32(fog0, _mm_set1_epi32(4 * fogStep));
        // The arithmetic shifts keep the sign of a coordinate that has been interpolated below
        // zero; the mask then brings the sum into the texture, as in the reference fill.
        const __m128i index0 = _mm_and_si128(
            _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(angle0, 16), 8), _mm_srai_epi32(depth0, 16)), indexMask);
        const __m128i index1 = _mm_and_si128(
            _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(angle1, 16), 8), _mm_srai_epi32(depth1, 16)), indexMask);
        // SSE2 has no gather, so each shuffle moves one lane to the bottom, where it can be read
        // out as an index. The arguments run from the highest lane to the lowest.
        const __m128i texel0 = _mm_set_epi32(
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index0, 3))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index0, 2))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index0, 1))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(index0)]));
        const __m128i texel1 = _mm_set_epi32(
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index1, 3))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index1, 2))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(_mm_shuffle_epi32(index1, 1))]),
            static_cast<int32_t>(texture[_mm_cvtsi128_si32(index1)]));
        __m128i add0 = _mm_and_si128(_mm_srai_epi32(fog0, 16), byteMask);
        __m128i add1 = _mm_and_si128(_mm_srai_epi32(fog1, 16), byteMask);
        add0 = _mm_or_si128(add0, _mm_slli_epi32(add0, 8));  // onto blue and green
        add1 = _mm_or_si128(add1, _mm_slli_epi32(add1, 8));
        // The addend is zero in the red and top bytes, so only blue and green change, each
        // stopping at 255 by itself. The unaligned store puts no demand on the frame's address.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_adds_epu8(texel0, add0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4), _mm_adds_epu8(texel1, add1));
        leftDepth += leftDepthStep;
        rightDepth += rightDepthStep;
        leftAngle += leftAngleStep;
        rightAngle += rightAngleStep;
        leftFog += leftFogStep;
        rightFog += rightFogStep;
      }
    }
  }
}
#endif

#if defined(OBUK_TUNNEL_AVX2)
// Eight pixels at a time, where the processor has AVX2: a block row is one vector and
// its texels one gather.
__attribute__((target("avx2"))) static void DrawGridTunnelEightLanes(const TunnelGrid& grid,
                                                                      const uint32_t* texture,
                                                                      uint32_t* frame) {
  constexpr int32_t One = 65536;
  // Pixel numbers within the block row, lowest lane first, so lane k ends up holding start + k *
  // step.
  const __m256i ramp = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i indexMask = _mm256_set1_epi32(0xFFFF);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  for (int32_t br = 0; br < TunnelGridRows - 1; ++br) {
    for (int32_t bc = 0; bc < TunnelGridColumns - 1; ++bc) {
      const int32_t tl = br * TunnelGridColumns + bc;
      const int32_t tr = tl + 1;
      const int32_t bl = tl + TunnelGridColumns;
      const int32_t brn = bl + 1;

      int32_t leftDepth = grid.depth[tl] * One, rightDepth = grid.depth[tr] * One;
      int32_t leftAngle = grid.angle[tl] * One, rightAngle = grid.angle[tr] * One;
      int32_t leftFog = grid.fog[tl] * One, rightFog = grid.fog[tr] * One;
      const int32_t leftDepthStep = Fold((grid.depth[bl] * One - leftDepth) >> 3);
      const int32_t rightDepthStep = Fold((grid.depth[brn] * One - rightDepth) >> 3);
      const int32_t leftAngleStep = Fold((grid.angle[bl] * One - leftAngle) >> 3);
      const int32_t rightAngleStep = Fold((grid.angle[brn] * One - rightAngle) >> 3);
      const int32_t leftFogStep = Fold((grid.fog[bl] * One - leftFog) >> 3);
      const int32_t rightFogStep = Fold((grid.fog[brn] * One - rightFog) >> 3);

      uint32_t* row = frame + br * BlockSize * FrameRowPixels + bc * BlockSize;
      for (int32_t r = 0; r < BlockSize; ++r, row += FrameRowPixels) {
        const int32_t depthStep = Fold((rightDepth - leftDepth) >> 3);
        const int32_t angleStep = Fold((rightAngle - leftAngle) >> 3);
        const int32_t fogStep = Fold((rightFog - leftFog) >> 3);
        const __m256i depth =
            _mm256_add_epi32(_mm256_set1_epi32(leftDepth), _mm256_mullo_epi32(ramp, _mm256_set1_epi32(depthStep)));
        const __m256i angle =
            _mm256_add_epi32(_mm256_set1_epi32(leftAngle), _mm256_mullo_epi32(ramp, _mm256_set1_epi32(angleStep)));
        const __m256i fog =
            _mm256_add_epi32(_mm256_set1_epi32(leftFog), _mm256_mullo_epi32(ramp, _mm256_set1_epi32(fogStep)));
        const __m256i index = _mm256_and_si256(
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(angle, 16), 8), _mm256_srai_epi32(depth, 16)),
            indexMask);
        // The scale of 4 turns texel numbers into byte offsets. The gather reads indices as
        // signed, and the mask has already made them non-negative.
        const __m256i texel = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texture), index, 4);
        __m256i add = _mm256_and_si256(_mm256_srai_epi32(fog, 16), byteMask);
        add = _mm256_or_si256(add, _mm256_slli_epi32(add, 8));  // onto blue and green
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_adds_epu8(texel, add));
        leftDepth += leftDepthStep;
        rightDepth += rightDepthStep;
        leftAngle += leftAngleStep;
        rightAngle += rightAngleStep;
        leftFog += leftFogStep;
        rightFog += rightFogStep;
      }
    }
  }
}
#endif

// Runs one chosen fill, so that the versions can be compared. False means this build or processor
// lacks it, and the frame is then untouched.
bool DrawGridTunnelUsing(TunnelFill fill, const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame) {
  switch (fill) {
    case TunnelFill::Reference:
      DrawGridTunnelReference(grid, texture, frame);
      return true;
    case TunnelFill::FourLanes:
#if defined(__SSE2__)
      DrawGridTunnelFourLanes(grid, texture, frame);
      return true;
#else
      return false;
#endif
    case TunnelFill::EightLanes:
#if defined(OBUK_TUNNEL_AVX2)
      // Only the eight-lane function is compiled for AVX2, so this test has to come first: on a
      // processor without it the call would hit an illegal instruction.
      if (!__builtin_cpu_supports("avx2")) return false;
      DrawGridTunnelEightLanes(grid, texture, frame);
      return true;
#else
      return false;
#endif
  }
  return false;
}

void DrawGridTunnel(const TunnelGrid& grid, const uint32_t* texture, uint32_t* frame) {
  // The widest way this processor has, chosen once.
  static const TunnelFill best = [] {
#if defined(OBUK_TUNNEL_AVX2)
    if (__builtin_cpu_supports("avx2")) return TunnelFill::EightLanes;
#endif
#if defined(__SSE2__)
    return TunnelFill::FourLanes;
#else
    return TunnelFill::Reference;
#endif
  }();
  // The result can be ignored, because the selection above only names a fill that this build and
  // processor have.
  DrawGridTunnelUsing(best, grid, texture, frame);
}

// Stretches a 256 by 128 picture over the rectangle by nearest-texel sampling. Nothing is clipped,
// so the caller must keep the rectangle inside the frame.
void DrawScaledPicture(int32_t x0, int32_t y0, int32_t w, int32_t h, const uint32_t* picture,
                       uint32_t* frame) {
  if (w <= 0 || h <= 0) return;  // nothing to draw, and no division by zero
  // Rounding the step down keeps the last sample inside the source: for w = 52 the step is 322638,
  // and pixel 51 reads column 251.
  const int32_t su = 16777216 / w;  // 256 source columns over w pixels, 16.16
  const int32_t sv = 8388608 / h;   // 128 source rows over h pixels
  int32_t v = 0;
  for (int32_t y = y0; y < y0 + h; ++y, v += sv) {
    const uint32_t* source = picture + (v >> 16) * 256;
    uint32_t* out = frame + y * FrameRowPixels;
    int32_t u = 0;
    for (int32_t x = x0; x < x0 + w; ++x, u += su) {
      const uint32_t p = source[u >> 16];
      out[x] = p != TunnelPictureKey ? p : out[x];  // branch-free: the key comes and goes
    }
  }
}

// The rectangle is centred on (160, 100) and grows with d. At d = 20 it is 52 by 34 from (134,
// 83); at 101, the zoom table's value at the swing's end, it is 263 by 171 from (28, 14), still
// within a 320-pixel row.
TunnelPictureRect TunnelPictureRectFor(int32_t d) {
  const int32_t x0 = Trunc(160.0 - 1.3 * d), x1 = Trunc(160.0 + 1.3 * d);
  const int32_t y0 = Trunc(100.0 - 0.85 * d), y1 = Trunc(100.0 + 0.85 * d);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The state owns the zoom table, texture and grid allocated here. The pictures are borrowed
// pointers, so they and MessPicture must be ready before this call and the pictures must outlive
// the run.
void StartFogTunnel(FogTunnelState& state) {
  state.ticks = TunnelStartTicks;
  state.zoomIndex = 0;
  state.zoomDirection = 1;
  for (bool& done : state.done) done = false;
  state.zoom = static_cast<float*>(std::malloc(TunnelZoomEntries * sizeof(float)));
  for (int32_t i = 0; i < TunnelZoomEntries; ++i) {
    // A parabola: entry 0 is 20, the initial field value, and entry 100 is 9 * 9 + 20 = 101, so
    // the zoom starts gently and speeds up.
    const double s = 0.09 * i;
    state.zoom[i] = static_cast<float>(s * s + 20.0);
  }
  state.texture = static_cast<uint32_t*>(std::malloc(TunnelTexturePixels * sizeof(uint32_t)));
  for (int32_t i = 0; i < TunnelTexturePixels; ++i) state.texture[i] = WidenTunnelTexel(MessPicture[i]);
  state.grid = static_cast<TunnelGrid*>(std::malloc(sizeof(TunnelGrid)));
  const uint32_t* const pictures[TunnelPictureCount] = {IonTexture1, IonTexture2, IonTexture3,
                                                        IonTexture4, IonTexture5, IonTexture6};
  for (int32_t i = 0; i < TunnelPictureCount; ++i) state.pictures[i] = pictures[i];
}

// A frame is a call of its own, never inlined into the part's loop: a browser's
// WebAssembly engine swaps in its optimised code for a function only between calls,
// and the loop is entered once for the whole part.
[[gnu::noinline]] void FogTunnelFrame(FogTunnelState& state, uint32_t* frame, int32_t dt) {
  state.ticks += dt;
  const int32_t ticks = state.ticks;

  TraceTunnelGrid(*state.grid);
  DrawGridTunnel(*state.grid, state.texture, frame);
  // The camera moves after drawing, so the step shows in the next frame. The product is taken in
  // 64 bits so that a large dt cannot overflow it.
  TunnelCameraZ += static_cast<float>(5 * static_cast<int64_t>(dt));  // 5 units a tick

  for (int32_t i = 0; i < TunnelPictureCount; ++i) {
    // A picture stays due from its threshold until its swing has finished, and is drawn even when
    // dt is 0.
    if (ticks <= PictureThresholds[i] || state.done[i]) continue;
    // The rectangle uses the field value the tunnel was just drawn with; the new one is set
    // afterwards, so picture and tunnel stay in step.
    const TunnelPictureRect rect = TunnelPictureRectFor(TruncTo<int32_t>(TunnelFov));
    DrawScaledPicture(rect.x0, rect.y0, rect.width, rect.height, state.pictures[i], frame);
    // One zoom swing, shared by the six pictures: 0 up to 100 and back.
    TunnelFov = state.zoom[state.zoomIndex];
    state.zoomIndex += dt * state.zoomDirection;
    // A long frame can carry the index past either end. Clamping before the next table read keeps
    // it within 0 to 100, at the cost of the excess ticks.
    if (state.zoomIndex > ZoomTop) {
      state.zoomIndex = ZoomTop;
      state.zoomDirection = -1;
    } else if (state.zoomIndex < 0) {
      // Index and direction return to their starting values, so the next picture begins its own
      // swing small and growing.
      state.zoomIndex = 0;
      state.zoomDirection = 1;
      state.done[i] = true;
    }
  }

  // The sway near the end; the phases are taken in floating point so that the view
  // moves smoothly from tick to tick.
  if (ticks > 1800 && ticks < 2420) {
    // Both sines start from phase 0 at tick 1800, so the view leaves the axis without a jump.
    TunnelSwayX = static_cast<float>(4.0 * ExactSin((ticks - 1800) / 100.0));
    TunnelSwayY = static_cast<float>(ExactSin((ticks - 1800) / 200.0));
  }
  // The amplitude halves here while the phase is near 6.2, close to a full turn, so the sine is
  // almost zero and the change is slight.
  if (ticks > 2420) TunnelSwayX = static_cast<float>(2.0 * ExactSin((ticks - 1800) / 100.0));
  // From tick 2420 to 2460 the vertical sway holds its last value, near zero because its phase had
  // almost reached pi. This sine then starts again from 0.
  if (ticks > 2460) TunnelSwayY = static_cast<float>(2.0 * ExactSin((ticks - 2460) / 160.0));
}

// The pictures are not freed, since the state never owned them. Clearing the pointers makes a
// second call harmless.
void EndFogTunnel(FogTunnelState& state) {
  std::free(state.grid);
  std::free(state.texture);
  std::free(state.zoom);
  state.grid = nullptr;
  state.texture = nullptr;
  state.zoom = nullptr;
}

void RunFogTunnel() {
  DisplayCreateSurface(ModeArgb8888);
  FogTunnelState state;
  StartFogTunnel(state);
  auto* frame = static_cast<uint32_t*>(DisplayLock());
  // Read after the setup, so the time spent building tables and texture is not counted as show
  // time in the first frame.
  uint32_t lastTick = TickCounter.load();
  do {
    int32_t dt = 0;
    DisplayUnlock();
    const uint32_t now = TickCounter.load();
    // When no tick has passed dt stays 0: the frame is drawn again but nothing advances, which
    // ties the speed to the tick counter and not to the frame rate.
    if (now > lastTick) {
      dt = static_cast<int32_t>(now - lastTick);
      lastTick = now;
    }
    FogTunnelFrame(state, frame, dt);
    FrameService();
    DisplayUpdate();
  } while (state.ticks < TunnelEndTicks);
  EndFogTunnel(state);
  // Puts the display back into 16-bit mode, undoing the switch made on entry.
  DisplayCreateSurface(ModeRgb565);
}
