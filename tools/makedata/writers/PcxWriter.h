#pragma once
#include <cstdint>
#include <vector>

// Writes 24-bit PCX pictures: version 5, run-length encoded, three planes of 8 bits,
// an even number of bytes per line and plane, runs that never cross a scan line.

// `pixels` holds width x height colours 0xRRGGBB, rows from the top.
std::vector<uint8_t> WritePcx24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
