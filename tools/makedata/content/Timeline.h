#pragma once
#include <cstdint>

// The show's timeline as the music carries it: the sync values (effect W) each
// module sends, at these times from the module's start. The music places each on the
// row that starts at its time, and the music kit plays the rows at the module's exact
// tempo, so each value is heard at its time; the tests check that the kit shows it
// then, never before.

struct SyncCue {
  const char* module;  // "tsss.xm", "gosub2.xm", "greet.xm"
  uint8_t value;
  double seconds;
};

inline constexpr SyncCue SyncTimeline[] = {
    // The rotozoomer's credits, then its end (the title part runs its 15 s before).
    {"tsss.xm", 49, 18},
    {"tsss.xm", 50, 22},
    {"tsss.xm", 51, 26},
    {"tsss.xm", 52, 30},
    {"tsss.xm", 0, 34},
    {"tsss.xm", 1, 38},
    // The still picture's hold ends (3D scenes 70 s and lit water 7 s run between).
    {"tsss.xm", 149, 118},
    // The spiked ball flies off, the three overlays, the part ends.
    {"greet.xm", 64, 8},
    {"greet.xm", 81, 12},
    {"greet.xm", 82, 16},
    {"greet.xm", 83, 20},
    {"greet.xm", 0, 24},
    {"greet.xm", 8, 26},
    // The ten greeted names, one after another, then the part ends.
    {"greet.xm", 112, 29},
    {"greet.xm", 113, 32},
    {"greet.xm", 114, 35},
    {"greet.xm", 115, 38},
    {"greet.xm", 116, 41},
    {"greet.xm", 117, 44},
    {"greet.xm", 118, 47},
    {"greet.xm", 119, 50},
    {"greet.xm", 120, 53},
    {"greet.xm", 121, 56},
    {"greet.xm", 0, 59},
    {"greet.xm", 5, 62},
    // The closing hold ends and the show is over.
    {"greet.xm", 153, 66},
};

// "gosub2.xm" sends nothing: the fog tunnel runs its 3,200 ticks; the module plays
// about this long before it loops.
inline constexpr double TunnelModuleSeconds = 46;
