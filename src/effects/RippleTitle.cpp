#include <cstdio>
#include <cstring>

#include "assets/Font.h"
#include "assets/Tables.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "effects/Parts.h"
#include "effects/Ripple.h"
#include "effects/RippleTitle.h"
#include "music/Music.h"
#include "platform/Display.h"
#include "show/Show.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

// (s - 4b) >> 2 equals (s >> 2) - b whenever s >= 4b, and s < 4b is exactly when
// (s >> 2) < b; so the rule is "q - b if 0 <= q - b < 250, else 0" with q = s >> 2,
// which fits signed 16-bit lanes.
void RippleStep(const uint8_t* current, uint8_t* previous) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i minusOne = _mm_set1_epi16(-1);
  const __m128i limit = _mm_set1_epi16(DropHeight);
  for (int32_t i = 0; i < WaterCells; i += 16) {
    __m128i sumLow = zero, sumHigh = zero;
    for (int32_t n : Neighbours) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i + n));
      sumLow = _mm_add_epi16(sumLow, _mm_unpacklo_epi8(bytes, zero));
      sumHigh = _mm_add_epi16(sumHigh, _mm_unpackhi_epi8(bytes, zero));
    }
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
    __m128i low = _mm_sub_epi16(_mm_srli_epi16(sumLow, 2), _mm_unpacklo_epi8(old, zero));
    __m128i high = _mm_sub_epi16(_mm_srli_epi16(sumHigh, 2), _mm_unpackhi_epi8(old, zero));
    low = _mm_and_si128(low, _mm_and_si128(_mm_cmpgt_epi16(low, minusOne), _mm_cmplt_epi16(low, limit)));
    high = _mm_and_si128(high, _mm_and_si128(_mm_cmpgt_epi16(high, minusOne), _mm_cmplt_epi16(high, limit)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(previous + i), _mm_packus_epi16(low, high));
  }
#else
  RippleStepReference(current, previous);
#endif
}

void DisplaceBackgroundReference(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
  for (int32_t i = 0; i < WaterCells; ++i) frame[i] = background[DisplacedOffset(heights, i)];
}

// A displacement is at most 31 columns and 31 rows, so only the first and last 32 rows
// can reach past either end of the picture; the rows between need no wrap test.
void DisplaceBackground(const uint8_t* heights, const uint16_t* background, uint16_t* frame) {
  constexpr int32_t SafeFirst = 32 * Width;
  constexpr int32_t SafeEnd = (Height - 32) * Width;
  for (int32_t i = 0; i < SafeFirst; ++i) frame[i] = background[DisplacedOffset(heights, i)];
  for (int32_t i = SafeFirst; i < SafeEnd; ++i) {
    const int32_t e = heights[i];
    const int32_t dx = (e - heights[i + 1]) / 8;
    const int32_t dy = (e - heights[i + Width]) / 8;
    frame[i] = background[i + dx + Width * dy];
  }
  for (int32_t i = SafeEnd; i < WaterCells; ++i) frame[i] = background[DisplacedOffset(heights, i)];
}

uint32_t TitleTime(uint32_t elapsed) {
  return TruncTo<uint32_t>(static_cast<double>(elapsed) * 0.07619047619047618);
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

void RunRippleTitle() {
  FrameService();
  const uint32_t startTick = TickCounter;
  LoadFont("save.bft");

  int32_t centreX = 160, centreY = 100;
  int32_t pathAngle = 0, pathStep = 0;
  uint32_t elapsed = 0;
  uint32_t phase = 0;
  int32_t current = 0;  // which of the pair is map A this frame
  do {
    uint8_t* a = RippleHeightMaps.map[current];
    uint8_t* b = RippleHeightMaps.map[1 - current];

    if (Rand() % 3 == 0) {
      centreX = Rand() % Width;
      centreY = Rand() % Height;
    }
    const int32_t radius = Rand() % 4;
    DropRing(a, centreX, centreY, radius);

    // The travelling drop: R swings between -80 and 80, so the point stays within
    // columns 80..240 and rows 20..180 and traces a rose through the centre.
    const int32_t r = Trunc(80 * CosTable[pathAngle % 360]);
    const int32_t px = Trunc(r * CosTable[pathStep % 360] + 160);
    const int32_t py = Trunc(r * SinTable[pathStep % 360] + 100);
    Stamp(a, px, py);
    Stamp(a, px - 1, py);
    Stamp(a, px + 1, py);
    Stamp(a, px, py - 1);
    Stamp(a, px, py + 1);

    auto* frame = static_cast<uint16_t*>(DisplayLock());
    const uint32_t t = TitleTime(elapsed);
    phase = t / 16;
    const uint32_t letters = t % 16;
    pathAngle += 4;
    pathStep += 1;

    if (phase < 10) {
      RippleStep(a, b);
      DisplaceBackground(b, RippleBackground, frame);
    } else {
      std::memcpy(frame, RippleBackground, WaterCells * sizeof(uint16_t));
    }
    if (const char* word = TitleWord(phase)) DrawTitleWord(frame, word, letters);

    DisplayUnlock();
    FrameService();
    DisplayUpdate();
    elapsed = TickCounter - startTick;
    current = 1 - current;
  } while (phase < 5);

  FreeRipple();
}
