#include <cstring>

#include "music/ModuleBytes.h"
#include "music/Music.h"

namespace {

constexpr char XmMagic[] = "Extended Module: ";
constexpr size_t XmMagicLength = 17;
constexpr uint8_t SyncEffect = 32;  // W

}  // namespace

// libxmp has no use for effect W and would play it as another effect, so the sync
// values are read here and the effects are turned into empty ones before loading.
bool ExtractXmSyncs(std::vector<uint8_t>& bytes, std::vector<XmSyncPoint>& syncs) {
  syncs.clear();
  const size_t size = bytes.size();
  if (size < 80 || std::memcmp(bytes.data(), XmMagic, XmMagicLength) != 0) return false;
  const uint32_t headerSize = ReadU32(bytes, 60);
  const uint32_t channels = ReadU16(bytes, 68);
  const uint32_t patterns = ReadU16(bytes, 70);
  if (channels == 0 || channels > 64 || headerSize < 20) return false;

  size_t at = 60 + static_cast<size_t>(headerSize);
  for (uint32_t pattern = 0; pattern < patterns; ++pattern) {
    if (at + 9 > size) break;  // a module cut short: the remaining patterns are gone
    const uint32_t patternHeader = ReadU32(bytes, at);
    const uint32_t rows = ReadU16(bytes, at + 5);
    const uint32_t dataSize = ReadU16(bytes, at + 7);
    if (patternHeader < 9) return false;
    const size_t dataStart = at + patternHeader;
    if (dataStart > size) break;
    const size_t dataEnd = dataStart + dataSize < size ? dataStart + dataSize : size;

    size_t p = dataStart;
    for (uint32_t row = 0; row < rows && p < dataEnd; ++row) {
      for (uint32_t channel = 0; channel < channels && p < dataEnd; ++channel) {
        uint8_t flags = bytes[p];
        size_t field = p;
        if (flags & 0x80) {
          ++field;
        } else {
          flags = 0x1F;
        }
        // Positions of the effect fields within this cell, when present.
        size_t effectAt = 0, paramAt = 0;
        size_t next = field;
        if (flags & 0x01) ++next;
        if (flags & 0x02) ++next;
        if (flags & 0x04) ++next;
        if (flags & 0x08) effectAt = next++;
        if (flags & 0x10) paramAt = next++;
        if (next > dataEnd) {
          p = dataEnd;
          break;
        }
        if (effectAt && bytes[effectAt] == SyncEffect) {
          const uint8_t value = paramAt ? bytes[paramAt] : 0;
          syncs.push_back({static_cast<uint16_t>(pattern), static_cast<uint16_t>(row),
                           static_cast<uint8_t>(channel), value});
          bytes[effectAt] = 0;
          if (paramAt) bytes[paramAt] = 0;
        }
        p = next;
      }
    }
    at = dataStart + dataSize;
  }
  return true;
}
