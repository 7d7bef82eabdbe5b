/*
 * Thin wrappers over POSIX calls that keep no state between calls; a failed temporary file or move
 * leaves errno as the system set it for the caller to report.
 */
#include "CapturePlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

bool ErrorsToTerminal() { return ::isatty(2) != 0; }

int OpenTempFile(std::string& name, unsigned mode) {
  // mkostemp writes the chosen name into its argument, so it gets a terminated copy; on failure
  // `name` keeps its template.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  name = buffer.data();
  ::fchmod(fd, static_cast<mode_t>(mode));
  return fd;
}

bool MoveReplacing(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

const char* const ProgramSearchPlaces = "which is not on the PATH (install the ffmpeg package)";

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string dirs = path;
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t stop = dirs.find(':', at);
    if (stop == std::string::npos) stop = dirs.size();
    // An empty PATH entry means the current folder: "/usr/bin::/bin" tries ./ffmpeg second.
    const std::string dir = stop > at ? dirs.substr(at, stop - at) : ".";
    const std::string candidate = dir + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = stop + 1;
  }
  return {};
}
