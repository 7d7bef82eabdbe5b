#include <cstring>

#include "music/Music.h"

namespace {

bool HasAt(const std::vector<uint8_t>& bytes, size_t at, const char* tag) {
  const size_t length = std::strlen(tag);
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, tag, length) == 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A MOD names its kind by four bytes after its 31 sample headers and its order list.
bool IsModTag(const std::vector<uint8_t>& bytes) {
  constexpr size_t TagAt = 1080;
  if (bytes.size() < TagAt + 4) return false;
  const uint8_t* tag = bytes.data() + TagAt;
  static const char* const Tags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD61", "CD81", "OKTA", "OCTA"};
  for (const char* known : Tags)
    if (std::memcmp(tag, known, 4) == 0) return true;
  // "6CHN", "8CHN": up to nine channels; "10CH" to "32CH" beyond.
  if (IsDigit(tag[0]) && tag[0] != '0' && std::memcmp(tag + 1, "CHN", 3) == 0) return true;
  if (IsDigit(tag[0]) && IsDigit(tag[1]) && tag[2] == 'C' && tag[3] == 'H') {
    const int32_t channels = (tag[0] - '0') * 10 + (tag[1] - '0');
    return channels >= 1 && channels <= 32;
  }
  return false;
}

}  // namespace

ModuleFormat RecogniseModule(const std::vector<uint8_t>& bytes) {
  if (HasAt(bytes, 0, "Extended Module: ")) return ModuleFormat::Xm;
  if (HasAt(bytes, 0, "IMPM")) return ModuleFormat::It;
  if (HasAt(bytes, 44, "SCRM")) return ModuleFormat::S3m;
  if (IsModTag(bytes)) return ModuleFormat::Mod;
  return ModuleFormat::None;
}
