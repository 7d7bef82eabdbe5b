#pragma once
#include <cstdint>
#include <vector>

// Writes 8-bit RGBA PNG files (for the application icon). `pixels` holds width x height
// colours 0xAARRGGBB, rows from the top, alpha not premultiplied. The same pixels give
// the same bytes. Empty when libpng refuses the picture.
std::vector<uint8_t> WritePngRgba(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
