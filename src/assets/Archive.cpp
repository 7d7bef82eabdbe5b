#include "assets/Archive.h"

#include <climits>
#include <cstdio>
#include <cstring>

ArchiveDirectoryRecord ArchiveDirectory;
char ArchivePath[128];

namespace {

// Far beyond any archive: seeking there runs the stream to its end.
constexpr z_off_t FarOffset = 100000000;
constexpr int TrailerBytes = 9;
constexpr int EntryBytes = 24;

uint32_t ReadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The last directory entry of that name (names are compared byte for byte; a name
// field is at most its 16 bytes even when a damaged directory leaves out the zero).
const ArchiveEntry* FindEntry(const char* name) {
  const size_t length = std::strlen(name);
  const ArchiveEntry* found = nullptr;
  for (int32_t i = 0; i < ArchiveDirectory.count; ++i) {
    const ArchiveEntry& entry = ArchiveDirectory.entries[i];
    if (strnlen(entry.name, sizeof entry.name) == length && std::memcmp(entry.name, name, length) == 0) {
      found = &entry;
    }
  }
  return found;
}

}  // namespace

bool CheckArchive(const char* fileName) {
  gzFile file = gzopen(fileName, "rb");
  if (!file) return false;
  gzbuffer(file, 1 << 16);
  // The archive is one gzip stream; zlib would pass any other file through unchanged,
  // and such a file is not an archive.
  if (gzdirect(file)) {
    gzclose(file);
    return false;
  }
  // Run to the end of the content (zlib seeks lazily: the read makes the skip happen
  // and stops at the end), then step back onto the trailer.
  gzseek(file, FarOffset, SEEK_SET);
  const bool beyondEnd = gzgetc(file) < 0;
  const z_off_t end = beyondEnd ? gztell(file) : FarOffset;
  if (end < TrailerBytes || gzseek(file, end - TrailerBytes, SEEK_SET) < 0) {
    gzclose(file);
    return false;
  }
  uint8_t trailer[TrailerBytes];
  if (gzread(file, trailer, TrailerBytes) != TrailerBytes || trailer[0] != 'T' || trailer[1] != 'B') {
    gzclose(file);
    return false;
  }
  std::snprintf(ArchivePath, sizeof ArchivePath, "%s", fileName);
  const uint8_t count = trailer[4];
  const uint32_t directoryOffset = ReadLe32(trailer + 5);

  // A directory cut short by the end of the stream leaves the rest of the table zero.
  static uint8_t table[255 * EntryBytes];
  std::memset(table, 0, sizeof table);
  if (gzseek(file, static_cast<z_off_t>(directoryOffset), SEEK_SET) >= 0) {
    gzread(file, table, static_cast<unsigned>(count) * EntryBytes);
  }
  ArchiveDirectory = ArchiveDirectoryRecord{};
  ArchiveDirectory.count = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* bytes = table + i * EntryBytes;
    ArchiveEntry& entry = ArchiveDirectory.entries[i];
    std::memcpy(entry.name, bytes, sizeof entry.name);
    entry.size = ReadLe32(bytes + 16);
    entry.offset = ReadLe32(bytes + 20);
  }
  gzclose(file);
  return true;
}

int64_t FindEntryOffset(const char* name) {
  const ArchiveEntry* entry = FindEntry(name);
  return entry ? static_cast<int64_t>(entry->offset) : EntryMissing;
}

int64_t FindEntrySize(const char* name) {
  const ArchiveEntry* entry = FindEntry(name);
  return entry ? static_cast<int64_t>(entry->size) : EntryMissing;
}

size_t LoadArchiveFile(const char* name, void* destination, size_t capacity) {
  EntryStream stream;
  if (!OpenEntry(name, stream)) return 0;
  const size_t got = ReadEntry(stream, destination, capacity);
  CloseEntry(stream);
  return got;
}

bool OpenEntry(const char* name, EntryStream& stream) {
  stream = EntryStream{};
  const ArchiveEntry* entry = FindEntry(name);
  if (!entry) return false;
  gzFile file = gzopen(ArchivePath, "rb");
  if (!file) return false;
  // Larger reads than zlib's default make the decompression up to the entry cheaper.
  gzbuffer(file, 1 << 16);
  stream.file = file;
  stream.entryOffset = entry->offset;
  stream.entrySize = entry->size;
  gzseek(file, static_cast<z_off_t>(entry->offset), SEEK_SET);
  return true;
}

void SeekEntry(EntryStream& stream, uint32_t offset) {
  if (!stream.file) return;
  stream.position = offset;
  gzseek(stream.file, static_cast<z_off_t>(stream.entryOffset) + static_cast<z_off_t>(offset), SEEK_SET);
}

int GetEntryByte(EntryStream& stream) {
  if (!stream.file || stream.position >= stream.entrySize) return -1;
  const int c = gzgetc(stream.file);
  if (c >= 0) ++stream.position;
  return c;
}

size_t ReadEntry(EntryStream& stream, void* destination, size_t count) {
  if (!stream.file || stream.position >= stream.entrySize) return 0;
  size_t wanted = stream.entrySize - stream.position;
  if (count < wanted) wanted = count;
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < wanted) {
    size_t piece = wanted - done;
    if (piece > (1u << 30)) piece = 1u << 30;
    const int got = gzread(stream.file, bytes + done, static_cast<unsigned>(piece));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  stream.position += static_cast<uint32_t>(done);
  return done;
}

void CloseEntry(EntryStream& stream) {
  if (stream.file) gzclose(stream.file);
  stream = EntryStream{};
}
