#pragma once
#include <cstdint>

#include "base/ExactMath.h"

// x87 extended precision (a 64-bit significand, each result rounded to nearest, ties to
// even) in software. Some start-up tables and the 3D projection have always been
// computed in extended precision, and their values depend on its rounding; long double
// is that format on x86 Linux and MinGW, but binary128 in the browser build (and plain
// double elsewhere), so the show uses this type instead and gets the same bits on every
// build. The exponent range is unbounded for the show's purposes: no overflow, no
// subnormals.
struct Extended {
  uint64_t significand = 0;  // top bit set, or 0 for zero
  int32_t exponent = 0;      // value = significand * 2^exponent
  bool negative = false;
};

Extended ExtendedFromDouble(double value);
Extended ExtendedFromInt(int64_t value);
// The significand and power of two of a constant, e.g. a long double literal's bits.
Extended ExtendedFromBits(uint64_t significand, int32_t exponent);
// A double-double value rounded once to extended precision.
Extended ExtendedFromDD(DoubleDouble value);

Extended AddX(Extended a, Extended b);
Extended SubX(Extended a, Extended b);
Extended MulX(Extended a, Extended b);
Extended DivX(Extended a, Extended b);
Extended SqrtX(Extended a);
// The correctly rounded sine and cosine.
Extended SinX(Extended a);
Extended CosX(Extended a);

double ExtendedToDouble(Extended a);
float ExtendedToFloat(Extended a);
DoubleDouble ExtendedToDD(Extended a);  // exact
// Rounded toward zero; saturates outside the range of int64_t, like TruncTo.
int64_t TruncExtended(Extended a);
