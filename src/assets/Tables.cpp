#include "assets/Tables.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "assets/Archive.h"
#include "assets/Pcx.h"
#include "base/Trunc.h"
#include "base/ExactMath.h"
#include "base/Extended.h"

double SinTable[360];
double CosTable[360];
RotationTablesRecord RotationTables;
uint8_t* LightMap = nullptr;
uint8_t* ReliefMap = nullptr;
HeightMapPair WaterHeightMaps;
HeightMapPair RippleHeightMaps;
uint16_t* RippleBackground = nullptr;

namespace {

constexpr int32_t LightMapBytes = 256 * 256;
constexpr int32_t ReliefBytes = 320 * 200;

// Both arrays zero-filled (the margins read as 0), working pointers at the maps.
void AllocHeightMaps(HeightMapPair& pair) {
  for (int32_t i = 0; i < 2; ++i) {
    pair.start[i] = static_cast<uint8_t*>(std::calloc(HeightMapBytes, 1));
    pair.map[i] = pair.start[i] + HeightMapMargin;
  }
}

void FreeHeightMaps(HeightMapPair& pair) {
  for (int32_t i = 0; i < 2; ++i) {
    std::free(pair.start[i]);
    pair.start[i] = nullptr;
    pair.map[i] = nullptr;
  }
}

}  // namespace

// The angle steps by the double nearest to 3.14 / 180 and is summed in extended
// precision, as the tables have always been built.
void BuildSinCosTables() {
  const Extended step = ExtendedFromDouble(0.017444444444444443);
  Extended angle;
  for (int32_t i = 0; i < 360; ++i) {
    SinTable[i] = ExtendedToDouble(SinX(angle));
    CosTable[i] = ExtendedToDouble(CosX(angle));
    angle = AddX(angle, step);
  }
}

// Computed in extended precision: SinR[64] must come out 255 (t falls just short of
// pi / 2), which double precision would round up to 256.
void BuildRotationTables() {
  const Extended step = ExtendedFromDouble(0.024543692578125);  // 6.2831853 / 256
  const Extended quarter = ExtendedFromDouble(1.570796325);     // 3.14159265 / 2
  const Extended squeeze = ExtendedFromDouble(1.2);
  const Extended scale = ExtendedFromInt(256);
  // Truncated to 64 bits first, then to the low 16, as a conversion to int16_t does.
  const auto entry = [](Extended value) { return static_cast<int16_t>(TruncExtended(value)); };
  for (int32_t i = 0; i < 256; ++i) {
    const Extended t = MulX(ExtendedFromInt(i), step);
    const Extended shifted = AddX(t, quarter);
    RotationTables.SinR[i] = entry(MulX(SinX(t), scale));
    RotationTables.SinQ[i] = entry(MulX(MulX(SinX(shifted), scale), squeeze));
    RotationTables.CosR[i] = entry(MulX(CosX(t), scale));
    RotationTables.CosQ[i] = entry(MulX(MulX(CosX(shifted), scale), squeeze));
  }
}

namespace {

// The light at squared distance `squared` / 128^2 from the centre, as it has always been
// computed, in extended precision (the distance's square is exact in double).
uint8_t LightLevel(int32_t squared) {
  const Extended d = SqrtX(ExtendedFromDouble(squared / 16384.0));
  float v = ExtendedToFloat(SubX(ExtendedFromInt(1), d));
  if (v < 0) v = 0;
  const Extended lv = ExtendedFromDouble(v);
  Extended v9 = lv;
  for (int32_t k = 1; k < 9; ++k) v9 = MulX(v9, lv);
  const Extended level =
      MulX(AddX(MulX(ExtendedFromInt(64), v9), MulX(ExtendedFromInt(191), lv)), ExtendedFromDouble(0.125));
  return static_cast<uint8_t>(TruncExtended(level));
}

}  // namespace

void PrepareLitWater() {
  LightMap = static_cast<uint8_t*>(std::malloc(LightMapBytes));
  // Zeroed, so that a short or missing "obuk.raw" leaves the rest flat.
  ReliefMap = static_cast<uint8_t*>(std::calloc(ReliefBytes, 1));
  AllocHeightMaps(WaterHeightMaps);

  // An entry depends on the squared distance from the centre alone: each level is
  // worked out once.
  std::vector<int16_t> levels(2 * 128 * 128 + 1, -1);
  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t c = 0; c < 256; ++c) {
      const int32_t squared = (c - 128) * (c - 128) + (r - 128) * (r - 128);
      if (levels[squared] < 0) levels[squared] = LightLevel(squared);
      LightMap[r * 256 + c] = static_cast<uint8_t>(levels[squared]);
    }
  }
  LoadArchiveFile("obuk.raw", ReliefMap, ReliefBytes);
}

void PrepareRipple() {
  AllocHeightMaps(RippleHeightMaps);
  RippleBackground = static_cast<uint16_t*>(std::calloc(ReliefBytes, sizeof(uint16_t)));
  LoadPcx("wback.pcx", RippleBackground, ReliefBytes);
}

void FreeLitWater() {
  std::free(LightMap);
  LightMap = nullptr;
  std::free(ReliefMap);
  ReliefMap = nullptr;
  FreeHeightMaps(WaterHeightMaps);
}

void FreeRipple() {
  FreeHeightMaps(RippleHeightMaps);
  std::free(RippleBackground);
  RippleBackground = nullptr;
}
