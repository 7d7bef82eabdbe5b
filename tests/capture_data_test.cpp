// Where obuk-capture takes the show's data from, and what it says when it finds none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
const std::string CheckFailed = "\xE2\x96\xA0 Checking obuk.dat [v] ERROR!\n";
const std::string CheckPassed = "\xE2\x96\xA0 Checking obuk.dat [X]\n";

// Outside a data folder the show still ends as it does without its archive, and a line
// before it names the folder checked (and, without --data, the installed data folders
// the build's own program would have tried) and the option that names another one.
TEST(CaptureData, WithoutObukDatTheFolderCheckedAndTheOptionAreNamed) {
  const std::string empty = MakeTempDir("capture-data-empty");
  // The build's program lies in the build folder: its installed layouts' data folders
  // would be share/obuk and share/games/obuk beside it.
  const std::string beside = fs::path(OBUK_BINARY_DIR).parent_path().string();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string line;
  };
  const Case cases[] = {
      {"current folder", {},
       "obuk-capture: no obuk.dat in the current folder " + empty + " (nor in " + beside + "/share/obuk or " + beside +
           "/share/games/obuk); name the data folder with --data DIR\n"},
      {"named folder", {"--data", empty}, "obuk-capture: no obuk.dat in " + empty + ", the folder --data names\n"},
      {"named by a relative path", {"--data", "."}, "obuk-capture: no obuk.dat in " + empty + ", the folder --data names\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {Capture};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const CommandResult r = RunProgram(argv, empty);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CheckFailed);
    EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
  }
}

// A data folder, current or named, is played without a word about where it is.
TEST(CaptureData, ADataFolderIsPlayedWithoutANote) {
  const std::string elsewhere = MakeTempDir("capture-data-elsewhere");
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {Argv(Capture, "--max-seconds 5"), OBUK_DATA_DIR},
      {{Capture, "--data", OBUK_DATA_DIR, "--max-seconds", "5"}, elsewhere},
  };
  for (const auto& [argv, dir] : runs) {
    SCOPED_TRACE(dir);
    const CommandResult r = RunProgram(argv, dir);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, CheckPassed);
    EXPECT_EQ(r.err.find("obuk.dat"), std::string::npos) << r.err;
  }
}

}  // namespace
