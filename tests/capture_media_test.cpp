#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VideoFrames.h"
#include "platform/common/SharpScale.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";


uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// The seconds of virtual time in a run's summary line, and its ticks.
double SecondsOf(const std::string& err) {
  std::smatch m;
  return std::regex_search(err, m, std::regex(R"(after (\d+\.\d{3}) virtual seconds)")) ? std::stod(m[1]) : -1;
}

int64_t TicksOf(const std::string& err) { return static_cast<int64_t>(SecondsOf(err) * 70 + 0.5); }

bool HaveFfmpeg() { return OnPath("ffmpeg") && OnPath("ffprobe"); }

// The test set-up installs ffmpeg, so a missing one is a failure, not a skip.
#define REQUIRE_FFMPEG() ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg is not installed (scripts/setup.sh test installs it)"

// A script for the tests that need a shell's limits, jobs and redirections.
CommandResult RunShell(const std::string& script, const std::string& dir) { return RunProgram({"sh", "-c", script}, dir); }

// ffprobe's view of the streams: "key=value" lines.
std::string Probe(const std::string& file) {
  return RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                     "stream=codec_name,width,height,r_frame_rate,sample_aspect_ratio,nb_read_frames,sample_rate,"
                     "channels,color_range,color_space:format=format_name",
                     "-of", "default=noprint_wrappers=1", file})
      .out;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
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

TEST(CaptureMedia, TheWavHoldsEveryTickOfVirtualTime) {
  const std::string dir = MakeSilentShowData("media-wav");
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 2 --wav out/../music.wav"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string path = (fs::path(dir) / "music.wav").string();
  EXPECT_NE(r.err.find("obuk-capture: wrote " + path + "\n"), std::string::npos) << r.err;
  const std::string wav = ReadFileBytes(path);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(wav.substr(22, 2), std::string("\x02\x00", 2));  // stereo
  EXPECT_EQ(wav.substr(34, 2), std::string("\x10\x00", 2));  // 16 bits
  const int64_t ticks = TicksOf(r.err);
  ASSERT_EQ(ticks, 141);  // the bound ends the run on the tick past 2 s
  EXPECT_EQ(Le32(wav, 40), static_cast<uint32_t>(ticks * 630 * 4));
  EXPECT_EQ(wav.size(), 44u + static_cast<size_t>(ticks) * 630 * 4);
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
}

TEST(CaptureMedia, ClosedStandardDescriptorsLeaveTheWavAsItIs) {
  // A descriptor closed at start must not become the WAV's, or console lines go into it.
  const std::string dir = MakeSilentShowData("media-wav-closed");
  const std::string capture = ShellQuote(Capture) + " --max-seconds 2 --wav ";
  ASSERT_EQ(RunShell(capture + "open.wav", dir).status, 3);
  const std::string open = ReadFileBytes(dir + "/open.wav");
  ASSERT_EQ(open.size(), 44u + 141 * 630 * 4);
  for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    const CommandResult r = RunShell(capture + "closed.wav " + closing + "; echo $? >status.txt", dir);
    EXPECT_EQ(ReadFileBytes(dir + "/status.txt"), "3\n") << closing;
    EXPECT_TRUE(ReadFileBytes(dir + "/closed.wav") == open) << closing;
  }
}

TEST(CaptureMedia, TheShowsMusicIsInTheWavAfterSilenceForTheMenu) {
  const std::string dir = MakeTempDir("media-wav-music");
  const CommandResult r = RunProgram({Capture, "--data", OBUK_DATA_DIR, "--max-seconds", "10", "--wav", "music.wav"}, dir);
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string wav = ReadFileBytes(fs::path(dir) / "music.wav");
  const int64_t ticks = TicksOf(r.err);
  ASSERT_EQ(wav.size(), 44u + static_cast<size_t>(ticks) * 630 * 4);
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  auto loudest = [&](double from, double to) {
    int32_t peak = 0;
    for (size_t i = static_cast<size_t>(from * 88200); i < static_cast<size_t>(to * 88200); ++i)
      peak = std::max(peak, std::abs(static_cast<int32_t>(samples[i])));
    return peak;
  };
  EXPECT_EQ(loudest(0, 1), 0);  // the menu: no music yet
  EXPECT_GT(loudest(9, 10), 1000);
}

TEST(CaptureMedia, TheVideoIsH264AndAacAtItsSizeAndFrameRate) {
  REQUIRE_FFMPEG();
  const std::string dir = MakeSilentShowData("media-video");
  struct Case {
    const char* options;
    const char* file;  // any name makes an MP4
    std::vector<std::string> streams;
    int32_t ticksPerFrame;
  };
  const Case cases[] = {
      {"--max-seconds 1", "show.mp4",
       {"codec_name=h264\nwidth=1440\nheight=1080\n", "color_range=tv\ncolor_space=bt709\n", "r_frame_rate=70/1",
        "codec_name=aac\nsample_rate=44100\nchannels=2\n"},
       1},
      {"--max-seconds 1 --fps 35 --video-size raw", "raw.video",
       {"width=320\nheight=200\nsample_aspect_ratio=5:6\n", "r_frame_rate=35/1", "codec_name=aac"}, 2},
  };
  for (const Case& c : cases) {
    const CommandResult r = RunProgram(Argv(Capture, std::string(" ") + c.options + " --video " + c.file), dir);
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string path = (fs::path(dir) / c.file).string();
    EXPECT_NE(r.err.find("obuk-capture: wrote " + path + "\n"), std::string::npos) << r.err;
    const std::string probe = Probe(path);
    EXPECT_NE(probe.find("format_name=mov,mp4,m4a,3gp,3g2,mj2\n"), std::string::npos) << probe;
    for (const std::string& stream : c.streams) EXPECT_NE(probe.find(stream), std::string::npos) << stream << probe;
    // One video frame for each frame time: the menu's text screen repeats while it waits.
    const int64_t frames = (TicksOf(r.err) + c.ticksPerFrame - 1) / c.ticksPerFrame;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos) << probe;
  }
  EXPECT_EQ(Names(dir), (std::set<std::string>{"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm", "show.mp4", "raw.video"}));
}

TEST(CaptureMedia, AClipHoldsTheWholeCapturesPicturesAndSamplesOfItsStretch) {
  // The clip's bounds round up to ticks: 7.51 s is tick 526 (525.7), 11 s tick 770.
  const std::string dir = MakeTempDir("media-clip");
  const std::string data = " --data " OBUK_DATA_DIR;
  const CommandResult whole = RunProgram(Argv(Capture, data + " --max-seconds 12 --wav whole.wav --png whole --every 0.5"), dir);
  EXPECT_EQ(whole.status, 3) << whole.err;
  REQUIRE_FFMPEG();
  const std::string video = " --video-size raw --video clip.mp4";
  const CommandResult clip =
      RunProgram(Argv(Capture, data + " --from 7.51 --to 11 --wav clip.wav --png clip --every 0.5" + video), dir);
  EXPECT_EQ(clip.status, 0) << clip.err;
  EXPECT_NE(clip.err.find("obuk-capture: the clip ends at 11.000 virtual seconds\n"), std::string::npos) << clip.err;
  EXPECT_EQ(clip.out, whole.out.substr(0, clip.out.size()));  // the show ran from its start

  const std::string wholeWav = ReadFileBytes(fs::path(dir) / "whole.wav");
  const std::string clipWav = ReadFileBytes(fs::path(dir) / "clip.wav");
  const size_t bytes = (770 - 526) * 630 * 4;
  ASSERT_EQ(clipWav.size(), 44 + bytes);
  EXPECT_EQ(Le32(clipWav, 40), bytes);
  ASSERT_GE(wholeWav.size(), 44 + 770 * 630 * 4);
  EXPECT_TRUE(clipWav.substr(44) == wholeWav.substr(44 + 526 * 630 * 4, bytes));
  EXPECT_NE(clipWav.substr(44).find_first_not_of('\0'), std::string::npos);  // music, not silence

  const std::set<std::string> names = Names(dir + "/clip");
  EXPECT_EQ(names, (std::set<std::string>{"0008000.png", "0008500.png", "0009000.png", "0009500.png", "0010000.png",
                                          "0010500.png", "0011000.png"}));
  for (const std::string& name : names)
    EXPECT_TRUE(ReadFileBytes(fs::path(dir) / "clip" / name) == ReadFileBytes(fs::path(dir) / "whole" / name)) << name;

  const std::string probe = Probe((fs::path(dir) / "clip.mp4").string());
  EXPECT_NE(probe.find("nb_read_frames=244\n"), std::string::npos) << probe;
}

TEST(CaptureMedia, WithoutFfmpegTheVideoIsRefusedWithStatus2) {
  const std::string dir = MakeSilentShowData("media-no-ffmpeg");
  const CommandResult r = RunProgram({Capture, "--video", "show.mp4"}, dir, {"PATH=" + dir});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--video needs ffmpeg, which is not on the PATH"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(dir) / "show.mp4"));
}

// ---- files under faults: a target is replaced only by a finished file, a failed write
// ends the run at once with status 2, an interrupt finishes the files ----------------------

TEST(CaptureFiles, ATargetIsReplacedByTheFinishedFileAndKeepsItsMode) {
  const std::string dir = MakeSilentShowData("files-replace");
  WriteFileBytes(dir + "/old.wav", {'o', 'l', 'd'});
  fs::permissions(dir + "/old.wav", fs::perms(0640));
  fs::create_directory(dir + "/real");
  fs::create_directory_symlink("real", dir + "/linked");
  for (const char* target : {"old.wav", "new.wav", "linked/new.wav"}) {
    const CommandResult r = RunProgram(Argv(Capture, std::string(" --max-seconds 1 --wav ") + target), dir);
    EXPECT_EQ(r.status, 3) << target << ": " << r.err;
  }
  ExpectWholeWav(dir + "/old.wav");
  EXPECT_EQ(fs::status(dir + "/old.wav").permissions() & fs::perms::all, fs::perms(0640));
  ExpectWholeWav(dir + "/new.wav");
  ExpectWholeWav(dir + "/real/new.wav");  // a linked folder is the folder it names
  EXPECT_EQ(Names(dir), (std::set<std::string>{"obuk.dat", "tsss.xm", "gosub2.xm", "greet.xm", "old.wav", "real",
                                               "linked", "new.wav"}));
  EXPECT_EQ(Names(dir + "/real"), std::set<std::string>{"new.wav"});
}

TEST(CaptureFiles, AFailedWriteEndsTheRunAtOnceAndLeavesTheTargetAsItWas) {
  // A file size limit (in 512-byte blocks; the capture ignores SIGXFSZ) makes the writes
  // fail as on a full disk. The silent show would run on to the bound of 60 s.
  REQUIRE_FFMPEG();
  const std::string dir = MakeSilentShowData("files-full");
  // A picture of the menu's text screen takes some kilobytes: one block is too few.
  fs::create_directory(dir + "/png");
  struct Case {
    const char* options;
    const char* target;
    const char* says;
    const char* blocks;
  };
  const Case cases[] = {
      {"--wav new.wav", "new.wav", "cannot write ", "400"},
      {"--wav old.wav", "old.wav", "File too large", "400"},
      {"--video old.mp4", "old.mp4", "ffmpeg stopped taking the video for ", "400"},
      {"--png png --at 1", "png/0001000.png", "cannot write ", "1"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir + "/old.wav", {'k', 'e', 'e', 'p'});
    WriteFileBytes(dir + "/old.mp4", {'k', 'e', 'e', 'p'});
    WriteFileBytes(dir + "/png/0001000.png", {'k', 'e', 'e', 'p'});
    const std::set<std::string> before = Names(dir);
    const std::string limit = std::string("ulimit -f ") + c.blocks;
    const CommandResult r = RunShell(limit + " && timeout 120 " + ShellQuote(Capture) + " --max-seconds 60 " + c.options, dir);
    EXPECT_EQ(r.status, 2) << c.options << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.options << ": " << r.err;
    EXPECT_GT(SecondsOf(r.err), 0) << r.err;
    EXPECT_LT(SecondsOf(r.err), 10) << r.err;  // at once, not at the bound
    EXPECT_EQ(Names(dir), before) << c.options;  // no temporary file is left, no new name made
    EXPECT_EQ(Names(dir + "/png"), std::set<std::string>{"0001000.png"}) << c.options;
    if (fs::exists(dir + "/" + c.target)) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.target), "keep") << c.options;
    }
  }
}

TEST(CaptureFiles, APngThatCannotBeWrittenEndsTheRunWithStatus2) {
  const std::string dir = MakeSilentShowData("files-png");
  fs::create_directories(dir + "/pictures/0001000.png");  // a folder where the picture goes
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 20 --png pictures --at 0.5,1,1.5 --wav w.wav"), dir);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("obuk-capture: cannot write " + dir + "/pictures/0001000.png\n"), std::string::npos) << r.err;
  EXPECT_LT(SecondsOf(r.err), 2) << r.err;
  EXPECT_EQ(Names(dir + "/pictures"), (std::set<std::string>{"0000500.png", "0001000.png"}));
  EXPECT_FALSE(fs::exists(dir + "/w.wav"));  // a failed run puts no file in place
}

TEST(CaptureFiles, AnInterruptEndsTheCaptureWithStatus130AndItsFilesFinished) {
  REQUIRE_FFMPEG();
  // The whole show with a video runs for a while; the signal comes two seconds in, and
  // a guard ends the capture for good should it hang.
  const std::string dir = MakeTempDir("files-interrupt");
  // Every signal that would end the program stops it the same way: a closed terminal's
  // HUP, QUIT, the user signals and an alarm as much as Ctrl+C. ffmpeg, in its own process
  // group, hears none of them and is ended by the capture. (Ctrl+C's row tries the full
  // size; the others take the raw size, whose encoder finishes soonest, so that a busy
  // machine stays inside the second.)
  struct Case {
    const char* signal;
    const char* size;
  };
  for (const auto& [signal, size] : {Case{"INT", "1440x1080"}, Case{"TERM", "raw"}, Case{"HUP", "raw"},
                                     Case{"QUIT", "raw"}, Case{"USR1", "raw"}, Case{"ALRM", "raw"}}) {
    SCOPED_TRACE(signal);
    const std::string command = ShellQuote(Capture) + " --data " + ShellQuote(OBUK_DATA_DIR) + " --wav w.wav --video v.mp4 --video-size " + size + " 2>err.txt & p=$!; "
                                "sleep 2; kill -0 $p || echo 'ended before the signal'; kill -" + signal + " $p; "
                                "(sleep 30; kill -KILL $p) >/dev/null 2>&1 & g=$!; wait $p; echo \"status $?\"; kill $g";
    const CommandResult r = RunShell(command, dir);
    const std::string err = ReadFileBytes(dir + "/err.txt");
    EXPECT_NE(r.out.find("status 130\n"), std::string::npos) << r.out << err;
    EXPECT_NE(err.find("obuk-capture: interrupted\n"), std::string::npos) << err;
    EXPECT_NE(err.find("obuk-capture: wrote " + dir + "/w.wav\n"), std::string::npos) << err;
    EXPECT_NE(err.find("obuk-capture: wrote " + dir + "/v.mp4\n"), std::string::npos) << err;
    ExpectWholeWav(dir + "/w.wav");
    const std::string probe = RunProgram(Argv("ffprobe", "-v error -show_entries stream=codec_name -of csv v.mp4"), dir).out;
    EXPECT_EQ(probe, "stream,h264\nstream,aac\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"err.txt", "w.wav", "v.mp4"}));
  }
}

// Runs the capture with its stdout on a pipe that is already full, so that its first
// console line waits; sends `signal` once it does and then reads the pipe empty. Its exit
// status (-1 when it ended by a signal or never came to wait), and its stderr in `err`.
int InterruptWhileTheStartWaits(const std::vector<std::string>& argv, const std::string& dir, int signal, std::string& err) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  static const char Zeros[4096] = {};
  while (::write(out[1], Zeros, sizeof Zeros) > 0) {
  }
  while (::write(out[1], Zeros, 1) > 0) {  // the last bytes of room
  }
  ::fcntl(out[1], F_SETFL, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string errPath = dir + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  // Waiting in write(1, ...): system call 1 on descriptor 1, as /proc tells.
  const std::string syscall = "/proc/" + std::to_string(pid) + "/syscall";
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    waiting = ReadFileBytes(syscall).rfind("1 0x1 ", 0) == 0;
    if (!waiting) ::usleep(100000);
  }
  ::kill(pid, waiting ? signal : SIGKILL);
  char buffer[65536];
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  err = ReadFileBytes(errPath);
  fs::remove(errPath);
  return waiting && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(CaptureFiles, AnInterruptWhileTheStartWaitsIsStatus130AndTheStatusLineSaysSo) {
  // Before the show has shown anything: a check that then fails ends the show, and a clip
  // not yet begun has no file to finish; neither changes what the interrupt asked for.
  struct Case {
    const char* options;
    bool damagedArchive;
    int signal;
  };
  for (const Case& c : {Case{"", true, SIGINT}, Case{"--from 100 --to 200 --wav w.wav", false, SIGHUP}}) {
    SCOPED_TRACE(c.options);
    const std::string dir = MakeSilentShowData("files-interrupt-start");
    if (c.damagedArchive) WriteFileBytes(dir + "/obuk.dat", {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'});
    const std::set<std::string> before = Names(dir);
    std::string err;
    EXPECT_EQ(InterruptWhileTheStartWaits(Argv(Capture, c.options), dir, c.signal, err), 130) << err;
    EXPECT_NE(err.find("obuk-capture: interrupted\n"), std::string::npos) << err;
    EXPECT_NE(err.find("obuk-capture: status 130 after"), std::string::npos) << err;
    EXPECT_EQ(Names(dir), before);
  }
}

// ---- the frames of the video ------------------------------------------------------------

TEST(VideoFrames, ColoursBecomeBt709LimitedRangeYuv) {
  // Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B), Cb = 128 + 224 (B - Y') / 1.8556,
  // Cr = 128 + 224 (R - Y') / 1.5748, with R, G, B from 0 to 1, rounded.
  struct Case {
    uint32_t rgb;
    int y, cb, cr;
  };
  for (const Case& c : {Case{0x000000, 16, 128, 128}, Case{0xFFFFFF, 235, 128, 128}, Case{0x808080, 126, 128, 128},
                        Case{0xFF0000, 63, 102, 240}, Case{0x00FF00, 173, 42, 26}, Case{0x0000FF, 32, 240, 118}}) {
    const Yuv yuv = RgbToYuv(c.rgb);
    EXPECT_EQ(yuv.y, c.y) << std::hex << c.rgb;
    EXPECT_EQ(yuv.cb, c.cb) << std::hex << c.rgb;
    EXPECT_EQ(yuv.cr, c.cr) << std::hex << c.rgb;
  }
  // 4 x 2 pixels: luma for each, one chroma sample from the mean of each 2 x 2 block.
  const uint32_t picture[8] = {0xFF0000, 0x00FF00, 0xFF0000, 0xFF0000, 0x0000FF, 0xFFFFFF, 0xFF0000, 0xFF0000};
  uint8_t planes[12] = {};
  RgbToYuv420(picture, 4, 2, planes);
  EXPECT_EQ(std::vector<uint8_t>(planes, planes + 12),
            (std::vector<uint8_t>{63, 173, 63, 63, 32, 235, 63, 63, 128, 102, 128, 240}));
}

TEST(VideoFrames, SharpFramesAreTheScaledPictureConverted) {
  // Scaling the YUV planes stands for converting the sharp-scaled picture: every sample
  // within two steps of it, even for a picture of noise, where every edge blends.
  struct Case {
    int32_t w, h;
  };
  for (const Case& c : {Case{320, 200}, Case{640, 400}, Case{320, 400}, Case{320, 600}}) {
    std::vector<uint32_t> picture(static_cast<size_t>(c.w) * c.h);
    uint32_t state = 7;
    for (uint32_t& p : picture) {
      state = state * 1664525u + 1013904223u;
      p = state >> 8;
    }
    VideoFrameMaker maker;
    StartFrameMaker(maker, 1440, 1080, false);
    MakeVideoFrame(maker, picture.data(), c.w, c.h);
    SharpScalePlan plan;
    PlanSharpScale(plan, c.w, c.h, 1440, 1080);
    std::vector<uint32_t> scaled(1440 * 1080);
    SharpScale(plan, picture.data(), scaled.data());
    std::vector<uint8_t> expected(Yuv420Bytes(1440, 1080));
    RgbToYuv420(scaled.data(), 1440, 1080, expected.data());
    ASSERT_EQ(maker.yuv.size(), expected.size());
    size_t twos = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      const int d = std::abs(static_cast<int>(maker.yuv[i]) - static_cast<int>(expected[i]));
      ASSERT_LE(d, 2) << c.w << "x" << c.h << " at " << i;
      twos += d == 2;
    }
    EXPECT_LT(twos, expected.size() / 1000) << c.w << "x" << c.h;
  }
}

TEST(VideoFrames, RawFramesAverageTheLinesOfBiggerPictures) {
  // The text screen (640 x 400) and the fake modes (320 x 400, 320 x 600) back to 320 x 200:
  // one line in 2 (or 3) is 0xFF40FF over 0x0000FF, so red and green are that share of it.
  struct Case {
    int32_t w, h;
    uint32_t expected;
  };
  for (const Case& c : {Case{640, 400, 0x8020FF}, Case{320, 400, 0x8020FF}, Case{320, 600, 0x5515FF}}) {
    std::vector<uint32_t> src(static_cast<size_t>(c.w) * c.h, 0x0000FF);
    for (int32_t y = 0; y < c.h; y += c.h / 200) std::fill_n(src.begin() + static_cast<ptrdiff_t>(y) * c.w, c.w, 0xFF40FF);
    std::vector<uint32_t> dst(320 * 200);
    ToRaw(src.data(), c.w, c.h, dst.data());
    EXPECT_EQ(dst[0], c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(dst[319 + 199 * 320], c.expected) << c.w << "x" << c.h;
  }
}

// ---- the sharp scale -----------------------------------------------------------------

TEST(SharpScale, WholeFactorsReachTheDestination) {
  struct Case {
    int32_t w, h, fx, fy;
  };
  for (const Case& c : {Case{320, 200, 5, 6}, Case{640, 400, 3, 3}, Case{320, 400, 5, 3}, Case{320, 600, 5, 2},
                        Case{1440, 1080, 1, 1}, Case{2000, 2000, 1, 1}}) {
    const SharpFactors f = SharpUpscaleFactors(c.w, c.h, 1440, 1080);
    EXPECT_EQ(f.x, c.fx) << c.w << "x" << c.h;
    EXPECT_EQ(f.y, c.fy) << c.w << "x" << c.h;
  }
}

TEST(SharpScale, PixelsStaySharpAndOnlyTheirEdgesBlend) {
  // A 320 x 200 picture of single-pixel checks: each source pixel covers 4.5 x 5.4 video
  // pixels; the middle of each is its own colour, and a blended edge is at most one
  // video pixel wide, with colours between the two neighbours.
  std::vector<uint32_t> src(320 * 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) src[static_cast<size_t>(y * 320 + x)] = (x + y) % 2 ? 0xFFFFFF : 0x000000;
  SharpScalePlan plan;
  PlanSharpScale(plan, 320, 200, 1440, 1080);
  std::vector<uint32_t> dst(1440 * 1080);
  SharpScale(plan, src.data(), dst.data());
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t cx = static_cast<int32_t>((x + 0.5) * 4.5);
      const int32_t cy = static_cast<int32_t>((y + 0.5) * 5.4);
      ASSERT_EQ(dst[static_cast<size_t>(cy * 1440 + cx)], src[static_cast<size_t>(y * 320 + x)]) << x << "," << y;
    }
  int32_t blendedColumns = 0;
  for (int32_t x = 0; x < 1440; ++x) {
    const uint32_t p = dst[static_cast<size_t>(540 * 1440 + x)];
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);  // grey stays grey
    blendedColumns += p != 0 && p != 0xFFFFFF;
  }
  EXPECT_GT(blendedColumns, 0);
  EXPECT_LE(blendedColumns, 320);  // at most one per source pixel edge
}

}  // namespace
