#include "effects/LitWater.h"

#include <cstring>
#include <vector>

#include "assets/Tables.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "effects/Ripple.h"
#include "effects/WaterSimd.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

namespace {

constexpr int32_t Width = 320;
constexpr int32_t FirstRow = 1;
constexpr int32_t EndRow = 198;  // rows 0, 198 and 199 stay black

// Light-map coordinates outside 0..255 (negative ones too) read column or row 255.
int32_t LightCoordinate(int32_t n) { return n >= 0 && n <= 255 ? n : 255; }

uint16_t WaterColour(uint8_t l) {
  const uint16_t half = static_cast<uint16_t>(l >> 1);
  return static_cast<uint16_t>(l + half * 64 + half * 2048);
}

uint16_t ReliefColour(uint8_t l) { return static_cast<uint16_t>(l * 2048 + l * 64); }

// A relief byte; positions beyond the relief's 64,000 bytes (neighbours of a displaced
// position in the first or last row) read 0.
int32_t ReliefAt(const uint8_t* relief, int32_t i) { return i >= 0 && i < WaterCells ? relief[i] : 0; }

#if defined(__SSE2__) && !defined(__wasm_simd128__)
// Four 32-bit entries base[n + offsets[n]] in the lanes of one register.
inline __m128i Gather4(const uint32_t* base, const int16_t* offsets) {
  const __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(base[0 + offsets[0]]));
  const __m128i b = _mm_cvtsi32_si128(static_cast<int32_t>(base[1 + offsets[1]]));
  const __m128i c = _mm_cvtsi32_si128(static_cast<int32_t>(base[2 + offsets[2]]));
  const __m128i d = _mm_cvtsi32_si128(static_cast<int32_t>(base[3 + offsets[3]]));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
}

// The slopes at the displaced cells j + n + offset[n], n = 0..7, in two registers.
// A displacement is at most 31 columns and 31 rows, so only the first and last 32 rows
// can reach past either end of the map and need the wrap.
void GatherSlopes8(const uint32_t* slopes, int32_t j, __m128i offset, __m128i& low, __m128i& high) {
  constexpr int32_t SafeFirst = 32 * Width;
  constexpr int32_t SafeEnd = (200 - 32) * Width;
  alignas(16) int16_t offsets[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(offsets), offset);
  const uint32_t* base = slopes + j;
  uint32_t wrapped[8];
  if (j < SafeFirst || j >= SafeEnd) {
    for (int32_t n = 0; n < 8; ++n) {
      int32_t o = j + n + offsets[n];
      if (o < 0) o += WaterCells;
      if (o >= WaterCells) o -= WaterCells;
      wrapped[n] = slopes[o];
      offsets[n] = 0;
    }
    base = wrapped;
  }
  // Read one by one into registers: a vector load of eight separate stores could not
  // be forwarded from the store buffer.
  low = Gather4(base, offsets);
  high = Gather4(base + 4, offsets + 4);
}
#endif

// Whether row 255 and column 255 of a light map are dark, as they are in the spot light.
bool EdgesDark(const uint8_t* light) {
  for (int32_t i = 0; i < 256; ++i) {
    if (light[255 * 256 + i] != 0 || light[i * 256 + 255] != 0) return false;
  }
  return true;
}

}  // namespace

#if defined(OBUK_HAVE_AVX2_PATHS)

// Sixteen pixels at a time, as the SSE2 path below, with gathers for the slopes and
// the light. A light gather reads 32 bits at a byte position, so the light map needs
// three readable bytes after its end (LitWaterLightBytes).
OBUK_AVX2 void ShadeLitWaterAvx2(const uint8_t* heights, const uint8_t* relief, const uint32_t* slopes,
                                 const uint8_t* light, uint16_t* frame, int32_t lx, int32_t ly) {
  const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i columnBias = _mm256_set1_epi16(static_cast<int16_t>(128 + lx));
  const __m256i waterBase = _mm256_set1_epi16(96);
  const __m256i rowStep = _mm256_set1_epi16(Width);
  const __m256i top = _mm256_set1_epi16(255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tint = _mm256_set1_epi16(64 + 2048);
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  const int* slopeWords = reinterpret_cast<const int*>(slopes);
  const int* lightBytes = reinterpret_cast<const int*>(light);
  // Where every pixel of a group reads row or column 255 of a light map that is dark
  // there (as the spot light is), the group is black without reading the map.
  const bool darkEdges = EdgesDark(light);
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    const __m256i rowBias = _mm256_set1_epi16(static_cast<int16_t>(128 - y + ly));
    for (int32_t k = 0; k < Width; k += 16) {
      const int32_t j = y * Width + k;
      const __m256i h = LoadBytes16(heights + j);
      const __m256i water =
          _mm256_cmpgt_epi16(_mm256_add_epi16(_mm256_add_epi16(h, h), waterBase), LoadBytes16(relief + j));
      const __m256i sx = _mm256_and_si256(water, _mm256_sub_epi16(h, LoadBytes16(heights + j + 1)));
      const __m256i sy = _mm256_and_si256(water, _mm256_sub_epi16(h, LoadBytes16(heights + j + Width)));
      const __m256i offset = _mm256_add_epi16(DivideBy8Avx2(sx), _mm256_mullo_epi16(DivideBy8Avx2(sy), rowStep));
      __m256i slopeLow, slopeHigh;
      if (_mm256_testz_si256(offset, offset)) {
        // Calm water and relief (most of the picture): the slopes lie side by side.
        slopeLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slopes + j));
        slopeHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slopes + j + 8));
      } else {
        __m256i cellsLow, cellsHigh;
        WrappedCells(offset, j, cellsLow, cellsHigh);
        slopeLow = _mm256_i32gather_epi32(slopeWords, cellsLow, 4);
        slopeHigh = _mm256_i32gather_epi32(slopeWords, cellsHigh, 4);
      }
      const __m256i across = PackSignedLanes(_mm256_srai_epi32(_mm256_slli_epi32(slopeLow, 16), 16),
                                             _mm256_srai_epi32(_mm256_slli_epi32(slopeHigh, 16), 16));
      const __m256i down = PackSignedLanes(_mm256_srai_epi32(slopeLow, 16), _mm256_srai_epi32(slopeHigh, 16));
      const __m256i column = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(k)), lanes);
      __m256i nx = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(across, sx), column), columnBias);
      __m256i ny = _mm256_add_epi16(_mm256_sub_epi16(down, sy), rowBias);
      const __m256i nxOut = _mm256_or_si256(_mm256_cmpgt_epi16(zero, nx), _mm256_cmpgt_epi16(nx, top));
      const __m256i nyOut = _mm256_or_si256(_mm256_cmpgt_epi16(zero, ny), _mm256_cmpgt_epi16(ny, top));
      nx = _mm256_or_si256(nx, nxOut);  // out-of-range lanes become all ones, then 255
      ny = _mm256_or_si256(ny, nyOut);
      const __m256i index = _mm256_or_si256(_mm256_slli_epi16(ny, 8), _mm256_and_si256(nx, top));
      __m256i l = zero;
      if (!darkEdges || _mm256_movemask_epi8(_mm256_or_si256(nxOut, nyOut)) != -1) {
        const __m256i lightLow =
            _mm256_i32gather_epi32(lightBytes, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)), 1);
        const __m256i lightHigh =
            _mm256_i32gather_epi32(lightBytes, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)), 1);
        l = PackLanes(_mm256_and_si256(lightLow, lowByte), _mm256_and_si256(lightHigh, lowByte));
      }
      const __m256i waterColour = _mm256_add_epi16(l, _mm256_mullo_epi16(_mm256_srli_epi16(l, 1), tint));
      const __m256i reliefColour = _mm256_mullo_epi16(l, tint);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + j), _mm256_blendv_epi8(reliefColour, waterColour, water));
    }
  }
}
#endif

#if defined(__wasm_simd128__)
namespace {

// Eight 16-bit lanes of slopes as in BuildReliefSlopes.
inline v128_t Across(v128_t low, v128_t high) {
  return wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(wasm_i32x4_shl(low, 16), 16),
                                 wasm_i32x4_shr(wasm_i32x4_shl(high, 16), 16));
}
inline v128_t Down(v128_t low, v128_t high) {
  return wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(low, 16), wasm_i32x4_shr(high, 16));
}

inline v128_t Gather4Wasm(const uint32_t* table, v128_t cells) {
  v128_t v = wasm_v128_load32_zero(table + wasm_i32x4_extract_lane(cells, 0));
  v = wasm_v128_load32_lane(table + wasm_i32x4_extract_lane(cells, 1), v, 1);
  v = wasm_v128_load32_lane(table + wasm_i32x4_extract_lane(cells, 2), v, 2);
  return wasm_v128_load32_lane(table + wasm_i32x4_extract_lane(cells, 3), v, 3);
}

// Eight bytes of `table` at the eight 16-bit indices of `index`, as eight 16-bit lanes.
inline v128_t GatherBytes8Wasm(const uint8_t* table, v128_t index) {
  v128_t v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 0), wasm_i64x2_const(0, 0), 0);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 1), v, 1);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 2), v, 2);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 3), v, 3);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 4), v, 4);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 5), v, 5);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 6), v, 6);
  v = wasm_v128_load8_lane(table + wasm_u16x8_extract_lane(index, 7), v, 7);
  return wasm_u16x8_extend_low_u8x16(v);
}

}  // namespace

// The same pixels as the SSE2 path, eight at a time, in three passes over each row,
// which hand on what they found through row buffers. Whether a group of eight is
// displaced, and whether it reads only the dark edges of the light, changes from group
// to group with the water, in no pattern a branch predictor learns, and a mispredicted
// branch costs about what the look-ups it skips. So the first pass works out every
// group's water and the relief's slopes under it (from the relief bytes, which it reads
// anyway, rather than the slopes table), noting the displaced groups in a bit mask; the
// displaced groups' slopes are then gathered from the table over theirs; the second pass
// works out every group's light index with no branch, noting the groups that can see
// light; and the last reads the light for those groups only. The loops over mask bits
// end once a row. Inlined into each caller, so that one whose tables lie at fixed
// addresses gets code with those addresses in its look-ups (FixedSlopes).
[[gnu::always_inline]] inline void ShadeLitWaterWasmRows(const uint8_t* heights, const uint8_t* relief,
                                                         const uint32_t* slopes, const uint8_t* light,
                                                         uint16_t* frame, int32_t lx, int32_t ly) {
  constexpr int32_t Groups = Width / 8;
  constexpr uint64_t AllGroups = ~uint64_t{0} >> (64 - Groups);
  const v128_t top = wasm_i16x8_const_splat(255);
  const v128_t waterBase = wasm_i16x8_const_splat(96);
  const v128_t tint = wasm_i16x8_const_splat(64 + 2048);
  const bool darkEdges = EdgesDark(light);
  alignas(16) int16_t offsets[Width];
  alignas(16) int16_t across[Width], down[Width];
  alignas(16) uint16_t indices[Width];
  alignas(16) uint16_t waters[Width];
  alignas(16) int16_t waterSlopesX[Width], waterSlopesY[Width];
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    const int32_t row = y * Width;
    uint64_t moved = 0;
    for (int32_t g = 0; g < Groups; ++g) {
      const int32_t j = row + 8 * g;
      const v128_t h = wasm_u16x8_load8x8(heights + j);
      const v128_t water =
          wasm_i16x8_lt(wasm_u16x8_load8x8(relief + j), wasm_i16x8_add(wasm_i16x8_add(h, h), waterBase));
      const v128_t sx = wasm_v128_and(water, wasm_i16x8_sub(h, wasm_u16x8_load8x8(heights + j + 1)));
      const v128_t sy = wasm_v128_and(water, wasm_i16x8_sub(h, wasm_u16x8_load8x8(heights + j + Width)));
      const v128_t offset =
          wasm_i16x8_add(DivideBy8Wasm(sx), wasm_i16x8_mul(DivideBy8Wasm(sy), wasm_i16x8_const_splat(Width)));
      wasm_v128_store(offsets + 8 * g, offset);
      wasm_v128_store(waterSlopesX + 8 * g, sx);
      wasm_v128_store(waterSlopesY + 8 * g, sy);
      wasm_v128_store(waters + 8 * g, water);
      // The relief's slopes where the group is not displaced, from the relief bytes
      // themselves, which are at hand: rows 1 to 197 never reach past the relief.
      wasm_v128_store(across + 8 * g,
                      wasm_i16x8_sub(wasm_u16x8_load8x8(relief + j + 1), wasm_u16x8_load8x8(relief + j - 1)));
      wasm_v128_store(down + 8 * g,
                      wasm_i16x8_sub(wasm_u16x8_load8x8(relief + j + Width), wasm_u16x8_load8x8(relief + j - Width)));
      moved |= static_cast<uint64_t>(wasm_v128_any_true(offset)) << g;
    }
    for (uint64_t m = moved; m != 0; m &= m - 1) {
      const int32_t n = 8 * __builtin_ctzll(m);
      const v128_t offset = wasm_v128_load(offsets + n);
      const v128_t low = Gather4Wasm(slopes, WrappedCellsWasm(wasm_i32x4_extend_low_i16x8(offset), row + n));
      const v128_t high = Gather4Wasm(slopes, WrappedCellsWasm(wasm_i32x4_extend_high_i16x8(offset), row + n + 4));
      wasm_v128_store(across + n, Across(low, high));
      wasm_v128_store(down + n, Down(low, high));
    }

    uint64_t lit = 0;
    const v128_t rowBias = wasm_i16x8_splat(static_cast<int16_t>(128 - y + ly));
    // 128 + lx less the pixel's column, stepped along the row.
    v128_t columnBias =
        wasm_i16x8_sub(wasm_i16x8_splat(static_cast<int16_t>(128 + lx)), wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7));
    for (int32_t g = 0; g < Groups; ++g) {
      const v128_t sx = wasm_v128_load(waterSlopesX + 8 * g);
      const v128_t sy = wasm_v128_load(waterSlopesY + 8 * g);
      // Coordinates outside 0..255, negative ones too, read 255: as unsigned 16-bit
      // numbers both lie above 255.
      const v128_t nx =
          wasm_u16x8_min(wasm_i16x8_add(wasm_i16x8_sub(wasm_v128_load(across + 8 * g), sx), columnBias), top);
      const v128_t ny = wasm_u16x8_min(wasm_i16x8_add(wasm_i16x8_sub(wasm_v128_load(down + 8 * g), sy), rowBias), top);
      columnBias = wasm_i16x8_sub(columnBias, wasm_i16x8_const_splat(8));
      wasm_v128_store(indices + 8 * g, wasm_v128_or(wasm_i16x8_shl(ny, 8), nx));
      const v128_t edge = wasm_v128_or(wasm_i16x8_eq(nx, top), wasm_i16x8_eq(ny, top));
      lit |= static_cast<uint64_t>(!wasm_i16x8_all_true(edge)) << g;
    }

    // Where every pixel of a group reads row or column 255 of a light map that is dark
    // there (as the spot light is), the group is black.
    if (!darkEdges) lit = AllGroups;
    for (uint64_t m = ~lit & AllGroups; m != 0; m &= m - 1) {
      wasm_v128_store(frame + row + 8 * __builtin_ctzll(m), wasm_i64x2_const(0, 0));
    }
    for (uint64_t m = lit; m != 0; m &= m - 1) {
      const int32_t n = 8 * __builtin_ctzll(m);
      const v128_t l = GatherBytes8Wasm(light, wasm_v128_load(indices + n));
      // Water: blue l, green and red from l >> 1; relief: red l, green 2l, no blue.
      const v128_t waterColour = wasm_i16x8_add(l, wasm_i16x8_mul(wasm_u16x8_shr(l, 1), tint));
      const v128_t reliefColour = wasm_i16x8_mul(l, tint);
      wasm_v128_store(frame + row + n, wasm_v128_bitselect(waterColour, reliefColour, wasm_v128_load(waters + n)));
    }
  }
}

void ShadeLitWaterWasm(const uint8_t* heights, const uint8_t* relief, const uint32_t* slopes, const uint8_t* light,
                       uint16_t* frame, int32_t lx, int32_t ly) {
  ShadeLitWaterWasmRows(heights, relief, slopes, light, frame, lx, ly);
}

namespace {

// The part's own copies of its slopes and light, at fixed addresses: a WebAssembly
// load from a table whose address is a constant carries that address in the
// instruction, which saves an addition for each of a frame's tens of thousands of
// look-ups in them (about a tenth of the shading's time).
alignas(16) uint32_t FixedSlopes[WaterCells];
alignas(16) uint8_t FixedLight[LitWaterLightBytes];

}  // namespace
#endif

void ShadeLitWaterReference(const uint8_t* heights, const uint8_t* relief, const uint8_t* light, uint16_t* frame,
                            int32_t lx, int32_t ly) {
  const uint8_t* h = heights;
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    for (int32_t k = 0; k < Width; ++k) {
      const int32_t j = y * Width + k;
      const int32_t rx = k - lx;
      const int32_t ry = y - ly;
      if (relief[j] < 2 * h[j] + 96) {
        // Water: the relief seen through the waves, displaced by the water's slope.
        const int32_t sx = h[j] - h[j + 1];
        const int32_t sy = h[j] - h[j + Width];
        int32_t o = j + sx / 8 + Width * (sy / 8);
        if (o < 0) o += WaterCells;
        if (o >= WaterCells) o -= WaterCells;
        const int32_t nx = LightCoordinate(ReliefAt(relief, o + 1) - ReliefAt(relief, o - 1) - sx - rx + 128);
        const int32_t ny = LightCoordinate(ReliefAt(relief, o + Width) - ReliefAt(relief, o - Width) - sy - ry + 128);
        frame[j] = WaterColour(light[ny * 256 + nx]);
      } else {
        // Relief above the water line.
        const int32_t nx = LightCoordinate(relief[j + 1] - relief[j - 1] - rx + 128);
        const int32_t ny = LightCoordinate(relief[j + Width] - relief[j - Width] - ry + 128);
        frame[j] = ReliefColour(light[ny * 256 + nx]);
      }
    }
  }
}

void BuildReliefSlopes(const uint8_t* relief, uint32_t* slopes) {
  for (int32_t o = 0; o < WaterCells; ++o) {
    const int32_t across = ReliefAt(relief, o + 1) - ReliefAt(relief, o - 1);
    const int32_t down = ReliefAt(relief, o + Width) - ReliefAt(relief, o - Width);
    slopes[o] =
        static_cast<uint32_t>(static_cast<uint16_t>(across)) | static_cast<uint32_t>(static_cast<uint16_t>(down)) << 16;
  }
}

namespace {

// Beyond 4,000 pixels every light coordinate is out of range whether clamped or not
// (slopes add at most 510); clamping keeps every lane of the vector paths within 16 bits.
int32_t ClampLightPosition(int32_t n) { return n < -4000 ? -4000 : n > 4000 ? 4000 : n; }

}  // namespace

// Eight pixels side by side in 16-bit lanes. Water and relief pixels differ only in
// where the relief's slopes are read (displaced or not) and in the tint, so both are
// computed in one pass: a relief pixel is a water pixel without displacement and
// without the water's own slope. The slopes table turns the four relief reads around
// the displaced position into one read.
void ShadeLitWater(const uint8_t* heights, const uint8_t* relief, const uint32_t* slopes, const uint8_t* light,
                   uint16_t* frame, int32_t lx, int32_t ly) {
  lx = ClampLightPosition(lx);
  ly = ClampLightPosition(ly);
#if defined(OBUK_HAVE_AVX2_PATHS)
  if (UseAvx2) {
    ShadeLitWaterAvx2(heights, relief, slopes, light, frame, lx, ly);
    return;
  }
#endif
#if defined(__wasm_simd128__)
  ShadeLitWaterWasm(heights, relief, slopes, light, frame, lx, ly);
#elif defined(__SSE2__)
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i columnBias = _mm_set1_epi16(static_cast<int16_t>(128 + lx));
  const __m128i waterBase = _mm_set1_epi16(96);
  const __m128i rowStep = _mm_set1_epi16(Width);
  const __m128i top = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128();
  const __m128i tint = _mm_set1_epi16(64 + 2048);
  const bool darkEdges = EdgesDark(light);
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    const __m128i rowBias = _mm_set1_epi16(static_cast<int16_t>(128 - y + ly));
    for (int32_t k = 0; k < Width; k += 8) {
      const int32_t j = y * Width + k;
      const __m128i h = LoadBytes8(heights + j);
      const __m128i water = _mm_cmplt_epi16(LoadBytes8(relief + j), _mm_add_epi16(_mm_add_epi16(h, h), waterBase));
      const __m128i sx = _mm_and_si128(water, _mm_sub_epi16(h, LoadBytes8(heights + j + 1)));
      const __m128i sy = _mm_and_si128(water, _mm_sub_epi16(h, LoadBytes8(heights + j + Width)));
      const __m128i offset = _mm_add_epi16(DivideBy8(sx), _mm_mullo_epi16(DivideBy8(sy), rowStep));
      __m128i low, high;
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(offset, zero)) == 0xFFFF) {
        // Calm water and relief (most of the picture): the slopes lie side by side.
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + j));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + j + 4));
      } else {
        GatherSlopes8(slopes, j, offset, low, high);
      }
      const __m128i across =
          _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
      const __m128i down = _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
      const __m128i column = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(k)), lanes);
      __m128i nx = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(across, sx), column), columnBias);
      __m128i ny = _mm_add_epi16(_mm_sub_epi16(down, sy), rowBias);
      const __m128i nxOut = _mm_or_si128(_mm_cmplt_epi16(nx, zero), _mm_cmpgt_epi16(nx, top));
      const __m128i nyOut = _mm_or_si128(_mm_cmplt_epi16(ny, zero), _mm_cmpgt_epi16(ny, top));
      nx = _mm_or_si128(_mm_andnot_si128(nxOut, nx), _mm_and_si128(nxOut, top));
      ny = _mm_or_si128(_mm_andnot_si128(nyOut, ny), _mm_and_si128(nyOut, top));
      const __m128i index = _mm_or_si128(_mm_slli_epi16(ny, 8), nx);
      __m128i l = zero;
      if (!darkEdges || _mm_movemask_epi8(_mm_or_si128(nxOut, nyOut)) != 0xFFFF) {
        l = GatherWords(light, index);
      }
      // Water: blue l, green and red from l >> 1; relief: red l, green 2l, no blue.
      const __m128i waterColour = _mm_add_epi16(l, _mm_mullo_epi16(_mm_srli_epi16(l, 1), tint));
      const __m128i reliefColour = _mm_mullo_epi16(l, tint);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + j),
                       _mm_or_si128(_mm_and_si128(water, waterColour), _mm_andnot_si128(water, reliefColour)));
    }
  }
#else
  (void)slopes;
  ShadeLitWaterReference(heights, relief, light, frame, lx, ly);
#endif
}

void LitWaterLight(int32_t p, int32_t q, int32_t& lx, int32_t& ly) {
  ly = Trunc(100 + 100 * CosTable[p % 360]);
  lx = Trunc(160 + 120 * SinTable[q % 360]);
}

void LitWaterRaindrop(uint8_t* map, const uint8_t* relief) {
  const int32_t x = Rand() % 320;
  const int32_t y = Rand() % 200;
  const int32_t c = y * Width + x;
  if (relief[c] < 64) {
    // At rows 0 and 199 an arm lands in the margin, which no ripple step clears.
    map[c] = DropHeight;
    map[c + 1] = DropHeight;
    map[c - 1] = DropHeight;
    map[c + Width] = DropHeight;
    map[c - Width] = DropHeight;
  }
}

void StartLitWater(LitWaterState& state) {
  state.slopes.assign(WaterCells, 0);
  BuildReliefSlopes(ReliefMap, state.slopes.data());
  state.light.assign(LitWaterLightBytes, 0);
  std::memcpy(state.light.data(), LightMap, 65536);
#if defined(__wasm_simd128__)
  std::memcpy(FixedSlopes, state.slopes.data(), sizeof FixedSlopes);
  std::memcpy(FixedLight, state.light.data(), sizeof FixedLight);
#endif
}

// A frame is a call of its own, never inlined into the part's loop: a browser's
// WebAssembly engine swaps in its optimised code for a function only between calls,
// and the loop is entered once for the whole part.
[[gnu::noinline]] void DrawLitWaterFrame(LitWaterState& state, uint16_t* frame) {
  uint8_t* b = WaterHeightMaps.map[1 - state.current];
  RippleStep(WaterHeightMaps.map[state.current], b);
  int32_t lx = 0, ly = 0;
  LitWaterLight(state.p, state.q, lx, ly);
#if defined(__wasm_simd128__)
  ShadeLitWaterWasmRows(b, ReliefMap, FixedSlopes, FixedLight, frame, ClampLightPosition(lx), ClampLightPosition(ly));
#else
  ShadeLitWater(b, ReliefMap, state.slopes.data(), state.light.data(), frame, lx, ly);
#endif
  state.current = 1 - state.current;
  LitWaterRaindrop(WaterHeightMaps.map[state.current], ReliefMap);
  state.p += 3;
  state.q += 2;
}

void RunLitWater(int32_t seconds) {
  FrameService();
  const uint32_t startTick = TickCounter;
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  std::memset(frame, 0, WaterCells * sizeof(uint16_t));
  DisplayUnlock();

  LitWaterState state;
  StartLitWater(state);
  uint32_t elapsed = 0;
  while (static_cast<int64_t>(elapsed / 70) < seconds) {
    const uint32_t t0 = TickCounter;
    frame = static_cast<uint16_t*>(DisplayLock());
    elapsed = t0 - startTick;
    DrawLitWaterFrame(state, frame);
    DisplayUnlock();
    FrameService();
    DisplayUpdate();
  }

  FreeLitWater();
}
