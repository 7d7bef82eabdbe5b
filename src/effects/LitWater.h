#pragma once
#include <cstdint>

// The lit water's shading: 2D bump mapping of the water and the relief under a
// 256 x 256 light spot.

constexpr int32_t ReliefPad = 320;  // zero bytes before and after a padded relief copy

// Shades rows 1 to 197 of `frame` from the height map `heights` (a working pointer
// with margins), the 320 x 200 `relief` and the `light` spot, centred on (lx, ly).
// Reads of the relief beyond its 64,000 bytes read 0.
void ShadeLitWaterReference(const uint8_t* heights, const uint8_t* relief, const uint8_t* light,
                            uint16_t* frame, int32_t lx, int32_t ly);
// The same, reading the relief from `paddedRelief`, which points at the first of its
// 64,000 bytes and has ReliefPad zero bytes before and after them.
void ShadeLitWater(const uint8_t* heights, const uint8_t* paddedRelief, const uint8_t* light,
                   uint16_t* frame, int32_t lx, int32_t ly);

// The light's position for the angle counters p and q.
void LitWaterLight(int32_t p, int32_t q, int32_t& lx, int32_t& ly);

// One raindrop: x, then y, from the shared generator; stamped into `map` only where
// the relief is below 64.
void LitWaterRaindrop(uint8_t* map, const uint8_t* relief);
