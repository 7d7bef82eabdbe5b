/*
 * Plays the part of screen, keyboard, sound device and clock for the show without touching real
 * ones. The state sits in one global Machine, and its clock moves only in AdvanceTick, which
 * DisplayUpdate, WaitRetrace and a blocked ReadKey call; each tick runs the timer, pulls audio and
 * checks the time bounds in the caller's own thread. Scripted keys wait in two queues and pass
 * into one shared buffer once their tick is reached. Pictures, sound and console text go out
 * through listeners, and settings belong before the run they shape, since VirtualReset discards
 * them together with the clock.
 */
#include "platform/virtual/VirtualPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/AudioOut.h"
#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/Exit.h"
#include "platform/Keyboard.h"
#include "platform/TextScreen.h"
#include "platform/Timer.h"
#include "platform/common/Cp850.h"
#include "platform/common/DisplayCore.h"
#include "platform/common/TextFont.h"

namespace {

// A scripted key with its time turned into the tick at which it enters the buffer.
struct PendingKey {
  uint64_t tick = 0;
  std::vector<int32_t> codes;
};

// Entries before `next` have been delivered. The index only moves forward, so a key enters the
// buffer once.
struct KeyQueue {
  std::vector<PendingKey> keys;
  size_t next = 0;
  bool Exhausted() const { return next >= keys.size(); }
};

struct VirtualMachine {
  uint64_t ticks = 0;
  int32_t ticksPerFrame = 1;
  uint64_t limitTicks = 0;  // 0: no bound
  uint64_t endTick = 0;     // 0: no end
  KeyQueue showKeys;
  KeyQueue menuKeys;
  // Both queues feed this one buffer, and switching screens does not empty it: a code delivered to
  // the show but not yet read is still there for the menu.
  std::deque<int32_t> buffer;
  DisplayRefusal refusal = DisplayRefusal::None;
  int32_t openCount = 0;
  int32_t openedMode = 0;
  bool textShowing = false;
  // Matches BlinkPhase(0), so the first change comes at tick 16 and not at tick 1.
  bool blinkOn = true;
  uint8_t cells[TextScreenBytes] = {};
  TimerCallback timer = nullptr;
  AudioPull audio = nullptr;
  int64_t audioFrames = 0;  // frames pulled since AudioOpen
  int32_t audioLatency = 0;  // frames between a pull and the moment its first frame is heard
  CloseHandler close = nullptr;
  FrameListener frameListener = nullptr;
  AudioListener audioListener = nullptr;
  ConsoleListener consoleListener = nullptr;
  bool consoleEcho = true;
  ExitHook exitHook = nullptr;
  bool exiting = false;
};

VirtualMachine Machine;
// Reused every tick, 630 stereo frames or 1260 samples, so a listener that wants to keep the sound
// has to copy it.
int16_t AudioTick[VirtualFramesPerTick * 2];
uint32_t TextPixels[TextPixelWidth * TextPixelHeight];

// Blink at the VGA rate: the attribute blink toggles every 16 retraces.
bool BlinkPhase(uint64_t ticks) { return (ticks / 16) % 2 == 0; }

KeyQueue MakeQueue(std::vector<ScriptKey> keys) {
  // DeliverKeys stops at the first key that is not due, so an unsorted queue would hold back later
  // entries. The stable sort keeps keys of equal time in the order given.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptKey& a, const ScriptKey& b) { return a.seconds < b.seconds; });
  KeyQueue queue;
  for (ScriptKey& key : keys) queue.keys.push_back(PendingKey{SecondsToTick(key.seconds), std::move(key.codes)});
  return queue;
}

void DeliverKeys(KeyQueue& queue) {
  while (!queue.Exhausted() && queue.keys[queue.next].tick <= Machine.ticks) {
    for (int32_t code : queue.keys[queue.next].codes) Machine.buffer.push_back(code);
    ++queue.next;
  }
}

// Keys belong to the text screen while it shows, to the show otherwise.
void DeliverDueKeys() { DeliverKeys(Machine.textShowing ? Machine.menuKeys : Machine.showKeys); }

// The listener gets a pointer to the shared TextPixels, which the next text picture overwrites.
void ShowTextScreen() {
  RenderTextScreen(Machine.cells, Machine.blinkOn, TextPixels);
  if (Machine.frameListener) Machine.frameListener(Machine.ticks, TextPixels, TextPixelWidth, TextPixelHeight);
}

void AdvanceTick() {
  // The clock moves first, so the timer, the audio pull and the listeners see the number of the
  // new tick.
  ++Machine.ticks;
  if (Machine.timer) Machine.timer();
  if (Machine.audio) {
    Machine.audio(AudioTick, VirtualFramesPerTick);
    Machine.audioFrames += VirtualFramesPerTick;
    if (Machine.audioListener) Machine.audioListener(AudioTick, VirtualFramesPerTick);
  }
  const bool blink = BlinkPhase(Machine.ticks);
  if (blink != Machine.blinkOn) {
    Machine.blinkOn = blink;
    if (Machine.textShowing) ShowTextScreen();
  }
  // The tests come last and use "greater than": with a limit of 70, ticks 1 to 70 run whole, and
  // tick 71 runs its timer and audio before the program ends. If both bounds are passed in the
  // same tick, the time limit's status wins.
  if (Machine.limitTicks > 0 && Machine.ticks > Machine.limitTicks) ExitProgram(VirtualTimeLimitStatus);
  if (Machine.endTick > 0 && Machine.ticks > Machine.endTick) ExitProgram(0);
}

// A count of ticks from a product of seconds and the tick rate, held at the largest
// count a 64-bit clock can hold: the conversion of a larger double is undefined.
uint64_t TicksFrom(double ticks) {
  constexpr double TwoTo64 = 18446744073709551616.0;
  // Written as a negated test so that NaN, which fails every comparison, also gives 0.
  if (!(ticks > 0)) return 0;
  return ticks >= TwoTo64 ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at `at`.
size_t Digits(const std::string& text, size_t at) {
  size_t n = 0;
  while (at + n < text.size() && IsDigit(text[at + n])) ++n;
  return n;
}

// True when the whole of `text` is digits, an optional fraction and an optional exponent.
bool IsDecimal(const std::string& text) {
  size_t at = Digits(text, 0);
  if (at == 0) return false;
  if (at < text.size() && text[at] == '.') {
    const size_t n = Digits(text, at + 1);
    if (n == 0) return false;
    at += 1 + n;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t n = Digits(text, at);
    if (n == 0) return false;
    at += n;
  }
  // Whatever is left over makes the text invalid. This keeps out forms strtod would take, such as
  // "inf", "0x10" or a leading space; ".5" and "5." already failed above for want of digits.
  return at == text.size();
}

}  // namespace

// Rounds up, so a key never comes before its time: 0.01 s is 0.7 ticks and becomes tick 1, 12.5 s
// is exactly tick 875. The small amount taken off keeps a product that rounding left just above a
// whole number from slipping to the next tick.
uint64_t SecondsToTick(double seconds) { return TicksFrom(std::ceil(seconds * VirtualTickRate - 1e-6)); }

bool ParseVirtualSeconds(const std::string& text, double& seconds, std::string& error) {
  // The sign is split off so that "-5" is reported as negative, while "-" or "-x" is reported as
  // no time at all.
  const bool negative = !text.empty() && text[0] == '-';
  if (!IsDecimal(negative ? text.substr(1) : text)) {
    error = "'" + text + "' is not a time in seconds (digits with an optional fraction, such as 12.5)";
    return false;
  }
  if (negative) {
    error = "'" + text + "' is a negative time";
    return false;
  }
  seconds = std::strtod(text.c_str(), nullptr);
  // A well-formed text such as "1e999" overflows to infinity in strtod and is caught here. By now
  // `seconds` has been overwritten, so callers must not use it after a false return.
  if (!std::isfinite(seconds) || seconds > VirtualMaxSeconds) {
    char most[64];
    std::snprintf(most, sizeof most, "%.0f", VirtualMaxSeconds);
    error = "'" + text + "' is beyond " + most + " seconds, the longest time the 70 Hz tick counter holds";
    return false;
  }
  return true;
}

// ---- settings -------------------------------------------------------------------

std::vector<int32_t> KeyCodes(const std::string& name) {
  struct Named {
    const char* name;
    std::vector<int32_t> codes;
  };
  static const Named Names[] = {
      {"Escape", {KeyEscape}},
      {"Enter", {KeyEnter}},
      {"Space", {KeySpace}},
      {"Tab", {9}},
      {"Backspace", {8}},
      {"Up", {KeyExtended, ScanUp}},
      {"Down", {KeyExtended, ScanDown}},
      {"Left", {KeyExtended, 0x4B}},
      {"Right", {KeyExtended, 0x4D}},
      {"F1", {KeyExtended, 0x3B}},
      {"F2", {KeyExtended, 0x3C}},
      {"F3", {KeyExtended, 0x3D}},
      {"F4", {KeyExtended, 0x3E}},
      {"F5", {KeyExtended, 0x3F}},
      {"F6", {KeyExtended, 0x40}},
      {"F7", {KeyExtended, 0x41}},
      {"F8", {KeyExtended, 0x42}},
      {"F9", {KeyExtended, 0x43}},
      {"F10", {KeyExtended, 0x44}},
      {"F11", {KeyExtended, 0x85}},
      {"F12", {KeyExtended, 0x86}},
  };
  // Single characters are their own code and skip the table. The cast keeps bytes above 127 from
  // turning into negative codes.
  if (name.size() == 1) return {static_cast<unsigned char>(name[0])};
  for (const Named& n : Names)
    if (name == n.name) return n.codes;
  return {};
}

// An empty text is a valid script without keys. On failure `keys` still holds the entries read
// before the bad one, so only a true result makes it usable.
bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>& keys, std::string& error) {
  keys.clear();
  size_t at = 0;
  while (at < text.size()) {
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) {
      error = "missing ':' in '" + text.substr(at) + "'";
      return false;
    }
    const std::string time = text.substr(at, colon - at);
    double seconds = 0;
    if (!ParseVirtualSeconds(time, seconds, error)) return false;
    // The key runs to the next comma; a single character may itself be a comma.
    size_t stop = text.find(',', colon + 2);
    // The search began two past the colon, so the first character of a key is never taken for the
    // separator: in "1:,,2:y" the first key is the comma itself and the second comma ends the
    // entry.
    if (stop == std::string::npos) stop = text.size();
    if (colon + 1 >= text.size()) {
      error = "missing key after '" + time + ":'";
      return false;
    }
    const std::string name = text.substr(colon + 1, stop - colon - 1);
    std::vector<int32_t> codes = KeyCodes(name);
    if (codes.empty()) {
      error = "unknown key '" + name + "'";
      return false;
    }
    keys.push_back(ScriptKey{seconds, std::move(codes)});
    // Without this test "1:a," would pass, because `at` would land on the end of the text and the
    // loop would simply stop.
    if (stop + 1 == text.size()) {
      error = "nothing after the last comma";
      return false;
    }
    at = stop + 1;
  }
  std::stable_sort(keys.begin(), keys.end(), [](const ScriptKey& a, const ScriptKey& b) { return a.seconds < b.seconds; });
  return true;
}

void VirtualSetKeyScript(std::vector<ScriptKey> keys) { Machine.showKeys = MakeQueue(std::move(keys)); }
void VirtualSetMenuKeyScript(std::vector<ScriptKey> keys) { Machine.menuKeys = MakeQueue(std::move(keys)); }
void VirtualSetTicksPerFrame(int32_t ticks) { Machine.ticksPerFrame = std::max(ticks, 1); }
void VirtualSetDisplayRefusal(DisplayRefusal refusal) { Machine.refusal = refusal; }
void VirtualSetTimeLimit(double seconds) {
  // Rounds down, unlike SecondsToTick, since this is a bound not to be passed. A positive time
  // under one tick, such as 0.01 s, would become 0 and mean no bound, so the next line raises it
  // to 1.
  Machine.limitTicks = TicksFrom(std::floor(seconds * VirtualTickRate + 1e-6));
  if (seconds > 0 && Machine.limitTicks == 0) Machine.limitTicks = 1;
}
void VirtualSetEndTick(uint64_t tick) { Machine.endTick = tick; }
int32_t VirtualOpenedMode() { return Machine.openedMode; }
uint64_t VirtualTicks() { return Machine.ticks; }
double VirtualSeconds() { return static_cast<double>(Machine.ticks) / VirtualTickRate; }
void VirtualSetFrameListener(FrameListener listener) { Machine.frameListener = listener; }
// Held at 0 or more so that the heard count cannot run ahead of the frames pulled. With a latency
// of 1000, one tick gives 630 - 1000, reported as 0, and two ticks give 1260 - 1000 = 260.
void VirtualSetAudioLatency(int32_t frames) { Machine.audioLatency = std::max(frames, 0); }
void VirtualSetAudioListener(AudioListener listener) { Machine.audioListener = listener; }
void VirtualSetConsoleListener(ConsoleListener listener) { Machine.consoleListener = listener; }
void VirtualSetConsoleEcho(bool echo) { Machine.consoleEcho = echo; }
void VirtualSetExitHook(ExitHook hook) { Machine.exitHook = hook; }

void VirtualReset() {
  // The member defaults are the fresh state, so a new field needs a default that suits a restart.
  // Callbacks, listeners and the exit hook go too and must be set again.
  Machine = VirtualMachine{};
  DisplayKitSetOutput(nullptr);
  DisplayKitCreateSurface(ModeRgb565);
}

// ---- display --------------------------------------------------------------------

bool DisplayOpen(int32_t modeId) {
  // Refused attempts count as well, which is how FirstOpen lets the second call through.
  ++Machine.openCount;
  const bool refused = Machine.refusal == DisplayRefusal::EveryOpen ||
                       (Machine.refusal == DisplayRefusal::FirstOpen && Machine.openCount == 1);
  const PixelMode* mode = refused ? nullptr : DisplayKitMode(modeId);
  DisplayKitSetOutput(mode);
  // A failed open leaves the text screen flag and the last opened mode as they were.
  if (mode) {
    Machine.textShowing = false;
    Machine.openedMode = mode->id;
  }
  return mode != nullptr;
}

bool DisplayUsable() { return TheDisplay.mode != nullptr; }
void DisplayClose() { DisplayKitSetOutput(nullptr); }
void DisplayUpdate() {
  if (DisplayKitConvert() && Machine.frameListener)
    Machine.frameListener(Machine.ticks, TheDisplay.screen, TheDisplay.output.width, TheDisplay.output.height);
  // Keys are delivered before the clock moves. With 4 ticks a frame, a key due at tick 2 misses
  // the frame presented at tick 0 and enters at the one at tick 4, unless a ReadKey in between
  // fetches it.
  DeliverDueKeys();
  for (int32_t i = 0; i < Machine.ticksPerFrame; ++i) AdvanceTick();
}

void DisplayToTextMode() {
  DisplayKitSetOutput(nullptr);
  Machine.textShowing = false;
}

// ---- text screen ----------------------------------------------------------------

void TextScreenOpen() {
  DisplayKitSetOutput(nullptr);
  Machine.textShowing = true;
  // Every opening starts from cleared cells, so cells sent by TextScreenShow beforehand are lost.
  std::memset(Machine.cells, 0, sizeof Machine.cells);
  ShowTextScreen();
}

void TextScreenShow(const uint8_t* cells) {
  // Reads TextScreenBytes bytes from the caller. While the text screen is not showing, the cells
  // are stored but no picture goes out.
  std::memcpy(Machine.cells, cells, sizeof Machine.cells);
  if (Machine.textShowing) ShowTextScreen();
}

void WaitRetrace() {
  // The reverse of DisplayUpdate's order: a key due at tick 5 is in the buffer when the wait that
  // reaches tick 5 returns.
  AdvanceTick();
  DeliverDueKeys();
}

// ---- keyboard -------------------------------------------------------------------

bool KeyWaiting() { return !Machine.buffer.empty(); }

int32_t ReadKey() {
  DeliverDueKeys();
  while (Machine.buffer.empty()) {
    // Enter is supplied only when the buffer is empty and the menu script is used up; a menu key
    // still to come is waited for instead. Outside the text screen the wait keeps ticking, so a
    // time limit or end tick can end the program from inside this loop.
    if (Machine.textShowing && Machine.menuKeys.Exhausted()) {
      Machine.buffer.push_back(KeyEnter);
      break;
    }
    AdvanceTick();
    DeliverDueKeys();
  }
  const int32_t code = Machine.buffer.front();
  Machine.buffer.pop_front();
  return code;
}

void SetCloseHandler(CloseHandler handler) { Machine.close = handler; }

// ---- console, timer, audio, exit ------------------------------------------------

void ConsoleWriteBytes(const char* bytes, size_t count) {
  if (Machine.consoleListener) Machine.consoleListener(bytes, count);
  if (Machine.consoleEcho) {
    const std::string text = Cp850ToUtf8(bytes, count);
    // Uses the converted length, not `count`: a character above 127 takes more than one byte in
    // UTF-8.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void ConsoleWrite(const char* text) { ConsoleWriteBytes(text, std::strlen(text)); }

void TimerInstall(TimerCallback callback) { Machine.timer = callback; }
void TimerRemove() { Machine.timer = nullptr; }

int32_t AudioOpen(AudioPull pull) {
  Machine.audio = pull;
  // Heard frames are counted from each opening. AudioClose leaves the count alone, so it can still
  // be read afterwards.
  Machine.audioFrames = 0;
  return VirtualSampleRate;
}

// A tick's frames are the sound of the tick that pulls them: by its end they are heard,
// unless the device plays them later.
int64_t AudioHeardFrames() { return std::max<int64_t>(Machine.audioFrames - Machine.audioLatency, 0); }

void AudioClose() { Machine.audio = nullptr; }
const char* AudioError() { return ""; }
// The pull runs inside AdvanceTick on the caller's thread, so there is no audio thread to hold
// off.
void AudioLock() {}
void AudioUnlock() {}

void ExitProgram(int status) {
  std::fflush(stdout);
  if (Machine.exitHook && !Machine.exiting) {
    // Set before the hook runs, so a hook that calls ExitProgram again, directly or by ticking
    // past a bound, goes straight to the exit instead of running itself once more.
    Machine.exiting = true;
    Machine.exitHook(status);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
