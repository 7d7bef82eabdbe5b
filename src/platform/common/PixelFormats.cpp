#include "platform/common/PixelFormats.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <type_traits>

#include "platform/Display.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr Channel None{0, 0};

constexpr PixelMode Direct(int32_t id, const char* name, int32_t bits, int32_t bytes, Channel red, Channel green,
                           Channel blue, Channel alpha) {
  return PixelMode{id, name, bits, 320, 200, bytes, red, green, blue, alpha, EncodeDirect, DecodeDirect};
}

constexpr PixelMode Indexed(int32_t id, const char* name, int32_t bits, int32_t height, EncodeOutput encode) {
  return PixelMode{id, name, bits, 320, height, 1, None, None, None, None, encode, DecodeIndexed};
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
    Indexed(1011, "FAKEMODE1A", 18, 600, EncodeFakeMode),
    Indexed(1012, "FAKEMODE1B", 18, 600, EncodeFakeMode),
    Indexed(1013, "FAKEMODE1C", 18, 600, EncodeFakeMode),
    Indexed(1014, "FAKEMODE2A", 14, 400, EncodeFakeMode),
    Indexed(1015, "FAKEMODE2B", 14, 400, EncodeFakeMode),
    Indexed(1016, "FAKEMODE2C", 14, 400, EncodeFakeMode),
    Indexed(1017, "FAKEMODE3A", 12, 400, EncodeFakeMode),
    Indexed(1018, "FAKEMODE3B", 12, 400, EncodeFakeMode),
    Indexed(1019, "FAKEMODE3C", 12, 400, EncodeFakeMode),
    Indexed(1020, "GREY8", 8, 200, EncodeGrey8),
    Indexed(1021, "RGB332", 8, 200, EncodeRgb332),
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

// A 16-bit pixel of an output image. On a little-endian machine it is one 16-bit load,
// so that a loop of them reads as consecutive loads, which compilers turn into vector
// code (for WebAssembly too, where two byte loads a pixel stay scalar).
uint32_t ReadPixel16(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
  }
}

uint32_t ReadPixel(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WritePixel(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A pixel of an output image of `Bytes` bytes a pixel, little-endian: one store where
// the machine is little-endian and the pixel is a machine word, for the reason given
// at ReadPixel16.
template <int32_t Bytes>
void StorePixel(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little && (Bytes == 2 || Bytes == 4)) {
    using Word = std::conditional_t<Bytes == 2, uint16_t, uint32_t>;
    const Word w = static_cast<Word>(v);
    std::memcpy(p, &w, sizeof w);
  } else {
    WritePixel(p, Bytes, v);
  }
}

}  // namespace

const PixelMode* FindPixelMode(int32_t id) {
  for (const PixelMode& mode : Modes)
    if (mode.id == id) return &mode;
  return nullptr;
}

const PixelMode* FindPixelModeByName(const char* name) {
  for (const PixelMode& mode : Modes) {
    const char* a = mode.name;
    const char* b = name;
    while (*a && *b && std::toupper(static_cast<unsigned char>(*a)) == std::toupper(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (*a == 0 && *b == 0) return &mode;
  }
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

namespace {

// Widening tables for the channels of one direct format, made once per conversion.
struct ChannelTables {
  uint32_t red[256], green[256], blue[256];
  uint32_t redMask, greenMask, blueMask;
  ChannelTables(const PixelMode& mode) {
    redMask = (1u << mode.red.bits) - 1;
    greenMask = (1u << mode.green.bits) - 1;
    blueMask = (1u << mode.blue.bits) - 1;
    for (uint32_t v = 0; v < 256; ++v) {
      red[v] = Widen(v & redMask, mode.red.bits) << 16;
      green[v] = Widen(v & greenMask, mode.green.bits) << 8;
      blue[v] = Widen(v & blueMask, mode.blue.bits);
    }
  }
};

// RGB565's 5- and 6-bit channels widened to 8 bits.
struct Rgb565Tables {
  uint32_t five[32], six[64];
  Rgb565Tables() {
    for (uint32_t v = 0; v < 32; ++v) five[v] = Widen(v, 5);
    for (uint32_t v = 0; v < 64; ++v) six[v] = Widen(v, 6);
  }
};
const Rgb565Tables Rgb565Wide;
const uint32_t* const Wide5 = Rgb565Wide.five;
const uint32_t* const Wide6 = Rgb565Wide.six;

bool IsRgb565Layout(const PixelMode& mode) {
  return mode.red.shift == 11 && mode.red.bits == 5 && mode.green.shift == 5 && mode.green.bits == 6 &&
         mode.blue.shift == 0 && mode.blue.bits == 5 && mode.alpha.bits == 0;
}

// An RGB565 surface pixel in a direct format, without its alpha bits.
uint32_t EncodeRgb565Pixel(const PixelMode& mode, uint32_t p) {
  const uint32_t r = Wide5[p >> 11], g = Wide6[(p >> 5) & 0x3F], b = Wide5[p & 0x1F];
  return (r >> (8 - mode.red.bits)) << mode.red.shift | (g >> (8 - mode.green.bits)) << mode.green.shift |
         (b >> (8 - mode.blue.bits)) << mode.blue.shift;
}

// For the 16-bit direct formats, the conversion from the surface as a table of every
// possible pixel, made when a mode is first shown.
struct Direct16Tables {
  int32_t modeId = 0;
  uint16_t encode[65536];  // RGB565 surface pixel -> output pixel
};

const Direct16Tables& Direct16For(const PixelMode& mode) {
  static Direct16Tables tables;
  if (tables.modeId != mode.id) {
    const uint32_t opaque = Pack(mode.alpha, 0xFF);
    for (uint32_t p = 0; p < 65536; ++p) tables.encode[p] = static_cast<uint16_t>(EncodeRgb565Pixel(mode, p) | opaque);
    tables.modeId = mode.id;
  }
  return tables;
}

template <int32_t Bytes>
void EncodeLoop(const PixelMode& mode, const void* surface, int32_t surfaceFormat, uint8_t* dst) {
  // A 16-bit surface has no alpha: the output's alpha bits are set (opaque).
  const uint32_t opaque = Pack(mode.alpha, 0xFF);
  const int32_t rs = 8 - mode.red.bits, gs = 8 - mode.green.bits, bs = 8 - mode.blue.bits, as = 8 - mode.alpha.bits;
  const int32_t rd = mode.red.shift, gd = mode.green.shift, bd = mode.blue.shift, ad = mode.alpha.shift;
  if (surfaceFormat == ModeArgb8888) {
    const auto* src = static_cast<const uint32_t*>(surface);
    if constexpr (Bytes == 2) {
      // The true-colour part shown in the show's own format, every frame of it: the
      // top bits of each channel, with constant shifts.
      if (IsRgb565Layout(mode)) {
        for (int32_t i = 0; i < SurfacePixels; ++i) {
          const uint32_t p = src[i];
          StorePixel<2>(dst + 2 * i, (p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
        }
        return;
      }
    }
    for (int32_t i = 0; i < SurfacePixels; ++i, dst += Bytes) {
      const uint32_t p = src[i];
      uint32_t v = (((p >> 16) & 0xFF) >> rs) << rd | (((p >> 8) & 0xFF) >> gs) << gd | ((p & 0xFF) >> bs) << bd;
      if (mode.alpha.bits) v |= ((p >> 24) >> as) << ad;
      StorePixel<Bytes>(dst, v);
    }
  } else if constexpr (Bytes == 2) {
    // Every frame of the show takes this path: a plain copy when the output has the
    // surface's own layout, one look-up a pixel otherwise.
    if (IsRgb565Layout(mode)) {
      std::memcpy(dst, surface, SurfacePixels * sizeof(uint16_t));
      return;
    }
    const uint16_t* table = Direct16For(mode).encode;
    const auto* src = static_cast<const uint16_t*>(surface);
    for (int32_t i = 0; i < SurfacePixels; ++i, dst += 2) StorePixel<2>(dst, table[src[i]]);
  } else {
    const auto* src = static_cast<const uint16_t*>(surface);
    for (int32_t i = 0; i < SurfacePixels; ++i, dst += Bytes) StorePixel<Bytes>(dst, EncodeRgb565Pixel(mode, src[i]) | opaque);
  }
}

#if defined(__wasm_simd128__)
// RGB565 pixels to 0xRRGGBB eight at a time: each channel is widened to 8 bits in
// 16-bit lanes (its top bits repeated below it), then green and blue are paired in one
// lane and red in another, and the two are interleaved into 32-bit pixels. The
// compiler's own vector code for the plain loop works on four pixels at a time with
// more steps each. Returns how many pixels it did (a multiple of eight).
int32_t DecodeRgb565Wasm(const uint8_t* src, int32_t count, uint32_t* screen) {
  const v128_t topFive = wasm_i16x8_const_splat(0xF8);
  const v128_t topSix = wasm_i16x8_const_splat(0xFC);
  const v128_t lowThree = wasm_i16x8_const_splat(7);
  const v128_t lowTwo = wasm_i16x8_const_splat(3);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const v128_t p = wasm_v128_load(src + 2 * i);
    const v128_t r = wasm_v128_or(wasm_v128_and(wasm_u16x8_shr(p, 8), topFive), wasm_u16x8_shr(p, 13));
    const v128_t g =
        wasm_v128_or(wasm_v128_and(wasm_u16x8_shr(p, 3), topSix), wasm_v128_and(wasm_u16x8_shr(p, 9), lowTwo));
    const v128_t b =
        wasm_v128_or(wasm_v128_and(wasm_i16x8_shl(p, 3), topFive), wasm_v128_and(wasm_u16x8_shr(p, 2), lowThree));
    const v128_t gb = wasm_v128_or(wasm_i16x8_shl(g, 8), b);
    wasm_v128_store(screen + i, wasm_i16x8_shuffle(gb, r, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(screen + i + 4, wasm_i16x8_shuffle(gb, r, 4, 12, 5, 13, 6, 14, 7, 15));
  }
  return i;
}
#endif

template <int32_t Bytes>
void DecodeLoop(const PixelMode& mode, const OutputImage& image, uint32_t* screen) {
  const int32_t count = image.width * image.height;
  const uint8_t* src = image.pixels;
  if constexpr (Bytes == 2) {
    if (IsRgb565Layout(mode)) {
      // The show's own format, every frame: constant shifts, which the compiler turns
      // into vector code.
      int32_t i = 0;
#if defined(__wasm_simd128__)
      i = DecodeRgb565Wasm(src, count, screen);
#endif
      for (; i < count; ++i) {
        const uint32_t p = ReadPixel16(src + 2 * i);
        const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        screen[i] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
      }
      return;
    }
  }
  const ChannelTables t(mode);
  const int32_t rd = mode.red.shift, gd = mode.green.shift, bd = mode.blue.shift;
  for (int32_t i = 0; i < count; ++i, src += Bytes) {
    const uint32_t p = ReadPixel(src, Bytes);
    screen[i] = t.red[(p >> rd) & t.redMask] | t.green[(p >> gd) & t.greenMask] | t.blue[(p >> bd) & t.blueMask];
  }
}

}  // namespace

void EncodeDirect(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out) {
  out.width = mode.width;
  out.height = mode.height;
  out.bytesPerPixel = mode.bytesPerPixel;
  switch (mode.bytesPerPixel) {
    case 2: EncodeLoop<2>(mode, surface, surfaceFormat, out.pixels); break;
    case 3: EncodeLoop<3>(mode, surface, surfaceFormat, out.pixels); break;
    default: EncodeLoop<4>(mode, surface, surfaceFormat, out.pixels); break;
  }
}

void DecodeDirect(const PixelMode& mode, const OutputImage& image, uint32_t* screen) {
  switch (image.bytesPerPixel) {
    case 2: DecodeLoop<2>(mode, image, screen); break;
    case 3: DecodeLoop<3>(mode, image, screen); break;
    default: DecodeLoop<4>(mode, image, screen); break;
  }
}

// ---- 8-bit outputs ----------------------------------------------------------------

namespace {

constexpr int32_t ModeGrey8 = 1020;
constexpr int32_t ModeRgb332 = 1021;
constexpr int32_t ModeFirstFake = 1011;

// Calls `f(index, rgb)` for every surface pixel, with the format chosen once.
template <typename F>
void ForEachSurfaceColour(const void* surface, int32_t surfaceFormat, F f) {
  if (surfaceFormat == ModeArgb8888) {
    const auto* src = static_cast<const uint32_t*>(surface);
    for (int32_t i = 0; i < SurfacePixels; ++i) f(i, src[i] & 0xFFFFFF);
  } else {
    for (int32_t i = 0; i < SurfacePixels; ++i) f(i, SurfaceColour(surface, ModeRgb565, i));
  }
}

void StartImage(const PixelMode& mode, OutputImage& out) {
  out.width = mode.width;
  out.height = mode.height;
  out.bytesPerPixel = 1;
  FixedPalette(mode.id, out.palette);
}

}  // namespace

uint8_t Grey8Index(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

uint8_t Rgb332Index(uint32_t rgb) {
  return static_cast<uint8_t>(((rgb >> 16) & 0xE0) | ((rgb >> 11) & 0x1C) | ((rgb >> 6) & 0x03));
}

FakeModeLayout FakeLayout(int32_t modeId) {
  const int32_t family = (modeId - ModeFirstFake) / 3;
  const int32_t style = (modeId - ModeFirstFake) % 3;
  const int32_t bits[3] = {18, 14, 12};
  return FakeModeLayout{family == 0 ? 3 : 2, bits[family], style};
}

void FakeModeParts(int32_t modeId, uint32_t rgb, uint8_t* parts) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (FakeLayout(modeId).bits) {
    case 18:
      parts[0] = static_cast<uint8_t>(r >> 2);
      parts[1] = static_cast<uint8_t>(64 + (g >> 2));
      parts[2] = static_cast<uint8_t>(128 + (b >> 2));
      break;
    case 14: {
      const uint32_t g6 = g >> 2;
      parts[0] = static_cast<uint8_t>((r >> 4) * 8 + (g6 >> 3));
      parts[1] = static_cast<uint8_t>(128 + (g6 & 7) * 16 + (b >> 4));
      break;
    }
    default: {
      const uint32_t g4 = g >> 4;
      parts[0] = static_cast<uint8_t>((r >> 4) * 4 + (g4 >> 2));
      parts[1] = static_cast<uint8_t>(64 + (g4 & 3) * 16 + (b >> 4));
      break;
    }
  }
}

void FixedPalette(int32_t modeId, uint32_t* palette) {
  for (int32_t i = 0; i < 256; ++i) palette[i] = 0;
  const auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; };
  if (modeId == ModeGrey8) {
    for (uint32_t i = 0; i < 256; ++i) palette[i] = rgb(i, i, i);
  } else if (modeId == ModeRgb332) {
    for (uint32_t i = 0; i < 256; ++i) palette[i] = rgb(Widen(i >> 5, 3), Widen((i >> 2) & 7, 3), Widen(i & 3, 2));
  } else {
    switch (FakeLayout(modeId).bits) {
      case 18:
        for (uint32_t v = 0; v < 64; ++v) {
          palette[v] = rgb(Widen(v, 6), 0, 0);
          palette[64 + v] = rgb(0, Widen(v, 6), 0);
          palette[128 + v] = rgb(0, 0, Widen(v, 6));
        }
        break;
      case 14:
        // Green bits 5-3 on line A count eight times those of line B, so that the two
        // greens add up to the 6-bit green widened to 8 bits.
        for (uint32_t a = 0; a < 128; ++a) palette[a] = rgb(Widen(a >> 3, 4), Widen((a & 7) * 8, 6), 0);
        for (uint32_t b = 0; b < 128; ++b) palette[128 + b] = rgb(0, Widen(b >> 4, 6), Widen(b & 15, 4));
        break;
      default:
        // Green bits 3-2 on line A count four times those of line B.
        for (uint32_t a = 0; a < 64; ++a) palette[a] = rgb(Widen(a >> 2, 4), Widen((a & 3) * 4, 4), 0);
        for (uint32_t b = 0; b < 64; ++b) palette[64 + b] = rgb(0, Widen(b >> 4, 4), Widen(b & 15, 4));
        break;
    }
  }
}

void EncodeGrey8(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out) {
  StartImage(mode, out);
  uint8_t* dst = out.pixels;
  ForEachSurfaceColour(surface, surfaceFormat, [dst](int32_t i, uint32_t rgb) { dst[i] = Grey8Index(rgb); });
}

void EncodeRgb332(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out) {
  StartImage(mode, out);
  uint8_t* dst = out.pixels;
  ForEachSurfaceColour(surface, surfaceFormat, [dst](int32_t i, uint32_t rgb) { dst[i] = Rgb332Index(rgb); });
}

void EncodeFakeMode(const PixelMode& mode, const void* surface, int32_t surfaceFormat, OutputImage& out) {
  StartImage(mode, out);
  const FakeModeLayout layout = FakeLayout(mode.id);
  const int32_t id = mode.id;
  const int32_t width = mode.width;
  uint8_t* dst = out.pixels;
  ForEachSurfaceColour(surface, surfaceFormat, [&](int32_t i, uint32_t rgb) {
    const int32_t x = i % width;
    const int32_t y = i / width;
    const int32_t turn = layout.style == 0 ? 0 : layout.style == 1 ? x % 2 : (x + y) % 2;
    uint8_t parts[3];
    FakeModeParts(id, rgb, parts);
    for (int32_t line = 0; line < layout.lines; ++line)
      dst[(y * layout.lines + line) * width + x] = parts[(line + turn) % layout.lines];
  });
}

void DecodeIndexed(const PixelMode&, const OutputImage& image, uint32_t* screen) {
  const int32_t count = image.width * image.height;
  for (int32_t i = 0; i < count; ++i) screen[i] = image.palette[image.pixels[i]];
}
