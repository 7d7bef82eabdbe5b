#include "base/ExactMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Every operation here is an IEEE operation on doubles in a fixed order; nothing is left
// to the C library but fabs, floor, sqrt and signbit, which are exact everywhere.

namespace {

// std::bit_cast is missing from the browser build's C++ library.
template <typename To, typename From>
To BitCast(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// The constants below were computed with mpmath at 300 bits and split into doubles.

// pi/2 in chunks of 30 bits: k * chunk is exact for |k| < 2^23.
constexpr double PiOver2Chunks[6] = {0x1.921fb548p+0,       -0x1.de973dc8p-31,      -0x1.9d9cceb8p-62,
                                     -0x1.1fc8f8c8p-93,     -0x1.dadfb64p-124,      0x1.114cf99p-156};
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr DoubleDouble PiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DoubleDouble Pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// log 2 in chunks of 40 bits: k * chunk is exact for |k| < 2^13.
constexpr double Ln2Chunks[4] = {0x1.62e42fefa4p-1, -0x1.8432a1b0e2p-43, -0x1.8cff81a12ap-85, -0x1.7e1979b31ap-129};
constexpr DoubleDouble Ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double InvLn2 = 0x1.71547652b82fep+0;

// 1 / n!
constexpr DoubleDouble InverseFactorial[34] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
    {0x1.3932c5047d60ep-108, 0x1.832b7b530a627p-162},
    {0x1.434d2e783f5bcp-113, 0x1.0b87b91be9affp-167},
    {0x1.434d2e783f5bcp-118, 0x1.0b87b91be9affp-172},
    {0x1.3981254dd0d52p-123, -0x1.2b1f4c8015a2fp-177},
};

// 1 / (2n + 1)
constexpr DoubleDouble InverseOdd[24] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},
    {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61},
    {0x1.d41d41d41d41dp-6, 0x1.0750750750750p-60},
    {0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60},
    {0x1.a41a41a41a41ap-6, 0x1.0690690690690p-60},
    {0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61},
    {0x1.7d05f417d05f4p-6, 0x1.7d05f417d05f4p-62},
    {0x1.6c16c16c16c17p-6, -0x1.f49f49f49f49fp-61},
    {0x1.5c9882b931057p-6, 0x1.310572620ae4cp-61},
};

// atan(j / 64)
constexpr DoubleDouble AtanTable[65] = {
    {0x0.0p+0, 0.0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| (or a == 0).
inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// Dekker's split and product: exact without a fused multiply-add, for |a|, |b| < 2^995.
inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

inline DoubleDouble TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DoubleDouble Neg(DoubleDouble a) { return {-a.hi, -a.lo}; }
inline DoubleDouble Abs(DoubleDouble a) { return std::signbit(a.hi) ? Neg(a) : a; }
inline DoubleDouble FromDouble(double a) { return {a, 0.0}; }

inline DoubleDouble MulD(DoubleDouble a, double b) {
  DoubleDouble p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

inline DoubleDouble AddD(DoubleDouble a, double b) {
  DoubleDouble s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

// x * 2^k, in steps so that no power of two overflows; exact unless the result is subnormal.
double Scale2(double x, int32_t k) {
  while (k > 1000) {
    x *= 0x1p1000;
    k -= 1000;
  }
  while (k < -1000) {
    x *= 0x1p-1000;
    k += 1000;
  }
  return x * BitCast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

DoubleDouble Scale2(DoubleDouble x, int32_t k) { return {Scale2(x.hi, k), Scale2(x.lo, k)}; }

inline bool IsFinite(double x) { return x - x == 0.0; }

inline DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

inline DoubleDouble Mul(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DoubleDouble Div(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  if (!IsFinite(q1) || q1 == 0.0) return FromDouble(q1);
  DoubleDouble r = Add(a, Neg(MulD(b, q1)));
  const double q2 = r.hi / b.hi;
  r = Add(r, Neg(MulD(b, q2)));
  const double q3 = r.hi / b.hi;
  return AddD(FastTwoSum(q1, q2), q3);
}


// The exponent e of x = m * 2^e with m in [1, 2), for a finite nonzero normal x.
int32_t Exponent(double x) { return static_cast<int32_t>((BitCast<uint64_t>(x) >> 52) & 0x7FF) - 1023; }

// The neighbour of a float one step towards +infinity (up) or -infinity.
float NextFloat(float f, bool up) {
  if (f == 0.0f) return BitCast<float>(static_cast<uint32_t>(up ? 1u : 0x80000001u));
  const uint32_t bits = BitCast<uint32_t>(f);
  const bool away = (f > 0.0f) == up;
  return BitCast<float>(away ? bits + 1u : bits - 1u);
}

// x = k * pi/2 + r with |r| <= about pi/4; returns k mod 4.
int32_t ReduceQuarterTurns(DoubleDouble x, DoubleDouble& r) {
  const double k = std::floor(x.hi * TwoOverPi + 0.5);
  if (std::fabs(k) < 0x1p23) {
    r = TwoSum(x.hi - k * PiOver2Chunks[0], x.lo);  // the difference of near values is exact
    for (int32_t i = 1; i < 6; ++i) r = AddD(r, -k * PiOver2Chunks[i]);
  } else {
    r = x;
    for (const double chunk : PiOver2Chunks) r = Add(r, Neg(TwoProd(k, chunk)));
  }
  const double quarter = k - 4.0 * std::floor(k * 0.25);
  return static_cast<int32_t>(quarter);
}

// sin r and cos r for |r| <= about pi/4: Taylor series, the small tail in plain doubles.
DoubleDouble SinSeries(DoubleDouble r) {
  const DoubleDouble r2 = Mul(r, r);
  double tail = InverseFactorial[29].hi;
  for (int32_t n = 27; n >= 17; n -= 2) tail = tail * -r2.hi + InverseFactorial[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 15; n >= 1; n -= 2) {
    p = Add(Neg(Mul(p, r2)), InverseFactorial[n]);
  }
  return Mul(p, r);
}

DoubleDouble CosSeries(DoubleDouble r) {
  const DoubleDouble r2 = Mul(r, r);
  double tail = InverseFactorial[30].hi;
  for (int32_t n = 28; n >= 18; n -= 2) tail = tail * -r2.hi + InverseFactorial[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 16; n >= 0; n -= 2) {
    p = Add(Neg(Mul(p, r2)), InverseFactorial[n]);
  }
  return p;
}

DoubleDouble SinQuarter(DoubleDouble x, int32_t shift) {
  if (!IsFinite(x.hi)) return FromDouble(NotANumber);
  DoubleDouble r;
  const int32_t q = (ReduceQuarterTurns(x, r) + shift) & 3;
  switch (q) {
    case 0: return SinSeries(r);
    case 1: return CosSeries(r);
    case 2: return Neg(SinSeries(r));
    default: return Neg(CosSeries(r));
  }
}

// exp(x) - 1 as 2^k (1 + e) - ..., returned as the parts k and e = expm1(x - k log 2).
DoubleDouble ExpParts(DoubleDouble x, int32_t& k) {
  const double kd = std::floor(x.hi * InvLn2 + 0.5);
  k = static_cast<int32_t>(kd);
  DoubleDouble r = TwoSum(x.hi - kd * Ln2Chunks[0], x.lo);
  for (int32_t i = 1; i < 4; ++i) r = AddD(r, -kd * Ln2Chunks[i]);
  // expm1 of r / 256 by its series, then expm1(2y) = 2 expm1(y) + expm1(y)^2 eight times.
  r = {r.hi * 0x1p-8, r.lo * 0x1p-8};
  double tail = InverseFactorial[10].hi;
  for (int32_t n = 9; n >= 6; --n) tail = tail * r.hi + InverseFactorial[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 5; n >= 1; --n) p = Add(Mul(p, r), InverseFactorial[n]);
  DoubleDouble e = Mul(p, r);
  for (int32_t i = 0; i < 8; ++i) e = Add({2.0 * e.hi, 2.0 * e.lo}, Mul(e, e));
  return e;
}

DoubleDouble Expm1DD(DoubleDouble x) {
  if (x.hi != x.hi) return x;
  if (x.hi > 709.8) return FromDouble(Infinity);
  if (x.hi < -40.0) return FromDouble(-1.0);  // exp(x) is below half an ulp of 1
  int32_t k;
  const DoubleDouble e = ExpParts(x, k);
  if (k == 0) return e;
  return AddD(Scale2(AddD(e, 1.0), k), -1.0);
}

// atan t for 0 <= t <= about 1: atan t = atan c + atan((t - c) / (1 + t c)), c = j / 64.
DoubleDouble AtanUnit(DoubleDouble t) {
  const int32_t j = static_cast<int32_t>(std::floor(t.hi * 64.0 + 0.5));
  const double c = j * 0x1p-6;
  const DoubleDouble u = Div(AddD(t, -c), AddD(MulD(t, c), 1.0));
  const DoubleDouble u2 = Mul(u, u);
  double tail = InverseOdd[9].hi;
  for (int32_t n = 8; n >= 4; --n) tail = tail * -u2.hi + InverseOdd[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 3; n >= 0; --n) p = Add(Neg(Mul(p, u2)), InverseOdd[n]);
  return Add(AtanTable[j], Mul(p, u));
}

// Integral powers by squaring: exact to about 100 bits for the exponents used (|n| <= 64).
DoubleDouble PowIntegral(double x, int32_t n) {
  DoubleDouble result = FromDouble(1.0), base = FromDouble(x);
  for (uint32_t m = static_cast<uint32_t>(n < 0 ? -n : n); m != 0; m >>= 1) {
    if (m & 1u) result = Mul(result, base);
    if (m > 1u) base = Mul(base, base);
  }
  return n < 0 ? Div(FromDouble(1.0), result) : result;
}

bool IsInteger(double y) { return std::floor(y) == y; }
bool IsOddInteger(double y) { return IsInteger(y) && std::fabs(y) < 0x1p53 && std::floor(y * 0.5) != y * 0.5; }

DoubleDouble PowDD(double x, double y) {
  if (y == 0.0 || x == 1.0) return FromDouble(1.0);
  if (x != x || y != y) return FromDouble(NotANumber);
  double sign = 1.0;
  if (std::signbit(x)) {
    if (!IsInteger(y)) return FromDouble(x == 0.0 ? (y > 0.0 ? 0.0 : Infinity) : NotANumber);
    if (IsOddInteger(y)) sign = -1.0;
    x = -x;
  }
  if (x == 0.0) return FromDouble(sign * (y > 0.0 ? 0.0 : Infinity));
  if (!IsFinite(y)) {
    if (x == 1.0) return FromDouble(1.0);
    return FromDouble((x > 1.0) == (y > 0.0) ? Infinity : 0.0);
  }
  if (!IsFinite(x)) return FromDouble(sign * (y > 0.0 ? Infinity : 0.0));
  DoubleDouble result;
  if (IsInteger(y) && std::fabs(y) <= 64.0) {
    result = PowIntegral(x, static_cast<int32_t>(y));
  } else {
    const DoubleDouble t = MulD(LogDD(FromDouble(x)), y);
    result = ExpDD(t);
  }
  return {sign * result.hi, sign * result.lo};
}

}  // namespace

DoubleDouble AddDD(DoubleDouble a, DoubleDouble b) { return Add(a, b); }
DoubleDouble MulDD(DoubleDouble a, DoubleDouble b) { return Mul(a, b); }
DoubleDouble DivDD(DoubleDouble a, DoubleDouble b) { return Div(a, b); }

DoubleDouble SqrtDD(DoubleDouble a) {
  if (!(a.hi > 0.0)) return FromDouble(a.hi == 0.0 ? 0.0 : NotANumber);
  if (!IsFinite(a.hi)) return a;
  const double s = std::sqrt(a.hi);
  const DoubleDouble r = Add(a, Neg(TwoProd(s, s)));
  return FastTwoSum(s, r.hi / (2.0 * s));
}

DoubleDouble PiDD() { return Pi; }

DoubleDouble SinDD(DoubleDouble x) { return SinQuarter(x, 0); }
DoubleDouble CosDD(DoubleDouble x) { return SinQuarter(x, 1); }

DoubleDouble ExpDD(DoubleDouble x) {
  if (x.hi != x.hi) return x;
  if (x.hi > 709.8) return FromDouble(Infinity);
  if (x.hi < -745.2) return FromDouble(0.0);
  int32_t k;
  const DoubleDouble e = ExpParts(x, k);
  return Scale2(AddD(e, 1.0), k);
}

DoubleDouble LogDD(DoubleDouble x) {
  if (x.hi != x.hi || x.hi < 0.0) return FromDouble(NotANumber);
  if (x.hi == 0.0) return FromDouble(-Infinity);
  if (!IsFinite(x.hi)) return x;
  int32_t e = 0;
  if (x.hi < 0x1p-1000) {
    x = Scale2(x, 200);
    e -= 200;
  }
  const int32_t shift = Exponent(x.hi);
  DoubleDouble m = Scale2(x, -shift);
  e += shift;
  if (m.hi < 0.70710678118654752) {
    m = {2.0 * m.hi, 2.0 * m.lo};
    --e;
  }
  // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| < 0.172.
  const DoubleDouble s = Div(AddD(m, -1.0), AddD(m, 1.0));
  const DoubleDouble s2 = Mul(s, s);
  double tail = InverseOdd[21].hi;
  for (int32_t n = 20; n >= 10; --n) tail = tail * s2.hi + InverseOdd[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 9; n >= 0; --n) p = Add(Mul(p, s2), InverseOdd[n]);
  const DoubleDouble logm = Mul(p, {2.0 * s.hi, 2.0 * s.lo});
  return Add(MulD(Ln2, static_cast<double>(e)), logm);
}

DoubleDouble Atan2DD(DoubleDouble y, DoubleDouble x) {
  if (x.hi != x.hi || y.hi != y.hi) return FromDouble(NotANumber);
  const bool negativeY = std::signbit(y.hi), negativeX = std::signbit(x.hi);
  DoubleDouble a;
  if (y.hi == 0.0) {
    a = negativeX ? Pi : FromDouble(0.0);
  } else if (x.hi == 0.0) {
    a = PiOver2;
  } else if (!IsFinite(x.hi) || !IsFinite(y.hi)) {
    const double quarter = !IsFinite(y.hi) ? (!IsFinite(x.hi) ? (negativeX ? 3.0 : 1.0) : 2.0) : (negativeX ? 4.0 : 0.0);
    a = MulD(PiOver2, quarter * 0.5);
  } else {
    DoubleDouble ay = Abs(y), ax = Abs(x);
    // The ratio is all that matters: keep Dekker's products clear of overflow.
    const int32_t big = std::max(Exponent(ay.hi), Exponent(ax.hi));
    if (big > 900 || big < -900) {
      ay = Scale2(ay, -big);
      ax = Scale2(ax, -big);
    }
    if (ay.hi <= ax.hi) {
      a = AtanUnit(Div(ay, ax));
    } else {
      a = Add(PiOver2, Neg(AtanUnit(Div(ax, ay))));
    }
    if (negativeX) a = Add(Pi, Neg(a));
  }
  return negativeY ? Neg(a) : a;
}

double RoundDD(DoubleDouble x) { return x.hi + x.lo; }

float RoundDDToFloat(DoubleDouble x) {
  x = FastTwoSum(x.hi, x.lo);
  const float f = static_cast<float>(x.hi);
  if (x.lo == 0.0 || !IsFinite(x.hi)) return f;
  const double d = f;
  if (d == x.hi) return f;
  // x.hi can be a midpoint between two floats: then the low part decides.
  const double err = x.hi - d;
  const float g = NextFloat(f, err > 0.0);
  const double mid = 0.5 * (d + static_cast<double>(g));
  if (x.hi == mid && (x.lo > 0.0) == (err > 0.0)) return g;
  return f;
}

int64_t RoundToInteger(DoubleDouble x) {
  if (x.hi != x.hi) return 0;
  if (x.hi >= 0x1p62) return INT64_C(1) << 62;
  if (x.hi <= -0x1p62) return -(INT64_C(1) << 62);
  double whole = std::floor(x.hi);
  DoubleDouble rest = AddD(x, -whole);  // exact: whole is within an ulp of x.hi
  const double carry = std::floor(rest.hi);
  whole += carry;
  rest = AddD(rest, -carry);
  const bool up = rest.hi > 0.5 || (rest.hi == 0.5 && (rest.lo > 0.0 || (rest.lo == 0.0 && std::floor(whole * 0.5) != whole * 0.5)));
  return static_cast<int64_t>(whole) + (up ? 1 : 0);
}

double ExactSin(double x) { return RoundDD(SinDD(FromDouble(x))); }
double ExactCos(double x) { return RoundDD(CosDD(FromDouble(x))); }
double ExactAtan(double x) { return RoundDD(Atan2DD(FromDouble(x), FromDouble(1.0))); }
double ExactAtan2(double y, double x) { return RoundDD(Atan2DD(FromDouble(y), FromDouble(x))); }
double ExactExp(double x) { return RoundDD(ExpDD(FromDouble(x))); }
double ExactPow(double x, double y) { return RoundDD(PowDD(x, y)); }

namespace {

DoubleDouble AsinDD(double x) {
  if (!(std::fabs(x) <= 1.0)) return FromDouble(NotANumber);
  const DoubleDouble c = SqrtDD(AddD(Neg(TwoProd(x, x)), 1.0));
  return Atan2DD(FromDouble(x), c);
}

DoubleDouble TanhDD(double x) {
  if (x != x) return FromDouble(x);
  const double a = std::fabs(x);
  if (a < 0x1p-60) return FromDouble(x);
  DoubleDouble t = FromDouble(1.0);
  if (a < 22.0) {
    const DoubleDouble e = Expm1DD(FromDouble(2.0 * a));
    t = Div(e, AddD(e, 2.0));
  }
  return std::signbit(x) ? Neg(t) : t;
}

DoubleDouble HypotDD(double x, double y) {
  x = std::fabs(x);
  y = std::fabs(y);
  if (!IsFinite(x) || !IsFinite(y)) return FromDouble(x == Infinity || y == Infinity ? Infinity : NotANumber);
  const double big = std::max(x, y);
  if (big == 0.0) return FromDouble(0.0);
  int32_t shift = 0;
  if (big > 0x1p500) shift = -600;
  if (big < 0x1p-500) shift = 600;
  x = Scale2(x, shift);
  y = Scale2(y, shift);
  const DoubleDouble r = SqrtDD(Add(TwoProd(x, x), TwoProd(y, y)));
  return Scale2(r, -shift);
}

}  // namespace

double ExactAsin(double x) { return RoundDD(AsinDD(x)); }
double ExactTanh(double x) { return RoundDD(TanhDD(x)); }
double ExactHypot(double x, double y) { return RoundDD(HypotDD(x, y)); }

namespace {

DoubleDouble SplitLong(long double x) {
  const double hi = static_cast<double>(x);
  return {hi, static_cast<double>(x - static_cast<long double>(hi))};
}

long double JoinLong(DoubleDouble x) { return static_cast<long double>(x.hi) + static_cast<long double>(x.lo); }

}  // namespace

long double ExactSin(long double x) { return JoinLong(SinDD(SplitLong(x))); }
long double ExactCos(long double x) { return JoinLong(CosDD(SplitLong(x))); }
long double ExactPi() { return JoinLong(Pi); }

DoubleDouble ExtendedMultipleOfPi(uint32_t n) {
  if (n == 0) return FromDouble(0.0);
  constexpr uint64_t PiSignificand = 0xC90FDAA22168C235u;  // pi * 2^62, rounded
  // The exact product has at most 96 bits: round it to its top 64, ties to even.
  unsigned __int128 product = static_cast<unsigned __int128>(PiSignificand) * n;
  int32_t shift = 0;
  while ((product >> shift) >> 64 != 0) ++shift;
  uint64_t significand = static_cast<uint64_t>(product >> shift);
  if (shift > 0) {
    const unsigned __int128 rest = product & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (significand & 1u))) {
      ++significand;
      if (significand == 0) {  // carried out of 64 bits: 2^64 itself
        significand = UINT64_C(1) << 63;
        ++shift;
      }
    }
  }
  const int32_t exponent = shift - 62;
  const double hi = Scale2(static_cast<double>(significand >> 11), exponent + 11);
  const double lo = Scale2(static_cast<double>(significand & 0x7FFu), exponent);
  return {hi, lo};
}

float ExactSin(float x) { return RoundDDToFloat(SinDD(FromDouble(x))); }
float ExactCos(float x) { return RoundDDToFloat(CosDD(FromDouble(x))); }
float ExactAtan(float x) { return RoundDDToFloat(Atan2DD(FromDouble(x), FromDouble(1.0))); }
float ExactAtan2(float y, float x) { return RoundDDToFloat(Atan2DD(FromDouble(y), FromDouble(x))); }
float ExactAsin(float x) { return RoundDDToFloat(AsinDD(x)); }
float ExactExp(float x) { return RoundDDToFloat(ExpDD(FromDouble(x))); }
float ExactPow(float x, float y) { return RoundDDToFloat(PowDD(x, y)); }
float ExactTanh(float x) { return RoundDDToFloat(TanhDD(x)); }
float ExactHypot(float x, float y) { return RoundDDToFloat(HypotDD(x, y)); }

// ClassicAtan2 follows the single-precision atan2 and atan of Sun's fdlibm:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely granted,
//   provided that this notice is preserved.
namespace {

constexpr float ClassicAtanHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
constexpr float ClassicAtanLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
constexpr float ClassicAtanPoly[11] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                                       9.0908870101e-02f,  -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                                       4.9768779427e-02f,  -3.6531571299e-02f, 1.6285819933e-02f};
constexpr float ClassicPiOver2 = 1.5707963705e+00f;
constexpr float ClassicPi = 3.1415927410e+00f;
constexpr float ClassicPiLo = -8.7422776573e-08f;

int32_t FloatBits(float f) { return BitCast<int32_t>(f); }

float ClassicAtan(float x) {
  const int32_t hx = FloatBits(x), ix = hx & 0x7FFFFFFF;
  if (ix >= 0x4C000000) {  // |x| >= 2^25, or NaN
    if (ix > 0x7F800000) return x + x;
    return hx > 0 ? ClassicAtanHi[3] + ClassicAtanLo[3] : -ClassicAtanHi[3] - ClassicAtanLo[3];
  }
  int32_t id;
  if (ix < 0x3EE00000) {  // |x| < 0.4375
    if (ix < 0x31000000) return x;
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3F980000) {  // |x| < 1.1875
      if (ix < 0x3F300000) {
        id = 0;
        x = (2.0f * x - 1.0f) / (2.0f + x);
      } else {
        id = 1;
        x = (x - 1.0f) / (x + 1.0f);
      }
    } else if (ix < 0x401C0000) {  // |x| < 2.4375
      id = 2;
      x = (x - 1.5f) / (1.0f + 1.5f * x);
    } else {
      id = 3;
      x = -1.0f / x;
    }
  }
  const float z = x * x;
  const float w = z * z;
  const float* const a = ClassicAtanPoly;
  const float s1 = z * (a[0] + w * (a[2] + w * (a[4] + w * (a[6] + w * (a[8] + w * a[10])))));
  const float s2 = w * (a[1] + w * (a[3] + w * (a[5] + w * (a[7] + w * a[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const float r = ClassicAtanHi[id] - ((x * (s1 + s2) - ClassicAtanLo[id]) - x);
  return hx < 0 ? -r : r;
}

}  // namespace

float ClassicAtan2(float y, float x) {
  const int32_t hx = FloatBits(x), hy = FloatBits(y);
  const int32_t ix = hx & 0x7FFFFFFF, iy = hy & 0x7FFFFFFF;
  if (ix > 0x7F800000 || iy > 0x7F800000) return x + y;  // NaN
  if (hx == 0x3F800000) return ClassicAtan(y);           // x = 1
  const int32_t m = ((hy >> 31) & 1) | ((hx >> 30) & 2);  // 2 * sign(x) + sign(y)
  if (iy == 0) return m <= 1 ? y : (m == 2 ? ClassicPi : -ClassicPi);
  if (ix == 0) return hy < 0 ? -ClassicPiOver2 : ClassicPiOver2;
  if (ix == 0x7F800000 || iy == 0x7F800000) return ExactAtan2(y, x);  // exact multiples of pi/4
  const int32_t k = (iy - ix) >> 23;
  float z;
  if (k > 60) {
    z = ClassicPiOver2 + 0.5f * ClassicPiLo;
  } else if (hx < 0 && k < -60) {
    z = 0.0f;
  } else {
    z = ClassicAtan(std::fabs(y / x));
  }
  switch (m) {
    case 0: return z;
    case 1: return -z;
    case 2: return ClassicPi - (z - ClassicPiLo);
    default: return (z - ClassicPiLo) - ClassicPi;
  }
}
