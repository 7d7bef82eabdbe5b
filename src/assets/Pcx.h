#pragma once
#include <cstddef>
#include <cstdint>

// 24-bit PCX pictures (three planes of 8 bits, run-length encoded) decoded into RGB565.

uint16_t Rgb565(uint8_t red, uint8_t green, uint8_t blue);
uint32_t Rgb565ToArgb(uint16_t pixel);

// Decodes the named picture into `destination`, rows of the picture's own width.
// At most `capacity` pixels are written. False when the archive cannot be opened,
// the entry is missing or the header cannot describe the picture.
bool LoadPcx(const char* name, uint16_t* destination, size_t capacity);
