#pragma once
// Little-endian fields of a module's bytes, as the XM and IT headers store them. The
// caller checks that the field lies within the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint32_t ReadU16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}
inline uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) { return ReadU16(b, at) | ReadU16(b, at + 2) << 16; }
