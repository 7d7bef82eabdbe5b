// Feeds arbitrary archives to the archive check, the lookups and the entry readers,
// which must never read or write outside their buffers.
// Input: one byte of mode, then the archive's uncompressed content (mode bit 0 clear:
// compressed here) or the file's bytes as they stand (bit 0 set).
#include <cstring>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::vector<uint8_t> content = BuildArchiveContent({{"load1.pcx", {1, 2, 3, 4, 5}}, {"obuk.raw", {9, 8, 7}}});
  content.insert(content.begin(), 0);
  WriteFuzzSeed("archive", content);
  std::vector<uint8_t> file = GzipBytes(BuildArchiveContent({{"a", {1}}, {"a", {2, 3}}}));
  file.insert(file.begin(), 1);
  WriteFuzzSeed("gzip-file", file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const bool passed = (mode & 1) ? UseFuzzArchiveFile(bytes) : UseFuzzArchiveFile(GzipBytes(bytes, 1));
  if (!passed) return 0;

  std::vector<uint8_t> buffer(static_cast<size_t>(mode >> 1) * 4);
  for (int32_t i = 0; i < ArchiveDirectory.count; ++i) {
    char name[17] = {};
    std::memcpy(name, ArchiveDirectory.entries[i].name, 16);
    FindEntryOffset(name);
    const int64_t entrySize = FindEntrySize(name);
    LoadArchiveFile(name, buffer.data(), buffer.size());

    EntryStream stream;
    if (!OpenEntry(name, stream)) continue;
    uint8_t block[64];
    for (int32_t k = 0; k < 4; ++k) GetEntryByte(stream);
    ReadEntry(stream, block, sizeof block);
    SeekEntry(stream, static_cast<uint32_t>(entrySize / 2));
    GetEntryByte(stream);
    SeekEntry(stream, static_cast<uint32_t>(entrySize + 1));
    GetEntryByte(stream);
    ReadEntry(stream, block, sizeof block);
    CloseEntry(stream);
  }
  return 0;
}
