#include "assets/Tables.h"

#include <cmath>
#include <cstdlib>

#include "assets/Archive.h"
#include "assets/Pcx.h"
#include "base/Trunc.h"
#include "base/ExactMath.h"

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
  constexpr double Step = 0.017444444444444443;
  long double angle = 0.0L;
  for (int32_t i = 0; i < 360; ++i) {
    SinTable[i] = static_cast<double>(ExactSin(angle));
    CosTable[i] = static_cast<double>(ExactCos(angle));
    angle += Step;
  }
}

// Computed in extended precision: SinR[64] must come out 255 (t falls just short of
// pi / 2), which double precision would round up to 256.
void BuildRotationTables() {
  constexpr double Step = 0.024543692578125;  // 6.2831853 / 256
  constexpr double Quarter = 1.570796325;     // 3.14159265 / 2
  constexpr double Squeeze = 1.2;
  for (int32_t i = 0; i < 256; ++i) {
    const long double t = static_cast<long double>(i) * Step;
    RotationTables.SinR[i] = TruncTo<int16_t>(ExactSin(t) * 256);
    RotationTables.SinQ[i] = TruncTo<int16_t>(ExactSin(t + Quarter) * 256 * Squeeze);
    RotationTables.CosR[i] = TruncTo<int16_t>(ExactCos(t) * 256);
    RotationTables.CosQ[i] = TruncTo<int16_t>(ExactCos(t + Quarter) * 256 * Squeeze);
  }
}

void PrepareLitWater() {
  LightMap = static_cast<uint8_t*>(std::malloc(LightMapBytes));
  // Zeroed, so that a short or missing "obuk.raw" leaves the rest flat.
  ReliefMap = static_cast<uint8_t*>(std::calloc(ReliefBytes, 1));
  AllocHeightMaps(WaterHeightMaps);

  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t c = 0; c < 256; ++c) {
      const long double x = c - 128;
      const long double y = r - 128;
      const long double d = std::sqrt((x / 128) * (x / 128) + (y / 128) * (y / 128));
      float v = static_cast<float>(1 - d);
      if (v < 0) v = 0;
      const long double lv = v;
      long double v9 = lv;
      for (int32_t k = 1; k < 9; ++k) v9 *= lv;
      LightMap[r * 256 + c] = TruncTo<uint8_t>((64 * v9 + 191 * lv) * 0.125L);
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
