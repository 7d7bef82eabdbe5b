// obuk-audiolag: how far the desktop's sync values lead or lag the sound as a sound
// server plays it.
//
// It plays a module with a full-scale click on every row that sends a sync value, on the
// desktop backend and the music kit as the show uses them, and meanwhile records the
// default sound server's monitor of its output (a PulseAudio null sink's monitor: the
// samples as the sink consumes them). The show's side is polled every millisecond:
// when GetPlayStatus first shows each value. The audio callbacks are logged too (their
// time and the frames produced), which gives the time a value showed under the rule
// "heard = produced", and lets the heard clock be replayed with other latency guesses.
//
// Usage: obuk-audiolag [monitor-source]   (scripts/audiolag.sh sets up the server and runs it)
// With OBUK_AUDIOLAG_DUMP=folder it also writes the raw records there as CSV.

#include <pulse/pulseaudio.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "base/StandardDescriptors.h"
#include "music/Music.h"
#include "platform/AudioOut.h"
#include "platform/common/AudioClock.h"
#include "writers/XmWriter.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int32_t Clicks = 24;
constexpr int32_t RowsBetweenClicks = 8;
constexpr int32_t FirstClickRow = 4;
constexpr int32_t Channels = 2;

// 125 BPM, 6 ticks a row: a row lasts 120 ms, a click every 0.96 s.
XmModule ClickModule() {
  XmModule m;
  m.name = "clicks";
  m.channels = Channels;
  m.speed = 6;
  m.bpm = 125;
  const int32_t patterns = (FirstClickRow + Clicks * RowsBetweenClicks + 63) / 64;
  for (int32_t p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
  m.patterns.resize(static_cast<size_t>(patterns));
  for (auto& p : m.patterns) p.Resize(64, Channels);
  // A square burst of six 16-point periods at full scale; at C-6 (33,452 Hz) 2.9 ms.
  XmInstrument instrument;
  instrument.name = "click";
  XmSample sample;
  for (int32_t i = 0; i < 96; ++i) sample.data.push_back(static_cast<int16_t>((i / 8) % 2 == 0 ? 32767 : -32767));
  instrument.samples.push_back(sample);
  m.instruments.push_back(instrument);
  for (int32_t k = 0; k < Clicks; ++k) {
    const int32_t row = FirstClickRow + k * RowsBetweenClicks;
    XmPattern& p = m.patterns[static_cast<size_t>(row / 64)];
    p.At(row % 64, 0, Channels) = XmCell{73, 1, 0, 0, 0};
    XmCell& sync = p.At(row % 64, 1, Channels);
    sync.effect = XmEffectSync;
    sync.param = static_cast<uint8_t>(k + 1);
  }
  return m;
}

// Finds click onsets in a stream of stereo frames: the first frame over a tenth of full
// scale after at least 50 ms of near silence.
struct OnsetFinder {
  int64_t frames = 0;  // frames seen
  int64_t quiet = 0;   // quiet frames in a row
  int32_t peak = 0;    // the loudest sample seen
  std::vector<int64_t> onsets;
};

void FindOnsets(OnsetFinder& f, const int16_t* samples, int64_t count, int32_t rate) {
  for (int64_t i = 0; i < count; ++i) {
    const int32_t level = std::max(std::abs(int32_t{samples[2 * i]}), std::abs(int32_t{samples[2 * i + 1]}));
    f.peak = std::max(f.peak, level);
    if (level > 3000) {
      if (f.quiet >= rate / 20 && f.onsets.size() < f.onsets.capacity()) f.onsets.push_back(f.frames + i);
      f.quiet = 0;
    } else if (level < 300) {
      ++f.quiet;
    }
  }
  f.frames += count;
}

// How many frames after its row's first one the mixer's click crosses the onset level:
// the module rendered straight through libxmp, with the kit's interpolation, at `rate`.
int64_t OnsetDelay(const std::vector<uint8_t>& module, int32_t rate) {
  xmp_context context = xmp_create_context();
  int64_t delay = -1;
  if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) == 0) {
    if (xmp_start_player(context, rate, 0) == 0) {
      xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
      OnsetFinder f;
      f.onsets.reserve(1);
      int64_t rowStart = -1;
      while (f.onsets.empty() && f.frames < int64_t{rate} * 10 && xmp_play_frame(context) == 0) {
        xmp_frame_info info;
        xmp_get_frame_info(context, &info);
        if (rowStart < 0 && info.row == FirstClickRow && info.frame == 0) rowStart = f.frames;
        FindOnsets(f, static_cast<const int16_t*>(info.buffer), info.buffer_size / 4, rate);
      }
      if (!f.onsets.empty() && rowStart >= 0) delay = f.onsets.front() - rowStart;
      xmp_end_player(context);
    }
    xmp_release_module(context);
  }
  xmp_free_context(context);
  return delay;
}

// ---- the playing side: every audio callback, as the heard clock receives it ----------

struct CallbackRecord {
  int64_t timeNs = 0;   // when the buffer had been mixed
  int32_t frames = 0;
  int64_t producedBefore = 0;
};

struct PlayLog {
  AudioPull pull = nullptr;
  int32_t rate = 0;
  std::vector<CallbackRecord> callbacks;  // reserved: the callback never allocates
  std::atomic<int32_t> count{0};
  int64_t produced = 0;
  OnsetFinder onsets;
};
PlayLog Play;

void LoggingPull(int16_t* samples, int32_t frames) {
  Play.pull(samples, frames);
  const int64_t now = NowNs();
  const int32_t i = Play.count.load(std::memory_order_relaxed);
  if (static_cast<size_t>(i) < Play.callbacks.size()) {
    Play.callbacks[static_cast<size_t>(i)] = CallbackRecord{now, frames, Play.produced};
    Play.count.store(i + 1, std::memory_order_release);
  }
  if (Play.rate > 0) FindOnsets(Play.onsets, samples, frames, Play.rate);
  Play.produced += frames;
}

}  // namespace

// The program's AudioOpen is routed here by the linker (--wrap), so that the backend's
// own device opens with a pull that logs what the clock is fed.
extern "C" int32_t __real__Z9AudioOpenPFvPsiE(AudioPull pull);
extern "C" int32_t __wrap__Z9AudioOpenPFvPsiE(AudioPull pull) {
  Play.pull = pull;
  Play.produced = 0;
  Play.count.store(0);
  const int32_t rate = __real__Z9AudioOpenPFvPsiE(LoggingPull);
  Play.rate = rate;
  return rate;
}

namespace {

// ---- the listening side: the sound server's monitor ------------------------------------

struct Fragment {
  int64_t arrivalNs = 0;
  int64_t firstFrame = 0;
  int64_t frames = 0;
};

struct ListenLog {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  int32_t rate = 48000;
  std::vector<Fragment> fragments;
  int64_t frames = 0;
  OnsetFinder onsets;
  std::string source;
};
ListenLog Listen;

void OnRead(pa_stream* s, size_t, void*) {
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(s) > 0) {
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    const int64_t now = NowNs();
    const int64_t frames = static_cast<int64_t>(bytes / 4);
    if (Listen.fragments.size() < Listen.fragments.capacity())
      Listen.fragments.push_back(Fragment{now, Listen.frames, frames});
    if (data) {
      FindOnsets(Listen.onsets, static_cast<const int16_t*>(data), frames, Listen.rate);
    } else {
      Listen.onsets.frames += frames;  // a hole: silence
      Listen.onsets.quiet += frames;
    }
    Listen.frames += frames;
    pa_stream_drop(s);
  }
}

void OnContextState(pa_context*, void*) { pa_threaded_mainloop_signal(Listen.loop, 0); }
void OnStreamState(pa_stream*, void*) { pa_threaded_mainloop_signal(Listen.loop, 0); }

bool StartListening(int32_t fragmentFrames) {
  Listen.fragments.reserve(2000000);
  Listen.onsets.onsets.reserve(4096);
  Listen.loop = pa_threaded_mainloop_new();
  Listen.context = pa_context_new(pa_threaded_mainloop_get_api(Listen.loop), "obuk-audiolag");
  pa_context_set_state_callback(Listen.context, OnContextState, nullptr);
  if (pa_context_connect(Listen.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return false;
  pa_threaded_mainloop_lock(Listen.loop);
  pa_threaded_mainloop_start(Listen.loop);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(Listen.context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      pa_threaded_mainloop_unlock(Listen.loop);
      return false;
    }
    pa_threaded_mainloop_wait(Listen.loop);
  }
  pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<uint32_t>(Listen.rate), 2};
  Listen.stream = pa_stream_new(Listen.context, "monitor", &sampleFormat, nullptr);
  pa_stream_set_state_callback(Listen.stream, OnStreamState, nullptr);
  pa_stream_set_read_callback(Listen.stream, OnRead, nullptr);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(fragmentFrames * 4);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  const char* source = Listen.source.empty() ? "@DEFAULT_MONITOR@" : Listen.source.c_str();
  if (pa_stream_connect_record(Listen.stream, source, &attr, PA_STREAM_NOFLAGS) < 0) {
    pa_threaded_mainloop_unlock(Listen.loop);
    return false;
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(Listen.stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      pa_threaded_mainloop_unlock(Listen.loop);
      return false;
    }
    pa_threaded_mainloop_wait(Listen.loop);
  }
  const pa_buffer_attr* got = pa_stream_get_buffer_attr(Listen.stream);
  std::printf("monitor: %s, fragment %u bytes\n", pa_stream_get_device_name(Listen.stream), got ? got->fragsize : 0);
  pa_threaded_mainloop_unlock(Listen.loop);
  return true;
}

void StopListening() {
  pa_threaded_mainloop_stop(Listen.loop);
  pa_stream_disconnect(Listen.stream);
  pa_stream_unref(Listen.stream);
  pa_context_disconnect(Listen.context);
  pa_context_unref(Listen.context);
  pa_threaded_mainloop_free(Listen.loop);
}

// ---- analysis ------------------------------------------------------------------------

// The null sink renders a block when the one before it is due, so the first frame of each
// burst of monitor data is being played as it arrives; arrival can only come later (a
// wake-up that is late, the server's threads, the socket). Around a frame, the burst that
// came least late fixes when it is heard. The window is local because the sink's clock
// runs off the steady clock by a few hundred ppm (it counts whole microseconds per block).
struct BurstStart {
  int64_t frame = 0;
  double offsetNs = 0;  // arrival minus frame / rate
};

std::vector<BurstStart> BurstStarts() {
  std::vector<BurstStart> starts;
  const double nsPerFrame = 1e9 / Listen.rate;
  for (size_t i = 1; i < Listen.fragments.size(); ++i) {
    const Fragment& f = Listen.fragments[i];
    if (f.arrivalNs - Listen.fragments[i - 1].arrivalNs < 300000) continue;  // same burst
    starts.push_back(BurstStart{f.firstFrame, static_cast<double>(f.arrivalNs) - static_cast<double>(f.firstFrame) * nsPerFrame});
  }
  return starts;
}

// When monitor frame `frame` is heard, from the burst starts within a quarter of a second;
// also how much later the median of them came (the scatter of the wake-ups).
double HeardTime(const std::vector<BurstStart>& starts, int64_t frame, double* spreadMs) {
  std::vector<double> near;
  for (const BurstStart& b : starts)
    if (std::abs(b.frame - frame) <= Listen.rate / 4) near.push_back(b.offsetNs);
  if (near.empty()) return NAN;
  std::sort(near.begin(), near.end());
  if (spreadMs) *spreadMs = (near[near.size() / 2] - near.front()) / 1e6;
  return near.front() + static_cast<double>(frame) * 1e9 / Listen.rate;
}

int64_t ArrivalOf(int64_t frame) {
  for (const Fragment& f : Listen.fragments)
    if (frame < f.firstFrame + f.frames) return f.arrivalNs;
  return -1;
}

// When a row starting at produced frame `sample` shows under the old rule: at the end of
// the callback whose buffer holds it.
int64_t ProducedRuleTime(const std::vector<CallbackRecord>& log, int64_t sample) {
  for (const CallbackRecord& c : log)
    if (c.producedBefore + c.frames >= sample) return c.timeNs;
  return -1;
}

// When the heard clock with `latencyFrames`, fed the logged callbacks, first reaches
// `sample`: replayed in 0.1 ms steps.
std::vector<int64_t> ReplayClock(const std::vector<CallbackRecord>& log, int32_t rate, int32_t bufferFrames,
                                 int64_t latencyFrames, const std::vector<int64_t>& samples) {
  AudioClock clock;
  AudioClockStart(clock, rate, bufferFrames, latencyFrames);
  std::vector<int64_t> times(samples.size(), -1);
  size_t next = 0;
  size_t want = 0;
  if (log.empty()) return times;
  for (int64_t t = log.front().timeNs; want < samples.size() && t < log.back().timeNs + 1000000000; t += 100000) {
    while (next < log.size() && log[next].timeNs <= t) {
      AudioClockCallback(clock, log[next].timeNs, log[next].frames);
      ++next;
    }
    const int64_t heard = AudioClockHeard(clock, t);
    while (want < samples.size() && heard >= samples[want]) times[want++] = t;
  }
  return times;
}

struct Stats {
  double mean = 0, min = 1e30, max = -1e30;
  int32_t n = 0;
};
void Add(Stats& s, double v) {
  s.mean += v;
  s.min = std::min(s.min, v);
  s.max = std::max(s.max, v);
  ++s.n;
}
void Finish(Stats& s) {
  if (s.n > 0) s.mean /= s.n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!KeepStandardDescriptorsOpen()) return 1;
  if (argc > 1) Listen.source = argv[1];
  Play.callbacks.resize(200000);
  Play.onsets.onsets.reserve(4096);

  std::vector<uint8_t> module;
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/obuk-audiolag.xm";
  {
    const std::vector<uint8_t> bytes = WriteXm(ClickModule());
    module = bytes;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(f);
  }
  if (!StartListening(48)) {
    std::fprintf(stderr, "cannot record the sound server's monitor: is PulseAudio running?\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  StartMusic(path.c_str());
  std::printf("SDL audio driver: %s, rate %d\n", SDL_GetCurrentAudioDriver(), Play.rate);

  // The show's side: when each sync value first shows.
  std::vector<int64_t> shown(Clicks + 1, -1);
  const int64_t start = NowNs();
  const int64_t length = static_cast<int64_t>((FirstClickRow + Clicks * RowsBetweenClicks + 8) * 0.12 * 1e9);
  int64_t due = start;
  while (NowNs() - start < length) {
    PlayStatus status;
    if (GetPlayStatus(&status) && status.syncValue >= 1 && status.syncValue <= Clicks && shown[status.syncValue] < 0)
      shown[static_cast<size_t>(status.syncValue)] = NowNs();
    due += 1000000;
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
  }
  StopMusic();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pa_threaded_mainloop_lock(Listen.loop);
  pa_threaded_mainloop_unlock(Listen.loop);

  // The kit plays its copy with the W effects blanked; the click does not depend on them.
  const int64_t onsetDelay = std::max<int64_t>(OnsetDelay(module, Play.rate), 0);
  std::printf("a click crosses the onset level %lld frames after its row's first sample\n",
              static_cast<long long>(onsetDelay));
  const std::vector<CallbackRecord> log(Play.callbacks.begin(), Play.callbacks.begin() + Play.count.load());
  int32_t bufferFrames = log.empty() ? 0 : log.front().frames;
  std::vector<int64_t> spacing;
  for (size_t i = 1; i < log.size(); ++i) spacing.push_back(log[i].timeNs - log[i - 1].timeNs);
  for (size_t i = 1; i < log.size(); ++i)
    if (log[i].timeNs - log[i - 1].timeNs > 100000000)
      std::printf("callback %zu came %.1f ms after the one before\n", i, (log[i].timeNs - log[i - 1].timeNs) / 1e6);
  std::sort(spacing.begin(), spacing.end());
  std::printf("callbacks: %zu of %d frames (%.2f ms); spacing min %.2f median %.2f max %.2f ms\n", log.size(),
              bufferFrames, bufferFrames * 1000.0 / std::max(Play.rate, 1), spacing.empty() ? 0 : spacing.front() / 1e6,
              spacing.empty() ? 0 : spacing[spacing.size() / 2] / 1e6, spacing.empty() ? 0 : spacing.back() / 1e6);

  if (const char* dump = std::getenv("OBUK_AUDIOLAG_DUMP")) {
    // The raw records, for a closer look.
    if (FILE* f = std::fopen((std::string(dump) + "/fragments.csv").c_str(), "w")) {
      for (const Fragment& x : Listen.fragments)
        std::fprintf(f, "%lld,%lld,%lld\n", static_cast<long long>(x.arrivalNs), static_cast<long long>(x.firstFrame),
                     static_cast<long long>(x.frames));
      std::fclose(f);
    }
    if (FILE* f = std::fopen((std::string(dump) + "/callbacks.csv").c_str(), "w")) {
      for (const CallbackRecord& x : log)
        std::fprintf(f, "%lld,%lld,%d\n", static_cast<long long>(x.timeNs), static_cast<long long>(x.producedBefore),
                     x.frames);
      std::fclose(f);
    }
    if (FILE* f = std::fopen((std::string(dump) + "/clicks.csv").c_str(), "w")) {
      for (size_t k = 0; k < std::min(Play.onsets.onsets.size(), Listen.onsets.onsets.size()); ++k)
        std::fprintf(f, "%lld,%lld,%lld\n", static_cast<long long>(Play.onsets.onsets[k]),
                     static_cast<long long>(Listen.onsets.onsets[k]),
                     static_cast<long long>(k + 1 < shown.size() ? shown[k + 1] : -1));
      std::fclose(f);
    }
  }
  const std::vector<BurstStart> starts = BurstStarts();
  std::printf("monitor: %zu fragments in %zu bursts\n", Listen.fragments.size(), starts.size());
  const size_t clicks = std::min({Play.onsets.onsets.size(), Listen.onsets.onsets.size(), static_cast<size_t>(Clicks)});
  std::printf("clicks: %zu produced, %zu heard (peaks %d and %d)\n", Play.onsets.onsets.size(),
              Listen.onsets.onsets.size(), Play.onsets.peak, Listen.onsets.peak);
  if (clicks == 0 || starts.empty()) return 1;

  // The rows' first samples, as the kit stamped them.
  std::vector<int64_t> samples;
  for (size_t k = 0; k < clicks; ++k) samples.push_back(Play.onsets.onsets[k] - onsetDelay);
  std::vector<std::vector<int64_t>> replays;
  const double guesses[] = {0, 0.5, 1, 1.5, 2};
  for (double g : guesses)
    replays.push_back(ReplayClock(log, Play.rate, bufferFrames, static_cast<int64_t>(g * bufferFrames), samples));

  std::printf("\nvisible minus heard (the row's first sample), ms; negative: the picture leads the sound\n");
  std::printf("%5s %10s %10s %10s %10s %10s %10s\n", "click", "produced", "polled", "replayed", "arrival", "monitor",
              "scatter");
  Stats before, after, replayed, arrivalAfter;
  std::vector<Stats> byGuess(std::size(guesses));
  for (size_t k = 0; k < clicks; ++k) {
    double scatter = 0;
    const double heard =
        HeardTime(starts, Listen.onsets.onsets[k], &scatter) - static_cast<double>(onsetDelay) * 1e9 / Play.rate;
    const int64_t arrival = ArrivalOf(Listen.onsets.onsets[k]);
    const double old = (ProducedRuleTime(log, samples[k]) - heard) / 1e6;
    const double polled = shown[k + 1] < 0 ? NAN : (shown[k + 1] - heard) / 1e6;
    const double replay = (replays[2][k] - heard) / 1e6;
    const double arrived = (shown[k + 1] - arrival) / 1e6;
    std::printf("%5zu %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", k + 1, old, polled, replay, arrived,
                (arrival - heard) / 1e6, scatter);
    Add(before, old);
    if (!std::isnan(polled)) Add(after, polled);
    Add(replayed, replay);
    Add(arrivalAfter, arrived);
    for (size_t g = 0; g < std::size(guesses); ++g) Add(byGuess[g], (replays[g][k] - heard) / 1e6);
  }
  Finish(before);
  Finish(after);
  Finish(replayed);
  Finish(arrivalAfter);
  std::printf("%5s %10s %10s %10s %10s\n", "", "produced", "polled", "replayed", "arrival");
  std::printf("%5s %10.2f %10.2f %10.2f %10.2f\n", "mean", before.mean, after.mean, replayed.mean, arrivalAfter.mean);
  std::printf("%5s %10.2f %10.2f %10.2f %10.2f\n", "min", before.min, after.min, replayed.min, arrivalAfter.min);
  std::printf("%5s %10.2f %10.2f %10.2f %10.2f\n", "max", before.max, after.max, replayed.max, arrivalAfter.max);
  std::printf("\nthe heard clock replayed on the same callbacks with other latency guesses:\n");
  for (size_t g = 0; g < std::size(guesses); ++g) {
    Finish(byGuess[g]);
    std::printf("  %.1f buffers: mean %7.2f  min %7.2f  max %7.2f ms\n", guesses[g], byGuess[g].mean, byGuess[g].min,
                byGuess[g].max);
  }
  StopListening();
  std::remove(path.c_str());
  return 0;
}
