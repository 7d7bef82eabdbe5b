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

// The mode of a kit name ("RGB565", "GREY8", "FAKEMODE2B"; any case), or nullptr.
const PixelMode* FindPixelModeByName(const char* name);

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

// ---- 8-bit outputs: a fixed palette, one byte a pixel -------------------------------

// GREY8 (1020): the pixel's luminance, (77 red + 150 green + 29 blue + 128) / 256, as
// an index into 256 greys. RGB332 (1021): red 3 bits (7-5), green 3 (4-2), blue 2 (1-0),
// the top bits of each.
uint8_t Grey8Index(uint32_t rgb);
uint8_t Rgb332Index(uint32_t rgb);

// The fake true-colour modes emulate tweaked VGA modes with 2 or 3 display lines for
// each pixel of the 320 x 200 frame; each line shows one palette colour that carries part
// of the pixel's colour, and the eye mixes the lines back into one colour:
//   FAKEMODE1 (1011-1013): 320 x 600, lines red, green, blue with 6 bits each (18 bits);
//     palette 0-63 reds, 64-127 greens, 128-191 blues.
//   FAKEMODE2 (1014-1016): 320 x 400, line A red 4 bits + green bits 5-3, line B green
//     bits 2-0 + blue 4 bits (4 + 6 + 4 = 14 bits); palette 0-127 A, 128-255 B.
//   FAKEMODE3 (1017-1019): 320 x 400, line A red 4 bits + green bits 3-2, line B green
//     bits 1-0 + blue 4 bits (4 + 4 + 4 = 12 bits); palette 0-63 A, 64-127 B.
// The high green bits of line A are weighted so that line A's and line B's green add up
// to the full green: the mixed colour is the pixel's colour at 1/2 (1/3) brightness, as
// on the monitor. The layouts order the lines of pixel (x, y): "lined" (A) the same order
// everywhere, horizontal stripes; "checked" (B) the order turned by one line in every
// odd column; "zig-zag" (C) turned by one line where x + y is odd, so each line's colour
// steps up and down from column to column. Line l of a pixel shows part (l + turn) % lines.
struct FakeModeLayout {
  int32_t lines;  // 2 or 3 display lines a pixel
  int32_t bits;   // colour bits a pixel: 18, 14 or 12
  int32_t style;  // 0 lined, 1 checked, 2 zig-zag
};
FakeModeLayout FakeLayout(int32_t modeId);  // modeId 1011 to 1019

// The palette indices of the parts of one colour in a fake mode (lines entries used).
void FakeModeParts(int32_t modeId, uint32_t rgb, uint8_t* parts);
// The fixed palette of a fake mode, GREY8 or RGB332 (256 entries of 0xRRGGBB).
void FixedPalette(int32_t modeId, uint32_t* palette);

// The conversions of the 8-bit outputs, for the mode table.
void EncodeGrey8(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out);
void EncodeRgb332(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out);
void EncodeFakeMode(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out);
void DecodeIndexed(const PixelMode& mode, const OutputImage& image, uint32_t* screen);
