#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "music/Music.h"
#include "platform/Display.h"
#include "platform/virtual/VirtualPlatform.h"
#include "show/Show.h"
#include "support/TestSupport.h"
#include "writers/ArchiveWriter.h"
#include "writers/XmWriter.h"

namespace {

class FrameServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    const std::string dir = MakeTempDir("frame-service");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(dir + "/m.xm", WriteXm(SyncModule(16, {}))));
    QuitState = 0;
    ASSERT_TRUE(DisplayOpen(ModeRgb565));
    DisplayCreateSurface(ModeRgb565);
    StartMusic("m.xm");
    frame_ = static_cast<uint16_t*>(DisplayLock());
    DisplayUnlock();
    // The prompt: a key-coloured border around black and a red bar.
    for (int i = 0; i < 150 * 22; ++i) {
      const int row = i / 150, column = i % 150;
      QuitOverlay[i] = (row == 0 || column == 0) ? QuitOverlayKey : (row < 11 ? 0x0000 : 0xF800);
    }
  }
  void TearDown() override { StopMusic(); }

  // Draws a frame of 0x1234, runs FrameService and presents; returns whether the
  // prompt was drawn over it.
  bool Frame() {
    for (int i = 0; i < 64000; ++i) frame_[i] = 0x1234;
    FrameService();
    DisplayUpdate();
    return frame_[(89 + 5) * 320 + 85 + 5] == 0x0000;
  }

  uint16_t* frame_ = nullptr;
};

TEST_F(FrameServiceTest, PromptStateTable) {
  struct Case {
    const char* keys;
    std::vector<int32_t> states;  // QuitState after each frame
    std::vector<bool> overlay;    // prompt drawn in each frame
  };
  const Case cases[] = {
      {"0:Escape,0:Escape", {1, 0, 0}, {true, false, false}},  // open, then close
      {"0:y,0:N,0:x", {0, 0, 0}, {false, false, false}},       // ignored while closed
      {"0:Escape,0:n", {1, 0, 0}, {true, false, false}},       // N closes
      {"0:Escape,0:x,0:Up,0:Escape", {1, 1, 1, 1, 0}, {true, true, true, true, false}},  // Up is 0 then 0x48
  };
  for (const Case& c : cases) {
    QuitState = 0;
    std::vector<ScriptKey> keys;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.keys, keys, error)) << error;
    for (ScriptKey& k : keys) k.seconds = VirtualSeconds();
    VirtualSetKeyScript(keys);
    DisplayUpdate();  // the keys enter the buffer at this frame
    for (size_t i = 0; i < c.states.size(); ++i) {
      const bool drawn = Frame();
      EXPECT_EQ(QuitState, c.states[i]) << c.keys << " frame " << i;
      EXPECT_EQ(drawn, c.overlay[i]) << c.keys << " frame " << i;
    }
  }
}

TEST_F(FrameServiceTest, OverlayKeepsKeyPixelsAndCoversWithBlack) {
  QuitState = 1;
  Frame();
  EXPECT_EQ(frame_[89 * 320 + 85], 0x1234);              // key colour: frame shows
  EXPECT_EQ(frame_[(89 + 1) * 320 + 85 + 1], 0x0000);    // black covers
  EXPECT_EQ(frame_[(89 + 12) * 320 + 85 + 149], 0xF800);
  EXPECT_EQ(frame_[(89 + 22) * 320 + 85 + 1], 0x1234);   // below the prompt
  EXPECT_EQ(frame_[(89 + 1) * 320 + 84], 0x1234);        // left of it
  QuitState = 0;
}

void QuitWith(const char* answer) {
  VirtualSetConsoleListener([](const char* bytes, size_t count) { std::fwrite(bytes, 1, count, stderr); });
  std::vector<ScriptKey> keys;
  std::string error;
  ParseKeyScript(std::string("0:Escape,0:") + answer, keys, error);
  for (ScriptKey& k : keys) k.seconds = VirtualSeconds();
  VirtualSetKeyScript(keys);
  for (int i = 0; i < 10; ++i) {
    FrameService();
    DisplayUpdate();
  }
  std::exit(9);
}

TEST_F(FrameServiceTest, EscapeThenYesEndsTheShow) {
  EXPECT_EXIT(QuitWith("y"), ::testing::ExitedWithCode(0), "^EJECT EJECT EJECT\n$");
  EXPECT_EXIT(QuitWith("Y"), ::testing::ExitedWithCode(0), "^EJECT EJECT EJECT\n$");
}

}  // namespace
