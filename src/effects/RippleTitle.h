#pragma once
#include <cstdint>

// The title part's words.

// The word a phase of the title shows: "VORDANEK", "SOLBENIQ", "OBUK" in phases 1 to 3,
// none (null) otherwise.
const char* TitleWord(uint32_t phase);

// Draws the first min(letters, 10) letters of `word` centred near the top of `frame`
// in the current font, with a fresh jitter of 0..3 pixels (two rand() calls, y first,
// made even when no letter shows).
void DrawTitleWord(uint16_t* frame, const char* word, uint32_t letters);

// The title's moving parts between frames.
struct RippleTitleState {
  int32_t centreX = 160, centreY = 100;  // the ring drops' centre
  int32_t pathAngle = 0, pathStep = 0;   // the travelling drop
  int32_t current = 0;                   // which of the RippleHeightMaps is the current map
};

// The drops of one frame into the current map: a ring (three or four rand() calls)
// and the travelling drop.
void DropTitleRain(RippleTitleState& state);

// The rest of one frame, drawn into `frame` for `elapsed` ticks since the part began:
// the water's next state, the displaced background and the word. Returns the phase
// (the part ends after the frame of phase 5). The caller swaps the maps afterwards.
uint32_t DrawTitleFrame(RippleTitleState& state, uint32_t elapsed, uint16_t* frame);
