/*
 * Checks an output path, then carries the file from a temporary name to its final one.
 * CheckOutputPath fills target and mode, which CreateOutputTemp needs to place and open the
 * temporary file; CommitOutput or DiscardOutput then ends its life. An fd of -1 and an empty temp
 * mean that nothing is left to close or remove.
 */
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

// umask can be read only by setting it, so it is zeroed and put straight back; it belongs to the
// whole process, so no other thread may create files meanwhile. A mask of 022 gives 0644, one of
// 0777 gives 0600.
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
  // Looks at the name itself without following a link, so that a link can be refused below. A
  // missing file passes: it is a new name.
  const fs::file_status link = fs::symlink_status(absolute, e);
  if (e && e != std::errc::no_such_file_or_directory) {
    error = "cannot reach " + absolute.string() + ": " + e.message();
    return false;
  }
  if (fs::is_symlink(link)) {
    error = absolute.string() + (fs::exists(fs::status(absolute, e)) ? " is a symbolic link: name its file itself, or give a new name"
                                                                        : " is a link to nothing: give a new name or a regular file");
    return false;
  }
  if (fs::exists(link) && !fs::is_regular_file(link)) {
    error = absolute.string() + " is " + KindOf(link.type()) + ": give a new name or a regular file";
    return false;
  }
  const fs::path folder = absolute.parent_path();
  if (!fs::is_directory(folder, e)) {
    error = "there is no folder " + folder.string();
    return false;
  }
  // Only the folder is resolved, since canonical needs a path that exists and the target may be
  // new.
  const fs::path realFolder = fs::canonical(folder, e);
  struct stat info {};
  if (e || (fs::exists(link) && ::stat(absolute.string().c_str(), &info) != 0)) {
    error = "cannot reach " + absolute.string();
    return false;
  }
  file.target = (realFolder / absolute.filename()).string();
  // info is filled only for an existing target. The mask drops the file type: 0100644 becomes
  // 0644.
  file.mode = fs::exists(link) ? static_cast<unsigned>(info.st_mode) & 07777u : NewFileMode();
  return true;
}

bool CreateOutputTemp(OutputFile& file) {
  // In the target's own folder, because a rename cannot cross file systems.
  const std::string pattern = (fs::path(file.target).parent_path() / ".obuk-capture-XXXXXX").string();
  std::string name = pattern;
  const int fd = OpenTempFile(name, file.mode);
  if (fd < 0) return false;
  file.temp = name;
  file.fd = fd;
  return true;
}

bool CreateNamedOutputTemp(const std::string& target, OutputFile& file) {
  file.target = target;
  file.mode = NewFileMode();
  if (!CreateOutputTemp(file)) return false;
  ::close(file.fd);
  file.fd = -1;
  return true;
}

bool CommitOutput(OutputFile& file) {
  if (file.fd >= 0) {
    // A close can report a write that failed late, so it is checked before the target is replaced.
    const bool closed = ::close(file.fd) == 0;
    file.fd = -1;
    if (!closed) {
      // The clean-up's own calls may change errno, which the caller reads.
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
