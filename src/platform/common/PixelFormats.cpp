#include "platform/common/PixelFormats.h"

#include "platform/Display.h"

namespace {

constexpr Channel None{0, 0};

constexpr PixelMode Direct(int32_t id, const char* name, int32_t bits, int32_t bytes, Channel red, Channel green,
                           Channel blue, Channel alpha) {
  return PixelMode{id, name, bits, 320, 200, bytes, red, green, blue, alpha, EncodeDirect, DecodeDirect};
}

// An output that is known to the kit but not available yet: opening it fails, so the
// show falls back to the 16-bit mode.
constexpr PixelMode Pending(int32_t id, const char* name, int32_t bits, int32_t height) {
  return PixelMode{id, name, bits, 320, height, 1, None, None, None, None, nullptr, nullptr};
}

const PixelMode Modes[] = {
    Direct(1000, "ARGB8888", 32, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}),
    Direct(1001, "ABGR8888", 32, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}),
    Direct(1002, "BGRA8888", 32, 4, {8, 8}, {16, 8}, {24, 8}, {0, 8}),
    Direct(1003, "RGBA8888", 32, 4, {24, 8}, {16, 8}, {8, 8}, {0, 8}),
    Direct(1004, "RGB888", 24, 3, {16, 8}, {8, 8}, {0, 8}, None),
    Direct(1005, "BGR888", 24, 3, {0, 8}, {8, 8}, {16, 8}, None),
    Direct(1006, "RGB565", 16, 2, {11, 5}, {5, 6}, {0, 5}, None),
    Direct(1007, "BGR565", 16, 2, {0, 5}, {5, 6}, {11, 5}, None),
    Direct(1008, "ARGB1555", 16, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}),
    Direct(1009, "ABGR1555", 16, 2, {0, 5}, {5, 5}, {10, 5}, {15, 1}),
    Pending(1011, "FAKEMODE1A", 18, 600),
    Pending(1012, "FAKEMODE1B", 18, 600),
    Pending(1013, "FAKEMODE1C", 18, 600),
    Pending(1014, "FAKEMODE2A", 14, 400),
    Pending(1015, "FAKEMODE2B", 14, 400),
    Pending(1016, "FAKEMODE2C", 14, 400),
    Pending(1017, "FAKEMODE3A", 12, 400),
    Pending(1018, "FAKEMODE3B", 12, 400),
    Pending(1019, "FAKEMODE3C", 12, 400),
    Pending(1020, "GREY8", 8, 200),
    Pending(1021, "RGB332", 8, 200),
    // The kit's virtual 16-bit mode, the fallback: an RGB565 output.
    Direct(1126, "VIRTUAL16", 16, 2, {11, 5}, {5, 6}, {0, 5}, None),
};

// An n-bit channel value widened to 8 bits by repeating its bits, so that full scale
// stays full scale (31 -> 255) and zero stays zero.
uint32_t Widen(uint32_t value, int32_t bits) {
  if (bits <= 0) return 0;
  uint32_t result = 0;
  for (int32_t s = 8 - bits; s > -bits; s -= bits) result |= s >= 0 ? value << s : value >> -s;
  return result & 0xFF;
}

uint32_t Pack(Channel c, uint32_t value8) {
  if (c.bits == 0) return 0;
  return (value8 >> (8 - c.bits)) << c.shift;
}

uint32_t ReadPixel(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WritePixel(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

const PixelMode* FindPixelMode(int32_t id) {
  for (const PixelMode& mode : Modes)
    if (mode.id == id) return &mode;
  return nullptr;
}

bool PixelModeWorks(const PixelMode& mode) { return mode.encode != nullptr && mode.decode != nullptr; }

uint32_t SurfaceColour(const void* surface, int32_t surfaceFormat, int32_t index) {
  if (surfaceFormat == ModeArgb8888) return static_cast<const uint32_t*>(surface)[index] & 0xFFFFFF;
  const uint32_t p = static_cast<const uint16_t*>(surface)[index];
  return Widen(p >> 11, 5) << 16 | Widen((p >> 5) & 0x3F, 6) << 8 | Widen(p & 0x1F, 5);
}

uint32_t EncodeDirectColour(const PixelMode& mode, uint32_t rgb, uint8_t alpha) {
  return Pack(mode.red, (rgb >> 16) & 0xFF) | Pack(mode.green, (rgb >> 8) & 0xFF) | Pack(mode.blue, rgb & 0xFF) |
         Pack(mode.alpha, alpha);
}

uint32_t DecodeDirectColour(const PixelMode& mode, uint32_t pixel) {
  const auto field = [pixel](Channel c) { return Widen((pixel >> c.shift) & ((1u << c.bits) - 1), c.bits); };
  return field(mode.red) << 16 | field(mode.green) << 8 | field(mode.blue);
}

void EncodeDirect(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out) {
  out.width = mode.width;
  out.height = mode.height;
  out.bytesPerPixel = mode.bytesPerPixel;
  const int32_t bytes = mode.bytesPerPixel;
  uint8_t* dst = out.pixels;
  if (surfaceFormat == ModeArgb8888) {
    const auto* src = static_cast<const uint32_t*>(surface);
    for (int32_t i = 0; i < SurfacePixels; ++i, dst += bytes) {
      const uint32_t p = src[i];
      WritePixel(dst, bytes, EncodeDirectColour(mode, p & 0xFFFFFF, static_cast<uint8_t>(p >> 24)));
    }
  } else {
    // A 16-bit surface has no alpha: the alpha bits of the output are set (opaque).
    for (int32_t i = 0; i < SurfacePixels; ++i, dst += bytes)
      WritePixel(dst, bytes, EncodeDirectColour(mode, SurfaceColour(surface, surfaceFormat, i), 0xFF));
  }
}

void DecodeDirect(const PixelMode& mode, const OutputImage& image, uint32_t* screen) {
  const int32_t count = image.width * image.height;
  const uint8_t* src = image.pixels;
  for (int32_t i = 0; i < count; ++i, src += image.bytesPerPixel)
    screen[i] = DecodeDirectColour(mode, ReadPixel(src, image.bytesPerPixel));
}
