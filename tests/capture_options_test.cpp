/*
 * Checks how key scripts and command-line options are read, first by calling the parsing functions
 * directly and then by running the built capture program. The key tests follow a script from key
 * name to DOS codes, from text to timed keys and from seconds to 70 Hz ticks, with the virtual
 * display as the last user of a time bound. The command-line tests start the program in a
 * temporary folder and judge it by status, stdout and stderr. One folder serves all the mistakes
 * in turn, so whatever a wrong command line leaves behind shows up when the folder is listed at
 * the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The program is started with a temporary folder as its working folder, so this path must not
// depend on where the tests themselves were started.
const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";

// ---- key scripts and times ----------------------------------------------------------

TEST(KeyScript, EveryKeyNameGivesItsDosCodes) {
  // Character codes, and 0 then the PC's scan code for the extended keys.
  struct Case {
    const char* name;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {"Escape", {27}},     {"Enter", {13}},      {"Space", {32}},      {"Tab", {9}},         {"Backspace", {8}},
      {"Up", {0, 72}},      {"Down", {0, 80}},    {"Left", {0, 75}},    {"Right", {0, 77}},   {"F1", {0, 59}},
      {"F2", {0, 60}},      {"F3", {0, 61}},      {"F4", {0, 62}},      {"F5", {0, 63}},      {"F6", {0, 64}},
      {"F7", {0, 65}},      {"F8", {0, 66}},      {"F9", {0, 67}},      {"F10", {0, 68}},     {"F11", {0, 133}},
      {"F12", {0, 134}},    {"y", {121}},         {"Y", {89}},          {"0", {48}},          {",", {44}},
      {":", {58}},          {"escape", {}},       {"F13", {}},          {"Esc", {}},          {"\xC3\xA9", {}},
  };
  // A name that is not known gives an empty list rather than an error, and case counts: "y" is
  // 121, "Y" is 89, and "escape" is nothing. The two-byte UTF-8 letter also gives nothing, so a
  // single character is accepted by its bytes and not by how it looks.
  for (const Case& c : cases) EXPECT_EQ(KeyCodes(c.name), c.codes) << c.name;
}

TEST(KeyScript, ParsesTimesKeysAndMistakes) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::pair<double, std::vector<int32_t>>> keys;
  };
  // A comma or colon can itself be the key, so the text cannot simply be split at commas:
  // "3:,,4::" is a comma at 3 s, a separator, then a colon at 4 s. Keys with equal times stay in
  // written order, as Enter before Space at 0. The largest time is 61356675 because times 70 it is
  // 4294967250, which fits 32 bits, while one second more gives 4294967320, which does not.
  const Case cases[] = {
      {"12.5:Escape,13:y", true, {{12.5, {27}}, {13, {'y'}}}},
      {"0:Enter,0:Space,1:Down,1:F1,2:F12", true, {{0, {13}}, {0, {32}}, {1, {0, 0x50}}, {1, {0, 0x3B}}, {2, {0, 0x86}}}},
      {"3:,,4::", true, {{3, {','}}, {4, {':'}}}},
      {"5:Tab,1:Backspace", true, {{1, {8}}, {5, {9}}}},  // kept in time order
      {"2e1:y,61356675:n", true, {{20, {'y'}}, {61356675, {'n'}}}},
      {"", true, {}},
      {"5", false, {}},
      {"x:y", false, {}},
      {"-1:y", false, {}},
      {"1:Nope", false, {}},
      {"1:", false, {}},
      {"1:y,", false, {}},       // a comma with nothing after it
      {"1:,,", false, {}},
      {" 1:y", false, {}},       // no blanks around a time
      {"1:y, 2:n", false, {}},
      {"1 :y", false, {}},
      {"0x10:y", false, {}},     // no hexadecimal
      {"+1:y", false, {}},
      {".5:y", false, {}},
      {"5.:y", false, {}},
      {"inf:y", false, {}},
      {"nan:y", false, {}},
      {"1e18:Escape", false, {}},  // beyond the tick counter
      {"61356676:y", false, {}},
      {"1e400:y", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptKey> keys;
    std::string error;
    // This must be an ASSERT: the checks below read the keys, which mean something only when the
    // result is the expected one. The error text is printed too, so a row refused by mistake tells
    // its reason.
    ASSERT_EQ(ParseKeyScript(c.text, keys, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test here.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.text;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_DOUBLE_EQ(keys[i].seconds, c.keys[i].first) << c.text;
      EXPECT_EQ(keys[i].codes, c.keys[i].second) << c.text;
    }
  }
}

TEST(KeyScript, TimesBecomeTicksAndHugeOnesStayDefined) {
  struct Case {
    double seconds;
    uint64_t tick;
  };
  // Ticks are rounded up, but with a small tolerance for binary fractions: 0.1001 s is 7.007 ticks
  // and becomes 8, while 0.1 s must not become 8 through its tiny excess. Negative times give tick
  // 0, and times too large for the result give the largest value, since converting an out-of-range
  // double to an integer is undefined in C++.
  const Case cases[] = {
      {0, 0},           {-5, 0},          {1.0 / 70, 1},   {0.1, 7},  // 7.000000001 ticks: still 7
      {0.1001, 8},      {12.5, 875},      {61356675, 4294967250u},
      {1e18, UINT64_MAX},  // 7e19 ticks: more than a 64-bit count holds
      {1e300, UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToTick(c.seconds), c.tick) << c.seconds;
}

TEST(KeyScript, AHugeTimeBoundIsNoBound) {
  VirtualReset();
  VirtualSetConsoleEcho(false);
  // 1e20 s is 7e21 ticks, far above a 64-bit count. If the conversion wrapped or gave 0, the bound
  // could fall within the 100 updates below.
  VirtualSetTimeLimit(1e20);
  ASSERT_TRUE(DisplayOpen(ModeRgb565));
  DisplayCreateSurface(ModeRgb565);
  for (int i = 0; i < 100; ++i) DisplayUpdate();
  // Each update advances the virtual clock by one tick, so 100 updates that all ran leave exactly
  // 100.
  EXPECT_EQ(VirtualTicks(), 100u);
  // The virtual platform's state belongs to the process and not to this test, so it is reset again
  // for whichever test runs next.
  VirtualReset();
}

// ---- the command line ------------------------------------------------------------------

TEST(CaptureOptions, HelpAndVersionGoToStdoutWithStatus0) {
  const std::string dir = MakeTempDir("options-help");
  const CommandResult help = RunProgram(Argv(Capture, "--help"), dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: obuk-capture [OPTION]...\n", 0), 0u) << help.out;
  // The blank after "--video" matters: without it, "--video-size" alone would satisfy the search.
  for (const char* name : {"--data", "--keys", "--menu-keys", "--mode", "--max-seconds", "--trace", "--png", "--at",
                           "--every", "--from", "--to", "--ticks-per-frame", "--refuse-display", "--wav", "--video ",
                           "--video-size", "--fps", "--progress", "--help", "--version", "130"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
  const CommandResult version = RunProgram(Argv(Capture, "--version"), dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(std::regex_match(version.out, std::regex("obuk-capture [0-9][0-9.]*\n"))) << version.out;
}

TEST(CaptureOptions, MistakesEndWithOneLineAndStatus2BeforeAnythingRuns) {
  const std::string dir = MakeSilentShowData("options-mistakes");
  // Opening a pipe for writing normally waits for a reader, so the program has to recognise it
  // without opening it, or the test would hang.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  fs::create_directory(dir + "/folder");
  fs::create_symlink(dir + "/nothing", dir + "/broken");
  // A target that is a link is refused, so that no file it names is replaced by a capture.
  fs::create_symlink(dir + "/greet.xm", dir + "/link.wav");
  // 300 characters is longer than the 255 bytes that common file systems allow for one name, so
  // the system itself refuses it.
  const std::string longName(300, 'x');
  // The first four names come from the silent show data and the rest are made above. Links are
  // listed under their own names, even the one that points to nothing.
  const std::set<std::string> before = {"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm", "pipe", "folder", "broken", "link.wav"};
  struct Case {
    std::string options;
    std::string says;  // a part of the one line on stderr
  };
  // Many rows add "--max-seconds 1", which keeps the run short should the option under test be
  // accepted after all. Relative names are resolved in the test folder, so "folder/../same.mp4" is
  // the same target as "./same.mp4" although no such file exists yet.
  const Case cases[] = {
      {"--bogus", "unknown option '--bogus'; try 'obuk-capture --help'"},
      {"stray", "unexpected argument 'stray'"},
      {"--data", "--data needs DIR"},
      {"--trace=1", "--trace takes no value"},
      {"--progress=1", "--progress takes no value"},
      {"--data nowhere", "cannot enter nowhere"},
      {"--keys 5", "missing ':'"},
      {"--keys 1:Nope", "unknown key 'Nope'"},
      {"--keys 1:y,", "nothing after the last comma"},
      {"--keys 1e18:Escape,1e18:y", "beyond 61356675 seconds"},
      {"--menu-keys x:y", "'x' is not a time"},
      {"--max-seconds -1", "negative"},
      {"--max-seconds 0", "positive"},
      {"--max-seconds 1e20", "beyond 61356675 seconds"},
      {"--max-seconds 1e300", "beyond"},
      {"--max-seconds 18446744073709551616", "beyond"},
      {"--max-seconds inf", "not a time"},
      {"--max-seconds nan", "not a time"},
      {"--max-seconds 0x10", "not a time"},
      {"'--max-seconds= 5'", "not a time"},
      {"--max-seconds 5s", "not a time"},
      {"--png out", "--png needs --at or --every"},
      {"--at 1", "--at and --every need --png DIR"},
      {"--png out --at 1,2,", "single commas"},
      {"--png out --at 1,,2", "single commas"},
      {"--png out --at 1e9", "beyond"},
      {"--png out --every 0", "at least 0.001"},
      {"--max-seconds 1 --png out --every 0.0005", "at least 0.001"},
      {"--max-seconds 1 --png out --every 0.000999", "at least 0.001"},
      {"--max-seconds 10 --png out --at 5 --from 6", "--at 5.000 lies before the clip (--from 6.000)"},
      {"--png out --at 2,7.5 --to 7.25", "--at 7.500 lies after the clip (--to 7.250)"},
      {"--max-seconds 1 --mode ''", "--mode needs a mode name"},
      {"--max-seconds 1 --mode=", "--mode needs a mode name"},
      {"--from 5 --to 5", "--to must come after --from"},
      {"--from 5 --to 4", "--to must come after --from"},
      {"--to 0", "positive"},
      {"--from -1", "negative"},
      {"--ticks-per-frame 0", "1 to 70"},
      {"--ticks-per-frame 71", "1 to 70"},
      {"'--ticks-per-frame= 2'", "1 to 70"},
      {"--ticks-per-frame +2", "1 to 70"},
      {"--ticks-per-frame 0x2", "1 to 70"},
      {"--mode RGB999", "the menu offers no mode 'RGB999'"},
      {"--mode GREY8 --menu-keys 0:Enter", "give one of them"},
      {"--fps 50", "--fps takes 35, 60 or 70"},
      {"--fps", "--fps needs 35|60|70"},
      {"--fps 70.0", "--fps takes"},
      {"--fps 35 --ticks-per-frame 2", "not both"},
      {"--video-size big", "--video-size takes"},
      {"--wav .", "is a folder"},
      {"--wav folder", "is a folder"},
      {"--video folder/", "--video needs a file name"},
      {"--wav pipe", "is a pipe: give a new name or a regular file"},
      {"--video pipe", "is a pipe"},
      {"--wav broken", "is a link to nothing"},
      {"--max-seconds 1 --wav link.wav", "/link.wav is a symbolic link"},
      {"--max-seconds 1 --video link.wav", "/link.wav is a symbolic link"},
      {"--wav missing/x.wav", "there is no folder"},
      {"--wav same.mp4 --video same.mp4", "--wav and --video name the same file"},
      {"--wav ./same.mp4 --video folder/../same.mp4", "the same file"},
      // Names the system refuses are reported, not thrown.
      {"--png " + longName + " --at 1", "cannot make the folder " + longName.substr(0, 20)},
      {"--png folder/" + longName + "/deeper --at 1", "File name too long"},
      {"--png obuk.dat --at 1", "cannot make the folder obuk.dat"},
      {"--max-seconds 1 --wav " + longName + ".wav", "cannot reach "},
  };
  for (const Case& c : cases) {
    // The options as a shell reads them, so that a row can hold a quoted word with a blank.
    const CommandResult r = RunProgram({"sh", "-c", ShellQuote(Capture) + " " + c.options}, dir);
    EXPECT_EQ(r.status, 2) << c.options;
    EXPECT_EQ(r.out, "") << c.options;  // the show did not start
    EXPECT_NE(r.err.find(std::string("obuk-capture: ")), std::string::npos) << c.options;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.options << ": " << r.err;
    // Exactly one newline means that neither a usage text nor a second message follows the first
    // mistake.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.options << ": " << r.err;
  }
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(dir)) after.insert(entry.path().filename().string());
  EXPECT_EQ(after, before);
  // The comparison of names would not notice a pipe replaced by a regular file of the same name,
  // so its type is checked as well.
  EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
}

}  // namespace
