#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";
const std::string CheckLine = "\xE2\x96\xA0 Checking obuk.dat [X]\n";

// The trace's events without their times: "start RunRippleTitle", "music tsss.xm", ...
std::vector<std::string> Events(const std::string& trace) {
  std::vector<std::string> events;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string event = line.substr(space + 1);
    if (event.rfind("start ", 0) == 0 || event.rfind("end ", 0) == 0 || event.rfind("music ", 0) == 0) {
      events.push_back(event);
    }
  }
  return events;
}

std::string CopyData(const std::string& name, const char* leaveOut) {
  const std::string dir = MakeTempDir(name);
  for (const char* file : {"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm"}) {
    if (leaveOut && std::string(file) == leaveOut) continue;
    fs::copy_file(fs::path(OBUK_DATA_DIR) / file, fs::path(dir) / file);
  }
  return dir;
}

TEST(ShowSequence, WholeShowRunsInOrderToTheEnd) {
  const std::string dir = CopyData("sequence-whole", nullptr);
  const CommandResult r = RunProgram(Argv(Capture, "--trace --max-seconds 600"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, CheckLine + "Well that\xC2\xB4s all folks\n");
  const std::vector<std::string> expected = {
      "music tsss.xm",         "start RunRippleTitle", "end RunRippleTitle", "start RunRotoLayers",
      "end RunRotoLayers",     "start Run3DScenes",    "end Run3DScenes",    "start RunLitWater",
      "end RunLitWater",       "start hold 149",       "end hold 149",       "music gosub2.xm",
      "start RunFogTunnel",    "end RunFogTunnel",     "music greet.xm",     "start RunSphereTunnel",
      "end RunSphereTunnel",   "start RunGreetings",   "end RunGreetings",   "start hold 153",
      "end hold 153"};
  EXPECT_EQ(Events(r.err), expected);
}

TEST(ShowSequence, QuitDuringTheShowEjects) {
  const std::string dir = CopyData("sequence-quit", nullptr);
  const CommandResult r = RunProgram(Argv(Capture, "--keys 20:Escape,21:y --max-seconds 600"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, CheckLine + "EJECT EJECT EJECT\n");
}

TEST(ShowSequence, MissingSecondModuleStopsTheShowAtTheSwitch) {
  const std::string dir = CopyData("sequence-no-gosub2", "gosub2.xm");
  const CommandResult r = RunProgram(Argv(Capture, "--trace --max-seconds 600"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, CheckLine + "\n          MIDAS error: cannot open module file 'gosub2.xm'\n");
  const std::vector<std::string> events = Events(r.err);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "end hold 149");
}

}  // namespace
