#include "assets/Pcx.h"

#include <cstring>
#include <memory>

#include "assets/Archive.h"
#include "base/LibcxxCompat.h"

uint16_t Rgb565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

uint32_t Rgb565ToArgb(uint16_t pixel) {
  if (pixel == 0xFFFF) return 0xFFFFFFFFu;  // the transparent white stays a key
  const uint32_t r = pixel >> 11;
  const uint32_t g = (pixel >> 5) & 0x3F;
  const uint32_t b = pixel & 0x1F;
  return (r << 3) << 16 | (g << 2) << 8 | (b << 3);
}

namespace {

// A 16-bit header field, low byte first; false when the entry ends before it.
bool ReadField16(EntryStream& stream, int32_t& value) {
  const int low = GetEntryByte(stream);
  const int high = GetEntryByte(stream);
  if (low < 0 || high < 0) return false;
  value = low | high << 8;
  return true;
}

}  // namespace

bool LoadPcx(const char* name, uint16_t* destination, size_t capacity) {
  EntryStream stream;
  if (!OpenEntry(name, stream)) return false;

  SeekEntry(stream, 4);
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool header = ReadField16(stream, xmin) && ReadField16(stream, ymin) && ReadField16(stream, xmax) &&
                ReadField16(stream, ymax);
  SeekEntry(stream, 65);
  const int planes = GetEntryByte(stream);
  int32_t bytesPerLine = 0;
  header = header && planes >= 0 && ReadField16(stream, bytesPerLine);
  const int32_t width = xmax - xmin + 1;
  const int32_t height = ymax - ymin + 1;
  // The colours of a pixel come from three planes of bytesPerLine bytes each; a
  // header that cannot hold the width that way describes no picture we can decode.
  if (!header || (width > 0 && (planes < 3 || bytesPerLine < width))) {
    CloseEntry(stream);
    return false;
  }
  if (width <= 0 || height <= 0) {
    CloseEntry(stream);
    return true;
  }

  const size_t lineBytes = static_cast<size_t>(planes) * static_cast<size_t>(bytesPerLine);
  // Only the first `width` bytes of the first three planes are ever looked at.
  const size_t usedBytes = 2 * static_cast<size_t>(bytesPerLine) + static_cast<size_t>(width);
  // Every byte of the line is written before it is used, so it need not be cleared.
  const auto lineStorage = std::make_unique_for_overwrite<uint8_t[]>(lineBytes);
  uint8_t* const line = lineStorage.get();
  const uint8_t* red = line;
  const uint8_t* green = red + bytesPerLine;
  const uint8_t* blue = green + bytesPerLine;

  SeekEntry(stream, 128);
  // Rows past the destination's end would be decoded only to be dropped, so the
  // decoding stops with the last row that has a pixel in it.
  const size_t usefulRows = (capacity + static_cast<size_t>(width) - 1) / static_cast<size_t>(width);
  const size_t rows = usefulRows < static_cast<size_t>(height) ? usefulRows : static_cast<size_t>(height);
  bool ended = false;
  bool lineIsWhite = false;
  for (size_t y = 0; y < rows; ++y) {
    // Runs cover the whole scan line (all planes) and stop at its end. Bytes beyond
    // the entry read as the end-of-file value, which decodes as runs of 0xFF: once the
    // entry has ended, the rest of the line and every further line are all 0xFF.
    size_t filled = 0;
    if (ended) {
      if (!lineIsWhite) std::memset(line, 0xFF, usedBytes);
      lineIsWhite = true;
      filled = lineBytes;
    }
    while (filled < lineBytes) {
      const int c = GetEntryByte(stream);
      const int value = (c >= 0 && (c & 0xC0) == 0xC0) ? GetEntryByte(stream) : c;
      if (value < 0) {
        ended = true;
        if (filled < usedBytes) std::memset(line + filled, 0xFF, usedBytes - filled);
        break;
      }
      if ((c & 0xC0) == 0xC0) {
        size_t count = static_cast<size_t>(c & 0x3F);
        if (count > lineBytes - filled) count = lineBytes - filled;
        std::memset(line + filled, value, count);
        filled += count;
      } else {
        line[filled++] = static_cast<uint8_t>(c);
      }
    }
    const size_t start = y * static_cast<size_t>(width);
    size_t end = start + static_cast<size_t>(width);
    if (end > capacity) end = capacity;
    uint16_t* out = destination + start;
    for (size_t x = 0; x < end - start; ++x) out[x] = Rgb565(red[x], green[x], blue[x]);
  }
  CloseEntry(stream);
  return true;
}
