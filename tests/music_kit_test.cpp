#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "music/Music.h"
#include "platform/TextScreen.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"
#include "support/TinyModules.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

// speed 6 at 125 BPM: a row lasts 6 x 20 ms = 0.12 s = 8.4 ticks.
constexpr double RowSeconds = 0.12;
// speed 6 at 120 BPM: a row lasts 6 x 2.5 / 120 s = 0.125 s, a frame 918.75 samples.
constexpr double Row120 = 0.125;
constexpr double TickSeconds = 1.0 / VirtualTickRate;

// A change of the play status as the show saw it, in seconds from the module's start.
struct Change {
  int32_t value;
  double seconds;
};

// Everything the device was given since AudioOpen, frame by frame (left channel).
std::vector<int16_t> Pulled;

class MusicKit : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    Pulled.clear();
    dir_ = MakeTempDir(std::string("music-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    StopMusic();
    VirtualSetAudioListener(nullptr);
  }

  void Write(const char* name, const XmModule& m) { ASSERT_TRUE(WriteFileBytes(dir_ + "/" + name, WriteXm(m))); }
  void WriteBytes(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileBytes(dir_ + "/" + name, bytes));
  }

  static PlayStatus Status() {
    PlayStatus status;
    EXPECT_TRUE(GetPlayStatus(&status));
    return status;
  }
  static int32_t Sync() { return Status().syncValue; }

  // Advances virtual time to `seconds` after the start of the music and returns the
  // sync values seen on the way, one look per tick, each change once.
  std::vector<int32_t> Follow(double seconds) {
    std::vector<int32_t> seen;
    for (const Change& c : FollowTimed(seconds, &PlayStatus::syncValue)) seen.push_back(c.value);
    return seen;
  }

  // The same with the time of each change, for any field of the status: a look now,
  // then one a tick, as FrameService looks once a frame. A change is one from the last
  // look, in an earlier call too; the first look after Start only sets where it starts.
  template <typename Field>
  std::vector<Change> FollowTimed(double seconds, Field PlayStatus::*field) {
    std::vector<Change> seen;
    while (true) {
      const int32_t now = static_cast<int32_t>(Status().*field);
      if (looked_ && now != last_) seen.push_back({now, VirtualSeconds() - start_});
      last_ = now;
      looked_ = true;
      if (VirtualSeconds() - start_ >= seconds - 1e-9) return seen;
      WaitRetrace();
    }
  }

  void Start(const char* name) {
    StartMusic(name);
    start_ = VirtualSeconds();
    looked_ = false;
  }

  // Keeps what the device is given, to find where the notes begin.
  static void ListenToTheDevice() {
    VirtualSetAudioListener([](const int16_t* samples, int32_t frames) {
      for (int32_t i = 0; i < frames; ++i) Pulled.push_back(samples[i * 2]);
    });
  }

  std::string dir_;
  double start_ = 0;
  bool looked_ = false;
  int32_t last_ = 0;
};

// Each value must show at the first look at or after the moment its row is heard:
// never before, and less than one tick after.
void ExpectHeard(const std::vector<Change>& seen, const std::vector<Change>& heard) {
  ASSERT_EQ(seen.size(), heard.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].value, heard[i].value);
    EXPECT_GE(seen[i].seconds, heard[i].seconds - 1e-9);
    EXPECT_LT(seen[i].seconds, heard[i].seconds + TickSeconds - 1e-9);
  }
}

TEST_F(MusicKit, SyncValuesArriveWithTheirRows) {
  // Row 4 sends 49 (channel 2), row 8 sends 50 in channel 0 and 51 in channel 3: the
  // last channel wins; row 12 repeats 51, which looks like nothing new.
  Write("a.xm", ToneModule(6, 125, 32, {{0, 4, 2, 49}, {0, 8, 0, 50}, {0, 8, 3, 51}, {0, 12, 1, 51}}));
  Start("a.xm");
  EXPECT_EQ(Sync(), -1);
  EXPECT_EQ(Follow(4 * RowSeconds - 0.05), std::vector<int32_t>{});
  EXPECT_EQ(Follow(4 * RowSeconds + 0.05), std::vector<int32_t>{49});
  EXPECT_EQ(Follow(8 * RowSeconds + 0.05), std::vector<int32_t>{51});
  EXPECT_EQ(Follow(16 * RowSeconds), std::vector<int32_t>{});
}

TEST_F(MusicKit, ValueReplacedBetweenTwoLooksIsNeverSeen) {
  // One row is one 10 ms frame at speed 1 and 250 BPM, shorter than a 70 Hz tick.
  std::vector<std::tuple<int, int, int, int>> syncs;
  for (int row = 0; row < 32; ++row) syncs.emplace_back(0, row, 0, row + 1);
  Write("b.xm", ToneModule(1, 250, 32, syncs));
  Start("b.xm");
  const std::vector<int32_t> seen = Follow(0.30);
  EXPECT_LT(seen.size(), 30u);
  EXPECT_GT(seen.size(), 10u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
}

TEST_F(MusicKit, LoopingSendsTheValuesAgain) {
  // Two patterns of 8 rows: 5 at the start of the song, 6 in its second pattern. The
  // first row's value shows once the device has begun to play.
  Write("c.xm", ToneModule(6, 125, 8, {{0, 0, 0, 5}, {1, 2, 0, 6}}, 2));
  Start("c.xm");
  EXPECT_EQ(Sync(), -1);
  EXPECT_EQ(Follow(3 * 16 * RowSeconds + 0.05), (std::vector<int32_t>{5, 6, 5, 6, 5, 6, 5}));
}

TEST_F(MusicKit, SwitchStartsAtMinusOneAndTicksKeepCounting) {
  Write("d.xm", ToneModule(6, 125, 16, {{0, 1, 0, 9}}));
  Write("e.xm", ToneModule(6, 125, 16, {{0, 2, 0, 10}}));
  const uint32_t ticks0 = TickCounter.load();
  Start("d.xm");
  EXPECT_EQ(Follow(1.0), std::vector<int32_t>{9});
  EXPECT_EQ(TickCounter.load() - ticks0, 70u);
  SwitchMusic("e.xm");
  EXPECT_EQ(Sync(), -1);
  start_ = VirtualSeconds();
  EXPECT_EQ(Follow(1.0), (std::vector<int32_t>{-1, 10}));  // from the 9 of the first
  EXPECT_EQ(TickCounter.load() - ticks0, 140u);
}

// The rows of a module at 120 BPM fall between the samples (918.75 to a frame); the kit
// keeps them at their exact times all the same, however long the song, and across a
// change of tempo (100 BPM: rows of 0.15 s, 1102.5 samples to a frame).
TEST_F(MusicKit, RowsKeepTheModulesExactTempo) {
  // Three patterns of 64 rows: 49 on the 144th row, 18 s in.
  Write("long.xm", ToneModule(6, 120, 64, {{2, 16, 0, 49}}, 3));
  Start("long.xm");
  ExpectHeard(FollowTimed(18.1, &PlayStatus::syncValue), {{49, 18.0}});
  StopMusic();

  // 120 BPM for 8 rows (1 s), then F64 (100 BPM): 7 at 1 s, 8 twenty rows later, at 4 s.
  XmModule m = ToneModule(6, 120, 64, {{0, 8, 0, 7}, {0, 28, 0, 8}});
  m.patterns[0].At(8, 2, m.channels) = XmCell{0, 0, 0, 0x0F, 100};
  Write("tempo.xm", m);
  Start("tempo.xm");
  ExpectHeard(FollowTimed(4.1, &PlayStatus::syncValue), {{7, 1.0}, {8, 4.0}});
}

// A device that plays what it was given this many frames later.
struct LatencyCase {
  const char* name;
  int32_t frames;
};
const LatencyCase Latencies[] = {
    {"none", 0}, {"one tick", 630}, {"a device buffer", 1024}, {"50 ms", 2205}, {"a tenth of a second", 4410}};

// Two patterns of 8 rows at 0.125 s a row, looping every 2 s. The rows that send 7, 8 and
// 9 also start a short note; nothing else sounds, so the device's samples show when
// each row begins.
XmModule NotedModule() {
  XmModule m = ToneModule(6, 120, 8, {{0, 3, 1, 7}, {1, 2, 1, 8}, {1, 7, 1, 9}}, 2);
  const auto cell = [&m](size_t pattern, int32_t row) -> XmCell& { return m.patterns[pattern].At(row, 2, m.channels); };
  m.patterns[0].At(0, 0, m.channels) = XmCell{};
  for (auto [pattern, row] : {std::pair{0u, 3}, {1u, 2}, {1u, 7}}) cell(pattern, row) = XmCell{49, 1, 0, 0, 0};
  for (auto [pattern, row] : {std::pair{0u, 5}, {1u, 4}, {0u, 1}}) cell(pattern, row) = XmCell{XmKeyOff, 0, 0, 0, 0};
  return m;
}

// Where the notes begin: the first sample of each sound after a stretch of silence.
std::vector<int64_t> Onsets(const std::vector<int16_t>& samples) {
  std::vector<int64_t> onsets;
  int64_t quiet = 1000;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) {
      ++quiet;
      continue;
    }
    if (quiet >= 1000) onsets.push_back(static_cast<int64_t>(i));
    quiet = 0;
  }
  return onsets;
}

TEST_F(MusicKit, EachValueShowsWithinATickOfItsRowBeingHeard) {
  Write("noted.xm", NotedModule());
  for (const LatencyCase& latency : Latencies) {
    SCOPED_TRACE(latency.name);
    VirtualReset();
    VirtualSetConsoleEcho(false);
    VirtualSetAudioLatency(latency.frames);
    Pulled.clear();
    ListenToTheDevice();
    Start("noted.xm");
    const std::vector<Change> seen = FollowTimed(4.5, &PlayStatus::syncValue);
    const double late = static_cast<double>(latency.frames) / VirtualSampleRate;
    // The rows' times at 0.125 s a row (rows 3, 10, 15 of a 16-row song), heard
    // `late` after the device was given them.
    const double rows[] = {3, 10, 15, 19, 26, 31, 35};
    const int32_t values[] = {7, 8, 9, 7, 8, 9, 7};
    std::vector<Change> heard;
    for (size_t i = 0; i < 7; ++i) heard.push_back({values[i], rows[i] * Row120 + late});
    ExpectHeard(seen, heard);
    // The sound agrees: each note begins with its row (the mixer starts a note from
    // zero, so its first sample that is not silent may come one or two later).
    const std::vector<int64_t> onsets = Onsets(Pulled);
    ASSERT_EQ(onsets.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
      const int64_t rowStart = static_cast<int64_t>(std::ceil(rows[i] * Row120 * VirtualSampleRate));
      EXPECT_GE(onsets[i], rowStart);
      EXPECT_LE(onsets[i], rowStart + 2);
    }
    StopMusic();
  }
}

TEST_F(MusicKit, SwitchShowsTheOldRowsThenMinusOneAsHeard) {
  // 9 on row 1 of the first module (0.125 s); the switch comes at 0.157 s (tick 11),
  // when row 1 has been given to the device but not always heard; the second module
  // sends 10 on its row 2.
  Write("d.xm", ToneModule(6, 120, 16, {{0, 1, 0, 9}}));
  Write("e.xm", ToneModule(6, 120, 16, {{0, 2, 0, 10}}));
  for (const LatencyCase& latency : Latencies) {
    SCOPED_TRACE(latency.name);
    VirtualReset();
    VirtualSetConsoleEcho(false);
    VirtualSetAudioLatency(latency.frames);
    Start("d.xm");
    std::vector<Change> seen = FollowTimed(0.15, &PlayStatus::syncValue);
    const double switchAt = VirtualSeconds() - start_;
    ASSERT_DOUBLE_EQ(switchAt, 11 * TickSeconds);
    SwitchMusic("e.xm");
    for (const Change& c : FollowTimed(switchAt + 0.5, &PlayStatus::syncValue)) seen.push_back(c);
    const double late = static_cast<double>(latency.frames) / VirtualSampleRate;
    ExpectHeard(seen, {{9, Row120 + late}, {-1, switchAt + late}, {10, switchAt + 2 * Row120 + late}});
    StopMusic();
  }
}

TEST_F(MusicKit, ADeviceFarBehindTheMixerStillNeverShowsARowEarly) {
  // Rows of 10 ms (speed 1, 250 BPM) and a device 8 s behind: 800 rows mixed and not
  // heard, more than the kit keeps. Rows then go missing, but none shows before it is
  // heard, and the status goes on moving.
  Write("fast.xm", ToneModule(1, 250, 64, {{0, 10, 0, 11}}));
  VirtualSetAudioLatency(8 * VirtualSampleRate);
  Start("fast.xm");
  int64_t lastRow = -1;
  int32_t moves = 0;
  while (VirtualSeconds() - start_ < 20) {
    WaitRetrace();
    const PlayStatus status = Status();
    const int64_t row = static_cast<int64_t>(status.loopCount) * 64 + status.row;
    if (row == 0) continue;  // the start's status, and that of the first row
    const double heardAt = static_cast<double>(row) * 0.01 + 8;
    ASSERT_GE(VirtualSeconds() - start_, heardAt - 1e-9) << "row " << row;
    ASSERT_GE(row, lastRow);
    if (row != lastRow) ++moves;
    lastRow = row;
  }
  EXPECT_GT(moves, 200);
  EXPECT_GT(lastRow, 900);
}

// ---- other formats ------------------------------------------------------------------

struct FormatCase {
  const char* file;
  ModuleFormat format;
  std::vector<uint8_t> (*write)();
  bool sounds;
};
const FormatCase Formats[] = {
    {"tiny.mod", ModuleFormat::Mod, TinyMod, true},
    {"cut.mod", ModuleFormat::Mod, TinyModCutShort, true},
    {"song.mod", ModuleFormat::Mod, TinyModSongOnly, false},
    {"tiny.s3m", ModuleFormat::S3m, TinyS3m, true},
    {"tiny.it", ModuleFormat::It, TinyIt, true},
};

// A module whose looped sample lacks its data (a file cut short) plays, that sample silent.
TEST_F(MusicKit, ModS3mAndItPlayWithoutSyncValues) {
  for (const FormatCase& c : Formats) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = c.write();
    EXPECT_EQ(RecogniseModule(bytes), c.format);
    WriteBytes(c.file, bytes);
    VirtualReset();
    VirtualSetConsoleEcho(false);
    Pulled.clear();
    ListenToTheDevice();
    Start(c.file);
    // The song position moves as the patterns break, on time; the sync value stays -1.
    ExpectHeard(FollowTimed(1.5, &PlayStatus::position),
                {{1, 4 * RowSeconds}, {0, 8 * RowSeconds}, {1, 12 * RowSeconds}});
    EXPECT_EQ(Sync(), -1);
    EXPECT_EQ(Status().loopCount, 1u);
    int32_t peak = 0;
    for (const int16_t s : Pulled) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    if (c.sounds)
      EXPECT_GT(peak, 1000);  // and it sounds
    else
      EXPECT_EQ(peak, 0);
    StopMusic();
  }
}

TEST(MusicFormats, ModulesAreKnownByTheirFirstBytes) {
  // `tag` at `offset` in a file of `size` bytes, cut where the file ends.
  const auto at = [](size_t offset, const char* tag, size_t size) {
    std::vector<uint8_t> tagged(std::max(size, offset + std::strlen(tag)), 0);
    std::memcpy(tagged.data() + offset, tag, std::strlen(tag));
    tagged.resize(size);
    return tagged;
  };
  const struct {
    std::vector<uint8_t> bytes;
    ModuleFormat format;
  } cases[] = {
      {at(0, "Extended Module: ", 100), ModuleFormat::Xm},
      {at(0, "Extended Module:", 100), ModuleFormat::None},  // the blank belongs to it
      {at(0, "IMPM", 4), ModuleFormat::It},
      {at(44, "SCRM", 48), ModuleFormat::S3m},
      {at(44, "SCRM", 47), ModuleFormat::None},  // cut inside its tag
      // Every tag a MOD is known by: ProTracker's and NoiseTracker's, StarTrekker's,
      // Octalyser's, Oktalyzer's, and FastTracker's channel counts.
      {at(1080, "M.K.", 1084), ModuleFormat::Mod},
      {at(1080, "M!K!", 1084), ModuleFormat::Mod},
      {at(1080, "M&K!", 1084), ModuleFormat::Mod},
      {at(1080, "N.T.", 1084), ModuleFormat::Mod},
      {at(1080, "FLT4", 1084), ModuleFormat::Mod},
      {at(1080, "FLT8", 1084), ModuleFormat::Mod},
      {at(1080, "CD61", 1084), ModuleFormat::Mod},
      {at(1080, "CD81", 1084), ModuleFormat::Mod},
      {at(1080, "OKTA", 1084), ModuleFormat::Mod},
      {at(1080, "OCTA", 1084), ModuleFormat::Mod},
      {at(1080, "1CHN", 1084), ModuleFormat::Mod},
      {at(1080, "6CHN", 1084), ModuleFormat::Mod},
      {at(1080, "8CHN", 1084), ModuleFormat::Mod},
      {at(1080, "9CHN", 1084), ModuleFormat::Mod},
      {at(1080, "0CHN", 1084), ModuleFormat::None},
      {at(1080, "10CH", 1084), ModuleFormat::Mod},
      {at(1080, "16CH", 1084), ModuleFormat::Mod},
      {at(1080, "32CH", 1084), ModuleFormat::Mod},
      {at(1080, "00CH", 1084), ModuleFormat::None},
      {at(1080, "33CH", 1084), ModuleFormat::None},
      {at(1080, "10CHN", 1085), ModuleFormat::Mod},  // only four bytes are the tag
      {at(1080, "A0CH", 1084), ModuleFormat::None},
      {at(1080, "FLT5", 1084), ModuleFormat::None},
      {at(1080, "m.k.", 1084), ModuleFormat::None},  // tags are case-sensitive
      {at(1080, "M.K.", 1083), ModuleFormat::None},
      {at(1080, "M.K!", 1084), ModuleFormat::None},
      {{}, ModuleFormat::None},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(RecogniseModule(cases[i].bytes), cases[i].format) << i;
}

// Kit failures print the kit's line and end the program with status 0.
void FailingRun(const char* first, const char* second) {
#ifndef _WIN32
  ::alarm(10);  // a load that waits (for a FIFO's writer) fails instead of hanging
#endif
  VirtualSetConsoleEcho(false);
  VirtualSetConsoleListener([](const char* bytes, size_t count) { std::fwrite(bytes, 1, count, stderr); });
  StartMusic(first);
  if (second) SwitchMusic(second);
  std::exit(9);
}

TEST_F(MusicKit, FailuresEndWithTheKitLine) {
  Write("ok.xm", ToneModule(6, 125, 16, {}));
  WriteBytes("bad.xm", std::vector<uint8_t>(400, 'x'));
  std::vector<uint8_t> headerOnly = TinyMod();
  headerOnly.resize(1084);
  WriteBytes("short.mod", headerOnly);
  EXPECT_EXIT(FailingRun("missing.xm", nullptr), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: cannot open module file 'missing.xm'\n");
  EXPECT_EXIT(FailingRun("ok.xm", "gone.xm"), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: cannot open module file 'gone.xm'\n");
  EXPECT_EXIT(FailingRun("bad.xm", nullptr), ::testing::ExitedWithCode(0),
              "MIDAS error: 'bad.xm' is not an XM, MOD, S3M or IT module\n");
  EXPECT_EXIT(FailingRun("short.mod", nullptr), ::testing::ExitedWithCode(0),
              "MIDAS error: 'short.mod' is not a MOD module the player can read\n");
  // An S3M tag in a file that the player would read as another format ("FEST" makes it
  // His Master's Noise) is no S3M.
  std::vector<uint8_t> otherFormat = TinyMod();
  std::memcpy(otherFormat.data() + 44, "SCRM", 4);
  std::memcpy(otherFormat.data() + 1080, "FEST", 4);
  WriteBytes("fest.s3m", otherFormat);
  EXPECT_EXIT(FailingRun("fest.s3m", nullptr), ::testing::ExitedWithCode(0),
              "MIDAS error: 'fest.s3m' is not an S3M module the player can read\n");
  // A MOD that no loader of the player reads ("OKTA" is a tag only the kit knows) runs
  // the player's tests of all its formats. Those of MED and PSM files would take a title
  // length of -1 from these and read the rest of the file into a small buffer.
  const auto putBe32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  std::vector<uint8_t> med = TinyMod();
  std::memcpy(med.data(), "MMD3", 4);
  putBe32(med, 32, 100);        // the expansion data at 100 ...
  putBe32(med, 144, 200);       // ... names a title at 200
  putBe32(med, 148, 0xFFFFFFFF);  // of -1 bytes
  std::vector<uint8_t> psm = TinyMod();
  std::memcpy(psm.data(), "PSM \0\0\0\0FILE\0\0\0\0\0\0\0\0TITL\xFF\xFF\xFF\xFF", 28);
  for (std::vector<uint8_t>* title : {&med, &psm}) {
    std::memcpy(title->data() + 1080, "OKTA", 4);
    WriteBytes("title.mod", *title);
    EXPECT_EXIT(FailingRun("title.mod", nullptr), ::testing::ExitedWithCode(0),
                "MIDAS error: 'title.mod' is not a MOD module the player can read\n")
        << std::string(title->begin(), title->begin() + 4);
  }
#ifndef _WIN32  // Windows has no FIFOs
  // What is not a regular file is refused at once, even a FIFO that nobody writes to.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.xm").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir_ + "/folder.xm").c_str(), 0700), 0);
  EXPECT_EXIT(FailingRun("fifo.xm", nullptr), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: module file 'fifo.xm' is not a regular file\n");
  EXPECT_EXIT(FailingRun("ok.xm", "folder.xm"), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: module file 'folder.xm' is not a regular file\n");
#endif
}

}  // namespace
