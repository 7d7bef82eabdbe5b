#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes the data archive: the entries' data one after another, the directory of
// 24-byte entries (name[16], size, offset, little-endian), the 9-byte trailer
// ("TB", two zero bytes, count, directory offset), all in one gzip stream.

// At most 255 files (the count is one byte); later ones are left out.
struct ArchiveFile {
  std::string name;  // at most 15 bytes; longer names are cut
  std::vector<uint8_t> data;
};

// The uncompressed content of an archive of these files, in this order.
std::vector<uint8_t> BuildArchiveContent(const std::vector<ArchiveFile>& files);

// A gzip stream of `content` with no time stamp or file name, so that the same
// content always gives the same bytes. `level` is zlib's compression level (0 stores).
std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& content, int level = 9);

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
