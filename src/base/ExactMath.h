#pragma once
#include <cstddef>
#include <cstdint>

// Elementary functions that give the same bits on every platform, C library and compiler.
//
// C libraries round sin, atan2, exp, pow and the like each in their own way (within an
// ulp or two), so pictures, sounds and models made from them would differ from one build
// to another. These functions use only IEEE additions, multiplications, divisions and
// square roots in a fixed order: each result is worked out in double-double arithmetic
// (about 100 bits) and rounded once, so it is the correctly rounded value, which is also
// what a C library returns for most inputs (glibc 2.36 differs on 0.1 % of them for sin,
// exp, pow or atan2, on 1 % for sinf and on 11 % for tanh). The float overloads round the
// same wide value straight to float (no double rounding through double). sin, cos, exp
// and atan2 first try a quicker evaluation with a known error bound and keep it when
// every value within that bound rounds alike (all but about one call in ten thousand).
//
// Valid for finite arguments of any size; sin and cos reduce exactly for |x| < 1.3e7
// and deterministically (but no longer exactly) beyond. Results in the subnormal range
// are rounded twice. Sources that call them must not let the compiler fuse a multiply
// and an add (the build passes -ffp-contract=off).

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2: about 106 bits of precision.
struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

DoubleDouble AddDD(DoubleDouble a, DoubleDouble b);
DoubleDouble MulDD(DoubleDouble a, DoubleDouble b);
DoubleDouble DivDD(DoubleDouble a, DoubleDouble b);
DoubleDouble SqrtDD(DoubleDouble a);
DoubleDouble PiDD();  // pi to about 106 bits

// The functions on double-double arguments, to about 100 bits.
DoubleDouble SinDD(DoubleDouble x);
DoubleDouble CosDD(DoubleDouble x);
void SinCosDD(DoubleDouble x, DoubleDouble& sine, DoubleDouble& cosine);  // both, for the price of one
DoubleDouble ExpDD(DoubleDouble x);
DoubleDouble LogDD(DoubleDouble x);
DoubleDouble Atan2DD(DoubleDouble y, DoubleDouble x);

// The nearest double or float to a double-double value.
double RoundDD(DoubleDouble x);
float RoundDDToFloat(DoubleDouble x);
// The nearest integer, ties to even, for |x| < 2^62 (beyond, the nearer end of that range).
int64_t RoundToInteger(DoubleDouble x);

double ExactSin(double x);
double ExactCos(double x);
double ExactAtan(double x);
double ExactAtan2(double y, double x);
double ExactAsin(double x);
double ExactExp(double x);
double ExactPow(double x, double y);
double ExactTanh(double x);
double ExactHypot(double x, double y);

// For code that computes in x87 extended precision: the argument is split exactly into a
// double-double and the result rounded once to the 64-bit significand.
long double ExactSin(long double x);
long double ExactCos(long double x);
long double ExactPi();  // pi rounded to long double

// n * pi rounded to a 64-bit significand, the value x87 extended precision gives for
// n * (long double)pi, held exactly as a double-double whatever long double is here.
DoubleDouble ExtendedMultipleOfPi(uint32_t n);

float ExactSin(float x);
float ExactCos(float x);
float ExactAtan(float x);
float ExactAtan2(float y, float x);
float ExactAsin(float x);
float ExactExp(float x);
float ExactPow(float x, float y);
float ExactTanh(float x);
float ExactHypot(float x, float y);

// A plain decimal ("-12.3456": an optional minus, digits, an optional point and digits)
// of at most 15 significant digits, converted to the nearest double: one exact division,
// so the same on every C library (some round strtod differently). False for any other
// text, which the caller leaves to strtod.
bool PlainDecimalToDouble(const char* text, size_t length, double& value);

// The classic single-precision arctangent of y / x (within an ulp, not correctly rounded),
// evaluated in float operations only: the same bits on every platform, and the same as
// glibc's atan2f, whose results the fog tunnel's pictures were drawn with. Fast enough
// for a call per traced ray.
float ClassicAtan2(float y, float x);
