// The show's timeline as the modules carry it, played through the show's own music
// kit in virtual time: every sync value arrives at its time, none comes early, and the
// modules send nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/Content.h"
#include "content/Timeline.h"
#include "music/Music.h"
#include "platform/TextScreen.h"
#include "platform/virtual/VirtualPlatform.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"

namespace {

struct Arrival {
  int32_t value;
  double seconds;
};

class Timeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = MakeTempDir("data-timeline");
    ASSERT_TRUE(WriteFileBytes(Dir + "/tsss.xm", ComposeTitleModule()));
    ASSERT_TRUE(WriteFileBytes(Dir + "/gosub2.xm", ComposeTunnelModule()));
    ASSERT_TRUE(WriteFileBytes(Dir + "/greet.xm", ComposeGreetingsModule()));
  }
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
  }
  void TearDown() override { StopMusic(); }

  // Plays for `seconds` from now, looking at the play status once a tick as
  // FrameService does, and returns each change of the sync value with its time
  // from the moment the module started.
  std::vector<Arrival> Follow(double seconds, PlayStatus* last = nullptr) {
    std::vector<Arrival> seen;
    PlayStatus status;
    EXPECT_TRUE(GetPlayStatus(&status));
    int32_t value = status.syncValue;
    const double end = VirtualSeconds() + seconds;
    while (VirtualSeconds() < end) {
      WaitRetrace();
      EXPECT_TRUE(GetPlayStatus(&status));
      if (status.syncValue != value) seen.push_back({status.syncValue, VirtualSeconds() - start_});
      value = status.syncValue;
    }
    if (last) *last = status;
    return seen;
  }

  void Start(const char* name) {
    StartMusic(name);
    start_ = VirtualSeconds();
  }
  void Switch(const char* name) {
    SwitchMusic(name);
    start_ = VirtualSeconds();
  }

  // A module sends its cues and nothing else, in order, each at the first look at or
  // after its time: never before it, less than a tick after.
  static void CheckModule(const char* module, const std::vector<Arrival>& seen) {
    SCOPED_TRACE(module);
    // The timeline as measured, for the record.
    std::printf("%s:", module);
    for (const Arrival& a : seen) std::printf(" %d at %.3f s;", a.value, a.seconds);
    std::printf("\n");
    std::vector<SyncCue> cues;
    for (const SyncCue& cue : SyncTimeline)
      if (std::strcmp(cue.module, module) == 0) cues.push_back(cue);
    ASSERT_EQ(seen.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
      EXPECT_EQ(seen[i].value, cues[i].value) << i;
      EXPECT_GE(seen[i].seconds, cues[i].seconds - 1e-9) << "value " << int(cues[i].value) << " early";
      EXPECT_LT(seen[i].seconds, cues[i].seconds + 1.0 / VirtualTickRate) << "value " << int(cues[i].value) << " late";
    }
  }

  static std::string Dir;
  double start_ = 0;
};
std::string Timeline::Dir;

}  // namespace

TEST_F(Timeline, EachModuleSendsItsValuesOnTime) {
  Start("tsss.xm");
  const std::vector<Arrival> title = Follow(122);
  CheckModule("tsss.xm", title);

  Switch("gosub2.xm");
  PlayStatus status;
  EXPECT_TRUE(Follow(45.5, &status).empty());  // the tunnel waits for nothing
  EXPECT_EQ(status.syncValue, -1);
  EXPECT_EQ(status.loopCount, 0u);  // still in its first pass when the tunnel ends
  Follow(2, &status);
  EXPECT_EQ(status.loopCount, 1u);  // and it loops soon after

  Switch("greet.xm");
  const std::vector<Arrival> greetings = Follow(68);
  CheckModule("greet.xm", greetings);
}
