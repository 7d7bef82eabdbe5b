// The Debian source package: what it holds, what its control file asks for, lintian's
// view of it, and the version that the changelog gives to every program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string ChangelogVersion() {
  return Trimmed(RunProgram({"dpkg-parsechangelog", "-l", OBUK_SOURCE_DIR "/debian/changelog", "-S", "Version"}).out);
}

#define REQUIRE_DPKG_DEV() \
  ASSERT_TRUE(OnPath("dpkg-source")) << "dpkg-dev is not installed (scripts/setup.sh test installs it)"

// One place for the version: the changelog's first entry, as dpkg reads it, is what
// every program reports.
TEST(DebianSource, EveryProgramReportsTheChangelogsVersion) {
  REQUIRE_DPKG_DEV();
  const std::string version = ChangelogVersion();
  ASSERT_FALSE(version.empty());
  const std::pair<const char*, std::string> programs[] = {
      {"obuk", "obuk " + version + "\n"},
      {"obuk-capture", "obuk-capture " + version + "\n"},
      {"obuk-makedata", "obuk-makedata (OBUK) " + version + "\n"},
  };
  for (const auto& [program, line] : programs) {
    const CommandResult r = RunProgram({std::string(OBUK_BINARY_DIR) + "/" + program, "--version"});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out, line) << program;
  }
}

// The source package is made from the tracked files only, in the native format, with
// its rules, its autopkgtest and no build folder, and lintian finds nothing to mend.
TEST(DebianSource, BuildsFromTheTrackedFilesAndPassesLintian) {
  REQUIRE_DPKG_DEV();
  const std::string dir = MakeTempDir("debian-source");
  const CommandResult made = RunProgram({OBUK_SOURCE_DIR "/scripts/deb-source.sh", dir});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string version = ChangelogVersion();
  const std::string dsc = dir + "/obuk_" + version + ".dsc";
  EXPECT_EQ(Trimmed(made.out), dsc);
  const std::string fields = "\n" + ReadFileBytes(dsc);
  for (const std::string& line : std::vector<std::string>{"\nFormat: 3.0 (native)\n", "\nSource: obuk\n",
                                                          "\nVersion: " + version + "\n", "\nTestsuite: autopkgtest\n",
                                                          "\nArchitecture: any\n"})
    EXPECT_NE(fields.find(line), std::string::npos) << line;
  EXPECT_EQ(fields.find("\nHomepage:"), std::string::npos);

  const CommandResult list = RunProgram({"tar", "-tJf", dir + "/obuk_" + version + ".tar.xz"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::set<std::string> members;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) members.insert(line);
  const std::string top = "obuk-" + version + "/";
  for (const char* file : {"debian/rules", "debian/control", "debian/changelog", "debian/copyright",
                           "debian/source/format", "debian/tests/control", "CMakeLists.txt", "src/main.cpp"})
    EXPECT_EQ(members.count(top + file), 1u) << file;
  for (const std::string& member : members) {
    EXPECT_EQ(member.rfind(top, 0), 0u) << member;
    EXPECT_NE(member.rfind(top + "build", 0), 0u) << member;
    EXPECT_NE(member.rfind(top + ".git/", 0), 0u) << member;
  }
  // The same tree gives the same bytes.
  const std::string again = MakeTempDir("debian-source-again");
  ASSERT_EQ(RunProgram({OBUK_SOURCE_DIR "/scripts/deb-source.sh", again}).status, 0);
  EXPECT_TRUE(ReadFileBytes(dsc) == ReadFileBytes(again + "/obuk_" + version + ".dsc"));

  ASSERT_TRUE(OnPath("lintian")) << "lintian is not installed (scripts/setup.sh test installs it)";
  const CommandResult lintian = RunProgram({"lintian", "--pedantic", "--info", dsc});
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  for (const char* kind : {"E: ", "W: ", "P: "}) EXPECT_EQ(lintian.out.find(kind), std::string::npos) << lintian.out;
}

// The Debian package that owns `path` on this machine, without its architecture.
std::string Owner(const std::string& path) {
  const std::string line = RunProgram({"dpkg-query", "-S", path}).out;
  const size_t colon = line.find_first_of(":,");
  return colon == std::string::npos ? "" : line.substr(0, colon);
}

// Build-Depends lists exactly the packages whose files this build used: those of the
// pkg-config modules it required, zlib's header, GoogleTest's CMake files (for the
// tests alone), CMake and pkg-config; debhelper comes with the compat level.
TEST(DebianSource, BuildDependsAreWhatTheBuildUses) {
  REQUIRE_DPKG_DEV();
  std::ifstream cache(OBUK_BINARY_DIR "/CMakeCache.txt");
  std::set<std::string> used;
  std::string gtestDir;
  for (std::string line; std::getline(cache, line);) {
    const auto value = [&line] { return line.substr(line.find('=') + 1); };
    if (line.rfind("__pkg_config_arguments_", 0) == 0 && value().rfind("REQUIRED;", 0) == 0) {
      const std::string module = value().substr(value().rfind(';') + 1);
      const std::string pc = Trimmed(RunProgram({"pkg-config", "--path", module}).out);
      used.insert(Owner(pc) + " (" + module + ")");
    } else if (line.rfind("ZLIB_INCLUDE_DIR:", 0) == 0) {
      used.insert(Owner(value() + "/zlib.h") + " (zlib)");
    } else if (line.rfind("GTest_DIR:", 0) == 0) {
      gtestDir = value();
    } else if (line.rfind("PKG_CONFIG_EXECUTABLE:", 0) == 0) {
      used.insert(Owner(value()) + " (pkg-config)");
    } else if (line.rfind("CMAKE_COMMAND:", 0) == 0) {
      used.insert(Owner(value()) + " (cmake)");
    }
  }
  ASSERT_FALSE(gtestDir.empty()) << "the tests' build found no GoogleTest";
  used.insert(Owner(gtestDir + "/GTestConfig.cmake") + " <!nocheck> (gtest)");

  const std::string control = ReadFileBytes(OBUK_SOURCE_DIR "/debian/control");
  const size_t start = control.find("\nBuild-Depends:");
  ASSERT_NE(start, std::string::npos);
  size_t end = control.find("\n", start + 1);
  while (end != std::string::npos && end + 1 < control.size() && control[end + 1] == ' ') end = control.find('\n', end + 1);
  std::string field = control.substr(start + 15, end - start - 15);
  std::set<std::string> listed;
  std::istringstream entries(field);
  for (std::string entry; std::getline(entries, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(" \n"));
    entry = Trimmed(entry);
    if (entry.empty() || entry.rfind("debhelper-compat ", 0) == 0) continue;
    listed.insert(entry);
  }
  std::set<std::string> expected;
  for (const std::string& u : used) {
    EXPECT_EQ(u.rfind(" (", 0), std::string::npos) << "no package owns what the build used: " << u;
    expected.insert(u.substr(0, u.rfind(" (")));
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
