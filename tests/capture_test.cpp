#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
const std::string CheckLine = "\xE2\x96\xA0 Checking obuk.dat [X]\n";


std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Capture, ADisplayThatCannotOpenEndsWithThePtcErrorAndStatus1) {
  const std::string dir = MakeSilentShowData("capture-refuse-all");
  const CommandResult r = RunProgram(Argv(Capture, "--refuse-display all"), dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, CheckLine + "ptc error: N\xC3\xA4hopps... skit i det d\xC3\xA5!!(PTC error!!!\n)\n");
}

TEST(Capture, AFirstOpenThatFailsFallsBackTo1126) {
  const std::string dir = MakeSilentShowData("capture-refuse-first");
  const CommandResult r = RunProgram(Argv(Capture, "--refuse-display first --max-seconds 6"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out.find("ptc error"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("display 1126"), std::string::npos) << r.err;
}

TEST(Capture, PicturesAreNamedByVirtualMillisecondsUpToTheBound) {
  const std::string dir = MakeSilentShowData("capture-png");
  const std::string png = dir + "/png";
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 2 --png png --at 0.25,1.5 --every 1"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("stopped past the bound of 2.000 virtual seconds"), std::string::npos) << r.err;
  const std::set<std::string> expected = {"0000000.png", "0000250.png", "0001000.png", "0001500.png", "0002000.png"};
  EXPECT_EQ(Names(png), expected);
  // At 1.5 s the output-mode menu shows: the text screen is kept at 640 x 400.
  const std::string bytes = ReadFileBytes(fs::path(png) / "0001500.png");
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8));
}

TEST(Capture, RunsAreIdenticalAndTheTraceReadsAsLines) {
  const std::string dir = MakeSilentShowData("capture-twice");
  // The menu takes its first four seconds; the show starts after it.
  const std::string options = "--trace --max-seconds 8 --keys 6:Escape,6.5:Escape --png ";
  const CommandResult a = RunProgram(Argv(Capture, options + "a --every 1"), dir);
  const CommandResult b = RunProgram(Argv(Capture, options + "b --every 1"), dir);
  EXPECT_EQ(a.status, 3);
  EXPECT_EQ(a.out, b.out);
  // The summary names the folder written, which differs; everything before it is the same.
  EXPECT_EQ(a.err.substr(0, a.err.rfind("obuk-capture: wrote")), b.err.substr(0, b.err.rfind("obuk-capture: wrote")));
  const std::set<std::string> names = Names(dir + "/a");
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(names, Names(dir + "/b"));
  for (const std::string& name : names)
    EXPECT_EQ(ReadFileBytes(fs::path(dir) / "a" / name), ReadFileBytes(fs::path(dir) / "b" / name)) << name;

  const std::regex event(R"(\d+\.\d{3} (start|end|music|sync) \S.*)");
  std::istringstream in(a.err);
  std::string line;
  int events = 0;
  bool music = false;
  while (std::getline(in, line)) {
    if (line.rfind("obuk-capture: ", 0) == 0) continue;
    EXPECT_TRUE(std::regex_match(line, event)) << line;
    ++events;
    music = music || line.find(" music tsss.xm") != std::string::npos;
  }
  EXPECT_GT(events, 0);
  EXPECT_TRUE(music) << a.err;
}

TEST(Capture, MistakesInTheOptionsEndWithStatus2) {
  const std::string dir = MakeSilentShowData("capture-options");
  for (const char* options : {"--bogus", "--keys 5", "--keys 1:Nope", "--menu-keys x:y", "--max-seconds -1",
                              "--png out", "--at 1", "--every 0", "--data", "--trace=1", "--data nowhere"}) {
    const CommandResult r = RunProgram(Argv(Capture, options), dir);
    EXPECT_EQ(r.status, 2) << options;
    EXPECT_EQ(r.out, "") << options;
    EXPECT_NE(r.err.find("obuk-capture: "), std::string::npos) << options;
  }
  const CommandResult help = RunProgram({Capture, "--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--menu-keys"), std::string::npos);
}

}  // namespace
