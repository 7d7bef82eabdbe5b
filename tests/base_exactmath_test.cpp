/*
 * Compares the Exact functions, the rounding of DoubleDouble values and the plain decimal parser
 * with known results, bit for bit and without tolerance. Tables of HardCase rows go through Call,
 * which picks the function by name, so one loop serves functions of one and two arguments in both
 * double and float. Inputs and results are written as hexadecimal floats because those state the
 * exact bits. Separate tests cover special values, ties, and ClassicAtan2, whose results must
 * differ from the correctly rounded ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "base/ExactMath.h"

// Expected values come from mpmath at 300 bits, rounded once to the type. The inputs are
// ones where glibc 2.36 on x86_64 returns the neighbouring value, so an implementation
// that leans on the C library, or rounds twice, fails here.

namespace {

// Functions of one argument ignore y. For Atan2 the first argument is the ordinate, so the row 0,
// -1 means a point on the negative x axis and gives pi.
template <typename T>
T Call(const std::string& name, T x, T y) {
  if (name == "Sin") return ExactSin(x);
  if (name == "Cos") return ExactCos(x);
  if (name == "Exp") return ExactExp(x);
  if (name == "Pow") return ExactPow(x, y);
  if (name == "Atan2") return ExactAtan2(x, y);
  if (name == "Atan") return ExactAtan(x);
  if (name == "Asin") return ExactAsin(x);
  if (name == "Tanh") return ExactTanh(x);
  if (name == "Hypot") return ExactHypot(x, y);
  // An unknown name is reported as a failure of its own, so a typing error in a table cannot pass
  // where 0 is expected. ADD_FAILURE is used because the fatal ASSERT macros need a function
  // returning void.
  ADD_FAILURE() << "no function " << name;
  return 0;
}

template <typename T>
struct HardCase {
  // Rows for functions of one argument carry 0 in y.
  const char* function;
  T x, y, expected;
};

TEST(ExactMath, DoubleResultsAreCorrectlyRoundedWhereCLibrariesMisround) {
  // The exact rows at the end guard the easy points: 0x1.921fb54442d18 with exponents -1, 0 and 1
  // is pi / 4, pi / 2 and pi. Tanh of 30 differs from 1 by about 2e-26, far below half the spacing
  // of doubles there, so exactly 1 is right.
  const HardCase<double> cases[] = {
    {"Sin", 0x1.e0ab288537388p+1, 0x0p+0, -0x1.26d471594633dp-1},
    {"Sin", -0x1.e145cb8ee00bap+3, 0x0p+0, -0x1.3d382203687a1p-1},
    {"Sin", 0x1.d0679e0546a2p+16, 0x0p+0, -0x1.4868020adae17p-2},
    {"Sin", -0x1.30bd41990878fp+19, 0x0p+0, 0x1.8a01cb7387105p-2},
    {"Cos", 0x1.0b42efea80d72p+4, 0x0p+0, -0x1.166870af7b83bp-1},
    {"Cos", -0x1.ca084ef556b14p+3, 0x0p+0, -0x1.674a4b433ce2bp-3},
    {"Exp", -0x1.f5f04cf388d42p+6, 0x0p+0, 0x1.f35821839877dp-182},
    {"Exp", 0x1.2baa6b35fbf4p+6, 0x0p+0, 0x1.0ee36767077c6p+108},
    {"Exp", 0x1.d3422fb0290b2p-1, 0x0p+0, 0x1.3ed361f2526e9p+1},
    {"Exp", -0x1.65070dc212e62p-2, 0x0p+0, 0x1.6948c14b37874p-1},
    {"Pow", 0x1.a5840f38eec0ap+1, 0x1.218ab59d1e08p-1, 0x1.f64929ca77bcfp+0},
    {"Pow", 0x1.66fc7e0383736p+2, 0x1.8a354efb6aa7p+0, 0x1.c75d7c987d632p+3},
    {"Pow", 0x1.1b9f810eb66f7p+0, -0x1.cp+2, 0x1.f3caa35702265p-2},
    {"Pow", 0x1.a33abe8167e0ap+0, -0x1p+2, 0x1.1cc32aba40dd5p-3},
    {"Atan2", -0x1.ab3fcb83d88p-2, 0x1.a8b4f44a6208p+2, -0x1.0131a30d87227p-4},
    {"Atan2", 0x1.1165a8d8ac5dp+3, -0x1.f3b8225b2b5bp-1, 0x1.af3e1f2bde90fp+0},
    {"Atan", -0x1.920003ddf73fp-3, 0x0p+0, -0x1.8cf40a60e5bc1p-3},
    {"Atan", 0x1.549a246b8bbap+0, 0x0p+0, 0x1.da3f79ebe2c9bp-1},
    {"Asin", -0x1.33618a46210cp-6, 0x0p+0, -0x1.3366283218c4ap-6},
    {"Asin", -0x1.20f41a7618a2ep-2, 0x0p+0, -0x1.24eeba877d773p-2},
    {"Tanh", 0x1.a6f92aafff51p-1, 0x0p+0, 0x1.5b558a0255c3bp-1},
    {"Tanh", 0x1.dfd2dcd9a3fcp-2, 0x0p+0, 0x1.bf89e77412ed6p-2},
    {"Hypot", -0x1.a223c68ab7d4cp+6, -0x1.368929669f46p+4, 0x1.a9491ff348231p+6},
    {"Hypot", 0x1.59fda0ee72f36p+7, 0x1.ab3a56708a66p+3, 0x1.5b0501b2d1875p+7},
      // Exact results.
      {"Sin", 0.0, 0.0, 0.0},
      {"Cos", 0.0, 0.0, 1.0},
      {"Exp", 0.0, 0.0, 1.0},
      {"Pow", 2.0, 10.0, 1024.0},
      {"Pow", 0.25, 0.5, 0.5},
      {"Pow", -2.0, 3.0, -8.0},
      {"Hypot", 3.0, 4.0, 5.0},
      {"Atan2", 1.0, 1.0, 0x1.921fb54442d18p-1},
      {"Atan2", 0.0, -1.0, 0x1.921fb54442d18p+1},
      {"Asin", 1.0, 0.0, 0x1.921fb54442d18p+0},
      {"Tanh", 30.0, 0.0, 1.0},
  };
  for (const HardCase<double>& c : cases) {
    EXPECT_EQ(Call(c.function, c.x, c.y), c.expected) << c.function << " " << std::hexfloat << c.x << ", " << c.y;
  }
}

TEST(ExactMath, FloatResultsAreRoundedOnceFromTheWideValue) {
  // Rounding to double first and then to float can go wrong when the double lands on the midpoint
  // of two floats. The last row reaches the subnormal range, where fewer bits remain: 26.55 units
  // round to 27, which is 0x1.bp-145.
  const HardCase<float> cases[] = {
    {"Sin", 0x1.39cab6p+4f, 0x0p+0f, 0x1.61a14ap-1f},
    {"Sin", -0x1.4e2748p+1f, 0x0p+0f, -0x1.034876p-1f},
    {"Cos", 0x1.d7c528p+3f, 0x0p+0f, -0x1.237ad8p-1f},
    {"Cos", -0x1.0bc006p+4f, 0x0p+0f, -0x1.092878p-1f},
    {"Exp", 0x1.66dbe2p-2f, 0x0p+0f, 0x1.6b71b2p+0f},
    {"Exp", -0x1.ccc25p+1f, 0x0p+0f, 0x1.bfd0aep-6f},
    {"Pow", 0x1.5ba682p+0f, 0x1.320552p+7f, 0x1.779c88p+67f},
    {"Pow", 0x1.074d5p+0f, 0x1.1ba8b4p+7f, 0x1.aff09ap+5f},
    {"Atan2", -0x1.cae03cp+7f, 0x1.6d7856p+7f, -0x1.cbe446p-1f},
    {"Atan2", 0x1.4adc1ap+3f, 0x1.7a833cp+5f, 0x1.b89d7ep-3f},
    {"Tanh", 0x1.502ec4p+0f, 0x0p+0f, 0x1.baec96p-1f},
    {"Tanh", 0x1.63a41ep-4f, 0x0p+0f, 0x1.62c004p-4f},
      {"Pow", 2.0f, 0.5f, 0x1.6a09e6p+0f},
      {"Exp", -100.0f, 0.0f, 0x1.bp-145f},  // 26.55 times the smallest subnormal float
  };
  for (const HardCase<float>& c : cases) {
    EXPECT_EQ(Call(c.function, c.x, c.y), c.expected) << c.function << " " << std::hexfloat << c.x << ", " << c.y;
  }
}

TEST(ExactMath, SpecialValuesFollowTheUsualRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares unequal to everything, itself included, so these results need isnan and not
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(ExactSin(inf)));
  EXPECT_TRUE(std::isnan(ExactCos(nan)));
  EXPECT_TRUE(std::isnan(ExactAsin(1.5)));
  EXPECT_TRUE(std::isnan(ExactPow(-2.0, 0.5)));
  // The largest double is about e^709.8, so this overflows to infinity; -1000 lies below the
  // smallest subnormal and gives 0.
  EXPECT_EQ(ExactExp(1000.0), inf);
  EXPECT_EQ(ExactExp(-1000.0), 0.0);
  EXPECT_EQ(ExactPow(0.0, -1.0), inf);
  // A zero exponent gives 1 even for NaN, and on the next line an infinite side wins over NaN. A
  // general early return for NaN would break both.
  EXPECT_EQ(ExactPow(nan, 0.0), 1.0);
  EXPECT_EQ(ExactHypot(inf, nan), inf);
  // Two infinities count as equal in size, so the point lies on the diagonal of the second
  // quadrant: 3 pi / 4.
  EXPECT_EQ(ExactAtan2(inf, -inf), 0x1.2d97c7f3321d2p+1);
  // EXPECT_EQ cannot tell -0.0 from 0.0, hence signbit. On the next line the sign of the zero
  // decides between -pi and pi.
  EXPECT_TRUE(std::signbit(ExactAtan2(-0.0, 1.0)));
  EXPECT_EQ(ExactAtan2(-0.0, -1.0), -0x1.921fb54442d18p+1);
  // Huge and tiny arguments keep the ratio that matters.
  EXPECT_EQ(ExactAtan2(0x1p1000, 0x1p1000), 0x1.921fb54442d18p-1);
  // Squaring these directly would underflow to 0, and squaring the pair on the next line would
  // overflow to infinity.
  EXPECT_EQ(ExactHypot(0x1p-1000, 0x1p-1000), 0x1.6a09e667f3bcdp-1000);
  EXPECT_EQ(ExactHypot(3e300, 4e300), 5e300);
}

TEST(ExactMath, RoundingOfWideValuesHandlesHalfwayCases) {
  // 1 + 2^-24 lies halfway between two floats: the low part decides, or ties go to even.
  EXPECT_EQ(RoundDDToFloat({1.0 + 0x1p-24, 0x1p-80}), 1.0f + 0x1p-23f);
  // The two parts together need more bits than one double has. Adding them up first would lose
  // 2^-80 and turn this case into the tie of the next line.
  EXPECT_EQ(RoundDDToFloat({1.0 + 0x1p-24, -0x1p-80}), 1.0f);
  EXPECT_EQ(RoundDDToFloat({1.0 + 0x1p-24, 0.0}), 1.0f);
  // This is the midpoint between 1 + 2^-23 and 1 + 2 * 2^-23; the second has the even significand,
  // so this tie goes up where the one before went down.
  EXPECT_EQ(RoundDDToFloat({1.0 + 3 * 0x1p-24, 0.0}), 1.0f + 2 * 0x1p-23f);
  // Ties go to the even integer, and the low part counts even when the high part is already whole:
  // 2^53 - 0.5 lies midway between 9007199254740991 and 9007199254740992 and takes the even one.
  const struct {
    DoubleDouble value;
    int64_t expected;
  } integers[] = {
      {{2.5, 0.0}, 2}, {{3.5, 0.0}, 4}, {{-2.5, 0.0}, -2}, {{2.5, 0x1p-60}, 3},
      {{2.5, -0x1p-60}, 2}, {{0x1p52, 0.5}, 4503599627370496}, {{0x1p53, -0.5}, 9007199254740992},
      {{-0.4, 0.0}, 0},
  };
  for (const auto& c : integers) EXPECT_EQ(RoundToInteger(c.value), c.expected) << c.value.hi << " + " << c.value.lo;
}

TEST(ExactMath, ClassicArctangentGivesTheBitsTheTunnelWasDrawnWith) {
  // These are glibc's atan2f results on x86_64, each an ulp away from the correctly
  // rounded value: the tunnel's angles depend on exactly these bits.
  const HardCase<float> cases[] = {
      {"", -0x1.cae03cp+7f, 0x1.6d7856p+7f, -0x1.cbe448p-1f},
      {"", 0x1.4adc1ap+3f, 0x1.7a833cp+5f, 0x1.b89d8p-3f},
      {"", 0x1.fe3abp+6f, 0x1.a18026p+3f, 0x1.7807cp+0f},
      {"", 1.0f, 1.0f, 0x1.921fb6p-1f},
      {"", 0.0f, -1.0f, 0x1.921fb6p+1f},
      {"", -1.0f, 0.0f, -0x1.921fb6p+0f},
  };
  for (const HardCase<float>& c : cases) {
    EXPECT_EQ(ClassicAtan2(c.x, c.y), c.expected) << std::hexfloat << c.x << ", " << c.y;
  }
}

TEST(ExactMath, ExtendedPrecisionSineKeepsTheTablesQuirk) {
  // t = 64 steps of 6.2831853 / 256 falls just short of pi / 2: sin t * 256 stays below 256.
  const long double t = 64.0L * 0.024543692578125;
  EXPECT_LT(ExactSin(t) * 256, 256.0L);
  EXPECT_EQ(static_cast<double>(ExactPi()), 0x1.921fb54442d18p+1);
}

TEST(ExactMath, PlainDecimalsConvertToTheNearestDouble) {
  // Expected values from Python's float(), which rounds correctly.
  const struct {
    const char* text;
    double expected;
  } plain[] = {
      {"12.3456", 0x1.8b0f27bb2fec5p+3},          {"-0.0001", -0x1.a36e2eb1c432dp-14},
      {"123456789.012345", 0x1.d6f34540ca42bp+26}, {"0.1", 0x1.999999999999ap-4},
      {"-987.6543", -0x1.edd3c01a36e2fp+9},        {"3.14159265358979", 0x1.921fb54442d11p+1},
      {"0.000000000000001", 0x1.203af9ee75616p-50}, {"5", 5.0},
      {".5", 0.5},
  };
  // The length is passed along with the text.
  for (const auto& c : plain) {
    double value = 0.0;
    EXPECT_TRUE(PlainDecimalToDouble(c.text, std::strlen(c.text), value)) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
  // Starts at 1 so that the zero must come from the call; the sign of the text has to survive
  // although the value is 0.
  double zero = 1.0;
  ASSERT_TRUE(PlainDecimalToDouble("-0.0000", 7, zero));
  EXPECT_TRUE(zero == 0.0 && std::signbit(zero));
  // Anything else is left to strtod: exponents, signs it does not write, too many digits or decimals.
  for (const char* text : {"", "-", ".", "5.", "1e5", "+1", "1.2.3", " 1", "0x10", "inf", "1234567890123456",
                           "0.0000000000000001", "12a"}) {
    double value = 0.0;
    EXPECT_FALSE(PlainDecimalToDouble(text, std::strlen(text), value)) << text;
  }
}

}  // namespace
