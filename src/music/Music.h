#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

// The music kit: XM, MOD, S3M and IT modules played looping through libxmp at their
// exact tempo, the 70 Hz tick count and the sync values the XM modules send with their
// W effects. The play status follows the sound as heard: a row's position and sync
// value show from the moment the device plays the row's first sample.

// 70 Hz ticks since the music started; wraps modulo 2^32. Written by the timer only.
extern std::atomic<uint32_t> TickCounter;

constexpr int32_t TimerRate = 70000;  // milliHertz

struct PlayStatus {
  uint32_t position = 0;  // song position (order index)
  uint32_t pattern = 0;
  uint32_t row = 0;
  int32_t syncValue = -1;  // the last W effect's parameter, -1 when a module starts
                           // (and always for MOD, S3M and IT modules)
  uint32_t loopCount = 0;
};

void StartMusic(const char* fileName);
void SwitchMusic(const char* fileName);
void StopMusic();
[[noreturn]] void FailMusic();

// Fills the status of the playing module as it is heard now; false when nothing plays.
bool GetPlayStatus(PlayStatus* status);

void TickCallback();

// One W effect of an XM module's pattern data.
struct XmSyncPoint {
  uint16_t pattern = 0;
  uint16_t row = 0;
  uint8_t channel = 0;
  uint8_t value = 0;
};

// The formats the kit plays, recognised by their first bytes.
enum class ModuleFormat { None, Xm, Mod, S3m, It };
ModuleFormat RecogniseModule(const std::vector<uint8_t>& bytes);

// Reads the W effects of an XM module and blanks them in `bytes`, so that the player
// does not take them for another effect. Returns false when the bytes are not an XM
// module the kit can play; never reads outside `bytes`.
bool ExtractXmSyncs(std::vector<uint8_t>& bytes, std::vector<XmSyncPoint>& syncs);
