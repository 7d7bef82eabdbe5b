/*
 * Scales in two passes driven by per-axis taps, so the enlarged picture is never built in memory.
 * The first pass widens each source row into the plan's scaledRows, and the second blends pairs of
 * those rows into destination rows. Every call overwrites scaledRows, so two calls must not share
 * a plan at the same time.
 */
#include "platform/common/SharpScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Taps of one axis: destination pixel centres sampled linearly in the upscaled picture
// (size src x factor), each upscaled texel standing for source pixel texel / factor.
void PlanAxis(std::vector<SharpTap>& taps, int32_t src, int32_t dst, int32_t factor) {
  taps.resize(static_cast<size_t>(dst));
  const int32_t up = src * factor;
  const double step = static_cast<double>(up) / dst;
  for (int32_t i = 0; i < dst; ++i) {
    // For 320 to 800 at factor 3 the step is 1.2; column 2 gives u = 2.5, texels 2 and 3, so
    // source pixels 0 and 1 at weight 128.
    const double u = (i + 0.5) * step - 0.5;
    const double base = std::floor(u);
    // At the borders a neighbour can fall outside the picture; clamping repeats the edge texel.
    const int32_t t0 = std::clamp(static_cast<int32_t>(base), 0, up - 1);
    const int32_t t1 = std::clamp(static_cast<int32_t>(base) + 1, 0, up - 1);
    SharpTap& tap = taps[static_cast<size_t>(i)];
    tap.a = t0 / factor;
    tap.b = t1 / factor;
    tap.weight = tap.a == tap.b ? 0 : static_cast<uint32_t>(std::lround((u - base) * 256.0));
    // A fraction close to 1 rounds to 256; taking b alone keeps weights below 256 and lets
    // SharpScale copy.
    if (tap.weight >= 256) {
      tap.a = tap.b;
      tap.weight = 0;
    }
  }
}

// (256 - w) / 256 of p plus w / 256 of q, per channel of 0xRRGGBB, rounded.
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t v = 256 - w;
  // Red and blue share one multiplication: blue reaches at most 255 * 256 + 128 = 65408, which
  // cannot carry into red.
  const uint32_t rb = ((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w + 0x800080u) >> 8;
  const uint32_t g = ((p & 0x00FF00u) * v + (q & 0x00FF00u) * w + 0x008000u) >> 8;
  return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

SharpFactors SharpUpscaleFactors(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t maxSize) {
  SharpFactors f;
  if (srcW <= 0 || srcH <= 0) return f;
  // The division rounds up, so 320 to 800 gives 3, unless the size limit allows less.
  f.x = std::max(1, std::min((dstW + srcW - 1) / srcW, maxSize / srcW));
  f.y = std::max(1, std::min((dstH + srcH - 1) / srcH, maxSize / srcH));
  return f;
}

void PlanSharpScale(SharpScalePlan& plan, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
  plan.srcW = srcW;
  plan.srcH = srcH;
  plan.dstW = dstW;
  plan.dstH = dstH;
  const SharpFactors f = SharpUpscaleFactors(srcW, srcH, dstW, dstH);
  PlanAxis(plan.columns, srcW, dstW, f.x);
  PlanAxis(plan.rows, srcH, dstH, f.y);
  plan.scaledRows.assign(static_cast<size_t>(srcH) * dstW, 0);
}

void SharpScale(SharpScalePlan& plan, const uint32_t* src, uint32_t* dst) {
  const size_t dstW = static_cast<size_t>(plan.dstW);
  for (int32_t y = 0; y < plan.srcH; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * plan.srcW;
    uint32_t* out = plan.scaledRows.data() + static_cast<size_t>(y) * dstW;
    for (size_t x = 0; x < dstW; ++x) {
      const SharpTap& t = plan.columns[x];
      out[x] = t.weight == 0 ? in[t.a] : Blend(in[t.a], in[t.b], t.weight);
    }
  }
  for (int32_t y = 0; y < plan.dstH; ++y) {
    const SharpTap& t = plan.rows[static_cast<size_t>(y)];
    const uint32_t* a = plan.scaledRows.data() + static_cast<size_t>(t.a) * dstW;
    uint32_t* out = dst + static_cast<size_t>(y) * dstW;
    if (t.weight == 0) {
      std::memcpy(out, a, dstW * sizeof *out);
      continue;
    }
    const uint32_t* b = plan.scaledRows.data() + static_cast<size_t>(t.b) * dstW;
    for (size_t x = 0; x < dstW; ++x) out[x] = Blend(a[x], b[x], t.weight);
  }
}
