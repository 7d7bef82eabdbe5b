#include "writers/PcxWriter.h"

#include <cstddef>

namespace {

void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Run-length encodes one plane of one scan line: runs of up to 63, a lone byte
// below 0xC0 as itself and any byte of 0xC0 or more as a run of one.
void EncodePlane(std::vector<uint8_t>& out, const std::vector<uint8_t>& plane) {
  size_t i = 0;
  while (i < plane.size()) {
    const uint8_t value = plane[i];
    size_t run = 1;
    while (i + run < plane.size() && plane[i + run] == value && run < 63) ++run;
    if (run == 1 && value < 0xC0) {
      out.push_back(value);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(value);
    }
    i += run;
  }
}

}  // namespace

std::vector<uint8_t> WritePcx24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return {};
  const int32_t bytesPerLine = width + (width & 1);
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;  // ZSoft
  out[1] = 5;     // version 3.0 and later
  out[2] = 1;     // run-length encoded
  out[3] = 8;     // bits per pixel and plane
  PutLe16(out, 8, static_cast<uint32_t>(width - 1));
  PutLe16(out, 10, static_cast<uint32_t>(height - 1));
  PutLe16(out, 12, 72);
  PutLe16(out, 14, 72);
  out[65] = 3;
  PutLe16(out, 66, static_cast<uint32_t>(bytesPerLine));
  PutLe16(out, 68, 1);  // colour picture
  std::vector<uint8_t> plane(static_cast<size_t>(bytesPerLine));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t p = 0; p < 3; ++p) {
      const int32_t shift = 16 - 8 * p;
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        const uint32_t colour = at < pixels.size() ? pixels[at] : 0;
        plane[static_cast<size_t>(x)] = static_cast<uint8_t>(colour >> shift);
      }
      if (bytesPerLine > width) plane[static_cast<size_t>(width)] = 0;
      EncodePlane(out, plane);
    }
  }
  return out;
}
