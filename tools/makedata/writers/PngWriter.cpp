/*
 * Converts packed colours to RGBA bytes and has libpng's simplified API encode them in memory,
 * with an empty result for bad dimensions, a wrong pixel count or a libpng failure.
 */
#include "writers/PngWriter.h"

#include <png.h>

std::vector<uint8_t> WritePngRgba(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (width <= 0 || height <= 0 || pixels.size() != count) return {};
  std::vector<uint8_t> rgba(count * 4);
  for (size_t i = 0; i < count; ++i) {
    // Shifts rather than a memory copy give the byte order R, G, B, A on any host: 0x80FF0000
    // becomes FF 00 00 80.
    rgba[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
    rgba[i * 4 + 3] = static_cast<uint8_t>(pixels[i] >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  // The second call sets `size` to the bytes really written.
  bytes.resize(size);
  return bytes;
}
