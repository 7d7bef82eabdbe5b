#pragma once
#include <cstdint>
#include <vector>

// The lit water's shading: 2D bump mapping of the water and the relief under a
// 256 x 256 light spot.

// Shades rows 1 to 197 of `frame` from the height map `heights` (a working pointer
// with margins), the 320 x 200 `relief` and the `light` spot, centred on (lx, ly).
// Reads of the relief beyond its 64,000 bytes read 0.
void ShadeLitWaterReference(const uint8_t* heights, const uint8_t* relief, const uint8_t* light, uint16_t* frame,
                            int32_t lx, int32_t ly);

// The relief's slopes, worked out once for the whole part: for every cell o the
// horizontal slope relief[o + 1] - relief[o - 1] in the low 16 bits and the vertical
// one relief[o + 320] - relief[o - 320] in the high 16 bits (signed), reading 0 beyond
// the relief's 64,000 bytes.
void BuildReliefSlopes(const uint8_t* relief, uint32_t* slopes);

// The light map as the fast shading reads it: 256 x 256 bytes and three more after
// them (the vector path reads four bytes at a time).
constexpr int32_t LitWaterLightBytes = 65536 + 4;

// The same shading as the reference, with the relief's slopes from BuildReliefSlopes
// and a light map of LitWaterLightBytes.
void ShadeLitWater(const uint8_t* heights, const uint8_t* relief, const uint32_t* slopes, const uint8_t* light,
                   uint16_t* frame, int32_t lx, int32_t ly);

// The light's position for the angle counters p and q.
void LitWaterLight(int32_t p, int32_t q, int32_t& lx, int32_t& ly);

// One raindrop: x, then y, from the shared generator; stamped into `map` only where
// the relief is below 64.
void LitWaterRaindrop(uint8_t* map, const uint8_t* relief);

// The part's moving parts and its working copies of the relief's slopes and the light.
struct LitWaterState {
  int32_t p = 0, q = 0;  // the light's angle counters
  int32_t current = 0;   // which of the WaterHeightMaps is the current map
  std::vector<uint32_t> slopes;
  std::vector<uint8_t> light;
};

// Works out the slopes of the ReliefMap and copies the LightMap.
void StartLitWater(LitWaterState& state);

// One frame into `frame`: the water's next state, the shading, a raindrop and the
// light's next position.
void DrawLitWaterFrame(LitWaterState& state, uint16_t* frame);
