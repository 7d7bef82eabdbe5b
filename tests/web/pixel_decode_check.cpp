// The RGB565 output's WebAssembly decode to 0xRRGGBB against the channels widened by
// hand, in WebAssembly: the web build compiles this program and the native tests run
// it under Node.js (web_pixel_decode_check). Every frame of the show on the page goes
// through that path, which only the browser takes. Exits 0 when every pixel agrees, 1
// with a line per failing case otherwise.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/common/PixelFormats.h"

namespace {

// A 5- or 6-bit channel widened to 8 bits: its top bits repeated below it.
uint32_t Wide(uint32_t v, int32_t bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

uint32_t Expected(uint32_t p) {
  return Wide(p >> 11, 5) << 16 | Wide((p >> 5) & 0x3F, 6) << 8 | Wide(p & 0x1F, 5);
}

}  // namespace

int main() {
  const PixelMode* mode = FindPixelModeByName("RGB565");
  if (!mode) {
    std::printf("no RGB565 output\n");
    return 1;
  }
  int32_t failures = 0;
  // The widening itself, on colours whose wide values are known.
  const struct {
    uint16_t pixel;
    uint32_t rgb;
  } known[] = {{0x0000, 0x000000}, {0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00},
               {0x001F, 0x0000FF}, {0x0841, 0x080808}, {0x8410, 0x848284}, {0x1234, 0x1045A5}};
  for (const auto& k : known) {
    if (Expected(k.pixel) != k.rgb) {
      std::printf("the check's own widening of %04X gives %06X, not %06X\n", k.pixel, Expected(k.pixel), k.rgb);
      ++failures;
    }
  }
  // Every 16-bit pixel once in a 320-pixel-wide image (65,600 pixels, the last ones
  // repeated), and pictures whose size is not a multiple of eight pixels.
  const struct {
    int32_t width, height;
  } sizes[] = {{320, 205}, {13, 1}, {7, 3}, {1, 1}};
  for (const auto& size : sizes) {
    const int32_t count = size.width * size.height;
    std::vector<uint8_t> bytes(2 * count);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t p = static_cast<uint32_t>(i * 40503) & 0xFFFF;  // odd: every value once per 65,536
      bytes[2 * i] = static_cast<uint8_t>(p);
      bytes[2 * i + 1] = static_cast<uint8_t>(p >> 8);
    }
    OutputImage image;
    image.width = size.width;
    image.height = size.height;
    image.bytesPerPixel = 2;
    image.pixels = bytes.data();
    std::vector<uint32_t> screen(count + 1, 0xDEADBEEF);
    mode->decode(*mode, image, screen.data());
    int32_t differ = 0, first = -1;
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t p = bytes[2 * i] | bytes[2 * i + 1] << 8;
      if (screen[i] != Expected(p)) {
        if (first < 0) first = i;
        ++differ;
      }
    }
    if (differ != 0 || screen[count] != 0xDEADBEEF) {
      std::printf("%d x %d: %d pixels differ (the first at %d), %s\n", size.width, size.height, differ, first,
                  screen[count] == 0xDEADBEEF ? "nothing written past the picture" : "written past the picture");
      ++failures;
    }
  }
  std::printf("%s\n", failures == 0 ? "every pixel agrees" : "some pixels differ");
  return failures == 0 ? 0 : 1;
}
