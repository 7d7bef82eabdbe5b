#pragma once
#include <cstdint>

// The display kit's pixel formats and output modes, by ModeId.
//
// Showing a frame takes two steps, so that what a format loses shows on the screen:
// encode turns the surface (RGB565 or ARGB8888) into an output image in the mode's own
// layout and size, decode turns that image into 0xRRGGBB pixels for the screen.
// Direct formats keep a 320 x 200 image of 2, 3 or 4 bytes a pixel; indexed and fake
// true-colour modes keep 1 byte a pixel (320 x 200, 400 or 600) and a palette.

constexpr int32_t OutputMaxWidth = 320;
constexpr int32_t OutputMaxHeight = 600;
constexpr int32_t OutputMaxBytes = OutputMaxWidth * OutputMaxHeight * 4;
constexpr int32_t SurfacePixels = 320 * 200;

// An output image: `pixels` holds width * height pixels of bytesPerPixel bytes,
// row after row, each pixel little-endian. Indexed images use `palette` (0xRRGGBB).
struct OutputImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
  uint8_t* pixels = nullptr;  // OutputMaxBytes of storage, owned by the caller
  uint32_t palette[256] = {};
};

// One colour channel of a direct format: its lowest bit and its width in bits.
struct Channel {
  uint8_t shift = 0;
  uint8_t bits = 0;
};

struct PixelMode;

// Surface (SurfacePixels pixels of `surfaceFormat`, ModeRgb565 or ModeArgb8888) to output.
using EncodeOutput = void (*)(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out);
// Output to the screen: width * height pixels 0xRRGGBB.
using DecodeOutput = void (*)(const PixelMode& mode, const OutputImage& image, uint32_t* screen);

struct PixelMode {
  int32_t id;
  const char* name;
  int32_t bitsPerPixel;  // as the kit lists it
  int32_t width;         // output image size
  int32_t height;
  int32_t bytesPerPixel;  // of the output image
  Channel red, green, blue, alpha;  // direct formats only
  EncodeOutput encode;  // both nullptr while the output is not available
  DecodeOutput decode;
};

// The mode of an id, or nullptr for an id the kit does not know.
const PixelMode* FindPixelMode(int32_t id);

// True when the mode can be opened as an output (it has its conversions).
bool PixelModeWorks(const PixelMode& mode);

// Pixel `index` of a surface as 0xRRGGBB; RGB565 is widened by repeating its top bits.
uint32_t SurfaceColour(const void* surface, int32_t surfaceFormat, int32_t index);

// One colour through a direct format: 0xRRGGBB to the format's pixel value and back.
uint32_t EncodeDirectColour(const PixelMode& mode, uint32_t rgb, uint8_t alpha);
uint32_t DecodeDirectColour(const PixelMode& mode, uint32_t pixel);

// The conversions of the direct formats, for the mode table.
void EncodeDirect(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out);
void DecodeDirect(const PixelMode& mode, const OutputImage& image, uint32_t* screen);
