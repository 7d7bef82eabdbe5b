#pragma once
#include <cstdint>
#include <string>

// Writes width x height pixels 0xRRGGBB as an 8-bit RGB PNG. False when the file
// cannot be written.
bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height);
