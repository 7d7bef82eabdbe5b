/*
 * Advances one shared linear congruential state and returns its bits 16 to 30.
 */
#include "base/Random.h"

RandomState Random;

int32_t Rand() {
  Random.state = Random.state * 1103515245u + 12345u;  // wraps modulo 2^32
  return static_cast<int32_t>((Random.state >> 16) & 0x7FFFu);
}

void ResetRandom() { Random.state = 1; }
