#pragma once
#include <cstdint>

// The layered rotozoomer's pieces.

constexpr int32_t RotoOffsetEntries = 801;  // depths 0 to 800

// Draws one 256 x 256 texture rotated by `angle` (256ths of a turn) and zoomed by
// `zoom` (its depth: 256 is one texel per pixel across) over the whole 320 x 200
// `destination`, with the texture position (uc, vc) (8.8, wrapping) at the screen
// centre. Texels of 0 leave the destination pixel as it was.
void RotoZoomLayer(int16_t uc, int16_t vc, int16_t zoom, uint8_t angle, const uint16_t* texture, uint16_t* destination);
// The same as a plain loop, the reference of the fast one.
void RotoZoomLayerReference(int16_t uc, int16_t vc, int16_t zoom, uint8_t angle, const uint16_t* texture,
                            uint16_t* destination);

// Draws a credit picture of width x height at (x, y); white (0xFFFF) is transparent.
// The placement must lie inside the frame.
void BlitCredit(const uint16_t* picture, int32_t width, int32_t height, int32_t x, int32_t y, uint16_t* destination);

// Entry p = low 16 bits of trunc(sin(p * 3.14159265 / 800) * 120000): the horizontal
// texture position at the screen centre of a layer at depth p.
void BuildRotoOffsets(int16_t* offsets);

// The layers' motion: four depths, the drawing order and the two angles.
struct RotoMotion {
  int16_t depth[4] = {200, 400, 600, 800};
  uint8_t order = 0;
  uint8_t angle1 = 0;
  uint8_t angle2 = 64;
};

// Moves the layers by `ticks`: angles turn by one step a tick, depths fall by two a
// tick, and a layer that has passed the viewer goes back 800 and rotates the order.
void AdvanceRoto(RotoMotion& motion, uint32_t ticks);

// The layer drawn `n`-th (0 first, the deepest) for a drawing order.
int32_t RotoLayerAt(uint8_t order, int32_t n);

// The offset-table entry for a depth; depths outside 0..800 (after a frame of more
// than 400 ticks) read the nearest entry.
int16_t RotoOffsetAt(const int16_t* offsets, int16_t depth);

// The four layers back to front into `frame` (Root1Picture and Root2Picture), in the
// order the motion gives.
void DrawRotoLayers(const RotoMotion& motion, const int16_t* offsets, uint16_t* frame);

// The credit picture of a sync value (49 to 52) over `frame`; other values draw nothing.
void DrawCredit(int32_t syncValue, uint16_t* frame);
