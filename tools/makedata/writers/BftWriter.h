#pragma once
#include <cstdint>
#include <vector>

// Writes .bft fonts: 256 glyph records (width, height, 16-bit pixel offset), the
// 16-bit pixel count, then the pool as 16-bit pixels or as single bytes.

struct BftGlyph {
  uint8_t width = 0;
  uint8_t height = 0;
  std::vector<uint16_t> pixels;  // height rows of width pixels; 0 is transparent
};

// Lays the glyphs (at most 256, for codes 0, 1, ...; missing ones are empty) out one
// after another in the pool. A glyph that no longer fits the 65,535 pixels is empty.
std::vector<uint8_t> WriteBft16(const std::vector<BftGlyph>& glyphs);
// The same with one byte per pool pixel (the low byte of each pixel).
std::vector<uint8_t> WriteBft8(const std::vector<BftGlyph>& glyphs);

// Low level, for fixtures with any records: the records as given, `pixelCount` as the
// count field and the pool as it is (16-bit or byte pixels), whatever its length.
// Fewer than 256 records are padded with empty ones.
struct BftRecord {
  uint8_t width = 0;
  uint8_t height = 0;
  uint16_t offset = 0;
};
std::vector<uint8_t> WriteBftRaw(const std::vector<BftRecord>& records, uint16_t pixelCount,
                                 const std::vector<uint16_t>& pool, bool bytePixels);
