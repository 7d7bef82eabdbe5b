#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstallTree.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

CommandResult Install(const std::string& prefix) {
  return RunProgram({"cmake", "--install", OBUK_BINARY_DIR, "--prefix", prefix});
}

// The installed tree holds everything the show needs: the launcher, the programs and
// the data, and the installed capture program plays from the installed data. A plain
// install takes the developer's layout and none of the package's own files.
TEST(Install, InstalledShowFindsItsData) {
  const std::string prefix = MakeTempDir("install");
  const CommandResult install = Install(prefix);
  ASSERT_EQ(install.status, 0) << install.err;
  for (const char* file : {"bin/obuk", "bin/obuk-capture", "bin/obuk-makedata", "libexec/obuk/obuk",
                           "share/obuk/obuk.dat", "share/obuk/tsss.xm", "share/obuk/gosub2.xm", "share/obuk/greet.xm"}) {
    EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file;
  }
  for (const std::string& file : SharedInstallFiles()) EXPECT_TRUE(fs::exists(fs::path(prefix) / "share" / file)) << file;
  for (const char* file : {"games", "lib/games", "share/games", "share/lintian"})
    EXPECT_FALSE(fs::exists(fs::path(prefix) / file)) << file;
  EXPECT_NE(fs::status(fs::path(prefix) / "bin/obuk").permissions() & fs::perms::owner_exec, fs::perms::none);
  // A prefix of one's own is on the PATH, wherever it lies: the menu entry names the command.
  EXPECT_NE(ReadFileBytes(prefix + "/share/applications/org.obuk.obuk.desktop").find("\nExec=obuk\n"), std::string::npos);
  const CommandResult run = RunProgram(Argv(prefix + "/bin/obuk-capture", "--data share/obuk --max-seconds 6"), prefix);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "\xE2\x96\xA0 Checking obuk.dat [X]\n");
  // Without --data, from a folder without the data, it plays the installed data and says so.
  const std::string elsewhere = MakeTempDir("install-elsewhere");
  const CommandResult found = RunProgram(Argv(prefix + "/bin/obuk-capture", "--max-seconds 6"), elsewhere);
  EXPECT_EQ(found.status, 3) << found.err;
  EXPECT_EQ(found.out, "\xE2\x96\xA0 Checking obuk.dat [X]\n");
  EXPECT_EQ(found.err.rfind("obuk-capture: no obuk.dat in the current folder " + elsewhere +
                                "; playing the installed data in " + prefix + "/share/obuk\n",
                            0),
            0u)
      << found.err;
}

// The launcher starts the show in its data folder from anywhere, also through a link.
TEST(Install, LauncherFindsTheDataFromAnyFolderAndThroughALink) {
  const std::string prefix = MakeTempDir("install-launcher");
  ASSERT_EQ(Install(prefix).status, 0);
  const fs::path elsewhere = fs::path(prefix) / "some/other/folder";
  fs::create_directories(elsewhere);
  fs::create_symlink(fs::path(prefix) / "bin/obuk", elsewhere / "obuk-link");
  const std::string found = "\xE2\x96\xA0 Checking obuk.dat [X]\n";
  EXPECT_EQ(LauncherFirstLine(prefix + "/bin/obuk", elsewhere.string()), found);
  EXPECT_EQ(LauncherFirstLine((elsewhere / "obuk-link").string(), "/"), found);
  // The program alone, started from a folder without the data, does not find it.
  EXPECT_EQ(LauncherFirstLine(prefix + "/libexec/obuk/obuk", elsewhere.string()),
            "\xE2\x96\xA0 Checking obuk.dat [v] ERROR!\n");
}

}  // namespace
