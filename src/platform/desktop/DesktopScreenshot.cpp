// Where F12 puts its pictures.
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop/DesktopInternal.h"

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

// XDG_PICTURES_DIR from ~/.config/user-dirs.dirs (a line XDG_PICTURES_DIR="$HOME/Bilder").
std::string UserDirsPictures(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return {};
}

// $HOME, or the user's entry in the password database when HOME is unset (a program
// started with `env -i`, or by a service).
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

// Never the current folder: the installed launcher starts the show in its data folder,
// which is read-only for a user and, for root, the package's own, which a purge would
// leave behind with a picture in it. Without any home folder the pictures go to the
// temporary folder.
fs::path DesktopPicturesFolder() {
  std::error_code error;
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg && fs::is_directory(xdg, error)) return xdg;
  const std::string home = HomeFolder();
  if (!home.empty()) {
    const std::string fromDirs = UserDirsPictures(home);
    if (!fromDirs.empty() && fs::is_directory(fromDirs, error)) return fromDirs;
    const fs::path pictures = fs::path(home) / "Pictures";
    if (fs::is_directory(pictures, error)) return pictures;
    if (fs::is_directory(home, error)) return home;
  }
  const fs::path temporary = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : temporary;
}
#endif

namespace {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace

fs::path DesktopScreenshotPath() {
  const std::tm local = LocalTime(std::time(nullptr));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const fs::path folder = DesktopPicturesFolder();
  std::error_code error;
  for (int n = 0;; ++n) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the chained +.
    std::string name = "obuk-";
    name += stamp;
    if (n) {
      name += '-';
      name += std::to_string(n);
    }
    name += ".png";
    const fs::path path = folder / name;
    if (!fs::exists(path, error)) return path;
  }
}
