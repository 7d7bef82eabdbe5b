#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "music/Music.h"
#include "platform/TextScreen.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

// speed 6 at 125 BPM: a row lasts 6 x 20 ms = 0.12 s = 8.4 ticks.
constexpr double RowSeconds = 0.12;

class MusicKit : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    dir_ = MakeTempDir(std::string("music-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override { StopMusic(); }

  void Write(const char* name, const XmModule& m) { ASSERT_TRUE(WriteFileBytes(dir_ + "/" + name, WriteXm(m))); }

  static int32_t Sync() {
    PlayStatus status;
    EXPECT_TRUE(GetPlayStatus(&status));
    return status.syncValue;
  }

  // Advances virtual time to `seconds` after the start of the music and returns the
  // sync values seen on the way, one look per tick, each change once.
  std::vector<int32_t> Follow(double seconds) {
    std::vector<int32_t> seen;
    int32_t last = Sync();
    while (VirtualSeconds() - start_ < seconds) {
      WaitRetrace();
      const int32_t now = Sync();
      if (now != last) seen.push_back(now);
      last = now;
    }
    return seen;
  }

  void Start(const char* name) {
    StartMusic(name);
    start_ = VirtualSeconds();
  }

  std::string dir_;
  double start_ = 0;
};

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
  // Two patterns of 8 rows: 5 at the start of the song, 6 in its second pattern.
  Write("c.xm", ToneModule(6, 125, 8, {{0, 0, 0, 5}, {1, 2, 0, 6}}, 2));
  Start("c.xm");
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
  EXPECT_EQ(Follow(1.0), std::vector<int32_t>{10});
  EXPECT_EQ(TickCounter.load() - ticks0, 140u);
}

// Kit failures print the kit's line and end the program with status 0.
void FailingRun(const char* first, const char* second) {
  VirtualSetConsoleEcho(false);
  VirtualSetConsoleListener([](const char* bytes, size_t count) { std::fwrite(bytes, 1, count, stderr); });
  StartMusic(first);
  if (second) SwitchMusic(second);
  std::exit(9);
}

TEST_F(MusicKit, FailuresEndWithTheKitLine) {
  Write("ok.xm", ToneModule(6, 125, 16, {}));
  ASSERT_TRUE(WriteFileBytes(dir_ + "/bad.xm", std::vector<uint8_t>(400, 'x')));
  EXPECT_EXIT(FailingRun("missing.xm", nullptr), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: cannot open module file 'missing.xm'\n");
  EXPECT_EXIT(FailingRun("ok.xm", "gone.xm"), ::testing::ExitedWithCode(0),
              "\n          MIDAS error: cannot open module file 'gone.xm'\n");
  EXPECT_EXIT(FailingRun("bad.xm", nullptr), ::testing::ExitedWithCode(0),
              "MIDAS error: 'bad.xm' is not an XM module\n");
}

}  // namespace
