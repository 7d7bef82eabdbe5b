#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/common/SharpScale.h"

// The pictures of the video as the encoder takes them: the screen's picture made to the
// video's size (the window's sharp 4:3 look, or 320 x 200), then BT.709 limited-range
// YUV 4:2:0 planes, so the encoder gets a quarter of the bytes and converts nothing.

constexpr int32_t RawWidth = 320;
constexpr int32_t RawHeight = 200;

// A picture of the screen at 320 x 200: the text screen (640 x 400) and the fake
// true-colour modes (2 or 3 lines a pixel) averaged back to one pixel, as the eye mixes
// them. Other sizes are sampled.
void ToRaw(const uint32_t* src, int32_t w, int32_t h, uint32_t* dst);

// One pixel 0xRRGGBB as BT.709 limited-range Y, Cb, Cr (16 to 235, 16 to 240).
struct Yuv {
  uint8_t y = 0;
  uint8_t cb = 0;
  uint8_t cr = 0;
};
Yuv RgbToYuv(uint32_t rgb);

// width x height pixels 0xRRGGBB (both sides even) to planar YUV 4:2:0 in `yuv`:
// width x height luma bytes, then the Cb and Cr planes at half size each way, each
// chroma sample from the mean colour of its 2 x 2 pixels.
void RgbToYuv420(const uint32_t* rgb, int32_t width, int32_t height, uint8_t* yuv);

// The bytes of one YUV 4:2:0 frame.
constexpr size_t Yuv420Bytes(int32_t width, int32_t height) {
  return static_cast<size_t>(width) * height * 3 / 2;
}

// Makes video frames of one size from the screen's pictures. The sharp scale is linear
// and the colour conversion affine, so the picture is converted at its own size and its
// planes are scaled: the same frame as scaling the colours first (within one step of
// rounding), for a fraction of the work.
struct VideoFrameMaker {
  int32_t width = 0;
  int32_t height = 0;
  bool raw = false;                      // 320 x 200 by ToRaw; otherwise the sharp scale
  SharpScalePlan plan;                   // its taps, for the picture size last seen
  std::vector<uint8_t> luma;             // the picture as Y, Cb, Cr at its own size
  std::vector<uint8_t> cb;
  std::vector<uint8_t> cr;
  std::vector<uint8_t> lumaRows;         // its rows scaled to the video's width
  std::vector<uint16_t> chromaRows;      // Cb then Cr rows at half that width, 8.8 fixed point
  std::vector<uint32_t> rgb;             // the picture at the video's size (raw)
  std::vector<uint8_t> yuv;              // the frame for the encoder
};

void StartFrameMaker(VideoFrameMaker& maker, int32_t width, int32_t height, bool raw);

// Makes maker.yuv from a picture of the screen, w x h pixels 0xRRGGBB.
void MakeVideoFrame(VideoFrameMaker& maker, const uint32_t* pixels, int32_t w, int32_t h);
