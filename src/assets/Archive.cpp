#include "assets/Archive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/LoadInterrupt.h"
#include "base/RegularFile.h"

ArchiveDirectoryRecord ArchiveDirectory;
char ArchivePath[ArchivePathCapacity];

namespace {

// Far beyond any archive: the check runs the stream to its end, or to here when the
// content is longer, and finds the trailer in the nine bytes before.
constexpr uint64_t FarOffset = 100000000;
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

// The stream the last loader closed, kept open for the next one; only valid for
// the archive path and the check it was opened under.
struct KeptStream {
  gzFile file = nullptr;
  uint32_t generation = 0;
  char path[sizeof ArchivePath] = {};
};
KeptStream Kept;
uint32_t CheckGeneration = 0;

void DropKeptStream() {
  if (Kept.file) gzclose(Kept.file);
  Kept = KeptStream{};
}

// Where the content ends as the check found it: the end of the stream, or the far
// offset when it runs on. Nothing lies beyond for an entry to hold, so no read or seek
// goes there; a hostile archive (a small file of endless zeros) would otherwise make
// every loader decompress gigabytes on its way to an entry.
uint64_t ContentEnd = 0;

// The archive as a gz read stream. Only a regular file: a FIFO would block the open
// until someone writes to it, and a device could stream forever.
gzFile OpenArchiveStream(const char* fileName) {
  bool notRegular = false;
  const int fd = OpenRegularFile(fileName, notRegular);
  if (fd < 0) return nullptr;
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  // Larger reads than zlib's default make the decompression up to an entry cheaper.
  gzbuffer(file, 1 << 16);
  return file;
}

// Moves a read stream to `target` (at most ContentEnd) by decompressing up to it piece
// by piece, looking for an interrupt after each piece: zlib's own seek does it in one
// call that can take long. Back means from the start again, as for zlib.
void SkipTo(gzFile file, uint64_t target) {
  static uint8_t scratch[1 << 16];
  z_off_t at = gztell(file);
  if (at < 0 || static_cast<uint64_t>(at) > target) {
    if (gzrewind(file) != 0) return;
    at = 0;
  }
  while (target - static_cast<uint64_t>(at) > sizeof scratch) {
    const int got = gzread(file, scratch, sizeof scratch);
    if (got <= 0) return;  // the stream ends (or fails) before: reads give nothing more
    at += got;
    PollLoadInterrupt();
  }
  gzseek(file, static_cast<z_off_t>(target), SEEK_SET);
}

// Bytes of the content's end that the check keeps while it runs through the stream:
// the trailer, and the directory when it lies there (the builder puts it right
// before the trailer), so that neither needs a second pass from the start.
constexpr size_t TailBytes = 1 << 16;

}  // namespace

void CloseArchive() { DropKeptStream(); }

bool CheckArchive(const char* fileName) {
  DropKeptStream();
  ++CheckGeneration;
  // Cut to fit, the name would open some other file, or none, at every later load.
  if (strnlen(fileName, ArchivePathCapacity) >= ArchivePathCapacity) return false;
  gzFile file = OpenArchiveStream(fileName);
  if (!file) return false;
  // The archive is one gzip stream; zlib would pass any other file through unchanged,
  // and such a file is not an archive.
  if (gzdirect(file)) {
    gzclose(file);
    return false;
  }
  // Run through the content up to its end, or to the far offset when it is longer,
  // keeping its last bytes; the trailer is the last nine of them.
  static uint8_t tail[2 * TailBytes];
  size_t kept = 0;
  uint64_t end = 0;
  while (end < FarOffset) {
    if (kept > TailBytes) {
      std::memmove(tail, tail + kept - TailBytes, TailBytes);
      kept = TailBytes;
    }
    unsigned wanted = static_cast<unsigned>(sizeof tail - kept);
    if (wanted > FarOffset - end) wanted = static_cast<unsigned>(FarOffset - end);
    const int got = gzread(file, tail + kept, wanted);
    if (got <= 0) break;
    kept += static_cast<size_t>(got);
    end += static_cast<uint64_t>(got);
    PollLoadInterrupt();
  }
  int error = Z_OK;
  gzerror(file, &error);
  // A damaged stream fails; one that is merely cut short ends where it ends.
  if ((error != Z_OK && error != Z_BUF_ERROR) || end < TrailerBytes) {
    gzclose(file);
    return false;
  }
  const uint8_t* trailer = tail + kept - TrailerBytes;
  if (trailer[0] != 'T' || trailer[1] != 'B') {
    gzclose(file);
    return false;
  }
  std::snprintf(ArchivePath, sizeof ArchivePath, "%s", fileName);
  const uint8_t count = trailer[4];
  const uint32_t directoryOffset = ReadLe32(trailer + 5);

  // A directory cut short by the end of the content leaves the rest of the table zero.
  static uint8_t table[255 * EntryBytes];
  std::memset(table, 0, sizeof table);
  const size_t tableBytes = static_cast<size_t>(count) * EntryBytes;
  const uint64_t tailStart = end - kept;
  if (directoryOffset >= tailStart) {
    if (directoryOffset < end) {
      const size_t from = static_cast<size_t>(directoryOffset - tailStart);
      const size_t available = std::min(tableBytes, kept - from);
      std::memcpy(table, tail + from, available);
    }
  } else {
    SkipTo(file, directoryOffset);
    gzread(file, table, static_cast<unsigned>(tableBytes));
  }
  ContentEnd = end;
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
  // What of the entry lies inside the content: an entry past its end is empty.
  const uint64_t offset = std::min<uint64_t>(entry->offset, ContentEnd);
  const uint64_t size = std::min<uint64_t>(entry->size, ContentEnd - offset);
  gzFile file = nullptr;
  if (Kept.file && Kept.generation == CheckGeneration && std::strcmp(Kept.path, ArchivePath) == 0 &&
      gztell(Kept.file) >= 0 && static_cast<uint64_t>(gztell(Kept.file)) <= offset) {
    file = Kept.file;
    Kept.file = nullptr;
  } else {
    DropKeptStream();
    file = OpenArchiveStream(ArchivePath);
    if (!file) return false;
  }
  if (size > 0) SkipTo(file, offset);
  stream.file = file;
  stream.entryOffset = static_cast<uint32_t>(offset);
  stream.entrySize = static_cast<uint32_t>(size);
  stream.generation = CheckGeneration;
  return true;
}

void SeekEntry(EntryStream& stream, uint32_t offset) {
  if (!stream.file) return;
  stream.position = offset;
  // Past the entry's end nothing is read, so there is nothing to decompress up to.
  if (offset < stream.entrySize) SkipTo(stream.file, static_cast<uint64_t>(stream.entryOffset) + offset);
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
    // In pieces, each followed by a look for an interrupt.
    size_t piece = wanted - done;
    if (piece > (1u << 22)) piece = 1u << 22;
    const int got = gzread(stream.file, bytes + done, static_cast<unsigned>(piece));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    PollLoadInterrupt();
  }
  stream.position += static_cast<uint32_t>(done);
  return done;
}

void CloseEntry(EntryStream& stream) {
  if (stream.file) {
    // Kept for the next loader unless another stream is kept already or the archive
    // has been checked anew since this one was opened.
    if (!Kept.file && stream.generation == CheckGeneration) {
      Kept.file = stream.file;
      Kept.generation = stream.generation;
      std::snprintf(Kept.path, sizeof Kept.path, "%s", ArchivePath);
    } else {
      gzclose(stream.file);
    }
  }
  stream = EntryStream{};
}
