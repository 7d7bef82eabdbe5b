#include "CaptureMedia.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Exit.h"
#include "platform/common/SharpScale.h"
#include "platform/virtual/VirtualPlatform.h"

extern char** environ;

MediaOptions Media;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t VideoWidth = 1440;  // 4:3, the window's look at 1080 lines
constexpr int32_t VideoHeight = 1080;
constexpr int32_t RawWidth = 320;
constexpr int32_t RawHeight = 200;
constexpr int InterruptStatus = 130;

// ---- options --------------------------------------------------------------------

bool IsFolderPath(const std::string& path) {
  std::error_code error;
  return path.empty() || path.back() == '/' || fs::is_directory(path, error);
}

}  // namespace

bool SetWav(const std::string& value, std::string& error) {
  if (IsFolderPath(value)) {
    error = "--wav needs a file name";
    return false;
  }
  Media.wavPath = value;
  return true;
}

bool SetVideo(const std::string& value, std::string& error) {
  if (IsFolderPath(value)) {
    error = "--video needs a file name";
    return false;
  }
  Media.videoPath = value;
  return true;
}

bool SetVideoSize(const std::string& value, std::string& error) {
  if (value == "raw") {
    Media.rawSize = true;
  } else if (value == "1440x1080" || value == "4:3") {
    Media.rawSize = false;
  } else {
    error = "--video-size takes 'raw' or '1440x1080'";
    return false;
  }
  return true;
}

bool SetFps(const std::string& value, std::string& error) {
  if (value == "35" || value == "60" || value == "70") {
    Media.fps = std::atoi(value.c_str());
    return true;
  }
  error = "--fps takes 35, 60 or 70";
  return false;
}

bool SetProgress(const std::string&, std::string&) {
  Media.progress = true;
  return true;
}

int32_t CaptureFps() { return Media.fps > 0 ? Media.fps : VirtualTickRate; }

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string dirs = path;
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t stop = dirs.find(':', at);
    if (stop == std::string::npos) stop = dirs.size();
    const std::string dir = stop > at ? dirs.substr(at, stop - at) : ".";
    const std::string candidate = dir + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    at = stop + 1;
  }
  return {};
}

namespace {

std::string Ffmpeg;  // its full path, found by CheckMediaOptions

}  // namespace

bool CheckMediaOptions(int32_t ticksPerFrame, std::string& error) {
  if (Media.fps > 0 && ticksPerFrame != 1) {
    error = "--fps sets the ticks each frame takes: give --fps or --ticks-per-frame, not both";
    return false;
  }
  // Paths as the user meant them, before the capture enters the data folder.
  std::error_code e;
  if (!Media.wavPath.empty()) Media.wavPath = fs::absolute(Media.wavPath, e).lexically_normal().string();
  if (!Media.videoPath.empty()) Media.videoPath = fs::absolute(Media.videoPath, e).lexically_normal().string();
  if (Media.videoPath.empty()) return true;
  if (Media.wavPath == Media.videoPath) {
    error = "--wav and --video name the same file";
    return false;
  }
  Ffmpeg = FindOnPath("ffmpeg");
  if (Ffmpeg.empty()) {
    error = "--video needs ffmpeg, which is not on the PATH (install the ffmpeg package)";
    return false;
  }
  return true;
}

namespace {

// ---- child processes --------------------------------------------------------------

// Starts a program with these arguments; its standard input reads from `stdinFd` when
// that is not -1. The child's id, or -1.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int closeFd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

// Waits for a child; true when it ended with status 0.
bool WaitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ---- sound --------------------------------------------------------------------------

struct SoundState {
  std::FILE* file = nullptr;
  std::string path;     // the WAV written, --wav or a temporary one for the video
  bool temporary = false;
  uint64_t frames = 0;  // stereo frames written
  bool failed = false;
};

SoundState Sound;

void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 44-byte header of a 16-bit stereo PCM WAV of `frames` frames.
void WavHeader(uint8_t* h, uint64_t frames) {
  const uint64_t data = frames * 4;
  const uint32_t dataSize = data > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data);
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, dataSize + 36, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, 2, 2);  // channels
  PutLe(h + 24, VirtualSampleRate, 4);
  PutLe(h + 28, VirtualSampleRate * 4, 4);
  PutLe(h + 32, 4, 2);   // bytes a frame
  PutLe(h + 34, 16, 2);  // bits a sample
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, dataSize, 4);
}

void WriteSamples(const int16_t* samples, uint64_t frames) {
  if (!Sound.file || Sound.failed) return;
  if (std::fwrite(samples, 4, frames, Sound.file) != frames) Sound.failed = true;
  Sound.frames += frames;
}

// Silence up to `frames` frames from the start of virtual time.
void PadSound(uint64_t frames) {
  static const int16_t Zeros[VirtualFramesPerTick * 2] = {};
  while (Sound.frames < frames) {
    const uint64_t n = std::min<uint64_t>(frames - Sound.frames, VirtualFramesPerTick);
    WriteSamples(Zeros, n);
  }
}

// One tick of music, the one that has just ended at VirtualTicks(). Ticks without music
// (the menu, loading) are silence, so the sound stays in step with virtual time.
void OnAudio(const int16_t* samples, int32_t frames) {
  const uint64_t tick = VirtualTicks();
  PadSound((tick > 0 ? tick - 1 : 0) * VirtualFramesPerTick);
  WriteSamples(samples, static_cast<uint64_t>(frames));
}

bool OpenSound(const std::string& path, bool temporary) {
  Sound.path = path;
  Sound.temporary = temporary;
  Sound.file = std::fopen(path.c_str(), "wb");
  if (!Sound.file) return false;
  uint8_t header[44];
  WavHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, Sound.file) != sizeof header) Sound.failed = true;
  return true;
}

bool CloseSound(uint64_t frames) {
  if (!Sound.file) return false;
  PadSound(frames);
  uint8_t header[44];
  WavHeader(header, Sound.frames);
  if (std::fseek(Sound.file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, Sound.file) != sizeof header)
    Sound.failed = true;
  if (std::fclose(Sound.file) != 0) Sound.failed = true;
  Sound.file = nullptr;
  return !Sound.failed;
}

// ---- pictures for the video ----------------------------------------------------------

struct VideoState {
  bool on = false;
  int32_t width = 0;  // of the video
  int32_t height = 0;
  std::string videoOnly;  // the temporary picture-only MP4
  pid_t encoder = -1;
  int pipe = -1;
  bool failed = false;
  std::vector<uint32_t> shown;  // the picture on the screen, at its own size
  int32_t shownWidth = 0;
  int32_t shownHeight = 0;
  bool dirty = false;           // `frame` must be made again from `shown`
  std::vector<uint32_t> frame;  // the picture at the video's size
  SharpScalePlan plan;
  uint64_t written = 0;  // video frames written
};

VideoState Video;

// The tick of video frame n: frames come at CaptureFps() a second of virtual time.
uint64_t FrameTick(uint64_t n) { return n * VirtualTickRate / static_cast<uint64_t>(CaptureFps()); }

// A picture of the screen at 320 x 200: the text screen (640 x 400) and the fake
// true-colour modes (2 or 3 lines a pixel) averaged back to one pixel, as the eye mixes them.
void ToRaw(const uint32_t* src, int32_t w, int32_t h, uint32_t* dst) {
  if (w % RawWidth != 0 || h % RawHeight != 0) {
    for (int32_t y = 0; y < RawHeight; ++y)
      for (int32_t x = 0; x < RawWidth; ++x)
        dst[y * RawWidth + x] = src[static_cast<size_t>(y * h / RawHeight) * w + x * w / RawWidth];
    return;
  }
  const int32_t fx = w / RawWidth;
  const int32_t fy = h / RawHeight;
  const uint32_t n = static_cast<uint32_t>(fx * fy);
  for (int32_t y = 0; y < RawHeight; ++y) {
    for (int32_t x = 0; x < RawWidth; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      for (int32_t j = 0; j < fy; ++j) {
        const uint32_t* row = src + static_cast<size_t>(y * fy + j) * w + x * fx;
        for (int32_t i = 0; i < fx; ++i) {
          r += (row[i] >> 16) & 0xFF;
          g += (row[i] >> 8) & 0xFF;
          b += row[i] & 0xFF;
        }
      }
      dst[y * RawWidth + x] = ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
    }
  }
}

void MakeFrame() {
  Video.dirty = false;
  if (Video.shown.empty()) return;  // black until the first picture
  if (Media.rawSize) {
    ToRaw(Video.shown.data(), Video.shownWidth, Video.shownHeight, Video.frame.data());
    return;
  }
  if (Video.plan.srcW != Video.shownWidth || Video.plan.srcH != Video.shownHeight)
    PlanSharpScale(Video.plan, Video.shownWidth, Video.shownHeight, Video.width, Video.height);
  SharpScale(Video.plan, Video.shown.data(), Video.frame.data());
}

void WriteVideoFrame() {
  if (Video.dirty) MakeFrame();
  ++Video.written;
  if (Video.failed) return;
  // 0xRRGGBB words are B, G, R, 0 in memory: ffmpeg's bgr0.
  if (!WriteAll(Video.pipe, Video.frame.data(), Video.frame.size() * sizeof(uint32_t))) {
    Video.failed = true;
    ClearProgress();
    std::fprintf(stderr, "obuk-capture: ffmpeg stopped taking frames for %s\n", Media.videoPath.c_str());
  }
}

// Writes every video frame due before `tick` with the picture shown until then.
void WriteFramesBefore(uint64_t tick) {
  while (FrameTick(Video.written) < tick) WriteVideoFrame();
}

std::string Text(int64_t value) { return std::to_string(value); }

bool StartVideo() {
  Video.on = true;
  Video.width = Media.rawSize ? RawWidth : VideoWidth;
  Video.height = Media.rawSize ? RawHeight : VideoHeight;
  Video.frame.assign(static_cast<size_t>(Video.width) * Video.height, 0);
  Video.videoOnly = Media.videoPath + ".part.mp4";
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // The picture's colours as BT.709, flagged so, the way players read HD video.
  std::string filter = "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
  if (Media.rawSize) filter += ",setsar=5/6";
  const std::vector<std::string> args = {
      Ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", Text(Video.width) + "x" + Text(Video.height),
      "-framerate", Text(CaptureFps()), "-i", "pipe:0",
      "-vf", filter, "-c:v", "libx264", "-preset", "veryfast", "-crf", "20",
      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-an", "-f", "mp4", Video.videoOnly};
  Video.encoder = Spawn(args, fds[0], fds[1]);
  ::close(fds[0]);
  if (Video.encoder < 0) {
    ::close(fds[1]);
    return false;
  }
  Video.pipe = fds[1];
  ::fcntl(Video.pipe, F_SETPIPE_SZ, 1 << 20);  // fewer, larger hand-overs of the big frames
  ::fcntl(Video.pipe, F_SETFD, FD_CLOEXEC);
  return true;
}

// Ends the picture stream, then lets ffmpeg put the pictures and the sound into the MP4.
bool FinishVideo(uint64_t ticks, bool soundOk) {
  WriteFramesBefore(ticks);
  if (Video.written == 0) WriteVideoFrame();  // an MP4 holds at least one frame
  ::close(Video.pipe);
  Video.pipe = -1;
  bool ok = WaitChild(Video.encoder) && !Video.failed && soundOk;
  if (ok) {
    const std::vector<std::string> args = {
        Ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", Video.videoOnly, "-i", Sound.path,
        "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
        "-movflags", "+faststart", Media.videoPath};
    const pid_t mux = Spawn(args, -1, -1);
    ok = mux >= 0 && WaitChild(mux);
  }
  std::error_code error;
  fs::remove(Video.videoOnly, error);
  if (!ok) fs::remove(Media.videoPath, error);
  return ok;
}

// ---- progress -------------------------------------------------------------------------

struct ProgressState {
  bool on = false;
  bool showing = false;
  Clock::time_point start;
  Clock::time_point last;
  uint64_t pictures = 0;
};

ProgressState Progress;
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

void ShowProgress(Clock::time_point now) {
  const double real = std::chrono::duration<double>(now - Progress.start).count();
  const double virt = VirtualSeconds();
  std::fprintf(stderr, "\robuk-capture: %.1f s of virtual time, %llu frames, %.1f x real time   ", virt,
               static_cast<unsigned long long>(Progress.pictures), real > 0 ? virt / real : 0.0);
  std::fflush(stderr);
  Progress.showing = true;
}

}  // namespace

void ClearProgress() {
  if (!Progress.showing) return;
  std::fprintf(stderr, "\n");
  Progress.showing = false;
}

void EndProgress() {
  if (Progress.showing) ShowProgress(Clock::now());
  ClearProgress();
}

bool StartMedia() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);  // a failed write to ffmpeg is reported, not fatal
  action.sa_handler = OnInterrupt;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  Progress.on = Media.progress || ::isatty(2);
  Progress.start = Progress.last = Clock::now();

  if (!Media.wavPath.empty() && !OpenSound(Media.wavPath, false)) {
    std::fprintf(stderr, "obuk-capture: cannot write %s: %s\n", Media.wavPath.c_str(), std::strerror(errno));
    return false;
  }
  if (!Media.videoPath.empty()) {
    std::FILE* probe = std::fopen(Media.videoPath.c_str(), "wb");
    if (!probe) {
      std::fprintf(stderr, "obuk-capture: cannot write %s: %s\n", Media.videoPath.c_str(), std::strerror(errno));
      return false;
    }
    std::fclose(probe);
    if (Media.wavPath.empty() && !OpenSound(Media.videoPath + ".part.wav", true)) {
      std::fprintf(stderr, "obuk-capture: cannot write %s.part.wav\n", Media.videoPath.c_str());
      return false;
    }
    if (!StartVideo()) {
      std::fprintf(stderr, "obuk-capture: cannot start %s\n", Ffmpeg.c_str());
      return false;
    }
  }
  if (Sound.file) VirtualSetAudioListener(OnAudio);
  return true;
}

void MediaFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height) {
  ++Progress.pictures;
  if (Video.on) {
    WriteFramesBefore(tick);
    Video.shown.assign(pixels, pixels + static_cast<size_t>(width) * height);
    Video.shownWidth = width;
    Video.shownHeight = height;
    Video.dirty = true;
  }
  // Frames at 35 or 60 a second: each presented frame takes the ticks up to the next
  // frame's time, floor(n * 70 / fps): 2 each at 35, and 1, 1, 1, 1, 1, 2 at 60. Text
  // screen pictures do not advance the clock; the next presented frame sets it again.
  if (Media.fps > 0) {
    uint64_t n = tick * static_cast<uint64_t>(Media.fps) / VirtualTickRate;
    while (FrameTick(n) <= tick) ++n;
    VirtualSetTicksPerFrame(static_cast<int32_t>(FrameTick(n) - tick));
  }
  if (Progress.on && (Progress.pictures & 15) == 0) {
    const Clock::time_point now = Clock::now();
    if (now - Progress.last >= std::chrono::seconds(1)) {
      Progress.last = now;
      ShowProgress(now);
    }
  }
  if (Interrupted) {
    ClearProgress();
    std::fprintf(stderr, "obuk-capture: interrupted\n");
    ExitProgram(InterruptStatus);
  }
}

bool FinishMedia() {
  const uint64_t ticks = VirtualTicks();
  ClearProgress();
  bool soundOk = true;
  const uint64_t soundFrames = std::max<uint64_t>(ticks, Video.on ? 1 : 0) * VirtualFramesPerTick;
  if (Sound.file) {
    VirtualSetAudioListener(nullptr);
    if (!CloseSound(soundFrames)) {
      soundOk = false;
      std::fprintf(stderr, "obuk-capture: cannot write %s\n", Sound.path.c_str());
    } else if (!Sound.temporary) {
      std::fprintf(stderr, "obuk-capture: wrote %s\n", Sound.path.c_str());
    }
  }
  bool ok = soundOk;
  if (Video.on) {
    if (FinishVideo(ticks, soundOk)) {
      std::fprintf(stderr, "obuk-capture: wrote %s\n", Media.videoPath.c_str());
    } else {
      ok = false;
      std::fprintf(stderr, "obuk-capture: cannot make %s\n", Media.videoPath.c_str());
    }
    if (Sound.temporary) {
      std::error_code error;
      fs::remove(Sound.path, error);
    }
  }
  return ok;
}
