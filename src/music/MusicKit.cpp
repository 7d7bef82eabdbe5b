#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/RegularFile.h"
#include "base/ShowEvents.h"
#include "music/ModuleLoad.h"
#include "music/Music.h"
#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Exit.h"
#include "platform/Timer.h"

std::atomic<uint32_t> TickCounter{0};

namespace {

constexpr size_t MaxModuleBytes = 64u << 20;

// A row as the mixer starts it: what the play status says from its first sample on.
struct RowStamp {
  int64_t sample = 0;  // frames produced since AudioOpen before the row's first one
  PlayStatus status;
};

// Rows mixed but perhaps not yet heard, on their way from the mixer (the audio callback,
// or the show thread while the callback is locked out) to the show thread: one writer,
// one reader, no lock, no allocation. The mixer runs ahead of the sound by the device's
// buffer and latency, a handful of rows; 512 rows last seconds even at the fastest tempo.
struct RowQueue {
  static constexpr uint32_t Capacity = 512;  // a power of two, so the indices may wrap
  RowStamp slots[Capacity];
  std::atomic<uint32_t> head{0};  // the next slot to write: the mixer's
  std::atomic<uint32_t> tail{0};  // the next slot to read: the show thread's
  // A row that found the queue full because the show thread has not looked for a long
  // while: it goes in as soon as there is room, and a newer row replaces it.
  RowStamp waiting;
  bool hasWaiting = false;
};

// The module's own clock: where its frames are due at its exact tempo. A frame lasts
// 2.5 / bpm seconds, rate * 5 / (2 * bpm) samples. libxmp cuts that to whole samples:
// 918 at 120 BPM and 44.1 kHz, where 918.75 are due, which runs the song 0.08 % fast and
// brings a sync value due at 118 s 85 ms early, while at 48 kHz (1,000 samples a frame)
// it comes on time. So each frame is asked for the length that ends it on the first
// sample at or after its exact end, and the timing is the same at every rate.
struct ModuleClock {
  int32_t bpm = 125;
  int64_t whole = 0;  // the exact end of the frames so far: whole + rest / (2 * bpm) samples
  int64_t rest = 0;
  int64_t mixed = 0;  // samples of the frames mixed so far
};

// The kit's state. The module and player belong to the show's thread while the
// audio callback is locked out; the callback owns the mixing buffer and hands the
// rows it starts to the show thread through the row queue.
struct MusicKitState {
  xmp_context context = nullptr;
  bool audioOpen = false;
  bool moduleLoaded = false;
  bool playing = false;
  int32_t sampleRate = 0;
  std::string lastError = "no error";

  // Sync value of each (pattern, row), -1 where a row has none (XM modules only).
  std::vector<std::vector<int16_t>> rowSyncs;
  EnvelopeJumpGuard jumpGuard;

  // The mixer's side.
  const int16_t* frameSamples = nullptr;  // the last frame the player produced, partly handed out
  int32_t frameFrames = 0;
  int32_t frameUsed = 0;
  int64_t produced = 0;      // frames handed to the device since AudioOpen
  int32_t mixedSync = -1;    // the sync value of the rows mixed so far
  ModuleClock clock;

  // The show thread's side: the status of the last row heard.
  PlayStatus heard;
};

MusicKitState Kit;
RowQueue Rows;

void SetError(const std::string& text) { Kit.lastError = text; }

// ---- the row queue ----------------------------------------------------------------

bool TryPushRow(const RowStamp& row) {
  const uint32_t head = Rows.head.load(std::memory_order_relaxed);
  if (head - Rows.tail.load(std::memory_order_acquire) >= RowQueue::Capacity) return false;
  Rows.slots[head % RowQueue::Capacity] = row;
  Rows.head.store(head + 1, std::memory_order_release);
  return true;
}

void PushWaitingRow() {
  if (Rows.hasWaiting && TryPushRow(Rows.waiting)) Rows.hasWaiting = false;
}

void PushRow(const RowStamp& row) {
  PushWaitingRow();
  if (Rows.hasWaiting || !TryPushRow(row)) {
    Rows.waiting = row;
    Rows.hasWaiting = true;
  }
}

// The show thread takes every row whose first sample the device plays by now. Before
// the device has played anything, a count of 0 cannot tell whether its first frame has
// begun, so rows wait until the count moves.
void TakeHeardRows() {
  const int64_t heard = AudioHeardFrames();
  if (heard <= 0) return;
  uint32_t tail = Rows.tail.load(std::memory_order_relaxed);
  const uint32_t head = Rows.head.load(std::memory_order_acquire);
  while (tail != head && Rows.slots[tail % RowQueue::Capacity].sample <= heard) {
    Kit.heard = Rows.slots[tail % RowQueue::Capacity].status;
    ++tail;
  }
  Rows.tail.store(tail, std::memory_order_release);
}

// Only while no callback runs: before AudioOpen and after AudioClose.
void ResetRows() {
  Rows.head.store(0);
  Rows.tail.store(0);
  Rows.hasWaiting = false;
  Kit.heard = PlayStatus{};
}

// ---- mixing -----------------------------------------------------------------------

void AdvanceClock(ModuleClock& clock, int32_t rate, int32_t bpm) {
  if (bpm > 0 && bpm != clock.bpm) {
    clock.rest = clock.rest * bpm / clock.bpm;
    clock.bpm = bpm;
  }
  clock.rest += static_cast<int64_t>(rate) * 5;
  clock.whole += clock.rest / (2 * clock.bpm);
  clock.rest %= 2 * clock.bpm;
}

int64_t ClockEnd(const ModuleClock& clock) { return clock.whole + (clock.rest > 0 ? 1 : 0); }

int32_t RowSync(int32_t pattern, int32_t row) {
  if (pattern < 0 || static_cast<size_t>(pattern) >= Kit.rowSyncs.size()) return -1;
  const auto& rows = Kit.rowSyncs[static_cast<size_t>(pattern)];
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return -1;
  return rows[static_cast<size_t>(row)];
}

// Mixes the module's next frame, which starts at sample `Kit.produced`, and stamps the
// row it starts.
void NextFrame() {
  // The frame's length at the tempo it is expected to have; a tempo change in its row
  // makes it come out otherwise, and the next frame makes up for it.
  ModuleClock plan = Kit.clock;
  AdvanceClock(plan, Kit.sampleRate, plan.bpm);
  const int64_t length = std::max<int64_t>(ClockEnd(plan) - Kit.clock.mixed, 1);
  // libxmp takes rate x factor x 2.5 / bpm samples, cut to a whole number: aim at the
  // middle of the wanted sample.
  xmp_set_tempo_factor(Kit.context, (static_cast<double>(length) + 0.5) * plan.bpm * 0.4 / Kit.sampleRate);

  const int played = PlayGuardedFrame(Kit.context, Kit.jumpGuard);
  xmp_frame_info info;
  xmp_get_frame_info(Kit.context, &info);
  Kit.frameUsed = 0;
  if (played != 0 || info.buffer_size <= 0) {
    Kit.frameFrames = 0;  // nothing more to play: silence
    return;
  }
  Kit.frameSamples = static_cast<const int16_t*>(info.buffer);
  Kit.frameFrames = info.buffer_size / 4;
  AdvanceClock(Kit.clock, Kit.sampleRate, info.bpm);
  Kit.clock.mixed += Kit.frameFrames;

  if (info.frame != 0) return;
  const int32_t sync = RowSync(info.pattern, info.row);
  if (sync >= 0) Kit.mixedSync = sync;
  RowStamp row;
  row.sample = Kit.produced;
  row.status.position = static_cast<uint32_t>(info.pos);
  row.status.pattern = static_cast<uint32_t>(info.pattern);
  row.status.row = static_cast<uint32_t>(info.row);
  row.status.syncValue = Kit.mixedSync;
  row.status.loopCount = static_cast<uint32_t>(info.loop_count);
  PushRow(row);
}

void PullAudio(int16_t* samples, int32_t frames) {
  PushWaitingRow();
  int32_t done = 0;
  while (done < frames && Kit.playing) {
    if (Kit.frameUsed >= Kit.frameFrames) {
      NextFrame();
      if (Kit.frameFrames <= 0) break;
    }
    const int32_t n = std::min(frames - done, Kit.frameFrames - Kit.frameUsed);
    std::memcpy(samples + static_cast<size_t>(done) * 2, Kit.frameSamples + static_cast<size_t>(Kit.frameUsed) * 2,
                static_cast<size_t>(n) * 4);
    Kit.frameUsed += n;
    Kit.produced += n;
    done += n;
  }
  if (done < frames) std::memset(samples + static_cast<size_t>(done) * 2, 0, static_cast<size_t>(frames - done) * 4);
  Kit.produced += frames - done;
  // The frame after this buffer is mixed now, so that a row that starts right where the
  // buffer ends is known by the time its first sample is heard.
  if (Kit.playing && Kit.frameUsed >= Kit.frameFrames) NextFrame();
}

bool ReadModuleFile(const char* fileName, std::vector<uint8_t>& bytes) {
  bool notRegular = false;
  const int fd = OpenRegularFile(fileName, notRegular);
  if (fd < 0) {
    SetError(notRegular ? std::string("module file '") + fileName + "' is not a regular file"
                        : std::string("cannot open module file '") + fileName + "'");
    return false;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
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

// The W effects of an XM module, by pattern and row.
void MapRowSyncs(const std::vector<XmSyncPoint>& syncs) {
  xmp_module_info info;
  xmp_get_module_info(Kit.context, &info);
  Kit.rowSyncs.assign(static_cast<size_t>(std::max(info.mod->pat, 0)), {});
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
}

// Loads and starts a module; the audio callback must be locked out. The module's first
// sample is the next one the device gets.
bool LoadAndPlay(const char* fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadModuleFile(fileName, bytes)) return false;
  std::vector<XmSyncPoint> syncs;
  std::string error;
  if (!LoadModuleBytes(Kit.context, bytes, fileName, syncs, error)) {
    SetError(error);
    return false;
  }
  Kit.moduleLoaded = true;
  if (RecogniseModule(bytes) == ModuleFormat::Xm) MapRowSyncs(syncs);

  if (xmp_start_player(Kit.context, Kit.sampleRate, 0) != 0) {
    SetError("the player cannot start");
    return false;
  }
  xmp_set_player(Kit.context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  StartEnvelopeJumpGuard(Kit.context, Kit.jumpGuard);
  xmp_module_info info;
  xmp_get_module_info(Kit.context, &info);
  Kit.clock = ModuleClock{};
  if (info.mod->bpm > 0) Kit.clock.bpm = info.mod->bpm;
  Kit.frameFrames = 0;
  Kit.frameUsed = 0;
  Kit.mixedSync = -1;
  Kit.playing = true;
  // The module starts at -1 from its first sample; its first row is mixed at once, so
  // that what that row sends shows as soon as the row is heard.
  PushRow(RowStamp{Kit.produced, PlayStatus{}});
  NextFrame();
  ReportShowEvent(ShowEvent::MusicStart, fileName);
  return true;
}

void StopAndFree() {
  if (Kit.playing) xmp_end_player(Kit.context);
  Kit.playing = false;
  if (Kit.moduleLoaded) xmp_release_module(Kit.context);
  Kit.moduleLoaded = false;
  Kit.rowSyncs.clear();
  Kit.jumpGuard = EnvelopeJumpGuard{};
}

void CloseKit() {
  if (Kit.audioOpen) {
    AudioLock();
    StopAndFree();
    AudioUnlock();
    AudioClose();
    Kit.audioOpen = false;
    ResetRows();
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
  Kit.produced = 0;
  ResetRows();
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
  TakeHeardRows();
  *status = Kit.heard;
  return true;
}
