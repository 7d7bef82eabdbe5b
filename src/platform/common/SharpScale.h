#pragma once
#include <cstdint>
#include <vector>

// Sharp scaling of a low-resolution picture to a large size, the way the window shows it:
// a nearest-neighbour upscale by the smallest whole factors that reach the destination's
// size, then a linear scale from there to the destination. Edges stay crisp at any size
// and a non-integer stretch (4:3 from 320 x 200) does not blur the picture.

// The whole factors of the nearest-neighbour step for a source of srcW x srcH shown in
// dstW x dstH: at least 1, and each at most maxSize / source side (a texture limit).
struct SharpFactors {
  int32_t x = 1;
  int32_t y = 1;
};
SharpFactors SharpUpscaleFactors(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t maxSize = 8192);

// One destination column (or row) of the linear step: it blends source pixels `a` and `b`
// with `weight` / 256 of `b`.
struct SharpTap {
  int32_t a = 0;
  int32_t b = 0;
  uint32_t weight = 0;
};

// The taps of a sharp scale from one size to another, planned once and reused per frame.
struct SharpScalePlan {
  int32_t srcW = 0;
  int32_t srcH = 0;
  int32_t dstW = 0;
  int32_t dstH = 0;
  std::vector<SharpTap> columns;  // dstW taps into a source row
  std::vector<SharpTap> rows;     // dstH taps into the source rows
  std::vector<uint32_t> scaledRows;  // work space: srcH rows scaled to dstW
};

void PlanSharpScale(SharpScalePlan& plan, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH);

// Scales srcW x srcH pixels 0xRRGGBB to dstW x dstH pixels 0xRRGGBB with a plan made for
// these sizes (PlanSharpScale).
void SharpScale(SharpScalePlan& plan, const uint32_t* src, uint32_t* dst);
