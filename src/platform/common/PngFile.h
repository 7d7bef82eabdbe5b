#pragma once
#include <cstdint>
#include <filesystem>

// Writes width x height pixels 0xRRGGBB as an 8-bit RGB PNG. False when the file
// cannot be written.
bool WritePng(const std::filesystem::path& path, const uint32_t* pixels, int32_t width, int32_t height);
