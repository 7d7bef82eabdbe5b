#pragma once
#include <cstdint>

// Tables and buffers prepared at start-up.

extern double SinTable[360];
extern double CosTable[360];

struct RotationTablesRecord {
  int16_t SinR[256];
  int16_t SinQ[256];
  int16_t CosR[256];
  int16_t CosQ[256];
};
extern RotationTablesRecord RotationTables;

constexpr int32_t HeightMapBytes = 64642;  // 321 bytes of margin, 64,000, 321 of margin
constexpr int32_t HeightMapMargin = 321;

// A pair of height maps with margins: the array starts (for freeing) and the
// working pointers, 321 bytes in, at each map's first pixel.
struct HeightMapPair {
  uint8_t* start[2] = {nullptr, nullptr};
  uint8_t* map[2] = {nullptr, nullptr};
};

extern uint8_t* LightMap;               // 256 x 256
extern uint8_t* ReliefMap;              // 320 x 200
extern HeightMapPair WaterHeightMaps;
extern HeightMapPair RippleHeightMaps;
extern uint16_t* RippleBackground;      // 320 x 200 RGB565, "wback.pcx"

void BuildSinCosTables();
void BuildRotationTables();
void PrepareLitWater();
void PrepareRipple();
void FreeLitWater();   // the lit-water part frees its four buffers when it ends
void FreeRipple();     // the title part frees its three buffers when it ends
