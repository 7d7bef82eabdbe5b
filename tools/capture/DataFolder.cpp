/*
 * Picks the folder the show is played from by looking for obuk.dat, and words the note that
 * explains the choice. The installed folders are worked out from the running program's real path
 * and passed in by the caller, so the choice itself depends only on its arguments and the disk.
 * When nothing is found a folder is still returned, with a note saying where the search went.
 */
#include "DataFolder.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The build gives the data folders relative to the commands' folder, one for each
// installation layout, separated by colons.
#ifndef OBUK_INSTALLED_DATA
#define OBUK_INSTALLED_DATA ""
#endif

// The error_code form keeps an unreadable or missing folder from throwing; it just counts as
// having no archive.
bool HasArchive(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "obuk.dat", error);
}

std::string Absolute(const std::string& folder) {
  std::error_code error;
  const fs::path path = fs::absolute(folder, error);
  std::string normal = (error ? fs::path(folder) : path).lexically_normal().string();
  // Normalizing keeps a trailing slash, so /x/data/ is shortened to /x/data, but the root stays
  // "/".
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

DataFolderChoice ChooseDataFolder(const std::string& given, const std::string& current,
                                  const std::vector<std::string>& installed) {
  if (!given.empty()) {
    // A folder that is not there is reported as the folder cannot be entered.
    std::error_code error;
    if (HasArchive(given) || !fs::is_directory(given, error)) return {given, ""};
    return {given, "obuk-capture: no obuk.dat in " + Absolute(given) + ", the folder --data names"};
  }
  if (HasArchive(current)) return {current, ""};
  for (const std::string& folder : installed)
    if (HasArchive(folder))
      return {folder, "obuk-capture: no obuk.dat in the current folder " + Absolute(current) +
                          "; playing the installed data in " + folder};
  std::string checked;
  // Three folders read " (nor in A, B or C)"; the first is tested before the last, so a single one
  // reads " (nor in A)".
  for (size_t i = 0; i < installed.size(); ++i)
    checked += (i == 0 ? " (nor in " : i + 1 == installed.size() ? " or " : ", ") + installed[i];
  if (!checked.empty()) checked += ")";
  return {current, "obuk-capture: no obuk.dat in the current folder " + Absolute(current) + checked +
                       "; name the data folder with --data DIR"};
}

std::vector<std::string> InstalledDataFolders() {
  std::error_code error;
  // The link gives the program's real place even when it was started through a symlink; where it
  // cannot be read, no installed folders are offered.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::vector<std::string> folders;
  const std::string relative = OBUK_INSTALLED_DATA;
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find(':', start);
    if (end == std::string::npos) end = relative.size();
    // With the program in /opt/x/bin, "../share" gives /opt/x/share; empty entries are passed
    // over.
    if (end > start)
      folders.push_back((program.parent_path() / relative.substr(start, end - start)).lexically_normal().string());
    start = end + 1;
  }
  return folders;
}
