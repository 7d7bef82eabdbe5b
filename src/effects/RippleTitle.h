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
