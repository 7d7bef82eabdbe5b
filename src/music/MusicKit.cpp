#include <xmp.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/ShowEvents.h"
#include "music/Music.h"
#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Timer.h"

std::atomic<uint32_t> TickCounter{0};

namespace {

constexpr size_t MaxModuleBytes = 64u << 20;

// The kit's state. The module and player belong to the show's thread while the
// audio callback is locked out; the callback owns the mixing buffer and publishes
// what it plays through the atomics.
struct MusicKitState {
  xmp_context context = nullptr;
  bool audioOpen = false;
  bool moduleLoaded = false;
  bool playing = false;
  int32_t sampleRate = 0;
  std::string lastError = "no error";

  // Sync value of each (pattern, row), -1 where a row has none.
  std::vector<std::vector<int16_t>> rowSyncs;

  // The last frame the player produced, partly handed out.
  const int16_t* frameSamples = nullptr;
  int32_t frameFrames = 0;
  int32_t frameUsed = 0;

  std::atomic<uint32_t> position{0};
  std::atomic<uint32_t> pattern{0};
  std::atomic<uint32_t> row{0};
  std::atomic<int32_t> syncValue{-1};
  std::atomic<uint32_t> loopCount{0};
};

MusicKitState Kit;

void SetError(const std::string& text) { Kit.lastError = text; }

// Plays the next frame of the module and takes the sync value of a row the moment
// the row starts.
void NextFrame() {
  xmp_play_frame(Kit.context);
  xmp_frame_info info;
  xmp_get_frame_info(Kit.context, &info);
  Kit.frameSamples = static_cast<const int16_t*>(info.buffer);
  Kit.frameFrames = info.buffer_size / 4;
  Kit.frameUsed = 0;
  Kit.position.store(static_cast<uint32_t>(info.pos), std::memory_order_relaxed);
  Kit.pattern.store(static_cast<uint32_t>(info.pattern), std::memory_order_relaxed);
  Kit.row.store(static_cast<uint32_t>(info.row), std::memory_order_relaxed);
  Kit.loopCount.store(static_cast<uint32_t>(info.loop_count), std::memory_order_relaxed);
  if (info.frame == 0 && info.pattern >= 0 && static_cast<size_t>(info.pattern) < Kit.rowSyncs.size()) {
    const auto& rows = Kit.rowSyncs[static_cast<size_t>(info.pattern)];
    if (info.row >= 0 && static_cast<size_t>(info.row) < rows.size() && rows[static_cast<size_t>(info.row)] >= 0) {
      Kit.syncValue.store(rows[static_cast<size_t>(info.row)], std::memory_order_release);
    }
  }
}

void PullAudio(int16_t* samples, int32_t frames) {
  if (!Kit.playing) {
    std::memset(samples, 0, static_cast<size_t>(frames) * 4);
    return;
  }
  while (frames > 0) {
    if (Kit.frameUsed >= Kit.frameFrames) {
      NextFrame();
      if (Kit.frameFrames <= 0) {
        std::memset(samples, 0, static_cast<size_t>(frames) * 4);
        return;
      }
    }
    const int32_t n = std::min(frames, Kit.frameFrames - Kit.frameUsed);
    std::memcpy(samples, Kit.frameSamples + static_cast<size_t>(Kit.frameUsed) * 2, static_cast<size_t>(n) * 4);
    samples += static_cast<size_t>(n) * 2;
    Kit.frameUsed += n;
    frames -= n;
  }
}

bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(fileName, "rb");
  if (!file) {
    SetError(std::string("cannot open module file '") + fileName + "'");
    return false;
  }
  bytes.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > MaxModuleBytes) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    SetError(std::string("cannot read module file '") + fileName + "'");
    return false;
  }
  if (bytes.size() > MaxModuleBytes) {
    SetError(std::string("module file '") + fileName + "' is too large");
    return false;
  }
  return true;
}

// Loads and starts a module; the audio callback must be locked out.
bool LoadAndPlay(const char* fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadModuleFile(fileName, bytes)) return false;
  std::vector<XmSyncPoint> syncs;
  if (!ExtractXmSyncs(bytes, syncs)) {
    SetError(std::string("'") + fileName + "' is not an XM module");
    return false;
  }
  if (xmp_load_module_from_memory(Kit.context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    SetError(std::string("'") + fileName + "' is not an XM module the player can read");
    return false;
  }
  Kit.moduleLoaded = true;

  xmp_module_info info;
  xmp_get_module_info(Kit.context, &info);
  Kit.rowSyncs.assign(static_cast<size_t>(info.mod->pat), {});
  for (int32_t p = 0; p < info.mod->pat; ++p) {
    const int32_t rows = info.mod->xxp[p] ? info.mod->xxp[p]->rows : 0;
    Kit.rowSyncs[static_cast<size_t>(p)].assign(static_cast<size_t>(rows > 0 ? rows : 0), -1);
  }
  // Within one row the last channel's value is the one that counts.
  for (const XmSyncPoint& s : syncs) {
    if (s.pattern < Kit.rowSyncs.size() && s.row < Kit.rowSyncs[s.pattern].size()) {
      Kit.rowSyncs[s.pattern][s.row] = s.value;
    }
  }

  if (xmp_start_player(Kit.context, Kit.sampleRate, 0) != 0) {
    SetError("the player cannot start");
    return false;
  }
  xmp_set_player(Kit.context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  Kit.frameFrames = 0;
  Kit.frameUsed = 0;
  Kit.syncValue.store(-1);
  Kit.position.store(0);
  Kit.pattern.store(0);
  Kit.row.store(0);
  Kit.loopCount.store(0);
  Kit.playing = true;
  ReportShowEvent(ShowEvent::MusicStart, fileName);
  return true;
}

void StopAndFree() {
  if (Kit.playing) xmp_end_player(Kit.context);
  Kit.playing = false;
  if (Kit.moduleLoaded) xmp_release_module(Kit.context);
  Kit.moduleLoaded = false;
  Kit.rowSyncs.clear();
}

void CloseKit() {
  if (Kit.audioOpen) {
    AudioLock();
    StopAndFree();
    AudioUnlock();
    AudioClose();
    Kit.audioOpen = false;
  }
  TimerRemove();
  if (Kit.context) xmp_free_context(Kit.context);
  Kit.context = nullptr;
}

}  // namespace

void TickCallback() { TickCounter.fetch_add(1, std::memory_order_relaxed); }

void StartMusic(const char* fileName) {
  if (!Kit.context) Kit.context = xmp_create_context();
  if (!Kit.context) {
    SetError("out of memory");
    FailMusic();
  }
  Kit.sampleRate = AudioOpen(PullAudio);
  if (Kit.sampleRate <= 0) {
    SetError(std::string("no audio device: ") + AudioError());
    FailMusic();
  }
  Kit.audioOpen = true;
  AudioLock();
  const bool ok = LoadAndPlay(fileName);
  AudioUnlock();
  if (!ok) FailMusic();
  TimerInstall(TickCallback);
}

void SwitchMusic(const char* fileName) {
  AudioLock();
  StopAndFree();
  const bool ok = LoadAndPlay(fileName);
  AudioUnlock();
  if (!ok) FailMusic();
}

void StopMusic() { CloseKit(); }

void FailMusic() {
  const std::string text = Kit.lastError;
  ConsoleWrite("\n          MIDAS error: ");
  ConsoleWrite(text.c_str());
  ConsoleWrite("\n");
  CloseKit();
  ExitProgram(0);
}

bool GetPlayStatus(PlayStatus* status) {
  if (!Kit.playing) {
    SetError("no module is playing");
    return false;
  }
  status->position = Kit.position.load(std::memory_order_relaxed);
  status->pattern = Kit.pattern.load(std::memory_order_relaxed);
  status->row = Kit.row.load(std::memory_order_relaxed);
  status->syncValue = Kit.syncValue.load(std::memory_order_acquire);
  status->loopCount = Kit.loopCount.load(std::memory_order_relaxed);
  return true;
}
