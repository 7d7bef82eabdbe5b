#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/SharpScale.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

namespace fs = std::filesystem;

const std::string Capture = std::string(OBUK_BINARY_DIR) + "/obuk-capture";


// The virtual ticks of a run, from its summary line.
int64_t TicksOf(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(R"(after (\d+)\.(\d{3}) virtual seconds)"))) return -1;
  const double seconds = std::stod(m[1].str() + "." + m[2].str());
  return static_cast<int64_t>(seconds * 70 + 0.5);
}

bool HaveFfmpeg() { return OnPath("ffmpeg") && OnPath("ffprobe"); }

// ffprobe's view of the streams: "key=value" lines.
std::string Probe(const std::string& file) {
  return RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                     "stream=codec_name,width,height,r_frame_rate,sample_aspect_ratio,nb_read_frames,sample_rate,"
                     "channels",
                     "-of", "default=noprint_wrappers=1", file})
      .out;
}

TEST(CaptureMedia, NonsenseInTheNewOptionsEndsWithStatus2) {
  const std::string dir = MakeSilentShowData("media-options");
  for (const char* options : {"--fps 50", "--fps", "--fps 70.0", "--video-size big", "--wav .", "--video /tmp/",
                              "--fps 35 --ticks-per-frame 2", "--wav same.mp4 --video same.mp4", "--progress=1"}) {
    const CommandResult r = RunProgram(Argv(Capture, options), dir);
    EXPECT_EQ(r.status, 2) << options;
    EXPECT_EQ(r.out, "") << options;
    EXPECT_NE(r.err.find("obuk-capture: "), std::string::npos) << options;
  }
  const CommandResult help = RunProgram({Capture, "--help"}, dir);
  EXPECT_EQ(help.status, 0);
  for (const char* name : {"--wav", "--video ", "--video-size", "--fps", "--progress", "--mode", "--max-seconds"})
    EXPECT_NE(help.out.find(name), std::string::npos) << name;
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

TEST(CaptureMedia, TheVideoIsH264AndAacAtTheWindowsLook) {
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg is not installed (scripts/setup.sh test installs it)";
  const std::string dir = MakeSilentShowData("media-video");
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 1 --video show.mp4"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string path = (fs::path(dir) / "show.mp4").string();
  EXPECT_NE(r.err.find("obuk-capture: wrote " + path + "\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path + ".part.mp4"));
  EXPECT_FALSE(fs::exists(path + ".part.wav"));
  const std::string probe = Probe(path);
  EXPECT_NE(probe.find("codec_name=h264\nwidth=1440\nheight=1080\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=70/1"), std::string::npos) << probe;
  // One video frame for each tick: the menu's text screen repeats while it waits.
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(TicksOf(r.err)) + "\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac\nsample_rate=44100\nchannels=2\n"), std::string::npos) << probe;
}

TEST(CaptureMedia, RawVideoIs320By200WithTallPixelsAndFollowsTheFrameRate) {
  ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg is not installed (scripts/setup.sh test installs it)";
  const std::string dir = MakeSilentShowData("media-video-raw");
  const CommandResult r = RunProgram(Argv(Capture, "--max-seconds 1 --fps 35 --video-size raw --video raw.mp4"), dir);
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string probe = Probe((fs::path(dir) / "raw.mp4").string());
  EXPECT_NE(probe.find("width=320\nheight=200\nsample_aspect_ratio=5:6\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=35/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=" + std::to_string((TicksOf(r.err) + 1) / 2) + "\n"), std::string::npos)
      << probe;
}

TEST(CaptureMedia, WithoutFfmpegTheVideoIsRefusedWithStatus2) {
  const std::string dir = MakeSilentShowData("media-no-ffmpeg");
  const CommandResult r = RunProgram(Argv(Capture, "--video show.mp4"), dir, {"PATH=" + dir});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--video needs ffmpeg, which is not on the PATH"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(fs::path(dir) / "show.mp4"));
}

TEST(CaptureMedia, SixtyFramesASecondTakeOneOrTwoTicksAFrame) {
  // Over a stretch of the show, 60 frames fill 70 ticks.
  const std::string dir = MakeTempDir("media-fps60");
  const CommandResult a = RunProgram({Capture, "--data", OBUK_DATA_DIR, "--max-seconds", "12", "--fps", "60"}, dir);
  const CommandResult b = RunProgram({Capture, "--data", OBUK_DATA_DIR, "--max-seconds", "14", "--fps", "60"}, dir);
  std::smatch m;
  auto frames = [&](const std::string& err) {
    return std::regex_search(err, m, std::regex(R"((\d+) pictures shown)")) ? std::stoi(m[1]) : -1;
  };
  EXPECT_NEAR(frames(b.err) - frames(a.err), 120, 1) << a.err << b.err;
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
