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

// One line of the trace: "12.345 start RunRippleTitle" is 12.345 s and its event.
struct Mark {
  double seconds;
  std::string event;
};

// The trace's part starts and ends, module starts and sync values, with their times.
std::vector<Mark> Marks(const std::string& trace) {
  std::vector<Mark> marks;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string event = line.substr(space + 1);
    for (const char* kind : {"start ", "end ", "music ", "sync "}) {
      if (event.rfind(kind, 0) == 0) {
        marks.push_back({std::stod(line.substr(0, space)), event});
        break;
      }
    }
  }
  return marks;
}

std::vector<std::string> Events(const std::vector<Mark>& marks) {
  std::vector<std::string> events;
  for (const Mark& m : marks)
    if (m.event.rfind("sync ", 0) != 0) events.push_back(m.event);
  return events;
}

// The whole show on the builder's data as a trace run measured it, in virtual seconds.
// Each module's sync values come at the module's start plus their times in the music
// (tsss.xm from 4.171 s: 49 at 18 s, 149 at 118 s; greet.xm from 167.914 s: 64 at
// 8 s, 153 at 66 s). The title runs its 15 s, the fog tunnel its 3,200 ticks, the lit
// water its 7 s; the other parts and the holds end on a sync value, a frame after it.
const Mark ShowTimeline[] = {
    {4.171, "music tsss.xm"},        {4.171, "start RunRippleTitle"},  {4.171, "sync -1"},
    {19.200, "end RunRippleTitle"},  {19.200, "start RunRotoLayers"},  {22.171, "sync 49"},
    {26.171, "sync 50"},             {30.171, "sync 51"},              {34.171, "sync 52"},
    {38.171, "sync 0"},              {42.171, "sync 1"},               {42.186, "end RunRotoLayers"},
    {42.186, "start Run3DScenes"},   {112.143, "end Run3DScenes"},     {112.143, "start RunLitWater"},
    {119.157, "end RunLitWater"},    {119.157, "start hold 149"},      {122.171, "sync 149"},
    {122.186, "end hold 149"},       {122.186, "music gosub2.xm"},     {122.186, "start RunFogTunnel"},
    {122.186, "sync -1"},            {167.914, "end RunFogTunnel"},    {167.914, "music greet.xm"},
    {167.914, "start RunSphereTunnel"}, {175.914, "sync 64"},          {179.914, "sync 81"},
    {183.914, "sync 82"},            {187.914, "sync 83"},             {191.914, "sync 0"},
    {193.914, "sync 8"},             {193.929, "end RunSphereTunnel"}, {193.929, "start RunGreetings"},
    {196.914, "sync 112"},           {199.914, "sync 113"},            {202.914, "sync 114"},
    {205.914, "sync 115"},           {208.914, "sync 116"},            {211.914, "sync 117"},
    {214.914, "sync 118"},           {217.914, "sync 119"},            {220.914, "sync 120"},
    {223.914, "sync 121"},           {226.914, "sync 0"},              {229.914, "sync 5"},
    {229.929, "end RunGreetings"},   {229.929, "start hold 153"},      {233.914, "sync 153"},
    {233.929, "end hold 153"},
};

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
  const std::vector<Mark> marks = Marks(r.err);
  ASSERT_EQ(marks.size(), std::size(ShowTimeline)) << r.err;
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].event, ShowTimeline[i].event) << i;
    // The trace prints milliseconds.
    EXPECT_NEAR(marks[i].seconds, ShowTimeline[i].seconds, 0.0006) << marks[i].event;
  }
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
  const std::vector<std::string> events = Events(Marks(r.err));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "end hold 149");
}

}  // namespace
