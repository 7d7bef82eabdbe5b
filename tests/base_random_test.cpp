#include <gtest/gtest.h>

#include <cstdint>

#include "base/Random.h"

namespace {

// Worked by hand from state = state * 1103515245 + 12345 (mod 2^32), starting at 1:
// the first state is 1103527590, whose bits 30-16 are 16838.
TEST(Random, FirstValuesOfTheSequence) {
  ResetRandom();
  const int32_t expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (const int32_t value : expected) EXPECT_EQ(Rand(), value);
  ResetRandom();
  Rand();
  EXPECT_EQ(Random.state, 1103527590u);
}

TEST(Random, StateWrapsAt32Bits) {
  // 2^32 - 1 is -1: -1103515245 + 12345 + 2^32 = 3191464396, whose bits 30-16 are 15929.
  Random.state = 0xFFFFFFFFu;
  EXPECT_EQ(Rand(), 15929);
  EXPECT_EQ(Random.state, 3191464396u);
}

}  // namespace
