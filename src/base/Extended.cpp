#include "base/Extended.h"

#include <cmath>
#include <cstring>

namespace {

using Wide = unsigned __int128;

int32_t LeadingZeros(Wide m) {
  const uint64_t hi = static_cast<uint64_t>(m >> 64);
  if (hi != 0) return __builtin_clzll(hi);
  return 64 + __builtin_clzll(static_cast<uint64_t>(m));
}

// m * 2^e rounded to 64 bits, ties to even; `sticky` says that nonzero bits lie below m.
Extended Round(Wide m, int32_t e, bool sticky, bool negative) {
  if (m == 0) return {0, 0, negative};
  const int32_t shift = LeadingZeros(m);
  m <<= shift;
  e -= shift;
  uint64_t hi = static_cast<uint64_t>(m >> 64);
  const uint64_t lo = static_cast<uint64_t>(m);
  constexpr uint64_t Half = UINT64_C(1) << 63;
  e += 64;
  if (lo > Half || (lo == Half && (sticky || (hi & 1u))) ) {
    if (++hi == 0) {
      hi = Half;
      ++e;
    }
  }
  return {hi, e, negative};
}

bool IsZero(Extended a) { return a.significand == 0; }

// |a| > |b|, for nonzero a and b.
bool Larger(Extended a, Extended b) {
  const int32_t ta = a.exponent + 63, tb = b.exponent + 63;  // the top bits' weights
  return ta != tb ? ta > tb : a.significand > b.significand;
}

Extended Negate(Extended a) { return {a.significand, a.exponent, !a.negative}; }

}  // namespace

Extended ExtendedFromBits(uint64_t significand, int32_t exponent) { return Round(significand, exponent, false, false); }

Extended ExtendedFromInt(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return Round(magnitude, 0, false, negative);
}

Extended ExtendedFromDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((UINT64_C(1) << 52) - 1);
  if (biased == 0) return Round(mantissa, -1074, false, negative);  // zero or subnormal
  mantissa |= UINT64_C(1) << 52;
  return Round(mantissa, biased - 1075, false, negative);
}

Extended AddX(Extended a, Extended b) {
  if (IsZero(a)) return b;
  if (IsZero(b)) return a;
  if (!Larger(a, b)) {
    const Extended t = a;
    a = b;
    b = t;
  }
  // Both significands placed with their top bit at bit 126 of a common scale, so that a
  // sum cannot overflow and a difference keeps 63 guard bits unless b was shifted far.
  const int32_t distance = a.exponent - b.exponent;
  const Wide big = static_cast<Wide>(a.significand) << 63;
  Wide small = 0;
  bool sticky = false;
  if (distance < 127) {
    const Wide placed = static_cast<Wide>(b.significand) << 63;
    small = placed >> distance;
    sticky = distance > 0 && (placed & ((static_cast<Wide>(1) << distance) - 1)) != 0;
  } else {
    sticky = true;
  }
  const int32_t e = a.exponent - 63;
  if (a.negative == b.negative) return Round(big + small, e, sticky, a.negative);
  // A difference whose dropped bits were not zero lies just below big - small.
  Wide difference = big - small;
  if (sticky) --difference;
  if (difference == 0 && !sticky) return {0, 0, false};
  return Round(difference, e, sticky, a.negative);
}

Extended SubX(Extended a, Extended b) { return AddX(a, Negate(b)); }

Extended MulX(Extended a, Extended b) {
  const bool negative = a.negative != b.negative;
  if (IsZero(a) || IsZero(b)) return {0, 0, negative};
  return Round(static_cast<Wide>(a.significand) * b.significand, a.exponent + b.exponent, false, negative);
}

Extended DivX(Extended a, Extended b) {
  const bool negative = a.negative != b.negative;
  if (IsZero(a) || IsZero(b)) return {0, 0, negative};  // no infinities here: callers never divide by zero
  const Wide numerator = static_cast<Wide>(a.significand) << 64;
  Wide quotient = numerator / b.significand;
  Wide remainder = numerator % b.significand;
  int32_t e = a.exponent - 64 - b.exponent;
  if (quotient >> 64 == 0) {
    // Only 64 quotient bits: one more from the remainder, for the rounding.
    remainder <<= 1;
    quotient <<= 1;
    if (remainder >= b.significand) {
      quotient |= 1u;
      remainder -= b.significand;
    }
    --e;
  }
  return Round(quotient, e, remainder != 0, negative);
}

Extended SqrtX(Extended a) {
  if (IsZero(a) || a.negative) return {0, 0, false};
  // sqrt(m * 2^e) with m * 2^e = M * 2^(2k), M of 127 or 128 bits: the root has 64 bits.
  int32_t e = a.exponent - 64;
  Wide m = static_cast<Wide>(a.significand) << 64;
  if (e & 1) {
    m >>= 1;  // the dropped bit is 0: the significand was shifted by 64
    ++e;
  }
  Wide root = static_cast<Wide>(std::sqrt(static_cast<double>(m)));
  if (root >> 64 != 0) root = (static_cast<Wide>(1) << 64) - 1;
  root = (root + m / root) / 2;
  while (root * root > m) --root;
  while (m - root * root >= 2 * root + 1) ++root;
  // The root lies in [root, root + 1); it rounds up past root + 1/2, i.e. when
  // m - root^2 > root (never equal: m is an integer, (root + 1/2)^2 is not).
  const Wide rest = m - root * root;
  uint64_t r = static_cast<uint64_t>(root);
  int32_t re = e / 2;
  if (rest > root) {
    if (++r == 0) {
      r = UINT64_C(1) << 63;
      ++re;
    }
  }
  return Round(r, re, false, false);
}

DoubleDouble ExtendedToDD(Extended a) {
  if (IsZero(a)) return {a.negative ? -0.0 : 0.0, 0.0};
  const double sign = a.negative ? -1.0 : 1.0;
  const double hi = std::ldexp(static_cast<double>(a.significand >> 11), a.exponent + 11);
  const double lo = std::ldexp(static_cast<double>(a.significand & 0x7FFu), a.exponent);
  return {sign * hi, sign * lo};
}

Extended ExtendedFromDD(DoubleDouble value) { return AddX(ExtendedFromDouble(value.hi), ExtendedFromDouble(value.lo)); }

Extended SinX(Extended a) { return ExtendedFromDD(SinDD(ExtendedToDD(a))); }
Extended CosX(Extended a) { return ExtendedFromDD(CosDD(ExtendedToDD(a))); }

namespace {

// The significand rounded to `bits` bits, ties to even, as an exact double times 2^e.
double RoundSignificand(Extended a, int32_t bits) {
  const int32_t drop = 64 - bits;
  uint64_t kept = a.significand >> drop;
  const uint64_t rest = a.significand & ((UINT64_C(1) << drop) - 1);
  const uint64_t half = UINT64_C(1) << (drop - 1);
  if (rest > half || (rest == half && (kept & 1u))) ++kept;  // may reach 2^bits: still exact
  const double magnitude = std::ldexp(static_cast<double>(kept), a.exponent + drop);
  return a.negative ? -magnitude : magnitude;
}

}  // namespace

double ExtendedToDouble(Extended a) {
  if (IsZero(a)) return a.negative ? -0.0 : 0.0;
  return RoundSignificand(a, 53);
}

float ExtendedToFloat(Extended a) {
  if (IsZero(a)) return a.negative ? -0.0f : 0.0f;
  return static_cast<float>(RoundSignificand(a, 24));  // exact: 24 bits in the float range
}

int64_t TruncExtended(Extended a) {
  if (IsZero(a)) return 0;
  const int32_t top = a.exponent + 63;  // the weight of the top bit
  if (top >= 63) return a.negative ? INT64_MIN : INT64_MAX;
  if (top < 0) return 0;
  const uint64_t magnitude = a.exponent >= 0 ? a.significand << a.exponent : a.significand >> -a.exponent;
  return a.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}
