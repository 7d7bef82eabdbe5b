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

TEST(Capture, TimesThatBinaryFractionsCannotHoldAreTheirMilliseconds) {
  // 1.001 and 2.002 are a hair below their thousandths as doubles: the names and the steps
  // are still whole milliseconds.
  const std::string dir = MakeSilentShowData("capture-decimal-every");
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 3 --png png --every 1.001"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(Names(dir + "/png"), (std::set<std::string>{"0000000.png", "0001001.png", "0002002.png", "0003003.png"}));

  // 32.3 s is tick 2261 exactly, and 32.3 as a double a hair below it: its picture is that
  // of tick 2261 (as at 32.31 s), not of tick 2260 (as at 32.29 s), and the title part
  // draws a new picture at every tick there.
  const std::string data = MakeTempDir("capture-decimal-at");
  const CommandResult at = RunProgram({Capture, "--data", OBUK_DATA_DIR, "--max-seconds", "33", "--png", data + "/png",
                                       "--at", "32.29,32.3,32.31"}, data);
  EXPECT_EQ(at.status, 3) << at.err;
  ASSERT_EQ(Names(data + "/png"), (std::set<std::string>{"0032290.png", "0032300.png", "0032310.png"}));
  const std::string tick2261 = ReadFileBytes(data + "/png/0032310.png");
  EXPECT_TRUE(ReadFileBytes(data + "/png/0032300.png") == tick2261);
  EXPECT_FALSE(ReadFileBytes(data + "/png/0032290.png") == tick2261);
}

TEST(Capture, PicturesAskedForPastTheRunsEndAreStatus2WithALine) {
  // With the show's data, "20:Escape,21:y" quits at 21 s with status 0; the silent show
  // runs to its bound.
  const std::string real = std::string("--data ") + OBUK_DATA_DIR + " --keys 20:Escape,21:y --png png ";
  const std::string silent = MakeSilentShowData("capture-after-end");
  struct Case {
    std::string options;
    int status;
    std::set<std::string> written;
    const char* says;  // nullptr: no such line
  };
  const Case cases[] = {
      {real + "--at 10,30", 2, {"0010000.png"}, "before the picture at 30.000: no 0030000.png\n"},
      {real + "--from 25 --every 1", 2, {}, "before the picture at 25.000: no 0025000.png\n"},
      {"--max-seconds 2 --png png --at 1,5", 2, {"0001000.png"}, "before the picture at 5.000: no 0005000.png\n"},
      // A period goes on past any end: the pictures it had time for are all it asks.
      {real + "--at 10 --every 5", 0, {"0000000.png", "0005000.png", "0010000.png", "0015000.png", "0020000.png"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string dir = MakeTempDir("capture-after-end-run");
    const std::string folder = c.options.find("--data") == 0 ? dir : silent;
    fs::remove_all(folder + "/png");
    const CommandResult r = RunProgram(Argv(Capture, c.options), folder);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("obuk-capture: status " + std::to_string(c.status) + " after"), std::string::npos) << r.err;
    if (c.says) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("before the picture"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Names(folder + "/png"), c.written);
  }
}

TEST(Capture, AConsoleOrTraceThatCannotBeWrittenIsStatus2) {
  const std::string dir = MakeSilentShowData("capture-console-full");
  const std::string capture = ShellQuote(Capture);
  for (const std::string& command : {capture + " --max-seconds 2 >/dev/full", capture + " --max-seconds 2 --trace 2>/dev/full",
                                     capture + " --help >/dev/full", capture + " --version >/dev/full"}) {
    const CommandResult r = RunProgram({"sh", "-c", command}, dir);
    EXPECT_EQ(r.status, 2) << command << ": " << r.err;
  }
  // The line says so where stderr still works, and the status line agrees.
  const CommandResult r = RunProgram({"sh", "-c", capture + " --max-seconds 2 >/dev/full"}, dir);
  EXPECT_NE(r.err.find("obuk-capture: cannot write the standard output\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("obuk-capture: status 2 after"), std::string::npos) << r.err;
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

// The summary's count of pictures shown.
int32_t PicturesOf(const std::string& err) {
  std::smatch m;
  return std::regex_search(err, m, std::regex(R"((\d+) pictures shown)")) ? std::stoi(m[1]) : -1;
}

TEST(Capture, TheFrameOptionsSetTheTicksEachPictureTakes) {
  // The silent show presents a picture at every frame while it waits for a sync value:
  // over the 10 s between two bounds, 700 ticks make 700 / N pictures.
  const std::string dir = MakeSilentShowData("capture-frames");
  struct Case {
    const char* options;
    int32_t pictures;
  };
  for (const Case& c : {Case{"", 700}, Case{"--ticks-per-frame 2", 350}, Case{"--ticks-per-frame 7", 100},
                        Case{"--ticks-per-frame 70", 10}, Case{"--fps 35", 350}, Case{"--fps 60", 600},
                        Case{"--fps 70", 700}}) {
    const CommandResult a = RunProgram(Argv(Capture, std::string(" --max-seconds 10 ") + c.options), dir);
    const CommandResult b = RunProgram(Argv(Capture, std::string(" --max-seconds 20 ") + c.options), dir);
    EXPECT_EQ(PicturesOf(b.err) - PicturesOf(a.err), c.pictures) << c.options << "\n" << a.err << b.err;
  }
}

TEST(Capture, ModeWalksTheMenuToItsEntry) {
  // The menu starts on entry 6 (RGB565); ARGB8888 is six entries up, FAKEMODE3C fourteen down.
  const std::string dir = MakeSilentShowData("capture-mode");
  struct Case {
    const char* mode;
    int32_t display;
  };
  for (const Case& c : {Case{"ARGB8888", 1000}, Case{"BGR888", 1005}, Case{"RGB565", 1006}, Case{"BGR565", 1007},
                        Case{"RGB332", 1021}, Case{"RGR332", 1021}, Case{"rgr332", 1021}, Case{"GREY8", 1020},
                        Case{"FAKEMODE1A", 1011}, Case{"FAKEMODE3C", 1019}}) {
    const CommandResult r = RunProgram(Argv(Capture, std::string(" --max-seconds 6 --mode ") + c.mode), dir);
    EXPECT_EQ(r.status, 3) << c.mode << ": " << r.err;
    EXPECT_NE(r.err.find("display " + std::to_string(c.display) + ","), std::string::npos) << c.mode << ": " << r.err;
  }
}

}  // namespace
