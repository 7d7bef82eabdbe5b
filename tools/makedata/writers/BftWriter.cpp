/*
 * Turns glyph bitmaps into font bytes in two steps: the glyphs are first packed into one shared
 * pixel pool with a record for each, then records, pixel count and pool are serialised. The 16-bit
 * and 8-bit forms share both steps and differ only in how a pool pixel is stored. A caller with
 * records of its own enters at the second step.
 */
#include "writers/BftWriter.h"

#include <cstddef>

namespace {

void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

std::vector<uint8_t> WriteLaidOut(const std::vector<BftGlyph>& glyphs, bool bytePixels) {
  std::vector<BftRecord> records;
  std::vector<uint16_t> pool;
  for (size_t c = 0; c < glyphs.size() && c < 256; ++c) {
    const BftGlyph& glyph = glyphs[c];
    const size_t count = static_cast<size_t>(glyph.width) * glyph.height;
    // Stays all zero for a glyph that does not fit, and is still pushed below so that the record
    // index remains the character code. A later, smaller glyph may still fit.
    BftRecord record;
    // The offset and the count are 16 bits: a glyph that does not fit the pool
    // any more is written empty.
    if (pool.size() + count <= 65535) {
      record.width = glyph.width;
      record.height = glyph.height;
      record.offset = static_cast<uint16_t>(count ? pool.size() : 0);
      // A pixel list that is too short is filled up with 0, so the pool grows by exactly `count`:
      // a 4 x 2 glyph with 5 pixels gets 3 zeros.
      for (size_t i = 0; i < count; ++i) pool.push_back(i < glyph.pixels.size() ? glyph.pixels[i] : 0);
    }
    records.push_back(record);
  }
  return WriteBftRaw(records, static_cast<uint16_t>(pool.size()), pool, bytePixels);
}

}  // namespace

std::vector<uint8_t> WriteBft16(const std::vector<BftGlyph>& glyphs) { return WriteLaidOut(glyphs, false); }

std::vector<uint8_t> WriteBft8(const std::vector<BftGlyph>& glyphs) { return WriteLaidOut(glyphs, true); }

std::vector<uint8_t> WriteBftRaw(const std::vector<BftRecord>& records, uint16_t pixelCount,
                                 const std::vector<uint16_t>& pool, bool bytePixels) {
  std::vector<uint8_t> out;
  // 256 records of 4 bytes and the 2-byte count make 1026.
  out.reserve(1026 + pool.size() * 2);
  for (size_t c = 0; c < 256; ++c) {
    const BftRecord record = c < records.size() ? records[c] : BftRecord{};
    out.push_back(record.width);
    out.push_back(record.height);
    PutLe16(out, record.offset);
  }
  PutLe16(out, pixelCount);
  for (const uint16_t pixel : pool) {
    if (bytePixels) {
      out.push_back(static_cast<uint8_t>(pixel));
    } else {
      PutLe16(out, pixel);
    }
  }
  return out;
}
