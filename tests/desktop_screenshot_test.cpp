// Where F12 puts its pictures: the user's folders, found even without HOME, and never
// the current folder, which under the installed launcher is the show's data folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/desktop/DesktopInternal.h"

namespace {

namespace fs = std::filesystem;

// Sets or (with nullptr) unsets an environment variable for one test, and puts it back.
struct ScopedEnv {
  std::string name;
  bool had = false;
  std::string old;
  ScopedEnv(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) {
      had = true;
      old = v;
    }
    if (value)
      ::setenv(n, value, 1);
    else
      ::unsetenv(n);
  }
  ~ScopedEnv() {
    if (had)
      ::setenv(name.c_str(), old.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

std::string FreshFolder(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("obuk-shot-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

TEST(DesktopScreenshot, TheFolderComesFromTheUsersFoldersNeverTheCurrentOne) {
  const std::string config = FreshFolder("config");  // no user-dirs.dirs in it
  const std::string home = FreshFolder("home");
  const std::string pictures = FreshFolder("home-with-pictures");
  fs::create_directories(fs::path(pictures) / "Pictures");
  const std::string temporary = FreshFolder("tmp");
  const std::string data = FreshFolder("data");
  const fs::path before = fs::current_path();
  fs::current_path(data);  // where the launcher starts the show
  ScopedEnv xdgConfig("XDG_CONFIG_HOME", config.c_str());
  ScopedEnv xdgPictures("XDG_PICTURES_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", temporary.c_str());

  // What the password database gives this user: the home folder when HOME is unset.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  std::string byUser = entry->pw_dir;
  if (fs::is_directory(fs::path(byUser) / "Pictures")) byUser = (fs::path(byUser) / "Pictures").string();
  if (!fs::is_directory(byUser)) byUser = temporary;

  struct Case {
    const char* name;
    const char* homeValue;
    std::string folder;
  };
  const Case cases[] = {
      {"HOME with a Pictures folder", pictures.c_str(), pictures + "/Pictures"},
      {"HOME without one", home.c_str(), home},
      {"HOME unset", nullptr, byUser},
      {"HOME empty", "", byUser},
      {"HOME a folder that is not there", "/nonexistent/obuk-home", temporary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv homeVar("HOME", c.homeValue);
    const std::string path = DesktopScreenshotPath();
    EXPECT_EQ(FolderOf(path), c.folder);
    EXPECT_NE(FolderOf(path), data);
    EXPECT_EQ(fs::path(path).filename().string().rfind("obuk-", 0), 0u) << path;
    EXPECT_EQ(fs::path(path).extension(), ".png");
  }
  fs::current_path(before);
  for (const std::string& dir : {config, home, pictures, temporary, data}) fs::remove_all(dir);
}

}  // namespace
