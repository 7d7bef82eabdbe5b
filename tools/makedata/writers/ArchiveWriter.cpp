#include "writers/ArchiveWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildArchiveContent(const std::vector<ArchiveFile>& files) {
  // The count is one byte: an archive holds at most 255 entries.
  const size_t count = std::min<size_t>(files.size(), 255);
  std::vector<uint8_t> content;
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < count; ++i) {
    offsets.push_back(static_cast<uint32_t>(content.size()));
    content.insert(content.end(), files[i].data.begin(), files[i].data.end());
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(content.size());
  for (size_t i = 0; i < count; ++i) {
    uint8_t name[16] = {};
    std::memcpy(name, files[i].name.data(), std::min<size_t>(files[i].name.size(), 15));
    content.insert(content.end(), name, name + 16);
    PutLe32(content, static_cast<uint32_t>(files[i].data.size()));
    PutLe32(content, offsets[i]);
  }
  content.push_back('T');
  content.push_back('B');
  content.push_back(0);
  content.push_back(0);
  content.push_back(static_cast<uint8_t>(count));
  PutLe32(content, directoryOffset);
  return content;
}

std::vector<uint8_t> GzipBytes(const std::vector<uint8_t>& content, int level) {
  z_stream stream{};
  // Window bits 15 + 16: a gzip wrapper whose header zlib writes without time stamp or name.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // zlib would name the system it was built for in the header's OS byte; the archive is
  // the same file on every system, so it always says Unix (3).
  gz_header header{};
  header.os = 3;
  if (deflateSetHeader(&stream, &header) != Z_OK) {
    deflateEnd(&stream);
    return {};
  }
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(content.size())) + 64);
  stream.next_in = const_cast<Bytef*>(content.data());
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return {};
  return out;
}

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
#ifdef _WIN32
  FILE* f = _wfopen(path.c_str(), L"wb");  // Windows names are UTF-16
#else
  FILE* f = std::fopen(path.c_str(), "wb");
#endif
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
