#include "effects/RippleTitle.h"

#include <cstdio>
#include <cstring>

#include "assets/Font.h"
#include "assets/Tables.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "effects/Ripple.h"
#include "effects/WaterSimd.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr int32_t Width = 320;
constexpr int32_t Height = 200;

void Stamp(uint8_t* map, int32_t x, int32_t y) { map[y * Width + x] = DropHeight; }

// Offsets of the eight neighbours of a cell.
constexpr int32_t Neighbours[8] = {-321, -320, -319, -1, 1, 319, 320, 321};

int32_t DisplacedOffset(const uint8_t* heights, int32_t i) {
  const int32_t e = heights[i];
  const int32_t dx = (e - heights[i + 1]) / 8;
  const int32_t dy = (e - heights[i + Width]) / 8;
  int32_t o = i + dx + Width * dy;
  if (o < 0) o += WaterCells;
  if (o >= WaterCells) o -= WaterCells;
  return o;
}

}  // namespace

void DropRing(uint8_t* map, int32_t centreX, int32_t centreY, int32_t radius) {
  for (int32_t m = 0; m < 18; ++m) {
    const int32_t e = 10 * m;
    const int32_t px = Trunc(radius * CosTable[e] + centreX);
    const int32_t py = Trunc(radius * SinTable[e] + centreY);
    if (px >= 0 && px < Width && py >= 0 && py < Height) Stamp(map, px, py);
  }
}

void RippleStepReference(const uint8_t* current, uint8_t* previous) {
  for (int32_t i = 0; i < WaterCells; ++i) {
    uint32_t s = 0;
    for (int32_t n : Neighbours) s += current[i + n];
    const uint16_t d = static_cast<uint16_t>(s - 4u * previous[i]);
    const uint16_t v = static_cast<uint16_t>(d >> 2);
    previous[i] = v < DropHeight ? static_cast<uint8_t>(v) : 0;
  }
}

#if defined(__SSE2__) && !defined(__wasm_simd128__)
namespace {

// Adds 16 bytes, widened to 16 bits, to two sums of eight lanes.
inline void AddBytes(const uint8_t* bytes, __m128i& low, __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  low = _mm_add_epi16(low, _mm_unpacklo_epi8(b, zero));
  high = _mm_add_epi16(high, _mm_unpackhi_epi8(b, zero));
}

// Lanes outside 0..249 become 0.
inline __m128i KeepBelowDrop(__m128i v) {
  const __m128i inRange =
      _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(-1)), _mm_cmplt_epi16(v, _mm_set1_epi16(DropHeight)));
  return _mm_and_si128(v, inRange);
}

}  // namespace
#endif

#if defined(OBUK_HAVE_AVX2_PATHS)
namespace {

bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

OBUK_AVX2 inline void AddBytes32(const uint8_t* bytes, __m256i& low, __m256i& high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  low = _mm256_add_epi16(low, _mm256_unpacklo_epi8(b, zero));
  high = _mm256_add_epi16(high, _mm256_unpackhi_epi8(b, zero));
}

OBUK_AVX2 inline __m256i KeepBelowDrop32(__m256i v) {
  const __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi16(v, _mm256_set1_epi16(-1)),
                                           _mm256_cmpgt_epi16(_mm256_set1_epi16(DropHeight), v));
  return _mm256_and_si256(v, inRange);
}

// Thirty-two cells at a time. The byte unpacks and the pack work within each 128-bit
// half, so the cells come back in their own order.
OBUK_AVX2 void RippleStepAvx2(const uint8_t* current, uint8_t* previous) {
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t i = 0; i < WaterCells; i += 32) {
    const uint8_t* c = current + i;
    __m256i low = zero, high = zero;
    AddBytes32(c - 321, low, high);
    AddBytes32(c - 320, low, high);
    AddBytes32(c - 319, low, high);
    AddBytes32(c - 1, low, high);
    AddBytes32(c + 1, low, high);
    AddBytes32(c + 319, low, high);
    AddBytes32(c + 320, low, high);
    AddBytes32(c + 321, low, high);
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + i));
    low = KeepBelowDrop32(_mm256_sub_epi16(_mm256_srli_epi16(low, 2), _mm256_unpacklo_epi8(old, zero)));
    high = KeepBelowDrop32(_mm256_sub_epi16(_mm256_srli_epi16(high, 2), _mm256_unpackhi_epi8(old, zero)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(previous + i), _mm256_packus_epi16(low, high));
  }
}

// Sixteen pixels at a time with gathers. A gather reads 32 bits, so each pixel is read
// as the aligned pair of pixels that holds it (64,000 is even: the pair never reaches
// past the picture) and the right half is shifted down.
OBUK_AVX2 void DisplaceBackgroundAvx2(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
  const __m256i rowStep = _mm256_set1_epi16(Width);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const int* pairs = reinterpret_cast<const int*>(background);
  for (int32_t i = 0; i < WaterCells; i += 16) {
    const __m256i e = LoadBytes16(heights + i);
    const __m256i dx = DivideBy8Avx2(_mm256_sub_epi16(e, LoadBytes16(heights + i + 1)));
    const __m256i dy = DivideBy8Avx2(_mm256_sub_epi16(e, LoadBytes16(heights + i + Width)));
    __m256i low, high;
    WrappedCells(_mm256_add_epi16(dx, _mm256_mullo_epi16(dy, rowStep)), i, low, high);
    __m256i a = _mm256_i32gather_epi32(pairs, _mm256_srli_epi32(low, 1), 4);
    __m256i b = _mm256_i32gather_epi32(pairs, _mm256_srli_epi32(high, 1), 4);
    a = _mm256_and_si256(_mm256_srlv_epi32(a, _mm256_slli_epi32(_mm256_and_si256(low, one), 4)), low16);
    b = _mm256_and_si256(_mm256_srlv_epi32(b, _mm256_slli_epi32(_mm256_and_si256(high, one), 4)), low16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + i), PackLanes(a, b));
  }
}

}  // namespace

bool UseAvx2 = DetectAvx2();
#else
bool UseAvx2 = false;
#endif

#if defined(__wasm_simd128__)
namespace {

// The three-cell sums (a cell and the two beside it) of sixteen cells, widened to two
// sums of eight lanes, and the sixteen cells themselves.
inline void RowSums(const uint8_t* c, v128_t& low, v128_t& high, v128_t& cells) {
  const v128_t left = wasm_v128_load(c - 1);
  const v128_t right = wasm_v128_load(c + 1);
  cells = wasm_v128_load(c);
  low = wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(left), wasm_u16x8_extend_low_u8x16(cells)),
                       wasm_u16x8_extend_low_u8x16(right));
  high = wasm_i16x8_add(wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(left), wasm_u16x8_extend_high_u8x16(cells)),
                        wasm_u16x8_extend_high_u8x16(right));
}

inline v128_t KeepBelowDropWasm(v128_t v) {
  return wasm_v128_and(v, wasm_v128_and(wasm_i16x8_ge(v, wasm_i16x8_const_splat(0)),
                                        wasm_i16x8_lt(v, wasm_i16x8_const_splat(DropHeight))));
}

// Sixteen cells at a time, down each strip of sixteen columns. A cell's eight
// neighbours are the three-cell sums of the rows above and below and of its own row,
// less the cell itself; each row's sums serve the rows above and below it too, so they
// are kept from one step down to the next: three loads a cell rather than eight, which
// WebAssembly gains from most (a browser may check each load against the memory's
// size). The cells are addressed as one run of 64,000, as everywhere: the cell before
// a row's first is the previous row's last.
void RippleStepWasm(const uint8_t* current, uint8_t* previous) {
  for (int32_t k = 0; k < Width; k += 16) {
    v128_t aboveLow, aboveHigh, hereLow, hereHigh, here, unused;
    RowSums(current + k - Width, aboveLow, aboveHigh, unused);
    RowSums(current + k, hereLow, hereHigh, here);
    for (int32_t i = k; i < WaterCells; i += Width) {
      v128_t belowLow, belowHigh, below;
      RowSums(current + i + Width, belowLow, belowHigh, below);
      const v128_t low = wasm_i16x8_sub(wasm_i16x8_add(wasm_i16x8_add(aboveLow, belowLow), hereLow),
                                        wasm_u16x8_extend_low_u8x16(here));
      const v128_t high = wasm_i16x8_sub(wasm_i16x8_add(wasm_i16x8_add(aboveHigh, belowHigh), hereHigh),
                                         wasm_u16x8_extend_high_u8x16(here));
      const v128_t old = wasm_v128_load(previous + i);
      const v128_t newLow =
          KeepBelowDropWasm(wasm_i16x8_sub(wasm_u16x8_shr(low, 2), wasm_u16x8_extend_low_u8x16(old)));
      const v128_t newHigh =
          KeepBelowDropWasm(wasm_i16x8_sub(wasm_u16x8_shr(high, 2), wasm_u16x8_extend_high_u8x16(old)));
      wasm_v128_store(previous + i, wasm_u8x16_narrow_i16x8(newLow, newHigh));
      aboveLow = hereLow;
      aboveHigh = hereHigh;
      hereLow = belowLow;
      hereHigh = belowHigh;
      here = below;
    }
  }
}

}  // namespace
#endif

// (s - 4b) >> 2 equals (s >> 2) - b whenever s >= 4b, and s < 4b is exactly when
// (s >> 2) < b; so the rule is "q - b if 0 <= q - b < 250, else 0" with q = s >> 2,
// which fits signed 16-bit lanes, sixteen cells at a time.
void RippleStep(const uint8_t* current, uint8_t* previous) {
#if defined(OBUK_HAVE_AVX2_PATHS)
  if (UseAvx2) {
    RippleStepAvx2(current, previous);
    return;
  }
#endif
#if defined(__wasm_simd128__)
  RippleStepWasm(current, previous);
#elif defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int32_t i = 0; i < WaterCells; i += 16) {
    const uint8_t* c = current + i;
    __m128i low = zero, high = zero;
    AddBytes(c - 321, low, high);
    AddBytes(c - 320, low, high);
    AddBytes(c - 319, low, high);
    AddBytes(c - 1, low, high);
    AddBytes(c + 1, low, high);
    AddBytes(c + 319, low, high);
    AddBytes(c + 320, low, high);
    AddBytes(c + 321, low, high);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
    low = KeepBelowDrop(_mm_sub_epi16(_mm_srli_epi16(low, 2), _mm_unpacklo_epi8(old, zero)));
    high = KeepBelowDrop(_mm_sub_epi16(_mm_srli_epi16(high, 2), _mm_unpackhi_epi8(old, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(previous + i), _mm_packus_epi16(low, high));
  }
#else
  RippleStepReference(current, previous);
#endif
}

void DisplaceBackgroundReference(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
  for (int32_t i = 0; i < WaterCells; ++i) frame[i] = background[DisplacedOffset(heights, i)];
}

#if defined(__wasm_simd128__)
namespace {

// Eight pixels at a time in WebAssembly: the offsets side by side in 16-bit lanes, then
// the pixels' cells and their addresses in 32-bit lanes, each pixel read with one lane
// load. A displacement is at most 31 columns and 31 rows, so only the first and last
// 32 rows can reach past either end of the picture.
void DisplaceBackgroundWasm(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
  constexpr int32_t SafeFirst = 32 * Width;
  constexpr int32_t SafeEnd = (Height - 32) * Width;
  for (int32_t i = 0; i < WaterCells; i += 8) {
    const v128_t e = wasm_u16x8_load8x8(heights + i);
    const v128_t dx = DivideBy8Wasm(wasm_i16x8_sub(e, wasm_u16x8_load8x8(heights + i + 1)));
    const v128_t dy = DivideBy8Wasm(wasm_i16x8_sub(e, wasm_u16x8_load8x8(heights + i + Width)));
    const v128_t offset = wasm_i16x8_add(dx, wasm_i16x8_mul(dy, wasm_i16x8_const_splat(Width)));
    v128_t low = CellsWasm(wasm_i32x4_extend_low_i16x8(offset), i);
    v128_t high = CellsWasm(wasm_i32x4_extend_high_i16x8(offset), i + 4);
    if (i < SafeFirst || i >= SafeEnd) {
      low = WrapCellsWasm(low);
      high = WrapCellsWasm(high);
    }
    const v128_t p = LoadWordsWasm(WordAddressesWasm(background, low), WordAddressesWasm(background, high));
    wasm_v128_store(frame + i, p);
  }
}

}  // namespace
#endif

// The offsets of eight pixels are worked out side by side in 16-bit lanes; the
// background is then read pixel by pixel. A displacement is at most 31 columns and 31
// rows, so only the first and last 32 rows can reach past either end of the picture.
void DisplaceBackground(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
#if defined(OBUK_HAVE_AVX2_PATHS)
  if (UseAvx2) {
    DisplaceBackgroundAvx2(heights, background, frame);
    return;
  }
#endif
#if defined(__wasm_simd128__)
  DisplaceBackgroundWasm(heights, background, frame);
#elif defined(__SSE2__)
  constexpr int32_t SafeFirst = 32 * Width;
  constexpr int32_t SafeEnd = (Height - 32) * Width;
  const __m128i rowStep = _mm_set1_epi16(Width);
  alignas(16) int16_t offsets[8];
  for (int32_t i = 0; i < WaterCells; i += 8) {
    const __m128i e = LoadBytes8(heights + i);
    const __m128i dx = DivideBy8(_mm_sub_epi16(e, LoadBytes8(heights + i + 1)));
    const __m128i dy = DivideBy8(_mm_sub_epi16(e, LoadBytes8(heights + i + Width)));
    const __m128i offset = _mm_add_epi16(dx, _mm_mullo_epi16(dy, rowStep));
    if (i >= SafeFirst && i < SafeEnd) {
      const uint16_t* b = background + i;
      __m128i pixels = _mm_setzero_si128();
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 0)) + 0], 0);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 1)) + 1], 1);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 2)) + 2], 2);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 3)) + 3], 3);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 4)) + 4], 4);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 5)) + 5], 5);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 6)) + 6], 6);
      pixels = _mm_insert_epi16(pixels, b[static_cast<int16_t>(_mm_extract_epi16(offset, 7)) + 7], 7);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), pixels);
    } else {
      _mm_store_si128(reinterpret_cast<__m128i*>(offsets), offset);
      for (int32_t n = 0; n < 8; ++n) {
        int32_t o = i + n + offsets[n];
        if (o < 0) o += WaterCells;
        if (o >= WaterCells) o -= WaterCells;
        frame[i + n] = background[o];
      }
    }
  }
#else
  DisplaceBackgroundReference(heights, background, frame);
#endif
}

namespace {
// The title's clock: units of 13.125 ticks, counted with the double just below 8/105.
constexpr double TitleRate = 0.07619047619047618;
// The same constant as its 53-bit significand over 2^56 (scaling by a power of two is exact).
constexpr double TitleRateScale = 72057594037927936.0;  // 2^56
constexpr uint64_t TitleRateSignificand = static_cast<uint64_t>(TitleRate * TitleRateScale);
static_assert(TitleRateSignificand >> 52 == 1 && static_cast<double>(TitleRateSignificand) / TitleRateScale == TitleRate);
}  // namespace

// trunc(elapsed x TitleRate) of the extended product. The exact product is the
// 85-bit integer elapsed x TitleRateSignificand over 2^56; its whole part is taken in
// two 64-bit pieces, the same on every machine. An extended product rounds that to a
// 64-bit significand, which never carries it up to the next whole number for a 32-bit
// count, so both truncate alike; a double product would (945 ticks would give 72).
uint32_t TitleTime(uint32_t elapsed) {
  constexpr uint64_t LowMask = (uint64_t{1} << 28) - 1;
  const uint64_t high = static_cast<uint64_t>(elapsed) * (TitleRateSignificand >> 28);  // below 2^57
  const uint64_t low = static_cast<uint64_t>(elapsed) * (TitleRateSignificand & LowMask);  // below 2^60
  return static_cast<uint32_t>((high + (low >> 28)) >> 28);
}

const char* TitleWord(uint32_t phase) {
  switch (phase) {
    case 1: return "VORDANEK";
    case 2: return "SOLBENIQ";
    case 3: return "OBUK";
    default: return nullptr;
  }
}

void DrawTitleWord(uint16_t* frame, const char* word, uint32_t letters) {
  char text[24];
  TextTarget.pixels = frame;
  std::snprintf(text, sizeof text, "%s", word);
  text[letters < 10 ? letters : 10] = '\0';
  const int32_t width = MeasureText(text);
  const int32_t y = 50 + Rand() % 4;
  const int32_t x = 145 - width / 2 + Rand() % 4;
  DrawText(text, x, y);
}

void DropTitleRain(RippleTitleState& state) {
  uint8_t* a = RippleHeightMaps.map[state.current];
  if (Rand() % 3 == 0) {
    state.centreX = Rand() % Width;
    state.centreY = Rand() % Height;
  }
  const int32_t radius = Rand() % 4;
  DropRing(a, state.centreX, state.centreY, radius);

  // The travelling drop: R swings between -80 and 80, so the point stays within
  // columns 80..240 and rows 20..180 and traces a rose through the centre.
  const int32_t r = Trunc(80 * CosTable[state.pathAngle % 360]);
  const int32_t px = Trunc(r * CosTable[state.pathStep % 360] + 160);
  const int32_t py = Trunc(r * SinTable[state.pathStep % 360] + 100);
  Stamp(a, px, py);
  Stamp(a, px - 1, py);
  Stamp(a, px + 1, py);
  Stamp(a, px, py - 1);
  Stamp(a, px, py + 1);
}

// A frame is a call of its own, never inlined into the part's loop: a browser's
// WebAssembly engine swaps in its optimised code for a function only between calls,
// and the loop is entered once for the whole part.
[[gnu::noinline]] uint32_t DrawTitleFrame(RippleTitleState& state, uint32_t elapsed, uint16_t* frame) {
  const uint32_t t = TitleTime(elapsed);
  const uint32_t phase = t / 16;
  const uint32_t letters = t % 16;
  state.pathAngle += 4;
  state.pathStep += 1;

  if (phase < 10) {
    uint8_t* b = RippleHeightMaps.map[1 - state.current];
    RippleStep(RippleHeightMaps.map[state.current], b);
    DisplaceBackground(b, RippleBackground, frame);
  } else {
    std::memcpy(frame, RippleBackground, WaterCells * sizeof(uint16_t));
  }
  if (const char* word = TitleWord(phase)) DrawTitleWord(frame, word, letters);
  return phase;
}

void RunRippleTitle() {
  FrameService();
  const uint32_t startTick = TickCounter;
  LoadFont("save.bft");

  RippleTitleState state;
  uint32_t elapsed = 0;
  uint32_t phase = 0;
  do {
    DropTitleRain(state);
    auto* frame = static_cast<uint16_t*>(DisplayLock());
    phase = DrawTitleFrame(state, elapsed, frame);
    DisplayUnlock();
    FrameService();
    DisplayUpdate();
    elapsed = TickCounter - startTick;
    state.current = 1 - state.current;
  } while (phase < 5);

  FreeRipple();
}
