#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The installed tree holds everything the show needs: the launcher, the programs and
// the data, and the installed capture program plays from the installed data.
TEST(Install, InstalledShowFindsItsData) {
  const std::string prefix = MakeTempDir("install");
  const CommandResult install = RunProgram({"cmake", "--install", OBUK_BINARY_DIR, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.err;
  for (const char* file : {"bin/obuk", "bin/obuk-capture", "bin/obuk-makedata", "libexec/obuk/obuk",
                           "share/obuk/obuk.dat", "share/obuk/tsss.xm", "share/obuk/gosub2.xm", "share/obuk/greet.xm"}) {
    EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file;
  }
  EXPECT_NE(fs::status(fs::path(prefix) / "bin/obuk").permissions() & fs::perms::owner_exec, fs::perms::none);
  const CommandResult run = RunProgram(Argv(prefix + "/bin/obuk-capture", "--data share/obuk --max-seconds 6"), prefix);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "\xE2\x96\xA0 Checking obuk.dat [X]\n");
}

}  // namespace
