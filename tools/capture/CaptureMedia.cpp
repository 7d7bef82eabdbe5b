#include "CaptureMedia.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CapturePlatform.h"
#include "Encoder.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "VideoFrames.h"
#include "base/LoadInterrupt.h"
#include "platform/Exit.h"
#include "platform/virtual/VirtualPlatform.h"

MediaOptions Media;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t VideoWidth = 1440;  // 4:3, the window's look at 1080 lines
constexpr int32_t VideoHeight = 1080;

OutputFile WavFile;
OutputFile VideoFile;
std::string Ffmpeg;  // its full path, found by CheckMediaOptions

}  // namespace

// ---- options --------------------------------------------------------------------

bool SetWav(const std::string& value, std::string& error) {
  if (value.empty() || value.back() == '/') {
    error = "--wav needs a file name";
    return false;
  }
  Media.wavPath = value;
  return true;
}

bool SetVideo(const std::string& value, std::string& error) {
  if (value.empty() || value.back() == '/') {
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

std::string FindOnPath(const std::string& program) { return FindProgram(program); }

namespace {

// The tick of video frame n: frames come at CaptureFps() a second of virtual time.
uint64_t FrameTick(uint64_t n) { return n * VirtualTickRate / static_cast<uint64_t>(CaptureFps()); }

// The first frame whose tick is at or after `tick`.
uint64_t FirstFrameAtOrAfter(uint64_t tick) {
  uint64_t n = tick * static_cast<uint64_t>(CaptureFps()) / VirtualTickRate;
  while (FrameTick(n) < tick) ++n;
  return n;
}

}  // namespace

bool CheckMediaOptions(int32_t ticksPerFrame, std::string& error) {
  if (Media.fps > 0 && ticksPerFrame != 1) {
    error = "--fps sets the ticks each frame takes: give --fps or --ticks-per-frame, not both";
    return false;
  }
  Media.fromTick = FrameTick(FirstFrameAtOrAfter(Media.fromTick));
  if (Media.toTick > 0 && Media.toTick <= Media.fromTick) {
    error = "--to must come after --from (the clip starts at the first frame at or after --from)";
    return false;
  }
  // Paths as the user meant them, before the capture enters the data folder.
  if (!Media.wavPath.empty() && !CheckOutputPath(Media.wavPath, WavFile, error)) {
    error = "--wav: " + error;
    return false;
  }
  if (!Media.videoPath.empty() && !CheckOutputPath(Media.videoPath, VideoFile, error)) {
    error = "--video: " + error;
    return false;
  }
  if (Media.videoPath.empty()) return true;
  std::error_code e;
  if (WavFile.target == VideoFile.target ||
      (!Media.wavPath.empty() && fs::exists(WavFile.target, e) && fs::equivalent(WavFile.target, VideoFile.target, e))) {
    error = "--wav and --video name the same file";
    return false;
  }
  Ffmpeg = FindOnPath("ffmpeg");
  if (Ffmpeg.empty()) {
    error = std::string("--video needs ffmpeg, ") + ProgramSearchPlaces;
    return false;
  }
  return true;
}

namespace {

// Runs while the capture waits for ffmpeg.
void OnWait() {
  if (InterruptCame()) ArmInterruptWatchdog();
}

bool Failed = false;     // an output could not be written
bool Finishing = false;  // FinishMedia runs: failures are noted, not acted on

// ---- sound --------------------------------------------------------------------------

// The sound of virtual time goes, in order and from tick 0, through EmitSound; the part
// inside the clip goes to the WAV and to ffmpeg.
struct SoundState {
  bool on = false;          // a WAV or a video is made
  std::FILE* wav = nullptr;
  uint64_t position = 0;    // stereo frames of virtual time passed through
  uint64_t from = 0;        // the clip, in frames
  uint64_t to = UINT64_MAX;
  uint64_t wavFrames = 0;   // frames written to the WAV
};

SoundState Sound;

struct VideoState {
  bool on = false;
  EncoderProcess encoder;
  VideoFrameMaker maker;
  std::vector<uint32_t> shown;  // the picture on the screen, at its own size
  int32_t shownWidth = 0;
  int32_t shownHeight = 0;
  bool dirty = false;    // maker.yuv must be made again from `shown`
  uint64_t next = 0;     // the next frame of virtual time to pass
  uint64_t written = 0;  // frames written to ffmpeg
};

VideoState Video;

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

void EncoderFailed() { OutputFailed("ffmpeg stopped taking the video for " + VideoFile.target); }

// The next `frames` stereo frames of virtual time.
void EmitSound(const int16_t* samples, uint64_t frames) {
  const uint64_t start = std::max(Sound.position, Sound.from);
  const uint64_t end = std::min(Sound.position + frames, Sound.to);
  if (start < end && !Failed) {
    const int16_t* first = samples + (start - Sound.position) * 2;
    const uint64_t count = end - start;
    if (Sound.wav) {
      if (std::fwrite(first, 4, count, Sound.wav) != count) {
        OutputFailed("cannot write " + WavFile.target + ": " + std::strerror(errno));
      } else {
        Sound.wavFrames += count;
      }
    }
    if (Video.on && !Failed && !EncoderWrite(Video.encoder, Video.encoder.audio, first, count * 4, OnWait))
      EncoderFailed();
  }
  Sound.position += frames;
}

// Silence up to `frames` frames from the start of virtual time.
void PadSound(uint64_t frames) {
  static const int16_t Zeros[VirtualFramesPerTick * 2] = {};
  while (Sound.position < frames) EmitSound(Zeros, std::min<uint64_t>(frames - Sound.position, VirtualFramesPerTick));
}

// ---- pictures for the video ----------------------------------------------------------

// Writes every video frame due before `tick` with the picture shown until then.
void WriteFramesBefore(uint64_t tick) {
  for (; FrameTick(Video.next) < tick; ++Video.next) {
    const uint64_t at = FrameTick(Video.next);
    if (at < Media.fromTick || (Media.toTick > 0 && at >= Media.toTick) || Failed) continue;
    if (Video.dirty) {
      MakeVideoFrame(Video.maker, Video.shown.data(), Video.shownWidth, Video.shownHeight);
      Video.dirty = false;
    }
    if (!EncoderWrite(Video.encoder, Video.encoder.video, Video.maker.yuv.data(), Video.maker.yuv.size(), OnWait)) {
      EncoderFailed();
      return;
    }
    ++Video.written;
  }
}

// Sound and pictures up to `tick`, in step, so that ffmpeg, which reads both streams,
// always finds the one it waits for.
void AdvanceMedia(uint64_t tick) {
  if (Sound.on) PadSound(tick * VirtualFramesPerTick);
  if (Video.on) WriteFramesBefore(tick);
}

std::string Text(int64_t value) { return std::to_string(value); }

bool StartVideo() {
  Video.on = true;
  const int32_t width = Media.rawSize ? RawWidth : VideoWidth;
  const int32_t height = Media.rawSize ? RawHeight : VideoHeight;
  StartFrameMaker(Video.maker, width, height, Media.rawSize);
  std::vector<std::string> args = {
      Ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", Text(width) + "x" + Text(height),
      "-framerate", Text(CaptureFps()), "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:0",
      "-thread_queue_size", "512", "-f", "s16le", "-ar", Text(VirtualSampleRate), "-ac", "2",
      "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:" + Text(EncoderAudioFd),
      "-map", "0:v:0", "-map", "1:a:0"};
  if (Media.rawSize) args.insert(args.end(), {"-vf", "setsar=5/6"});
  // The frames come as BT.709 limited range and are flagged so, the way players read HD video.
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "superfast", "-x264-params", "mbtree=1:rc-lookahead=10",
                           "-crf", "23", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                           "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                           "-f", "mp4", VideoFile.temp});
  return StartEncoder(Video.encoder, args);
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

void ShowProgress(Clock::time_point now) {
  const double real = std::chrono::duration<double>(now - Progress.start).count();
  const double virt = VirtualSeconds();
  std::fprintf(stderr, "\robuk-capture: %.1f s of virtual time, %llu frames, %.1f x real time   ", virt,
               static_cast<unsigned long long>(Progress.pictures), real > 0 ? virt / real : 0.0);
  std::fflush(stderr);
  Progress.showing = true;
}

void CheckInterrupt() {
  if (!InterruptCame()) return;
  ArmInterruptWatchdog();
  ClearProgress();
  std::fprintf(stderr, "obuk-capture: interrupted\n");
  ExitProgram(InterruptStatus);
}

// One tick of music, the one that has just ended at VirtualTicks(). Ticks without music
// (the menu, loading) are silence, so the sound stays in step with virtual time.
void OnAudio(const int16_t* samples, int32_t frames) {
  const uint64_t tick = VirtualTicks();
  PadSound((tick > 0 ? tick - 1 : 0) * VirtualFramesPerTick);
  EmitSound(samples, static_cast<uint64_t>(frames));
  if (Video.on) WriteFramesBefore(tick);
  CheckInterrupt();
}

void CannotMake(const OutputFile& file) {
  std::fprintf(stderr, "obuk-capture: cannot write in %s: %s\n", fs::path(file.target).parent_path().string().c_str(),
               std::strerror(errno));
}

}  // namespace

void OutputFailed(const std::string& message) {
  if (Failed) return;
  Failed = true;
  ClearProgress();
  std::fprintf(stderr, "obuk-capture: %s\n", message.c_str());
  if (!Finishing) ExitProgram(2);
}

bool OutputsFailed() { return Failed; }

void BeginFinishing() { Finishing = true; }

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
  SetLoadInterruptCheck(CheckInterrupt);  // a long load of a damaged archive, too
  Progress.on = Media.progress || ErrorsToTerminal();
  Progress.start = Progress.last = Clock::now();

  Sound.from = Media.fromTick * VirtualFramesPerTick;
  Sound.to = Media.toTick > 0 ? Media.toTick * VirtualFramesPerTick : UINT64_MAX;
  if (!Media.wavPath.empty()) {
    if (!CreateOutputTemp(WavFile)) {
      CannotMake(WavFile);
      return false;
    }
    RememberTempFile(TempFile::Wav, WavFile.temp);
    Sound.wav = ::fdopen(WavFile.fd, "wb");
    // A tick's sound is 2,520 bytes, more than some C libraries buffer (BUFSIZ is 1,024
    // in WebAssembly's), so each tick would be a write of its own.
    if (Sound.wav) std::setvbuf(Sound.wav, nullptr, _IOFBF, 64 * 1024);
    uint8_t header[44];
    WavHeader(header, 0);
    if (!Sound.wav || std::fwrite(header, 1, sizeof header, Sound.wav) != sizeof header) {
      std::fprintf(stderr, "obuk-capture: cannot write %s: %s\n", WavFile.target.c_str(), std::strerror(errno));
      if (Sound.wav) std::fclose(Sound.wav);
      Sound.wav = nullptr;
      WavFile.fd = -1;
      DiscardOutput(WavFile);
      RememberTempFile(TempFile::Wav, {});
      return false;
    }
    WavFile.fd = -1;  // the stream owns it now
    Sound.on = true;
  }
  if (!Media.videoPath.empty()) {
    if (!CreateOutputTemp(VideoFile)) {
      CannotMake(VideoFile);
      FinishMedia(false);
      return false;
    }
    ::close(VideoFile.fd);  // ffmpeg writes it by its name
    VideoFile.fd = -1;
    RememberTempFile(TempFile::Video, VideoFile.temp);
    Sound.on = true;
    if (!StartVideo()) {
      std::fprintf(stderr, "obuk-capture: cannot start %s\n", Ffmpeg.c_str());
      FinishMedia(false);
      return false;
    }
  }
  if (Sound.on) VirtualSetAudioListener(OnAudio);
  return true;
}

void MediaFrame(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height) {
  ++Progress.pictures;
  AdvanceMedia(tick);
  if (Video.on) {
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
  CheckInterrupt();
}

bool FinishMedia(bool keep) {
  Finishing = true;
  VirtualSetAudioListener(nullptr);
  ClearProgress();
  const bool wanted = Sound.wav || Video.on;
  uint64_t end = VirtualTicks();
  if (Media.toTick > 0) end = std::min(end, Media.toTick);
  if (keep && wanted && end <= Media.fromTick) {
    if (Media.fromTick > 0) {
      std::fprintf(stderr, "obuk-capture: the run ended at %.3f virtual seconds, before the clip starts: no sound or video\n",
                   static_cast<double>(end) / VirtualTickRate);
      keep = false;
    } else {
      end = 1;  // a file holds at least one tick
    }
  }
  if (keep && !Failed) {
    AdvanceMedia(end);
    if (Video.on && Video.written == 0 && !Failed) {
      if (Video.dirty) MakeVideoFrame(Video.maker, Video.shown.data(), Video.shownWidth, Video.shownHeight);
      if (!EncoderWrite(Video.encoder, Video.encoder.video, Video.maker.yuv.data(), Video.maker.yuv.size(), OnWait))
        EncoderFailed();
    }
  }
  keep = keep && !Failed;

  bool ok = keep;
  if (Sound.wav) {
    uint8_t header[44];
    WavHeader(header, Sound.wavFrames);
    bool written = std::fflush(Sound.wav) == 0 && std::fseek(Sound.wav, 0, SEEK_SET) == 0 &&
                   std::fwrite(header, 1, sizeof header, Sound.wav) == sizeof header;
    written = std::fclose(Sound.wav) == 0 && written;
    Sound.wav = nullptr;
    const bool committed = keep && written && CommitOutput(WavFile);
    if (committed) {
      std::fprintf(stderr, "obuk-capture: wrote %s\n", WavFile.target.c_str());
    } else {
      if (keep) std::fprintf(stderr, "obuk-capture: cannot write %s: %s\n", WavFile.target.c_str(), std::strerror(errno));
      DiscardOutput(WavFile);
      ok = false;
    }
    RememberTempFile(TempFile::Wav, {});
  }
  if (Video.on) {
    if (!keep) KillEncoder(Video.encoder);
    const bool encoded = keep && FinishEncoder(Video.encoder, OnWait);
    const bool committed = keep && encoded && CommitOutput(VideoFile);
    if (committed) {
      std::fprintf(stderr, "obuk-capture: wrote %s\n", VideoFile.target.c_str());
    } else {
      if (keep) std::fprintf(stderr, "obuk-capture: cannot make %s\n", VideoFile.target.c_str());
      DiscardOutput(VideoFile);
      ok = false;
    }
    RememberTempFile(TempFile::Video, {});
  }
  return ok;
}
