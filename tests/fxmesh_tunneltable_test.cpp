// The tunnel coordinate table: angle about column 159, distance about column 160.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "effects/TunnelTable.h"

namespace {

TEST(TunnelTable, EntriesAtKnownPixels) {
  BuildTunnelTable(10000.0f, 4.0f);
  ASSERT_NE(TunnelTable, nullptr);
  struct Case {
    int32_t column, row;
    uint16_t entry;
  };
  const std::array<Case, 5> cases = {{
      // Depth 0 at the centre; the single-precision pi keeps 512 * (pi / 2) / P below 256.
      {160, 100, 0x00FF},
      // Straight below the angle centre: no angle term, depth trunc(10000 / 50.01) = 199.
      {159, 150, 0xC700},
      // A small negative angle term borrows from the depth byte: 199 * 256 - 3.26.
      {158, 150, 0xC6FC},
      // Straight above: atan2(0, -100) = pi gives just under 512; D = 100.005, depth 99.
      {159, 0, static_cast<uint16_t>(99 * 256 + 511)},
      // Beside the centre: D = 1, so of 10000 * 256 + 255 only the low 16 bits remain.
      {161, 100, static_cast<uint16_t>(10000 * 256 + 255)},
  }};
  for (const Case& k : cases) {
    EXPECT_EQ(TunnelTable[k.row * 320 + k.column], k.entry) << k.column << ", " << k.row;
  }
}

TEST(TunnelTable, QuarterTurnsEitherSide) {
  BuildTunnelTable(10000.0f, 4.0f);
  // On the centre row, 50 columns either side of the angle centre, the angle term is
  // just above -256 on the left and just below 256 on the right: the left one borrows
  // from the depth byte and leaves column 0, the right one gives column 255.
  const uint16_t left = TunnelTable[100 * 320 + 109];   // D = 51, depth 196
  const uint16_t right = TunnelTable[100 * 320 + 209];  // D = 49, depth 204
  EXPECT_EQ(static_cast<uint8_t>(left), 0x00);
  EXPECT_EQ(static_cast<uint8_t>(right), 0xFF);
  EXPECT_EQ(left >> 8, static_cast<uint8_t>(10000 / 51 - 1));
  EXPECT_EQ(right >> 8, static_cast<uint8_t>(10000 / 49));
}

}  // namespace
