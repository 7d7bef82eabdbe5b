#pragma once
#include <cstdint>

// The water of the title and the lit-water parts: byte height maps of 320 x 200 cells
// addressed through their working pointers (Tables.h), so that the 321-byte margins
// before and after the map can be read as neighbours without a bounds test.

constexpr uint8_t DropHeight = 250;
constexpr int32_t WaterCells = 320 * 200;

// Stamps a ring of 18 drops (half a turn, every 10th table entry) of the given radius
// around (centreX, centreY) into `map`. Points outside the frame are dropped.
void DropRing(uint8_t* map, int32_t centreX, int32_t centreY, int32_t radius);

// The next water state: each cell of `previous` becomes a quarter of the sum of its
// eight neighbours in `current`, less its own old value; results below 0 or above 249
// become 0. `previous` is overwritten in place; the margins are never written.
void RippleStep(const uint8_t* current, uint8_t* previous);
// The same rule as a plain loop over the cells (the reference of the fast one).
void RippleStepReference(const uint8_t* current, uint8_t* previous);

// The title's picture seen through the water: every pixel takes the background
// pixel displaced by an eighth of the slope of `heights` to the right and below,
// wrapping around the 64,000 pixels.
void DisplaceBackground(const uint8_t* heights, const uint16_t* background, uint16_t* frame);
void DisplaceBackgroundReference(const uint8_t* heights, const uint16_t* background, uint16_t* frame);

// The title's time in units of 13.125 ticks after `elapsed` ticks: the product with the
// double just below 8/105, in extended precision, truncated. Each multiple of 8 comes
// one tick late (211 gives 16, 945 gives 71).
uint32_t TitleTime(uint32_t elapsed);
