/*
 * Checks the virtual platform, where time is a count of 70 Hz ticks that moves on when the program
 * presents a frame, waits for a retrace or blocks on a key. The fixture resets the platform, then
 * installs a timer, an audio source and listeners that record into the variables below. Each test
 * drives the clock through the ordinary platform calls and compares the ticks, pictures, sound and
 * keys that result. The last test needs no platform state: it feeds the key script parser alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/Exit.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/Timer.h"
#include "platform/virtual/VirtualPlatform.h"

namespace {

// The callbacks capture nothing, so what they see is kept at namespace scope; SetUp clears it
// between tests.
int TimerCalls = 0;
std::vector<int32_t> PullSizes;
int32_t ListenedFrames = 0;

struct Picture {
  uint64_t tick;
  int32_t width;
  int32_t height;
  uint32_t first;
};
std::vector<Picture> Pictures;

class VirtualBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualReset();
    VirtualSetConsoleEcho(false);
    TimerCalls = 0;
    PullSizes.clear();
    ListenedFrames = 0;
    Pictures.clear();
    TimerInstall([] { ++TimerCalls; });
    // Two samples make a frame, so a block of 630 frames is filled with the ramp 0 to 1259, which
    // the listener can recognise.
    ASSERT_EQ(AudioOpen([](int16_t* samples, int32_t frames) {
                PullSizes.push_back(frames);
                for (int32_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<int16_t>(i);
              }),
              VirtualSampleRate);
    // A block counts only if its last sample is the ramp's end, 1259 for 630 frames. A block
    // altered or cut on the way would leave the total short.
    VirtualSetAudioListener([](const int16_t* samples, int32_t frames) {
      if (samples[frames * 2 - 1] == frames * 2 - 1) ListenedFrames += frames;
    });
    VirtualSetFrameListener([](uint64_t tick, const uint32_t* pixels, int32_t w, int32_t h) {
      Pictures.push_back({tick, w, h, pixels[0]});
    });
  }
  void TearDown() override {
    TimerRemove();
    AudioClose();
    VirtualReset();
  }

  // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
  // calling test still runs on.
  static void OpenGraphics() {
    ASSERT_TRUE(DisplayOpen(ModeRgb565));
    DisplayCreateSurface(ModeRgb565);
  }

  static std::vector<ScriptKey> Script(const std::string& text) {
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(text, keys, error)) << error;
    return keys;
  }

  // Asks before each read, because a read with no key waiting would block and run virtual time on.
  // An extended key adds two codes.
  static std::vector<int32_t> Drain() {
    std::vector<int32_t> codes;
    while (KeyWaiting()) codes.push_back(ReadKey());
    return codes;
  }
};

// Three frames of one tick and two of four make 11 ticks, and the retrace makes 12. A tick's 630
// frames at 70 ticks a second are 44,100 a second.
TEST_F(VirtualBackend, EveryTickRunsTheTimerOnceAndOneTickOfAudio) {
  OpenGraphics();
  for (int i = 0; i < 3; ++i) DisplayUpdate();
  EXPECT_EQ(VirtualTicks(), 3u);
  VirtualSetTicksPerFrame(4);
  DisplayUpdate();
  DisplayUpdate();
  EXPECT_EQ(VirtualTicks(), 11u);
  WaitRetrace();  // a retrace is one tick, whatever a frame takes
  EXPECT_EQ(VirtualTicks(), 12u);
  EXPECT_DOUBLE_EQ(VirtualSeconds(), 12.0 / 70);
  EXPECT_EQ(TimerCalls, 12);
  EXPECT_EQ(PullSizes, std::vector<int32_t>(12, 630));
  EXPECT_EQ(ListenedFrames, 12 * 630);
  // Frames are seen at the tick they are presented, before their ticks pass.
  ASSERT_EQ(Pictures.size(), 5u);
  EXPECT_EQ(Pictures[0].tick, 0u);
  EXPECT_EQ(Pictures[3].tick, 3u);
  EXPECT_EQ(Pictures[4].tick, 7u);
  EXPECT_EQ(Pictures[4].width, 320);
  EXPECT_EQ(Pictures[4].height, 200);
}

TEST_F(VirtualBackend, AudioIsHeardAsPulledOrAsLateAsTheDeviceIsSet) {
  EXPECT_EQ(AudioHeardFrames(), 0);
  WaitRetrace();
  EXPECT_EQ(AudioHeardFrames(), 630);  // a tick's frames are heard by the end of the tick
  // A device 1,000 frames behind: nothing of the next 1,000 frames pulled is heard yet,
  // and what was heard stays heard.
  AudioClose();
  // Set while the device is closed; reopening counts pulled frames from zero again. Heard is
  // pulled less 1,000, not below zero: 630 gives 0, 1260 gives 260.
  VirtualSetAudioLatency(1000);
  AudioOpen([](int16_t*, int32_t) {});
  const int64_t expected[] = {0, 260, 890, 1520};  // 630, 1260, 1890, 2520 pulled
  for (const int64_t heard : expected) {
    WaitRetrace();
    EXPECT_EQ(AudioHeardFrames(), heard);
  }
  // A negative latency acts as zero, and at once on the open device: all 2520 pulled frames are
  // heard, not 2525.
  VirtualSetAudioLatency(-5);  // no device plays before it is given the sound
  EXPECT_EQ(AudioHeardFrames(), 2520);
}

TEST_F(VirtualBackend, ShowKeysEnterAtTheFirstFrameAtOrAfterTheirTime) {
  // 0.05 s is 3.5 ticks: the frame presented at tick 4 is the first at or after it.
  // 0.1 s is tick 7 exactly. Keys given out of order still come in time order.
  VirtualSetKeyScript(Script("0.1:Up,0.05:a,0.05:B"));
  OpenGraphics();
  for (int i = 0; i < 4; ++i) DisplayUpdate();  // ticks 0 to 3
  EXPECT_FALSE(KeyWaiting());
  DisplayUpdate();  // tick 4
  EXPECT_EQ(Drain(), (std::vector<int32_t>{'a', 'B'}));
  DisplayUpdate();  // 5
  DisplayUpdate();  // 6
  EXPECT_FALSE(KeyWaiting());
  DisplayUpdate();  // 7
  EXPECT_EQ(Drain(), (std::vector<int32_t>{KeyExtended, ScanUp}));
}

// No frame is presented here: the read itself passes the 70 ticks of one second, and the timer
// runs on each of them.
TEST_F(VirtualBackend, BlockingReadRunsTimeOnUntilTheKeyComes) {
  VirtualSetKeyScript(Script("1:Escape"));
  OpenGraphics();
  EXPECT_EQ(ReadKey(), KeyEscape);
  EXPECT_EQ(VirtualTicks(), 70u);
  EXPECT_EQ(TimerCalls, 70);
}

// Enter comes from the blocking read, not from KeyWaiting, and costs no time: the clock stays at
// tick 5. The show key, due at 0 s, is held until the first graphics frame.
TEST_F(VirtualBackend, TheMenuTakesEnterAsSoonAsItWaits) {
  VirtualSetKeyScript(Script("0:x"));  // a show key: it waits for the graphics
  TextScreenOpen();
  for (int i = 0; i < 5; ++i) WaitRetrace();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKey(), KeyEnter);
  EXPECT_EQ(VirtualTicks(), 5u);
  OpenGraphics();
  DisplayUpdate();
  EXPECT_EQ(Drain(), std::vector<int32_t>{'x'});
}

TEST_F(VirtualBackend, TheMenuScriptComesAtRetracesThenEnter) {
  VirtualSetMenuKeyScript(Script("1:Down,2:q"));
  TextScreenOpen();
  EXPECT_EQ(ReadKey(), KeyExtended);
  EXPECT_EQ(VirtualTicks(), 70u);
  EXPECT_EQ(ReadKey(), ScanDown);
  // Down came at tick 70 and its second code took no time, so 69 retraces reach tick 139, one
  // short of q at 2 s.
  for (int i = 0; i < 69; ++i) WaitRetrace();
  EXPECT_FALSE(KeyWaiting());
  WaitRetrace();
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(ReadKey(), KeyEnter);  // the script is used up
  EXPECT_EQ(VirtualTicks(), 140u);
}

TEST_F(VirtualBackend, TheTextScreenIsSeenAt640By400AndBlinks) {
  uint8_t cells[TextScreenBytes] = {};
  TextScreenOpen();
  TextScreenShow(cells);
  for (int i = 0; i < 32; ++i) WaitRetrace();
  // Open, show, then a picture at each change of the blink, ticks 16 and 32.
  ASSERT_EQ(Pictures.size(), 4u);
  for (const Picture& p : Pictures) {
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 400);
  }
  EXPECT_EQ(Pictures[2].tick, 16u);
  EXPECT_EQ(Pictures[3].tick, 32u);
}

// The fixture doesn't clear this one, so the test that uses it does.
std::string Console;

// The listener gets the bytes as written, while stdout gets each high byte as its UTF-8 sequence:
// 0x84 becomes C3 A4. Echo is off after SetUp and has to be turned on here.
TEST_F(VirtualBackend, ConsoleTextReachesTheListenerAndStdoutAsUtf8) {
  Console.clear();
  VirtualSetConsoleListener([](const char* bytes, size_t count) { Console.append(bytes, count); });
  VirtualSetConsoleEcho(true);
  ::testing::internal::CaptureStdout();
  ConsoleWrite("\xFE Checking obuk.dat [X]\n");
  ConsoleWrite("Well that\xEFs all folks\n");
  ConsoleWriteBytes("N\x84hopps d\x86", 10);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Console, "\xFE Checking obuk.dat [X]\nWell that\xEFs all folks\nN\x84hopps d\x86");
  EXPECT_EQ(out, "\xE2\x96\xA0 Checking obuk.dat [X]\nWell that\xC2\xB4s all folks\nN\xC3\xA4hopps d\xC3\xA5");
}

TEST_F(VirtualBackend, TheTimeBoundEndsTheProgramWithStatus3) {
  VirtualSetTimeLimit(0.5);
  OpenGraphics();
  // The endless loop runs in a child process, which the time limit must end. 0.5 s is exactly 35
  // ticks, so the hook reports 36, the first tick past the limit.
  EXPECT_EXIT(
      {
        VirtualSetExitHook([](int status) { std::fprintf(stderr, "hook %d at %llu\n", status, (unsigned long long)VirtualTicks()); });
        for (;;) DisplayUpdate();
      },
      ::testing::ExitedWithCode(VirtualTimeLimitStatus), "hook 3 at 36");
}

TEST(KeyScript, ParsesNamesTimesAndMistakes) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::pair<double, std::vector<int32_t>>> keys;
  };
  // The character right after the colon is the key even if it is a separator, so "3:,,4::" gives a
  // comma and a colon. Named extended keys give 0 and a scan code. An empty script is valid and
  // has no keys.
  const Case cases[] = {
      {"12.5:Escape,13:y", true, {{12.5, {27}}, {13, {'y'}}}},
      {"0:Enter,0:Space,1:Down,1:F1,2:F12", true, {{0, {13}}, {0, {32}}, {1, {0, 0x50}}, {1, {0, 0x3B}}, {2, {0, 0x86}}}},
      {"3:,,4::", true, {{3, {','}}, {4, {':'}}}},
      {"", true, {}},
      {"5", false, {}},
      {"x:y", false, {}},
      {"-1:y", false, {}},
      {"1:Nope", false, {}},
      {"1:", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptKey> keys;
    std::string error;
    ASSERT_EQ(ParseKeyScript(c.text, keys, error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    // Stops the test on a wrong count, since the loop below indexes both lists by the parsed size.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.text;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_DOUBLE_EQ(keys[i].seconds, c.keys[i].first) << c.text;
      EXPECT_EQ(keys[i].codes, c.keys[i].second) << c.text;
    }
  }
}

}  // namespace
