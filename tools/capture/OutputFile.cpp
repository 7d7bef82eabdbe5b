#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "CapturePlatform.h"

namespace fs = std::filesystem;

namespace {

const char* KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    case fs::file_type::fifo:
      return "a pipe";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

unsigned NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The owner can always read and write what was asked for: a mask that says otherwise
  // (the browser build's file system reports one that clears every bit) would leave a file
  // nobody can open.
  return (0666u & ~static_cast<unsigned>(mask)) | 0600u;
}

}  // namespace

bool CheckOutputPath(const std::string& path, OutputFile& file, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "needs a file name";
    return false;
  }
  std::error_code e;
  const fs::path absolute = fs::absolute(path, e).lexically_normal();
  const fs::file_status status = fs::status(absolute, e);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      error = absolute.string() + " is " + KindOf(status.type()) + ": give a new name or a regular file";
      return false;
    }
    struct stat info {};
    const fs::path real = fs::canonical(absolute, e);
    if (e || ::stat(real.string().c_str(), &info) != 0) {
      error = "cannot reach " + absolute.string();
      return false;
    }
    file.target = real.string();
    file.mode = static_cast<unsigned>(info.st_mode) & 07777u;
    return true;
  }
  if (fs::is_symlink(fs::symlink_status(absolute, e))) {
    error = absolute.string() + " is a link to nothing: give a new name or a regular file";
    return false;
  }
  const fs::path folder = absolute.parent_path();
  if (!fs::is_directory(folder, e)) {
    error = "there is no folder " + folder.string();
    return false;
  }
  file.target = (fs::canonical(folder, e) / absolute.filename()).string();
  file.mode = NewFileMode();
  return true;
}

bool CreateOutputTemp(OutputFile& file) {
  const std::string pattern = (fs::path(file.target).parent_path() / ".obuk-capture-XXXXXX").string();
  std::string name = pattern;
  const int fd = OpenTempFile(name, file.mode);
  if (fd < 0) return false;
  file.temp = name;
  file.fd = fd;
  return true;
}

bool CommitOutput(OutputFile& file) {
  if (file.fd >= 0) {
    const bool closed = ::close(file.fd) == 0;
    file.fd = -1;
    if (!closed) {
      const int saved = errno;
      DiscardOutput(file);
      errno = saved;
      return false;
    }
  }
  if (!MoveReplacing(file.temp, file.target)) {
    const int saved = errno;
    DiscardOutput(file);
    errno = saved;
    return false;
  }
  file.temp.clear();
  return true;
}

void DiscardOutput(OutputFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
  file.temp.clear();
}
