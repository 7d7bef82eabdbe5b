/*
 * Turns a picture of the screen into one planar YUV 4:2:0 frame, by one of two paths. The raw path
 * first brings the colours to 320 x 200 and then converts them; the other converts at the
 * picture's own size and scales the three planes with the taps of a plan kept between frames.
 * StartFrameMaker must run before MakeVideoFrame, as it fixes the video's size and allocates the
 * frame that both paths write into. All the arithmetic is in integers, with half a unit added
 * before each shift or division that rounds.
 */
#include "VideoFrames.h"

#include <algorithm>
#include <cstring>

namespace {

// BT.709 weights in 16.16 fixed point, scaled to the limited ranges: 219 steps of luma
// and 224 of chroma for 255 of each colour.
constexpr int32_t Fixed(double v) { return static_cast<int32_t>(v >= 0 ? v * 65536.0 + 0.5 : v * 65536.0 - 0.5); }

constexpr double Kr = 0.2126;
constexpr double Kb = 0.0722;
constexpr double Kg = 1.0 - Kr - Kb;
constexpr double LumaScale = 219.0 / 255.0;
constexpr double ChromaScale = 224.0 / 255.0;

// These come to 11966, 40254 and 4064, together 56284. White gives (1081344 + 255 x 56284) >> 16 =
// 235, and black, with the base alone, gives 16.
constexpr int32_t YR = Fixed(Kr * LumaScale);
constexpr int32_t YG = Fixed(Kg * LumaScale);
constexpr int32_t YB = Fixed(Kb * LumaScale);
// Each chroma row must sum to nearly zero so that greys stay neutral: here -6596 - 22189 + 28784 =
// -1, which the rounding half absorbs, leaving 128. The casts in Fixed cut towards zero, which is
// why it subtracts the half for negative factors.
constexpr int32_t CbR = Fixed(-Kr / (2.0 * (1.0 - Kb)) * ChromaScale);
constexpr int32_t CbG = Fixed(-Kg / (2.0 * (1.0 - Kb)) * ChromaScale);
constexpr int32_t CbB = Fixed(0.5 * ChromaScale);
constexpr int32_t CrR = Fixed(0.5 * ChromaScale);
constexpr int32_t CrG = Fixed(-Kg / (2.0 * (1.0 - Kr)) * ChromaScale);
constexpr int32_t CrB = Fixed(-Kb / (2.0 * (1.0 - Kr)) * ChromaScale);

// The offsets with the rounding half folded in.
constexpr int32_t LumaBase = (16 << 16) + (1 << 15);
// Four pixels summed need two more bits than one, hence 18 in place of 16. A single pixel is
// multiplied by 4 to use the same base.
constexpr int32_t ChromaBase4 = (128 << 18) + (1 << 17);  // for sums of four pixels

inline int32_t R(uint32_t p) { return static_cast<int32_t>((p >> 16) & 0xFF); }
inline int32_t G(uint32_t p) { return static_cast<int32_t>((p >> 8) & 0xFF); }
inline int32_t B(uint32_t p) { return static_cast<int32_t>(p & 0xFF); }

}  // namespace

// dst must hold 320 x 200 pixels, whatever the size of the source.
void ToRaw(const uint32_t* src, int32_t w, int32_t h, uint32_t* dst) {
  if (w % RawWidth != 0 || h % RawHeight != 0) {
    // Takes the nearest source pixel up and to the left, without mixing: at w = 500, column 319
    // reads 319 x 500 / 320 = 498.
    for (int32_t y = 0; y < RawHeight; ++y)
      for (int32_t x = 0; x < RawWidth; ++x)
        dst[y * RawWidth + x] = src[static_cast<size_t>(y * h / RawHeight) * w + x * w / RawWidth];
    return;
  }
  const int32_t fx = w / RawWidth;
  const int32_t fy = h / RawHeight;
  // The number of source pixels in one block, 2 x 2 = 4 for 640 x 400. Adding n / 2 rounds each
  // mean: reds of 255, 255, 0 and 0 give (510 + 2) / 4 = 128.
  const uint32_t n = static_cast<uint32_t>(fx * fy);
  for (int32_t y = 0; y < RawHeight; ++y) {
    for (int32_t x = 0; x < RawWidth; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t j = 0; j < fy; ++j) {
        const uint32_t* row = src + static_cast<size_t>(y * fy + j) * w + x * fx;
        for (int32_t i = 0; i < fx; ++i) {
          r += (row[i] >> 16) & 0xFF;
          g += (row[i] >> 8) & 0xFF;
          b += row[i] & 0xFF;
        }
      }
      dst[y * RawWidth + x] = ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
    }
  }
}

Yuv RgbToYuv(uint32_t rgb) {
  const int32_t r = R(rgb), g = G(rgb), b = B(rgb);
  Yuv out;
  out.y = static_cast<uint8_t>((LumaBase + YR * r + YG * g + YB * b) >> 16);
  out.cb = static_cast<uint8_t>((ChromaBase4 + 4 * (CbR * r + CbG * g + CbB * b)) >> 18);
  out.cr = static_cast<uint8_t>((ChromaBase4 + 4 * (CrR * r + CrG * g + CrB * b)) >> 18);
  return out;
}

// The planes lie end to end: at 320 x 200, luma takes bytes 0 to 63999, Cb starts at 64000 and Cr
// at 80000. Odd sides would break the 2 x 2 blocks and these offsets.
void RgbToYuv420(const uint32_t* rgb, int32_t width, int32_t height, uint8_t* yuv) {
  const size_t pixels = static_cast<size_t>(width) * height;
  uint8_t* luma = yuv;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t p = rgb[i];
    luma[i] = static_cast<uint8_t>((LumaBase + YR * R(p) + YG * G(p) + YB * B(p)) >> 16);
  }
  const int32_t cw = width / 2;
  uint8_t* cb = yuv + pixels;
  uint8_t* cr = cb + pixels / 4;
  for (int32_t y = 0; y < height / 2; ++y) {
    const uint32_t* top = rgb + static_cast<size_t>(2 * y) * width;
    const uint32_t* bottom = top + width;
    uint8_t* cbRow = cb + static_cast<size_t>(y) * cw;
    uint8_t* crRow = cr + static_cast<size_t>(y) * cw;
    for (int32_t x = 0; x < cw; ++x) {
      const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      // The sums are not divided by 4 first: the shift by 18 does that together with the fixed
      // point, so rounding happens once.
      const int32_t r = R(a) + R(b) + R(c) + R(d);
      const int32_t g = G(a) + G(b) + G(c) + G(d);
      const int32_t bl = B(a) + B(b) + B(c) + B(d);
      cbRow[x] = static_cast<uint8_t>((ChromaBase4 + CbR * r + CbG * g + CbB * bl) >> 18);
      crRow[x] = static_cast<uint8_t>((ChromaBase4 + CrR * r + CrG * g + CrB * bl) >> 18);
    }
  }
}

namespace {

// (256 - w) / 256 of a plus w / 256 of b, in the units of a and b.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) { return a * (256 - w) + b * w; }

// The picture as Y, Cb and Cr planes at its own size.
void ToPlanes(VideoFrameMaker& maker, const uint32_t* pixels, int32_t w, int32_t h) {
  // The three planes keep their storage between frames, so pictures of an unchanged size allocate
  // nothing here.
  const size_t n = static_cast<size_t>(w) * h;
  maker.luma.resize(n);
  maker.cb.resize(n);
  maker.cr.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = R(pixels[i]), g = G(pixels[i]), b = B(pixels[i]);
    maker.luma[i] = static_cast<uint8_t>((LumaBase + YR * r + YG * g + YB * b) >> 16);
    maker.cb[i] = static_cast<uint8_t>((ChromaBase4 + 4 * (CbR * r + CbG * g + CbB * b)) >> 18);
    maker.cr[i] = static_cast<uint8_t>((ChromaBase4 + 4 * (CrR * r + CrG * g + CrB * b)) >> 18);
  }
}

// The luma plane through the sharp scale's taps: each source row across, then the rows down.
void ScaleLuma(VideoFrameMaker& maker) {
  // Going across first means each source row is scaled once, even when several video rows are
  // mixed from it. A tap mixes samples a and b, with weight the share of b in 256: 100 and 200 at
  // weight 64 give (100 x 192 + 200 x 64 + 128) >> 8 = 125.
  const SharpScalePlan& plan = maker.plan;
  const size_t width = static_cast<size_t>(maker.width);
  maker.lumaRows.resize(static_cast<size_t>(plan.srcH) * width);
  for (int32_t y = 0; y < plan.srcH; ++y) {
    const uint8_t* in = maker.luma.data() + static_cast<size_t>(y) * plan.srcW;
    uint8_t* out = maker.lumaRows.data() + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      const SharpTap& t = plan.columns[x];
      out[x] = static_cast<uint8_t>((Mix(in[t.a], in[t.b], t.weight) + 128) >> 8);
    }
  }
  for (int32_t y = 0; y < maker.height; ++y) {
    const SharpTap& t = plan.rows[static_cast<size_t>(y)];
    const uint8_t* a = maker.lumaRows.data() + static_cast<size_t>(t.a) * width;
    const uint8_t* b = maker.lumaRows.data() + static_cast<size_t>(t.b) * width;
    uint8_t* out = maker.yuv.data() + static_cast<size_t>(y) * width;
    // 255 x 256 + 128 fits 16 bits: the loop runs in 16-bit lanes.
    const uint16_t w = static_cast<uint16_t>(t.weight);
    // v and w add up to 256, so the sum below cannot pass 65408.
    const uint16_t v = static_cast<uint16_t>(256 - w);
    for (size_t x = 0; x < width; ++x)
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(a[x] * v + b[x] * w + 128) >> 8);
  }
}

// A chroma plane as the mean of each 2 x 2 block of its sharp scale: across, two columns'
// taps to one 8.8 sample; down, two rows' taps to one byte.
void ScaleChroma(VideoFrameMaker& maker, const uint8_t* plane, uint16_t* rows, uint8_t* out) {
  const SharpScalePlan& plan = maker.plan;
  const size_t cw = static_cast<size_t>(maker.width / 2);
  for (int32_t y = 0; y < plan.srcH; ++y) {
    const uint8_t* in = plane + static_cast<size_t>(y) * plan.srcW;
    uint16_t* row = rows + static_cast<size_t>(y) * cw;
    for (size_t x = 0; x < cw; ++x) {
      const SharpTap& t0 = plan.columns[2 * x];
      const SharpTap& t1 = plan.columns[2 * x + 1];
      // Each Mix is at most 255 x 256 = 65280, so the mean of two still fits 16 bits. Keeping the
      // 8 fraction bits leaves the rounding to bytes to the second pass.
      row[x] = static_cast<uint16_t>((Mix(in[t0.a], in[t0.b], t0.weight) + Mix(in[t1.a], in[t1.b], t1.weight) + 1) >> 1);
    }
  }
  for (int32_t y = 0; y < maker.height / 2; ++y) {
    const SharpTap& t0 = plan.rows[static_cast<size_t>(2 * y)];
    const SharpTap& t1 = plan.rows[static_cast<size_t>(2 * y + 1)];
    const uint16_t* a0 = rows + static_cast<size_t>(t0.a) * cw;
    const uint16_t* b0 = rows + static_cast<size_t>(t0.b) * cw;
    const uint16_t* a1 = rows + static_cast<size_t>(t1.a) * cw;
    const uint16_t* b1 = rows + static_cast<size_t>(t1.b) * cw;
    uint8_t* line = out + static_cast<size_t>(y) * cw;
    // The shift by 17 below removes the 8 fraction bits of the rows, the 8 of the weights and 1
    // for the mean of two rows. The largest sum, about 33.5 million, fits 32 bits.
    const uint32_t w0 = t0.weight, w1 = t1.weight;
    for (size_t x = 0; x < cw; ++x)
      line[x] = static_cast<uint8_t>((Mix(a0[x], b0[x], w0) + Mix(a1[x], b1[x], w1) + (1u << 16)) >> 17);
  }
}

}  // namespace

// With raw set, width and height must be RawWidth and RawHeight, because ToRaw fills that many
// pixels of rgb.
void StartFrameMaker(VideoFrameMaker& maker, int32_t width, int32_t height, bool raw) {
  maker.width = width;
  maker.height = height;
  maker.raw = raw;
  // MakeVideoFrame compares only the picture's size with the plan, so taps made for an earlier
  // video size must be dropped here.
  maker.plan = SharpScalePlan{};
  maker.rgb.assign(raw ? static_cast<size_t>(width) * height : 0, 0);
  maker.yuv.assign(Yuv420Bytes(width, height), 0);
  // Black until the first picture.
  std::fill(maker.yuv.begin(), maker.yuv.begin() + static_cast<ptrdiff_t>(width) * height, RgbToYuv(0).y);
  // One value serves both chroma planes, as black has Cb and Cr alike at 128; its luma is 16.
  std::fill(maker.yuv.begin() + static_cast<ptrdiff_t>(width) * height, maker.yuv.end(), RgbToYuv(0).cb);
}

void MakeVideoFrame(VideoFrameMaker& maker, const uint32_t* pixels, int32_t w, int32_t h) {
  if (maker.raw) {
    ToRaw(pixels, w, h, maker.rgb.data());
    RgbToYuv420(maker.rgb.data(), maker.width, maker.height, maker.yuv.data());
    return;
  }
  // The taps depend on the picture's size, so they are worked out again only when the screen
  // changes mode. chromaRows then gets h rows of half the video's width, twice: for 400 rows and a
  // width of 1280 that is 512000 samples, with Cr from 256000.
  if (maker.plan.srcW != w || maker.plan.srcH != h) {
    PlanSharpScale(maker.plan, w, h, maker.width, maker.height);
    maker.chromaRows.resize(static_cast<size_t>(h) * (maker.width / 2) * 2);
  }
  ToPlanes(maker, pixels, w, h);
  ScaleLuma(maker);
  const size_t pixelCount = static_cast<size_t>(maker.width) * maker.height;
  uint16_t* cbRows = maker.chromaRows.data();
  uint16_t* crRows = cbRows + maker.chromaRows.size() / 2;
  ScaleChroma(maker, maker.cb.data(), cbRows, maker.yuv.data() + pixelCount);
  ScaleChroma(maker, maker.cr.data(), crRows, maker.yuv.data() + pixelCount + pixelCount / 4);
}
