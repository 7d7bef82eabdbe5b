#pragma once
#include <cstddef>
#include <cstdint>
#include <zlib.h>

// The data archive "obuk.dat": one gzip stream whose uncompressed content ends with
// a 9-byte trailer ("TB", two unused bytes, the entry count, the directory offset)
// and holds a directory of 24-byte entries (name[16], size, offset; little-endian).

struct ArchiveEntry {
  char name[16];
  uint32_t size;
  uint32_t offset;
};

struct ArchiveDirectoryRecord {
  uint8_t count = 0;
  ArchiveEntry entries[255];
};

extern ArchiveDirectoryRecord ArchiveDirectory;
constexpr size_t ArchivePathCapacity = 128;  // characters, the closing zero included
extern char ArchivePath[ArchivePathCapacity];

// Reads the trailer and the directory. False when the file is missing, not readable,
// not a regular file (a FIFO or a device is refused without waiting on it), not a gzip
// stream, damaged inside its compressed data, or lacks the trailer magic.
// A stream cut short is read as far as it goes; a directory cut short reads as zeros.
// Every loader reopens the archive by its name, so a name that does not fit
// ArchivePath (127 characters at most) is refused before anything is opened: false,
// with ArchivePath and the directory left as they were. A name is never cut.
bool CheckArchive(const char* fileName);

// Closes the file that the loaders keep open from one load to the next (the next load
// opens it again). On Windows an open file cannot be removed or replaced: whoever
// removes an archive the show has read closes it first.
void CloseArchive();

// The named entry's offset and size. A name that is not in the directory gives
// EntryMissing; the last of several entries with the same name is the one used.
constexpr int64_t EntryMissing = -1;
int64_t FindEntryOffset(const char* name);
int64_t FindEntrySize(const char* name);

// Reads the whole named entry into `destination`, at most `capacity` bytes.
// Returns the number of bytes read (0 for a missing entry or an archive that
// cannot be opened).
size_t LoadArchiveFile(const char* name, void* destination, size_t capacity);

// A gz stream on the archive positioned inside one entry, for the loaders that read
// their file piece by piece. An entry ends where the content ends as the check found
// it (its directory may claim more), and reads never go beyond its end: past it,
// GetByte returns -1 and Read returns fewer bytes. Offsets within the entry are
// offsets from the entry's start, as the loaders' file formats give them.
struct EntryStream {
  gzFile file = nullptr;
  uint32_t entryOffset = 0;
  uint32_t entrySize = 0;
  uint32_t position = 0;  // within the entry
  uint32_t generation = 0;  // of the archive check the stream was opened after
};

// Opens the archive and looks the entry up; false (and nothing open) when the archive
// cannot be opened or the entry is missing. Long decompressions on the way look for an
// interrupt (PollLoadInterrupt) as they go. Every open decompresses the archive from
// its start up to the entry, except that the stream a loader closed last is taken up
// again when the next entry lies ahead of where it stands (the same bytes, sooner).
bool OpenEntry(const char* name, EntryStream& stream);
// Moves to an offset within the entry (forward or back).
void SeekEntry(EntryStream& stream, uint32_t offset);
int GetEntryByte(EntryStream& stream);
size_t ReadEntry(EntryStream& stream, void* destination, size_t count);
void CloseEntry(EntryStream& stream);
