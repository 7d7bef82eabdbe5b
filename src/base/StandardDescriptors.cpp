#include "base/StandardDescriptors.h"

#ifdef _WIN32

// The Windows C runtime keeps descriptors 0 to 2 for the standard streams whether or
// not they have a handle: a file it opens never takes one of their numbers.
bool KeepStandardDescriptorsOpen() { return true; }

#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one: the lower ones are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

#endif
