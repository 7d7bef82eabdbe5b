// Placeholder until the writer is written.
#include "writers/ArchiveWriter.h"
#include <cstdio>
std::vector<uint8_t> BuildArchiveContent(const std::vector<ArchiveFile>&) { return {}; }
std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& c) { return c; }
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
