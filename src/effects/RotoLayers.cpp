/*
 * Draws four rotating, zooming texture layers over one another, with credit pictures on top, until
 * the music's sync value becomes 1. RunRotoLayers builds the offset table once, then each frame
 * draws the layers, moves them by the elapsed ticks and adds the credit. A layer's depth in
 * RotoMotion serves both as its zoom and as its index into the offset table. The layers must be
 * drawn deepest first, because nonzero texels simply overwrite what is there and no depth is
 * compared.
 */
#include "effects/RotoLayers.h"

#include <cmath>
#include <cstdlib>

#include "assets/Pictures.h"
#include "assets/Tables.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "effects/WaterSimd.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"
#include "base/ExactMath.h"
#include "base/Extended.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t Width = 320;
constexpr int32_t Height = 200;

// Texture steps in 8.8 texels. They stay signed and wide here, but only their low 16 bits count,
// since the coordinates wrap at 65536, which is 256 texels.
struct RotoSteps {
  int32_t duDx, dvDx, duDy, dvDy;
  uint16_t u, v;  // the first row's start
};

// Steps per pixel and per row from the rotation tables (products shifted
// arithmetically, so rounding toward minus infinity), and the top-left start.
RotoSteps StepsFor(int16_t uc, int16_t vc, int16_t zoom, uint8_t angle) {
  RotoSteps s;
  s.duDx = (RotationTables.CosR[angle] * zoom) >> 8;
  s.dvDx = (RotationTables.SinR[angle] * zoom) >> 8;
  s.duDy = (RotationTables.CosQ[angle] * zoom) >> 8;
  s.dvDy = (RotationTables.SinQ[angle] * zoom) >> 8;
  // Going back 160 pixels and 100 rows from the centre gives the start. The pixel loops step
  // before they sample, so (uc, vc) itself falls on column 159 of row 100.
  s.u = static_cast<uint16_t>(uc - 160 * s.duDx - 100 * s.duDy);
  s.v = static_cast<uint16_t>(vc - 160 * s.dvDx - 100 * s.dvDy);
  return s;
}

// The texel index of 8.8 coordinates: the high bytes side by side, then 0x8080
// added in one 16-bit addition, so a carry out of the column byte moves into the row.
uint16_t TexelIndex(uint16_t u, uint16_t v) { return static_cast<uint16_t>((v & 0xFF00) + (u >> 8) + 0x8080); }

}  // namespace

void RotoZoomLayerReference(int16_t uc, int16_t vc, int16_t zoom, uint8_t angle, const uint16_t* texture,
                            uint16_t* destination) {
  const RotoSteps s = StepsFor(uc, vc, zoom, angle);
  uint16_t rowU = s.u, rowV = s.v;
  for (int32_t y = 0; y < Height; ++y) {
    uint16_t u = rowU, v = rowV;
    for (int32_t x = 0; x < Width; ++x) {
      // Stepping comes before the fetch, so column x samples x + 1 steps from the row's start. The
      // vector version has to match this.
      u = static_cast<uint16_t>(u + s.duDx);
      v = static_cast<uint16_t>(v + s.dvDx);
      const uint16_t texel = texture[TexelIndex(u, v)];
      if (texel != 0) destination[y * Width + x] = texel;
    }
    rowU = static_cast<uint16_t>(rowU + s.duDy);
    rowV = static_cast<uint16_t>(rowV + s.dvDy);
  }
}

// Eight pixels at a time: the coordinates of eight neighbouring pixels sit in the
// 16-bit lanes of one register (lane n one step further than lane n - 1), so forming
// the indices costs a few vector operations; the texels are fetched one by one and
// merged with the old pixels without a branch.
void RotoZoomLayer(int16_t uc, int16_t vc, int16_t zoom, uint8_t angle, const uint16_t* texture,
                   uint16_t* destination) {
#if defined(__SSE2__)
  const RotoSteps s = StepsFor(uc, vc, zoom, angle);
  // The lanes count from 1, not 0, to match the reference loop's step before its first fetch.
  const __m128i lanes = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  const __m128i duDx = _mm_set1_epi16(static_cast<int16_t>(s.duDx));
  const __m128i dvDx = _mm_set1_epi16(static_cast<int16_t>(s.dvDx));
  // A shift by 3 is eight pixel steps, one whole register; bits lost at the top are the same
  // 16-bit wrap as in the scalar loop.
  const __m128i stepU = _mm_slli_epi16(duDx, 3);
  const __m128i stepV = _mm_slli_epi16(dvDx, 3);
  const __m128i rowMask = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8080));
  const __m128i zero = _mm_setzero_si128();
  const __m128i laneU = _mm_mullo_epi16(lanes, duDx);
  const __m128i laneV = _mm_mullo_epi16(lanes, dvDx);
  uint16_t rowU = s.u, rowV = s.v;
  for (int32_t y = 0; y < Height; ++y) {
    __m128i u = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(rowU)), laneU);
    __m128i v = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(rowV)), laneV);
    uint16_t* row = destination + y * Width;
    for (int32_t x = 0; x < Width; x += 8) {
      // TexelIndex in eight lanes: the masked row and the shifted column share no bits, so OR
      // equals addition, and the 16-bit bias addition keeps the carry from column into row.
      const __m128i index = _mm_add_epi16(_mm_or_si128(_mm_and_si128(v, rowMask), _mm_srli_epi16(u, 8)), bias);
      const __m128i texels = GatherWords(texture, index);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      // Old pixels survive only in lanes whose texel is 0, so the OR below combines each value
      // with zero.
      const __m128i keep = _mm_and_si128(old, _mm_cmpeq_epi16(texels, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(texels, keep));
      u = _mm_add_epi16(u, stepU);
      v = _mm_add_epi16(v, stepV);
    }
    rowU = static_cast<uint16_t>(rowU + s.duDy);
    rowV = static_cast<uint16_t>(rowV + s.dvDy);
  }
#else
  RotoZoomLayerReference(uc, vc, zoom, angle, texture, destination);
#endif
}

void BlitCredit(const uint16_t* picture, int32_t width, int32_t height, int32_t x, int32_t y, uint16_t* destination) {
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const uint16_t p = picture[r * width + c];
      if (p != 0xFFFF) destination[(y + r) * Width + x + c] = p;
    }
  }
}

// The table must hold RotoOffsetEntries values. It starts and ends at 0, so a layer sent from the
// front back to depth 800 has no sideways jump.
void BuildRotoOffsets(int16_t* offsets) {
  // 3.14159265 rounded to extended precision, the constant the offsets were made with.
  const Extended pi = ExtendedFromBits(0xC90FDA9E46A7843Eu, -62);
  const Extended depths = ExtendedFromInt(800), amplitude = ExtendedFromInt(120000);
  for (int32_t p = 0; p < RotoOffsetEntries; ++p) {
    const Extended value = MulX(SinX(DivX(MulX(ExtendedFromInt(p), pi), depths)), amplitude);
    // Values beyond 16 bits lose whole turns of the wrapping texture, which changes nothing on
    // screen: entry 200 is 84852, stored as 84852 - 65536 = 19316.
    offsets[p] = static_cast<int16_t>(static_cast<int32_t>(TruncExtended(value)));
  }
}

void AdvanceRoto(RotoMotion& motion, uint32_t ticks) {
  motion.angle1 = static_cast<uint8_t>(motion.angle1 + ticks);
  motion.angle2 = static_cast<uint8_t>(motion.angle2 + ticks);
  const uint16_t fall = static_cast<uint16_t>(2 * ticks);
  for (int16_t& depth : motion.depth) {
    depth = static_cast<int16_t>(depth - fall);
    // A depth of exactly 0 stays for this frame; 1 less a fall of 2 gives -1 and returns as 799.
    // Each layer that wraps advances the order by one, making it the new deepest.
    if (depth < 0) {
      depth = static_cast<int16_t>(depth + 800);
      motion.order = static_cast<uint8_t>((motion.order + 1) & 3);
    }
  }
}

// Order 0 gives layers 3, 2, 1, 0; after layer 0 has wrapped, order 1 gives 0, 3, 2, 1.
int32_t RotoLayerAt(uint8_t order, int32_t n) { return (order + 3 - n) & 3; }

int16_t RotoOffsetAt(const int16_t* offsets, int16_t depth) {
  if (depth < 0) return offsets[0];
  if (depth >= RotoOffsetEntries) return offsets[RotoOffsetEntries - 1];
  return offsets[depth];
}

void DrawRotoLayers(const RotoMotion& motion, const int16_t* offsets, uint16_t* frame) {
  for (int32_t n = 0; n < 4; ++n) {
    const int32_t layer = RotoLayerAt(motion.order, n);
    const bool odd = (layer & 1) != 0;  // layers 1 and 3 show root1 with angle1
    const int16_t depth = motion.depth[layer];
    // None of these draws clears the frame, so where all four layers have a texel of 0 the earlier
    // pixel remains.
    RotoZoomLayer(RotoOffsetAt(offsets, depth), 0, depth, odd ? motion.angle1 : motion.angle2,
                  odd ? Root1Picture : Root2Picture, frame);
  }
}

void DrawCredit(int32_t syncValue, uint16_t* frame) {
  switch (syncValue) {
    case 49: BlitCredit(CodeCredit, CodeCreditWidth, CodeCreditHeight, 0, 0, frame); break;
    case 50: BlitCredit(ThreeDCredit, ThreeDCreditWidth, ThreeDCreditHeight, 10, 50, frame); break;
    case 51: BlitCredit(GfxCredit, GfxCreditWidth, GfxCreditHeight, 30, 100, frame); break;
    case 52: BlitCredit(MusicCredit, MusicCreditWidth, MusicCreditHeight, 46, 0, frame); break;
    default: break;
  }
}

void RunRotoLayers() {
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  auto* offsets = static_cast<int16_t*>(std::malloc(RotoOffsetEntries * sizeof(int16_t)));
  BuildRotoOffsets(offsets);
  RotoMotion motion;
  // Read after the table is built, so that the time spent building it does not move the layers on
  // the first frame.
  uint32_t lastTick = TickCounter;

  do {
    DisplayUnlock();
    FrameService();
    uint32_t dt = 0;
    const uint32_t now = TickCounter;
    // When the counter has not advanced, dt stays 0 and the same positions are drawn again.
    if (now > lastTick) {
      dt = now - lastTick;
      lastTick = now;
    }
    DrawRotoLayers(motion, offsets, frame);
    AdvanceRoto(motion, dt);
    // Drawn after the layers, which would otherwise cover it, and repeated every frame while the
    // sync value lasts.
    DrawCredit(SyncValue, frame);
    FrameService();
    DisplayUpdate();
  } while (SyncValue != 1);

  FreeRootPictures();
  std::free(offsets);
}
