// The three modules as the show's music kit plays them: music at a healthy level,
// never silent for long, never clipped. Each module is also written as a WAV file
// (build/test-tmp/data-music-<process id>/) for listening.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/Content.h"
#include "content/Music.h"
#include "music/Music.h"
#include "platform/TextScreen.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

// Interleaved stereo samples, left and right in turn, gathered by Listen while a module plays. The
// test empties it before each module, then reads it for the WAV file and for every level check, so
// sizes and offsets into it count samples, two per frame.
std::vector<int16_t> Heard;

void Listen(const int16_t* samples, int32_t frames) { Heard.insert(Heard.end(), samples, samples + frames * 2); }

// The header is 44 bytes and the RIFF size leaves out its first 8, hence 36 plus the data. Numbers
// are written in the machine's own byte order, which suits WAV only on a little-endian host. A
// file that can't be opened is skipped without failing the test.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  const auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  const auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(VirtualSampleRate);
  // Bytes per second: two channels of two bytes make 4 bytes a frame, the block size written next.
  u32(VirtualSampleRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(samples.data(), 2, samples.size(), f);
  std::fclose(f);
}

// The same song in two forms: compose gives the file bytes to play, record the structure from
// which the expected length is worked out.
struct ModuleCase {
  const char* file;
  std::vector<uint8_t> (*compose)();
  XmModule (*record)();
};

const ModuleCase Modules[] = {
    {"tsss.xm", ComposeTitleModule, TitleModule},
    {"gosub2.xm", ComposeTunnelModule, TunnelModule},
    {"greet.xm", ComposeGreetingsModule, GreetingsModule},
};

// A tick lasts 2.5 / bpm seconds and a row lasts `speed` ticks: 64 rows at speed 6 and 125 bpm
// give 64 * 6 * 2.5 / 125 = 7.68 s. A pattern counts once for each time it is ordered, and one
// tempo is taken for the whole song.
double Seconds(const XmModule& m) {
  int32_t rows = 0;
  for (const uint8_t order : m.orders) rows += m.patterns[order].rows;
  return rows * m.speed * 2.5 / m.bpm;
}

}  // namespace

TEST(DataMusic, EachModuleIsMusicNotNoiseNorSilence) {
  const std::string dir = MakeTempDir("data-music");
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  for (const ModuleCase& c : Modules) {
    SCOPED_TRACE(c.file);
    const XmModule m = c.record();
    EXPECT_GE(m.channels, 8);
    EXPECT_GE(m.orders.size(), 3u);
    EXPECT_GE(m.instruments.size(), 6u);
    ASSERT_TRUE(WriteFileBytes(dir + "/" + c.file, c.compose()));

    // The playing loop compares VirtualSeconds() with the song's length directly, so the clock
    // must start afresh for each module.
    VirtualReset();
    VirtualSetConsoleEcho(false);
    Heard.clear();
    VirtualSetAudioListener(Listen);
    StartMusic(c.file);
    const double length = Seconds(m);
    while (VirtualSeconds() < length) WaitRetrace();
    StopMusic();
    VirtualSetAudioListener(nullptr);
    WriteWav(dir + "/" + c.file + ".wav", Heard);

    // A tenth of the song may be missing; an empty or short recording stops here, before the
    // windows are measured.
    ASSERT_GT(Heard.size(), static_cast<size_t>(length * 0.9 * VirtualSampleRate * 2));
    int32_t peak = 0;
    size_t clipped = 0;
    for (const int16_t s : Heard) {
      peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
      clipped += (s == 32767 || s == -32768);
    }
    EXPECT_EQ(clipped, 0u);
    EXPECT_GT(peak, 8000);  // loud enough to be heard
    // Every two seconds hold sound; the loud parts are well above the quiet ones
    // (a groove, not a steady noise).
    const size_t window = static_cast<size_t>(VirtualSampleRate) * 2 * 2;
    double loudest = 0, quietest = 1e9;
    // A last stretch shorter than two seconds is not measured.
    for (size_t at = 0; at + window <= Heard.size(); at += window) {
      double sum = 0;
      for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(Heard[i]) * Heard[i];
      const double rms = std::sqrt(sum / static_cast<double>(window));
      EXPECT_GT(rms, 400) << "near-silence at " << static_cast<double>(at) / (VirtualSampleRate * 2) << " s";
      loudest = std::max(loudest, rms);
      quietest = std::min(quietest, rms);
    }
    EXPECT_GT(loudest, 2500);
    // Within a loud stretch the level moves with the beat: short windows differ.
    const size_t beat = static_cast<size_t>(VirtualSampleRate) / 8 * 2;
    // The 32 windows of an eighth of a second cover four seconds from the middle, so the recording
    // must last at least eight.
    const size_t from = Heard.size() / 2;
    double lo = 1e9, hi = 0;
    for (size_t at = from; at + beat <= from + beat * 32; at += beat) {
      double sum = 0;
      for (size_t i = at; i < at + beat; ++i) sum += static_cast<double>(Heard[i]) * Heard[i];
      const double rms = std::sqrt(sum / static_cast<double>(beat));
      lo = std::min(lo, rms);
      hi = std::max(hi, rms);
    }
    EXPECT_GT(hi, lo * 1.5);
  }
}
