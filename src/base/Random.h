#pragma once
#include <cstdint>

// The program's one pseudo-random generator. It is never seeded, so every run
// of the show draws the same sequence; every user takes values in program
// order (the output-mode menu takes the first 8,000).
struct RandomState {
  uint32_t state = 1;
};

extern RandomState Random;

// The next value, 0 to 32767.
int32_t Rand();

// Back to the start of the sequence (tests and the capture program only).
void ResetRandom();
