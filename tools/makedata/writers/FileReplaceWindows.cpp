/*
 * Replaces a file by writing a randomly named temporary one in the target's folder, closing it and
 * moving it over the target. The C runtime's errno values and the Windows error of the move end up
 * in one `failure` code, which gives the error text after the temporary file is deleted.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "writers/FileReplace.h"

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // _write returns an int, so a piece is kept to 1 GiB for its count to stay positive.
    const unsigned piece = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = ::_write(fd, data, piece);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Windows files have no permission bits to give; a plain rename refuses an existing
// target there, so the move is the replacing one.
bool ReplaceFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  namespace fs = std::filesystem;
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const fs::path target = path;
  std::random_device device;
  std::mt19937 random(device());
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = ".obuk-makedata-";
    for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
    temp = target.parent_path() / name;
    // _O_EXCL makes a name already in use fail with EEXIST, which leads to another try with a new
    // name; other errors end the loop. _O_BINARY keeps line feeds from being written as CR LF.
    fd = ::_wopen(temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int failure = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size())) failure = errno ? errno : EIO;
  // The file must be closed before the move, because Windows does not rename it while this
  // descriptor holds it open.
  if (::_close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failure = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  if (failure == 0) return true;
  ::_wunlink(temp.c_str());
  error = std::strerror(failure);
  return false;
}

// Windows has no file size limit signal.
void ReportFileSizeLimit() {}
