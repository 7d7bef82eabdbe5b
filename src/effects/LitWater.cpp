#include <cstring>
#include <vector>

#include "assets/Tables.h"
#include "base/Random.h"
#include "base/Trunc.h"
#include "effects/LitWater.h"
#include "effects/Parts.h"
#include "effects/Ripple.h"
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

// One pixel; `relief` is any reader of relief bytes by index.
template <typename Relief>
uint16_t ShadePixel(const uint8_t* h, Relief relief, const uint8_t* light, int32_t j, int32_t rx, int32_t ry) {
  const int32_t height = h[j];
  if (relief(j) < 2 * height + 96) {
    const int32_t sx = height - h[j + 1];
    const int32_t sy = height - h[j + Width];
    int32_t o = j + sx / 8 + Width * (sy / 8);
    if (o < 0) o += WaterCells;
    if (o >= WaterCells) o -= WaterCells;
    const int32_t nx = LightCoordinate(relief(o + 1) - relief(o - 1) - sx - rx + 128);
    const int32_t ny = LightCoordinate(relief(o + Width) - relief(o - Width) - sy - ry + 128);
    return WaterColour(light[ny * 256 + nx]);
  }
  const int32_t nx = LightCoordinate(relief(j + 1) - relief(j - 1) - rx + 128);
  const int32_t ny = LightCoordinate(relief(j + Width) - relief(j - Width) - ry + 128);
  return ReliefColour(light[ny * 256 + nx]);
}

}  // namespace

void ShadeLitWaterReference(const uint8_t* heights, const uint8_t* relief, const uint8_t* light,
                            uint16_t* frame, int32_t lx, int32_t ly) {
  const auto readRelief = [relief](int32_t i) -> int32_t { return i >= 0 && i < WaterCells ? relief[i] : 0; };
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    for (int32_t k = 0; k < Width; ++k) {
      const int32_t j = y * Width + k;
      frame[j] = ShadePixel(heights, readRelief, light, j, k - lx, y - ly);
    }
  }
}

// The zero padding makes every relief read in bounds without a test: a wrapped
// position lies in 0..63999, so its neighbours lie at most one row outside.
void ShadeLitWater(const uint8_t* heights, const uint8_t* paddedRelief, const uint8_t* light,
                   uint16_t* frame, int32_t lx, int32_t ly) {
  const auto readRelief = [paddedRelief](int32_t i) -> int32_t { return paddedRelief[i]; };
  for (int32_t y = FirstRow; y < EndRow; ++y) {
    const int32_t ry = y - ly;
    const int32_t rowStart = y * Width;
    for (int32_t k = 0; k < Width; ++k) {
      frame[rowStart + k] = ShadePixel(heights, readRelief, light, rowStart + k, k - lx, ry);
    }
  }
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

void RunLitWater(int32_t seconds) {
  FrameService();
  const uint32_t startTick = TickCounter;
  auto* frame = static_cast<uint16_t*>(DisplayLock());
  std::memset(frame, 0, WaterCells * sizeof(uint16_t));
  DisplayUnlock();

  std::vector<uint8_t> paddedRelief(ReliefPad + WaterCells + ReliefPad, 0);
  std::memcpy(paddedRelief.data() + ReliefPad, ReliefMap, WaterCells);
  const uint8_t* relief = paddedRelief.data() + ReliefPad;

  int32_t p = 0, q = 0;
  int32_t current = 0;  // which of the pair is map A this frame
  uint32_t elapsed = 0;
  while (static_cast<int64_t>(elapsed / 70) < seconds) {
    const uint32_t t0 = TickCounter;
    frame = static_cast<uint16_t*>(DisplayLock());
    uint8_t* a = WaterHeightMaps.map[current];
    uint8_t* b = WaterHeightMaps.map[1 - current];
    RippleStep(a, b);
    elapsed = t0 - startTick;
    int32_t lx = 0, ly = 0;
    LitWaterLight(p, q, lx, ly);
    ShadeLitWater(b, relief, LightMap, frame, lx, ly);
    current = 1 - current;
    LitWaterRaindrop(WaterHeightMaps.map[current], relief);
    p += 3;
    q += 2;
    DisplayUnlock();
    FrameService();
    DisplayUpdate();
  }

  FreeLitWater();
}
