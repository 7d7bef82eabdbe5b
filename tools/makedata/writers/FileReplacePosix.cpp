/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target, which
 * works because both are in the same folder. After the temporary file exists, the first error is
 * kept in `failure`, later steps leave it alone, and the file is unlinked before the error is
 * reported.
 */
#include "writers/FileReplace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReplaceFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".obuk-makedata-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The mask can only be read by setting it, so it is put back at once. mkostemp creates the file
  // as 0600; with a mask of 022 the fchmod below makes it 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int failure = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0 || !WriteAll(fd, bytes.data(), bytes.size())) failure = errno ? errno : EIO;
  // Closing can report a write error that came late, so it counts as a failure too.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure == 0) return true;
  ::unlink(temp.c_str());
  error = std::strerror(failure);
  return false;
}

void ReportFileSizeLimit() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &action, nullptr);
}
