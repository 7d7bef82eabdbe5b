#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "base/Extended.h"

// The software extended precision against the hardware's: x86's long double has the same
// 64-bit significand and rounding, so it is an independent reference wherever it exists.

namespace {

constexpr bool HardwareExtended = std::numeric_limits<long double>::digits == 64;

Extended FromLong(long double v) {
  const double hi = static_cast<double>(v);
  return ExtendedFromDD({hi, static_cast<double>(v - static_cast<long double>(hi))});
}

long double ToLong(Extended a) {
  const DoubleDouble d = ExtendedToDD(a);
  return static_cast<long double>(d.hi) + static_cast<long double>(d.lo);
}

TEST(Extended, ArithmeticRoundsAsTheHardwareDoes) {
  if (!HardwareExtended) GTEST_SKIP() << "long double is not x87 extended precision here";
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
  int32_t wrong = 0;
  for (int32_t i = 0; i < 200000 && wrong < 10; ++i) {
    // Full 64-bit operands; every fifth pair nearly cancels, every seventh lies far apart.
    const long double a = static_cast<long double>(spread(random)) * static_cast<long double>(spread(random)) / 3.0L;
    long double b = static_cast<long double>(spread(random)) / 7.0L;
    if (i % 5 == 0) b = -a * (1.0L + static_cast<long double>(spread(random)) * 1e-17L);
    if (i % 7 == 0) b = a * 0x1p-70L * static_cast<long double>(spread(random));
    const Extended x = FromLong(a), y = FromLong(b);
    const struct {
      const char* what;
      Extended got;
      long double expected;
    } results[] = {
        {"+", AddX(x, y), a + b},
        {"-", SubX(x, y), a - b},
        {"*", MulX(x, y), a * b},
        {"/", DivX(x, y), a / b},
        {"sqrt", SqrtX(FromLong(std::fabs(a))), std::sqrt(std::fabs(a))},
    };
    for (const auto& r : results) {
      if (ToLong(r.got) != r.expected) {
        ++wrong;
        ADD_FAILURE() << std::hexfloat << a << " " << r.what << " " << b << ": " << ToLong(r.got) << ", not "
                      << r.expected;
      }
    }
    if (ExtendedToDouble(x) != static_cast<double>(a) || ExtendedToFloat(x) != static_cast<float>(a) ||
        TruncExtended(x) != static_cast<int64_t>(a)) {
      ++wrong;
      ADD_FAILURE() << std::hexfloat << a << " converts differently";
    }
  }
}

TEST(Extended, WorkedCases) {
  // 1/3 to 64 bits: 0xAAAA...AAAB * 2^-65, rounded up.
  const Extended third = DivX(ExtendedFromInt(1), ExtendedFromInt(3));
  EXPECT_EQ(third.significand, 0xAAAAAAAAAAAAAAABu);
  EXPECT_EQ(third.exponent, -65);
  // Three times that is exactly 2^65 + 1 units, which rounds to 2^65: one.
  const Extended one = MulX(third, ExtendedFromInt(3));
  EXPECT_EQ(one.significand, UINT64_C(1) << 63);
  EXPECT_EQ(one.exponent, -63);
  // 2^64 + 1 is a tie and goes to even (2^64); 2^64 + 3 is one too and goes up to 2^64 + 4.
  EXPECT_EQ(AddX(ExtendedFromBits(UINT64_C(1) << 63, 1), ExtendedFromInt(1)).significand, UINT64_C(1) << 63);
  EXPECT_EQ(AddX(ExtendedFromBits(UINT64_C(1) << 63, 1), ExtendedFromInt(3)).significand, (UINT64_C(1) << 63) + 2);
  // sqrt 2 * 2^63 = 0xB504F333F9DE6484.59...: rounded down.
  const Extended root = SqrtX(ExtendedFromInt(2));
  EXPECT_EQ(root.significand, 0xB504F333F9DE6484u);
  EXPECT_EQ(ExtendedToDouble(root), 0x1.6a09e667f3bcdp+0);
  EXPECT_EQ(TruncExtended(ExtendedFromDouble(-2.75)), -2);
  EXPECT_EQ(TruncExtended(ExtendedFromDouble(1e30)), INT64_MAX);
  EXPECT_EQ(TruncExtended(SubX(ExtendedFromInt(5), ExtendedFromInt(5))), 0);
}

}  // namespace
