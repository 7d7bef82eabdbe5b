#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

// The capture's files under faults: a target is replaced only by a finished file, a
// failed write ends the run at once with status 2, an interrupt finishes the files.

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";

bool HaveFfmpeg() { return RunCommand("command -v ffmpeg && command -v ffprobe").status == 0; }

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// A complete WAV: its header's sizes match the file's.
void ExpectWholeWav(const std::string& path) {
  const std::string wav = ReadFileBytes(path);
  ASSERT_GT(wav.size(), 44u) << path;
  EXPECT_EQ(wav.substr(0, 4), "RIFF") << path;
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << path;
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << path;
  EXPECT_EQ((wav.size() - 44) % (630 * 4), 0u) << path;  // whole ticks
}

// The seconds of virtual time in the summary line.
double SecondsOf(const std::string& err) {
  std::smatch m;
  return std::regex_search(err, m, std::regex(R"(after (\d+\.\d{3}) virtual seconds)")) ? std::stod(m[1]) : -1;
}

TEST(CaptureFiles, ATargetIsReplacedByTheFinishedFileAndKeepsItsMode) {
  const std::string dir = MakeSilentShowData("files-replace");
  WriteFileBytes(dir + "/old.wav", {'o', 'l', 'd'});
  fs::permissions(dir + "/old.wav", fs::perms(0640));
  fs::create_directory(dir + "/real");
  WriteFileBytes(dir + "/real/linked.wav", {'o', 'l', 'd'});
  fs::create_symlink("real/linked.wav", dir + "/link.wav");
  for (const char* target : {"old.wav", "link.wav", "new.wav"}) {
    const CommandResult r = RunCommand(Capture + " --max-seconds 1 --wav " + target, dir);
    EXPECT_EQ(r.status, 3) << target << ": " << r.err;
  }
  ExpectWholeWav(dir + "/old.wav");
  EXPECT_EQ(fs::status(dir + "/old.wav").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(fs::is_symlink(dir + "/link.wav"));  // the link stays, its file is written
  ExpectWholeWav(dir + "/real/linked.wav");
  ExpectWholeWav(dir + "/new.wav");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm", "old.wav", "real",
                                               "link.wav", "new.wav"}));
}

TEST(CaptureFiles, AFailedWriteEndsTheRunAtOnceAndLeavesTheTargetAsItWas) {
  // A file size limit (in 512-byte blocks; the capture ignores SIGXFSZ) makes the writes
  // fail as on a full disk. The silent show would run on to the bound of 60 s.
  const std::string dir = MakeSilentShowData("files-full");
  struct Case {
    const char* options;
    const char* target;
    const char* says;
    bool video;
  };
  const Case cases[] = {
      {"--wav new.wav", "new.wav", "cannot write ", false},
      {"--wav old.wav", "old.wav", "File too large", false},
      {"--video old.mp4", "old.mp4", "ffmpeg stopped taking the video for ", true},
  };
  for (const Case& c : cases) {
    if (c.video && !HaveFfmpeg()) {
      std::printf("ffmpeg is not installed: the video row is not run\n");
      continue;
    }
    WriteFileBytes(dir + "/old.wav", {'k', 'e', 'e', 'p'});
    WriteFileBytes(dir + "/old.mp4", {'k', 'e', 'e', 'p'});
    const std::set<std::string> before = Names(dir);
    const CommandResult r = RunCommand("ulimit -f 400 && timeout 120 " + Capture + " --max-seconds 60 " + c.options, dir);
    EXPECT_EQ(r.status, 2) << c.options << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.options << ": " << r.err;
    EXPECT_GT(SecondsOf(r.err), 0) << r.err;
    EXPECT_LT(SecondsOf(r.err), 10) << r.err;  // at once, not at the bound
    EXPECT_EQ(Names(dir), before) << c.options;  // no temporary file is left, no new name made
    if (fs::exists(dir + "/" + c.target)) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.target), "keep") << c.options;
    }
  }
}

TEST(CaptureFiles, APngThatCannotBeWrittenEndsTheRunWithStatus2) {
  const std::string dir = MakeSilentShowData("files-png");
  fs::create_directories(dir + "/pictures/0001000.png");  // a folder where the picture goes
  const CommandResult r = RunCommand(Capture + " --max-seconds 20 --png pictures --at 0.5,1,1.5 --wav w.wav", dir);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("obuk-capture: cannot write " + dir + "/pictures/0001000.png\n"), std::string::npos) << r.err;
  EXPECT_LT(SecondsOf(r.err), 2) << r.err;
  EXPECT_EQ(Names(dir + "/pictures"), (std::set<std::string>{"0000500.png", "0001000.png"}));
  EXPECT_FALSE(fs::exists(dir + "/w.wav"));  // a failed run puts no file in place
}

TEST(CaptureFiles, AnInterruptEndsTheCaptureWithStatus130AndItsFilesFinished) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // The whole show with a video runs for a while; the signal comes two seconds in, and
  // a guard ends the capture for good should it hang.
  const std::string dir = MakeTempDir("files-interrupt");
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const std::string command = Capture + " --data " OBUK_DATA_DIR " --wav w.wav --video v.mp4 2>err.txt & p=$!; "
                                "sleep 2; kill -0 $p || echo 'ended before the signal'; kill -" + signal + " $p; "
                                "(sleep 30; kill -KILL $p) >/dev/null 2>&1 & g=$!; wait $p; echo \"status $?\"; kill $g";
    const CommandResult r = RunCommand(command, dir);
    const std::string err = ReadFileBytes(dir + "/err.txt");
    EXPECT_NE(r.out.find("status 130\n"), std::string::npos) << r.out << err;
    EXPECT_NE(err.find("obuk-capture: interrupted\n"), std::string::npos) << err;
    EXPECT_NE(err.find("obuk-capture: wrote " + dir + "/w.wav\n"), std::string::npos) << err;
    EXPECT_NE(err.find("obuk-capture: wrote " + dir + "/v.mp4\n"), std::string::npos) << err;
    ExpectWholeWav(dir + "/w.wav");
    const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv v.mp4", dir).out;
    EXPECT_EQ(probe, "stream,h264\nstream,aac\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"err.txt", "w.wav", "v.mp4"}));
  }
}

}  // namespace
