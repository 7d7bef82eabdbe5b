#pragma once
#include <cstdint>
#include <cmath>

// Conversion of a floating-point value to an integer by rounding toward zero,
// negative values included. Values outside the target's range saturate instead
// of being undefined, so damaged data cannot cause undefined behaviour.
template <typename Int, typename Float>
constexpr Int TruncTo(Float value) {
  static_assert(sizeof(Int) <= 8);
  if (!(value == value)) return 0;  // NaN
  const long double v = static_cast<long double>(value);
  constexpr long double lo = static_cast<long double>(INT64_MIN);
  constexpr long double hi = static_cast<long double>(INT64_MAX);
  int64_t wide;
  if (v <= lo) wide = INT64_MIN;
  else if (v >= hi) wide = INT64_MAX;
  else wide = static_cast<int64_t>(v);
  return static_cast<Int>(wide);  // keeps the low bits, as a register move would
}

inline int32_t Trunc(double value) { return TruncTo<int32_t>(value); }
