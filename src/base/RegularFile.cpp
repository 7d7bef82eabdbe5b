#include "base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // no FIFOs to wait for where there is no such flag
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

// Back to blocking reads: a regular file never waits, but the stdio and zlib readers
// that take the descriptor over expect the ordinary mode.
void MakeBlocking(int fd) {
#ifdef F_GETFL
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#else
  (void)fd;
#endif
}

}  // namespace

int OpenRegularFile(const char* fileName, bool& notRegular) {
  notRegular = false;
  const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_BINARY);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    notRegular = true;
    ::close(fd);
    return -1;
  }
  MakeBlocking(fd);
  return fd;
}
