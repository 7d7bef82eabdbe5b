#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Settings and listeners of the virtual backend: a headless machine whose clock moves
// only when the show presents a frame (DisplayUpdate) or waits for a retrace
// (WaitRetrace). Every tick calls the timer callback once and pulls exactly one tick of
// audio, so every run with the same settings is the same.

constexpr int32_t VirtualTickRate = 70;         // ticks a second
constexpr int32_t VirtualSampleRate = 44100;    // audio frames a second
constexpr int32_t VirtualFramesPerTick = VirtualSampleRate / VirtualTickRate;  // 630
constexpr int VirtualTimeLimitStatus = 3;       // exit status past the time bound

// One entry of a key script: at `seconds` of virtual time, these codes enter the
// keyboard buffer (an extended key is two codes: 0, then its scan code).
struct ScriptKey {
  double seconds = 0;
  std::vector<int32_t> codes;
};

// Parses "12.5:Escape,13:y": times in seconds, key names Escape, Enter, Space, Tab,
// Backspace, Up, Down, Left, Right, F1 to F12, or one character. False with a reason
// in `error` on a malformed script. Entries are kept in time order.
bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>& keys, std::string& error);

// The codes of one key name, empty when the name is unknown.
std::vector<int32_t> KeyCodes(const std::string& name);

// Keys for the show: each enters the buffer at the first frame presented at or after
// its time. Keys come in time order, whatever the order given.
void VirtualSetKeyScript(std::vector<ScriptKey> keys);

// Keys for reads while the text screen shows (the output-mode menu), entering at the
// first retrace at or after their time. When this script has no key left and a read
// waits, Enter is pressed (so by default the menu takes Enter as soon as it waits).
void VirtualSetMenuKeyScript(std::vector<ScriptKey> keys);

// Ticks each presented frame takes (at least 1; default 1). A retrace is always one tick.
void VirtualSetTicksPerFrame(int32_t ticks);

enum class DisplayRefusal { None, FirstOpen, EveryOpen };
void VirtualSetDisplayRefusal(DisplayRefusal refusal);

// Past this much virtual time the backend ends the program with VirtualTimeLimitStatus.
// Zero or less: no bound.
void VirtualSetTimeLimit(double seconds);

// The mode of the last DisplayOpen that succeeded (0 when none did).
int32_t VirtualOpenedMode();

// Virtual time since the program started.
uint64_t VirtualTicks();
double VirtualSeconds();

// A picture as the screen shows it at tick `tick`: width x height pixels 0xRRGGBB.
// Called for every presented frame (after the output mode's conversion, at the mode's
// own size), for every text screen shown (640 x 400) and when the text screen blinks.
using FrameListener = void (*)(uint64_t tick, const uint32_t* pixels, int32_t width, int32_t height);
void VirtualSetFrameListener(FrameListener listener);

// A sound device that plays each frame `frames` frames after it pulled it, as a real
// device's buffer and latency do (at least 0; default 0: a tick's frames are heard by
// the end of the tick that pulls them). AudioHeardFrames follows it.
void VirtualSetAudioLatency(int32_t frames);

// One tick of audio: interleaved stereo 16-bit samples at VirtualSampleRate.
using AudioListener = void (*)(const int16_t* samples, int32_t frames);
void VirtualSetAudioListener(AudioListener listener);

// Console text as the show wrote it (code page 850). It is also printed to stdout as
// UTF-8, exactly as the desktop prints it, unless echo is turned off.
using ConsoleListener = void (*)(const char* bytes, size_t count);
void VirtualSetConsoleListener(ConsoleListener listener);
void VirtualSetConsoleEcho(bool echo);

// Runs in ExitProgram before the process ends, with the exit status.
using ExitHook = void (*)(int status);
void VirtualSetExitHook(ExitHook hook);

// Back to the state of a fresh start (settings, clock, keys, display): for tests that
// run several scenes in one process.
void VirtualReset();
