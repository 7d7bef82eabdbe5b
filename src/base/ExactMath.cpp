/*
 * Evaluates elementary functions on pairs of doubles, where a value is the unevaluated sum hi +
 * lo, and rounds at the end. For sin, cos, atan2 and exp a short Quick version runs first;
 * SureDouble or SureFloat accepts it when both ends of its error range round alike, otherwise the
 * longer DD version decides. The reductions leave a small remainder next to a table entry, and a
 * Taylor series covers that remainder. A decimal parser and a float-only atan2 stand apart at the
 * end. The error terms depend on the written order of operations, so the compiler must not regroup
 * them.
 */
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
  // Copying the bytes is the defined way to read a value as another type; a pointer cast would
  // break the aliasing rules. Types of different size stop the build here.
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
// Serves only to choose the multiple k. Its rounding error can at worst pick the neighbouring k
// near a tie, which leaves a remainder slightly above pi/4 but still a correct one, because the
// subtraction itself uses the chunks.
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
// The high part is the double nearest to pi/2 and the low part is what that double misses, giving
// roughly 106 bits together.
constexpr DoubleDouble PiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DoubleDouble Pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// log 2 / 64 in chunks of 32 bits: k * chunk is exact for |k| < 2^21.
constexpr double Ln2Over64Chunks[5] = {0x1.62e42ffp-7, -0x1.718432a2p-41, 0x1.3c76730p-75, 0x1.f97b57ap-109,
                                       0x1.e6864ce6p-143};
// Like TwoOverPi, this picks a multiple and does not enter the result, so one double is enough.
constexpr double SixtyFourOverLn2 = 0x1.71547652b82fep+6;
constexpr DoubleDouble Ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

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

// sin(j / 64) and cos(j / 64)
constexpr DoubleDouble SinCosTable[53][2] = {
    {{0x0.0p+0, 0.0}, {0x1.0000000000000p+0, 0.0}},
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63}, {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60}, {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59}, {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58}, {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58}, {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57}, {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57}, {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58}, {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},
    {{0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57}, {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56}, {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57}, {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55}},
    {{0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56}, {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56}, {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56}, {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e4040p-1, -0x1.76236434bec37p-55}},
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58}, {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57}, {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56}, {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57}},
    {{0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d50p-1, -0x1.892111312e828p-55}},
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58}, {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58}},
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55}, {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
    {{0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57}, {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56}, {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55}, {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56}, {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58}, {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55}},
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61}, {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55}, {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58}, {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55}, {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},
    {{0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56}, {0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58}},
    {{0x1.73b7680dea578p-1, -0x1.2248306dc12a2p-56}, {0x1.6018526f563dfp-1, 0x1.46ca5e0e432d0p-55}},
};

// 2^(j / 64)
constexpr DoubleDouble Exp2Table[64] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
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

// The high part is the rounded sum and the low part its exact rounding error, whichever operand is
// larger. For 2^53 + 1 the sum rounds to 2^53, bb is 0 and the low part becomes 1, so nothing is
// lost.
inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| (or a == 0).
inline DoubleDouble FastTwoSum(double a, double b) {
  // The difference s - a is what b contributed after rounding, and subtracting it from b leaves
  // the error. With a smaller first operand s - a could itself be rounded, and the low part would
  // be wrong.
  const double s = a + b;
  return {s, b - (s - a)};
}

// Dekker's split and product: exact without a fused multiply-add, for |a|, |b| < 2^995.
inline void Split(double a, double& hi, double& lo) {
  // Multiplying by 2^27 + 1 and subtracting back leaves the upper half of the bits in hi and the
  // rest in lo. Products of such halves fit into 53 bits, which is what TwoProd relies on.
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

inline DoubleDouble TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  // The partial products are taken off from the largest to the smallest, so that no step rounds
  // and the low part is exactly a * b - p, as long as nothing underflows.
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DoubleDouble Neg(DoubleDouble a) { return {-a.hi, -a.lo}; }
// The sign of a pair is the sign of its high part. Testing it with signbit also turns -0.0 into
// 0.0.
inline DoubleDouble Abs(DoubleDouble a) { return std::signbit(a.hi) ? Neg(a) : a; }
inline DoubleDouble FromDouble(double a) { return {a, 0.0}; }

inline DoubleDouble MulD(DoubleDouble a, double b) {
  DoubleDouble p = TwoProd(a.hi, b);
  // The product with the low part is itself rounded, but that error lies near 2^-106 of the
  // result. FastTwoSum then restores a pair whose low part is small against the high one.
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

inline DoubleDouble AddD(DoubleDouble a, double b) {
  // Uses the full TwoSum because b may be the larger operand, as when 1.0 is added to a small
  // series term.
  DoubleDouble s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

// x * 2^k, in steps so that no power of two overflows; exact unless the result is subnormal.
double Scale2(double x, int32_t k) {
  // The exponent field of a normal double can express 2^k just for k from -1022 to 1023, so larger
  // shifts are taken in steps of 1000: k = 2500 multiplies by 2^1000 twice and by 2^500 at the
  // end.
  while (k > 1000) {
    x *= 0x1p1000;
    k -= 1000;
  }
  while (k < -1000) {
    x *= 0x1p-1000;
    k += 1000;
  }
  // Builds 2^k directly from its bits, the biased exponent k + 1023 above an empty fraction: k = 3
  // gives 1026 << 52, which is 8.0.
  return x * BitCast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

DoubleDouble Scale2(DoubleDouble x, int32_t k) { return {Scale2(x.hi, k), Scale2(x.lo, k)}; }

// Infinity minus itself and NaN minus itself are both NaN, which is not equal to 0, so the test
// fails for them.
inline bool IsFinite(double x) { return x - x == 0.0; }

inline DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  // High and low parts are summed separately with their errors, then folded together in two steps.
  // Keeping t.lo for the second step preserves the relative precision when a and b nearly cancel,
  // as they do in the argument reductions.
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

inline DoubleDouble Mul(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProd(a.hi, b.hi);
  // The product of the two low parts is left out, since it is about 2^-106 of the result and thus
  // at the limit of what a pair holds.
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

inline DoubleDouble Div(DoubleDouble a, DoubleDouble b) {
  // Long division with doubles as digits: q1 comes from the high parts, and q2 and q3 come from
  // what remains after taking off the digits before them.
  const double q1 = a.hi / b.hi;
  // A quotient that is infinite, NaN or zero leaves no usable remainder, as infinity * b - a would
  // turn the answer into NaN, so it is returned by itself.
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
  // Zero has no bit pattern to count on from, so its neighbours are the smallest subnormals of
  // either sign, 1 and 0x80000001.
  if (f == 0.0f) return BitCast<float>(static_cast<uint32_t>(up ? 1u : 0x80000001u));
  const uint32_t bits = BitCast<uint32_t>(f);
  // The bits of a float below the sign grow with its magnitude. Adding one therefore moves away
  // from zero and subtracting one moves towards it: 1.0f is 0x3F800000 and its upper neighbour
  // 0x3F800001.
  const bool away = (f > 0.0f) == up;
  return BitCast<float>(away ? bits + 1u : bits - 1u);
}

// x = k * pi/2 + r with |r| <= about pi/4; returns k mod 4.
int32_t ReduceQuarterTurns(DoubleDouble x, DoubleDouble& r) {
  // Rounds x / (pi/2) to the nearest integer. For x = 4 the quotient is 2.546, so k = 3 and the
  // remainder is 4 - 4.712 = -0.712.
  const double k = std::floor(x.hi * TwoOverPi + 0.5);
  if (std::fabs(k) < 0x1p23) {
    r = TwoSum(x.hi - k * PiOver2Chunks[0], x.lo);  // the difference of near values is exact
    // The products with the chunks are exact for such k, so rounding enters only through AddD. Six
    // chunks are needed because the leading ones cancel against x when x lies close to a multiple
    // of pi/2.
    for (int32_t i = 1; i < 6; ++i) r = AddD(r, -k * PiOver2Chunks[i]);
  } else {
    r = x;
    // For larger k the product with a chunk no longer fits into one double, so TwoProd keeps its
    // error as well and the full pair addition takes over.
    for (const double chunk : PiOver2Chunks) r = Add(r, Neg(TwoProd(k, chunk)));
  }
  // Taking the remainder in floating point avoids converting a large k to an integer, which could
  // overflow. It also works for negative k: -1 - 4 * floor(-0.25) gives 3.
  const double quarter = k - 4.0 * std::floor(k * 0.25);
  return static_cast<int32_t>(quarter);
}

// sin s and cos s for |s| <= 1/128: short Taylor series, their small tails in plain doubles.
void SmallSinCos(DoubleDouble r, DoubleDouble& sine, DoubleDouble& cosine) {
  const DoubleDouble r2 = Mul(r, r);
  double tail = InverseFactorial[13].hi;
  // The terms from 1/7! upward are scaled by at least r2^3, so their rounding errors in plain
  // doubles are tiny against the result. The factor -r2.hi supplies the alternating signs.
  for (int32_t n = 11; n >= 7; n -= 2) tail = tail * -r2.hi + InverseFactorial[n].hi;
  DoubleDouble p = FromDouble(tail);
  // Horner's rule in pairs, giving 1 - r2 (1/3! - r2 (1/5! - r2 tail)). The negated product
  // alternates the signs here, and the multiplication by r afterwards makes it the sine.
  for (int32_t n = 5; n >= 1; n -= 2) p = Add(Neg(Mul(p, r2)), InverseFactorial[n]);
  sine = Mul(p, r);
  tail = InverseFactorial[12].hi;
  for (int32_t n = 10; n >= 8; n -= 2) tail = tail * -r2.hi + InverseFactorial[n].hi;
  p = FromDouble(tail);
  // The same scheme with the even factorials. It ends at 1/0! = 1, so no final factor is needed.
  for (int32_t n = 6; n >= 0; n -= 2) p = Add(Neg(Mul(p, r2)), InverseFactorial[n]);
  cosine = p;
}

// sin r and cos r for |r| <= about pi/4: r = j/64 + s and the sum formulas.
void SinCosReduced(DoubleDouble r, DoubleDouble& sine, DoubleDouble& cosine) {
  const bool negative = std::signbit(r.hi);
  // The table covers non-negative angles only. Cosine is even and needs nothing more, while the
  // sine gets its sign back at the end.
  if (negative) r = Neg(r);
  // The index of the nearest 64th. At pi/4 it is floor(50.27 + 0.5) = 50, and the table runs to
  // 52, which leaves room for remainders slightly above pi/4.
  const int32_t j = static_cast<int32_t>(std::floor(r.hi * 64.0 + 0.5));
  DoubleDouble sinS, cosS;
  // The step j / 64 is exact in a double, and what is left after it is at most 1/128, the range
  // SmallSinCos expects.
  SmallSinCos(AddD(r, -j * 0x1p-6), sinS, cosS);
  const DoubleDouble& sinC = SinCosTable[j][0];
  const DoubleDouble& cosC = SinCosTable[j][1];
  cosine = Add(Mul(cosC, cosS), Neg(Mul(sinC, sinS)));
  sine = Add(Mul(sinC, cosS), Mul(cosC, sinS));
  if (negative) sine = Neg(sine);
}

// sin x and cos x from one reduction by quarter turns.
void SinCosAny(DoubleDouble x, DoubleDouble& sine, DoubleDouble& cosine) {
  // Infinity and NaN have no quarter turn, and converting one to an integer would be undefined, so
  // they leave here as NaN.
  if (!IsFinite(x.hi)) {
    sine = cosine = FromDouble(NotANumber);
    return;
  }
  DoubleDouble r, s, c;
  const int32_t q = ReduceQuarterTurns(x, r) & 3;
  SinCosReduced(r, s, c);
  // Each quarter turn maps (sin, cos) to (cos, -sin). For x = 4 the turn is 3 and r = -0.712, so
  // the sine is -cos r = -0.757.
  switch (q) {
    case 0: sine = s, cosine = c; break;
    case 1: sine = c, cosine = Neg(s); break;
    case 2: sine = Neg(s), cosine = Neg(c); break;
    default: sine = Neg(c), cosine = s; break;
  }
}

// A quick value of sin x or cos x for |x| < 2^20, within 2^-70 of it (relative) plus
// `slack` (absolute, what four chunks of pi/2 leave out of the reduction): the series'
// tails are in plain doubles. Most results round the same way anywhere within that
// bound, and the callers check it.
DoubleDouble QuickSinCos(double x, bool cosine, double& slack) {
  const double k = std::floor(x * TwoOverPi + 0.5);
  // This part of the error is absolute and grows with k. Near a multiple of pi/2 the result is
  // tiny while the omitted chunks are not, so a bound relative to the result would not cover it.
  slack = std::fabs(k) * 0x1p-118;  // the fifth chunk is below 2^-123
  DoubleDouble r = FromDouble(x - k * PiOver2Chunks[0]);  // exact: near values
  for (int32_t i = 1; i < 4; ++i) r = AddD(r, -k * PiOver2Chunks[i]);
  // Since cos x = sin(x + pi/2), the cosine is the sine one quarter turn later, and a single path
  // below serves both.
  const int32_t q = (static_cast<int32_t>(k - 4.0 * std::floor(k * 0.25)) + (cosine ? 1 : 0)) & 3;
  const bool negative = std::signbit(r.hi);
  if (negative) r = Neg(r);
  const int32_t j = static_cast<int32_t>(std::floor(r.hi * 64.0 + 0.5));
  const DoubleDouble t = AddD(r, -j * 0x1p-6);  // |t| <= 1/128
  const double t2 = t.hi * t.hi;
  // This is sin t / t - 1 up to the t^8 term. It is small against 1, so plain doubles suffice once
  // the leading t is added as a pair.
  const double sinTail =
      t2 * (-InverseFactorial[3].hi +
            t2 * (InverseFactorial[5].hi + t2 * (-InverseFactorial[7].hi + t2 * InverseFactorial[9].hi)));
  const DoubleDouble sinT = AddD(t, t.hi * sinTail);
  const DoubleDouble tt = Mul(t, t);
  // Starts at t^4 / 4!, because the terms 1 - t^2 / 2 are too large for a plain double and are
  // summed as pairs below.
  const double cosTail = t2 * t2 * (InverseFactorial[4].hi + t2 * (-InverseFactorial[6].hi + t2 * InverseFactorial[8].hi));
  const DoubleDouble cosT = AddD(AddD({-0.5 * tt.hi, -0.5 * tt.lo}, 1.0), cosTail);
  const DoubleDouble& sinC = SinCosTable[j][0];
  const DoubleDouble& cosC = SinCosTable[j][1];
  DoubleDouble result;
  // Odd quarter turns need cos r, which does not change with the sign of r. Only the sine branch
  // has to undo the earlier negation.
  if (q & 1) {
    result = Add(Mul(cosC, cosT), Neg(Mul(sinC, sinT)));
  } else {
    result = Add(Mul(sinC, cosT), Mul(cosC, sinT));
    if (negative) result = Neg(result);
  }
  // Turns 2 and 3 lie half a circle further on, where both values change sign.
  return q >= 2 ? Neg(result) : result;
}

// A quick exp x for |x| < 700, within 2^-74 of it (relative): three chunks of log 2 / 64
// and the series' tail in plain doubles.
DoubleDouble QuickExp(double x) {
  // Counts the nearest multiple of log 2 / 64. For x = 1 this is 92, so j = 28, k = 1 and r is
  // about 0.0036: the result is 2 * 2^(28/64) * exp(0.0036) = 2.718.
  const double n = std::floor(x * SixtyFourOverLn2 + 0.5);
  DoubleDouble r = FromDouble(x - n * Ln2Over64Chunks[0]);  // exact: near values
  r = AddD(r, -n * Ln2Over64Chunks[1]);
  r = AddD(r, -n * Ln2Over64Chunks[2]);
  const int32_t whole = static_cast<int32_t>(n);
  // The mask gives a residue from 0 to 63 for negative counts too, and whole - j is then a
  // multiple of 64: whole = -1 gives j = 63 and k = -1.
  const int32_t j = whole & 63;
  const int32_t k = (whole - j) / 64;
  // expm1 r = r + r^2 / 2 + r^3 (1/3! + r/4! + ... + r^4/7!), |r| <= log 2 / 128.
  const DoubleDouble rr = Mul(r, r);
  const double h = r.hi;
  const double tail =
      h * rr.hi *
      (InverseFactorial[3].hi +
       h * (InverseFactorial[4].hi + h * (InverseFactorial[5].hi + h * (InverseFactorial[6].hi + h * InverseFactorial[7].hi))));
  const DoubleDouble e = AddD(Add(r, {0.5 * rr.hi, 0.5 * rr.lo}), tail);
  const DoubleDouble& t = Exp2Table[j];
  // Adding t * e to t, instead of multiplying t by 1 + e, keeps the low bits of the small e.
  return Scale2(Add(t, Mul(t, e)), k);
}

// A quick atan2 y x for finite nonzero arguments within 2^500 of 1, within 2^-70 of it
// (relative): one-step double-double quotients and the series' tail in plain doubles.
DoubleDouble QuickAtan2(double y, double x) {
  const double ay = std::fabs(y), ax = std::fabs(x);
  // Dividing the smaller magnitude by the larger keeps the ratio at most 1, where AtanTable has
  // its entries. The octant is put right at the end.
  const bool swap = ay > ax;
  const double num = swap ? ax : ay, den = swap ? ay : ax;
  const double q = num / den;
  const DoubleDouble p = TwoProd(q, den);
  // TwoProd gives q * den exactly, so the remainder of the division is known, and dividing it by
  // den yields the low part of the ratio.
  const DoubleDouble t = FastTwoSum(q, ((num - p.hi) - p.lo) / den);  // num - p.hi is exact
  const int32_t j = static_cast<int32_t>(std::floor(t.hi * 64.0 + 0.5));
  const double c = j * 0x1p-6;
  // Numerator and denominator of (t - c) / (1 + t c), whose arctangent is atan t - atan c. With c
  // the nearest 64th the quotient is at most 1/128.
  const DoubleDouble un = AddD(t, -c), ud = AddD(MulD(t, c), 1.0);
  const double uq = un.hi / ud.hi;
  const DoubleDouble rest = Add(un, Neg(MulD(ud, uq)));
  const DoubleDouble u = FastTwoSum(uq, rest.hi / ud.hi);
  const DoubleDouble u2 = Mul(u, u);
  // atan u = u (1 - u^2/3 + u^4 (1/5 - u^2/7 + u^4/9)), |u| <= 1/128.
  const double w = u2.hi;
  const double tail = w * w * (InverseOdd[2].hi - w * (InverseOdd[3].hi - w * InverseOdd[4].hi));
  const DoubleDouble series = AddD(Neg(Mul(u2, InverseOdd[1])), tail);
  DoubleDouble a = Add(AtanTable[j], Add(u, Mul(u, series)));
  // Undoes the foldings in reverse order. For y = 2 and x = -1 the ratio is 0.5 with arctangent
  // 0.464, then pi/2 - 0.464 = 1.107 and pi - 1.107 = 2.034.
  if (swap) a = Add(PiOver2, Neg(a));
  if (std::signbit(x)) a = Add(Pi, Neg(a));
  return std::signbit(y) ? Neg(a) : a;
}

bool QuickAtan2Fits(double y, double x) {
  const double ay = std::fabs(y), ax = std::fabs(x);
  // Zeros, infinities and NaN fail these comparisons and so go to Atan2DD, which has cases for
  // them. The limits also keep the products in TwoProd away from overflow and underflow.
  return ay > 0x1p-500 && ay < 0x1p500 && ax > 0x1p-500 && ax < 0x1p500;
}

// Whether a quick value within 2^-66 (relative) plus `slack` of the truth rounds the same
// way wherever it lies: then `rounded` is the correctly rounded double or float.
bool SureDouble(DoubleDouble y, double slack, double& rounded) {
  // The relative margin is wider than the 2^-70 and 2^-74 the quick functions state, so rounding
  // in the test itself does not matter.
  const double e = std::fabs(y.hi) * 0x1p-66 + slack;
  // Rounds both ends of the range. With hi = 1 and lo = 2^-53, halfway to the next double, one end
  // gives 1 and the other 1 + 2^-52, and the quick value is refused.
  const double a = y.hi + (y.lo - e), b = y.hi + (y.lo + e);
  rounded = a;
  // NaN is unequal to itself, so it is refused as well. The output is written in either case and
  // counts only when the function returns true.
  return a == b;
}

bool SureFloat(DoubleDouble y, double slack, float& rounded) {
  const double e = std::fabs(y.hi) * 0x1p-66 + slack;
  // Rounds through RoundDDToFloat, since a rounding to double followed by a plain cast could go
  // wrong at a midpoint between two floats.
  const float a = RoundDDToFloat({y.hi, y.lo - e}), b = RoundDDToFloat({y.hi, y.lo + e});
  rounded = a;
  return a == b;
}

// x = (64 k + j) log 2 / 64 + r with |r| <= log 2 / 128: returns expm1(r), sets k and j.
DoubleDouble ExpParts(DoubleDouble x, int32_t& k, int32_t& j) {
  // The same reduction as in QuickExp, but for a pair and with five chunks, so that r keeps nearly
  // the full precision of a pair.
  const double n = std::floor(x.hi * SixtyFourOverLn2 + 0.5);
  DoubleDouble r = TwoSum(x.hi - n * Ln2Over64Chunks[0], x.lo);  // the difference of near values is exact
  for (int32_t i = 1; i < 5; ++i) r = AddD(r, -n * Ln2Over64Chunks[i]);
  const int32_t whole = static_cast<int32_t>(n);
  j = whole & 63;
  k = (whole - j) / 64;
  // expm1 r = r (1 + r / 2! + r^2 / 3! + ...), the tail from r^6 in plain doubles.
  double tail = InverseFactorial[12].hi;
  for (int32_t m = 11; m >= 7; --m) tail = tail * r.hi + InverseFactorial[m].hi;
  DoubleDouble p = FromDouble(tail);
  // Builds 1 + r/2! + r^2/3! + ... down to the constant term; the factor r in the return makes it
  // exp r - 1.
  for (int32_t m = 6; m >= 1; --m) p = Add(Mul(p, r), InverseFactorial[m]);
  return Mul(p, r);
}

DoubleDouble Expm1DD(DoubleDouble x) {
  if (x.hi != x.hi) return x;
  // The largest double is about exp(709.78), so beyond this limit the value is infinite.
  if (x.hi > 709.8) return FromDouble(Infinity);
  if (x.hi < -40.0) return FromDouble(-1.0);  // exp(x) is below half an ulp of 1
  int32_t k, j;
  const DoubleDouble e = ExpParts(x, k, j);
  // Close to zero the series is already the answer. Forming 1 + e and subtracting 1 again would
  // discard the low bits of a small e.
  if (k == 0 && j == 0) return e;
  // 2^k T - 1 is exact in double-double (T = 2^(j/64) in [1, 2)); then plus 2^k T e.
  const DoubleDouble scaled = Scale2(Exp2Table[j], k);
  return Add(AddD(scaled, -1.0), Mul(scaled, e));
}

// atan t for 0 <= t <= about 1: atan t = atan c + atan((t - c) / (1 + t c)), c = j / 64.
DoubleDouble AtanUnit(DoubleDouble t) {
  // Runs from 0 to 64, and t = 1 selects the last table entry, pi/4, with a remainder of zero.
  const int32_t j = static_cast<int32_t>(std::floor(t.hi * 64.0 + 0.5));
  const double c = j * 0x1p-6;
  const DoubleDouble u = Div(AddD(t, -c), AddD(MulD(t, c), 1.0));
  const DoubleDouble u2 = Mul(u, u);
  double tail = InverseOdd[9].hi;
  // The terms 1/9 to 1/19 are evaluated in plain doubles, the larger ones after them in pairs; the
  // negated factor alternates the signs.
  for (int32_t n = 8; n >= 4; --n) tail = tail * -u2.hi + InverseOdd[n].hi;
  DoubleDouble p = FromDouble(tail);
  for (int32_t n = 3; n >= 0; --n) p = Add(Neg(Mul(p, u2)), InverseOdd[n]);
  return Add(AtanTable[j], Mul(p, u));
}

// Integral powers by squaring: exact to about 100 bits for the exponents used (|n| <= 64).
DoubleDouble PowIntegral(double x, int32_t n) {
  DoubleDouble result = FromDouble(1.0), base = FromDouble(x);
  for (uint32_t m = static_cast<uint32_t>(n < 0 ? -n : n); m != 0; m >>= 1) {
    // Walks through the bits of n from the lowest. For n = 10, binary 1010, the base runs through
    // x^2, x^4 and x^8, and the result collects x^2 * x^8.
    if (m & 1u) result = Mul(result, base);
    // The square after the top bit would not be used, so it is not computed.
    if (m > 1u) base = Mul(base, base);
  }
  // A negative power takes one division at the end, so its rounding does not pass through the
  // multiplications.
  return n < 0 ? Div(FromDouble(1.0), result) : result;
}

// Infinity counts as an integer here because floor returns it unchanged; NaN does not, as it
// equals nothing.
bool IsInteger(double y) { return std::floor(y) == y; }
// Doubles from 2^53 upward are all even, and the limit also excludes infinity.
bool IsOddInteger(double y) { return IsInteger(y) && std::fabs(y) < 0x1p53 && std::floor(y * 0.5) != y * 0.5; }

DoubleDouble PowDD(double x, double y) {
  // Stands before the NaN test on purpose: as in C, NaN to the power 0 and 1 to the power NaN are
  // both 1.
  if (y == 0.0 || x == 1.0) return FromDouble(1.0);
  if (x != x || y != y) return FromDouble(NotANumber);
  double sign = 1.0;
  // Testing the sign bit also catches -0.0, whose odd powers keep the minus sign. From here on x
  // is a magnitude, so (-2)^3 is worked out as 2^3 with sign = -1.
  if (std::signbit(x)) {
    if (!IsInteger(y)) return FromDouble(x == 0.0 ? (y > 0.0 ? 0.0 : Infinity) : NotANumber);
    if (IsOddInteger(y)) sign = -1.0;
    x = -x;
  }
  if (x == 0.0) return FromDouble(sign * (y > 0.0 ? 0.0 : Infinity));
  if (!IsFinite(y)) {
    // Reached for x = -1, which has become 1 above; the test at the top has already returned for x
    // = 1.
    if (x == 1.0) return FromDouble(1.0);
    // The power grows without bound when base and exponent point the same way: 0.5 to the power
    // -infinity makes both comparisons false and gives infinity.
    return FromDouble((x > 1.0) == (y > 0.0) ? Infinity : 0.0);
  }
  if (!IsFinite(x)) return FromDouble(sign * (y > 0.0 ? Infinity : 0.0));
  DoubleDouble result;
  // Small integral exponents skip the logarithm, so 3^4 comes out as exactly 81. Other exponents
  // go through exp(y log x).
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
  // The negated comparison also catches NaN. Either zero gives 0, negative values and NaN give
  // NaN.
  if (!(a.hi > 0.0)) return FromDouble(a.hi == 0.0 ? 0.0 : NotANumber);
  if (!IsFinite(a.hi)) return a;
  const double s = std::sqrt(a.hi);
  const DoubleDouble r = Add(a, Neg(TwoProd(s, s)));
  // One Newton step: r is the residue a - s^2, and r / (2 s) is the low part that the plain root
  // misses.
  return FastTwoSum(s, r.hi / (2.0 * s));
}

DoubleDouble PiDD() { return Pi; }

DoubleDouble SinDD(DoubleDouble x) {
  // Both values are computed and one is dropped, so a caller that needs the two together saves a
  // whole evaluation with SinCosDD.
  DoubleDouble s, c;
  SinCosAny(x, s, c);
  return s;
}

DoubleDouble CosDD(DoubleDouble x) {
  DoubleDouble s, c;
  SinCosAny(x, s, c);
  return c;
}

void SinCosDD(DoubleDouble x, DoubleDouble& sine, DoubleDouble& cosine) { SinCosAny(x, sine, cosine); }

DoubleDouble ExpDD(DoubleDouble x) {
  if (x.hi != x.hi) return x;
  if (x.hi > 709.8) return FromDouble(Infinity);
  // Half the smallest subnormal double is about exp(-745.13), so anything below this limit rounds
  // to 0.
  if (x.hi < -745.2) return FromDouble(0.0);
  int32_t k, j;
  const DoubleDouble e = ExpParts(x, k, j);
  const DoubleDouble& t = Exp2Table[j];
  return Scale2(Add(t, Mul(t, e)), k);
}

DoubleDouble LogDD(DoubleDouble x) {
  if (x.hi != x.hi || x.hi < 0.0) return FromDouble(NotANumber);
  if (x.hi == 0.0) return FromDouble(-Infinity);
  if (!IsFinite(x.hi)) return x;
  int32_t e = 0;
  // Exponent reads the exponent bits and needs a normal number. Multiplying by 2^200 makes even
  // the smallest subnormal, 2^-1074, normal, and e takes the factor back out.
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
  // Puts the power of two back as e * log 2. For x = 8 the mantissa is 1, its logarithm 0, and the
  // result is 3 log 2.
  return Add(MulD(Ln2, static_cast<double>(e)), logm);
}

DoubleDouble Atan2DD(DoubleDouble y, DoubleDouble x) {
  if (x.hi != x.hi || y.hi != y.hi) return FromDouble(NotANumber);
  // The signs are taken before anything else and from the sign bit, so signed zeros choose the
  // side: y = -0.0 with x = -1 gives -pi.
  const bool negativeY = std::signbit(y.hi), negativeX = std::signbit(x.hi);
  DoubleDouble a;
  if (y.hi == 0.0) {
    a = negativeX ? Pi : FromDouble(0.0);
  } else if (x.hi == 0.0) {
    a = PiOver2;
  } else if (!IsFinite(x.hi) || !IsFinite(y.hi)) {
    // Counts in units of pi/4: both infinite give 1 or 3, an infinite y alone gives 2, an infinite
    // x alone gives 0 or 4. The factor 0.5 converts to multiples of pi/2.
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
    // AtanUnit takes arguments up to about 1, so the larger magnitude is the divisor, and the
    // swapped case is taken from pi/2.
    if (ay.hi <= ax.hi) {
      a = AtanUnit(Div(ay, ax));
    } else {
      a = Add(PiOver2, Neg(AtanUnit(Div(ax, ay))));
    }
    if (negativeX) a = Add(Pi, Neg(a));
  }
  return negativeY ? Neg(a) : a;
}

// A single addition rounds the exact sum of the two parts to the nearest double.
double RoundDD(DoubleDouble x) { return x.hi + x.lo; }

float RoundDDToFloat(DoubleDouble x) {
  // Callers may pass a shifted low part, as SureFloat does, so the pair is normalised before its
  // high part is judged.
  x = FastTwoSum(x.hi, x.lo);
  const float f = static_cast<float>(x.hi);
  if (x.lo == 0.0 || !IsFinite(x.hi)) return f;
  const double d = f;
  // When the high part is itself a float, the low part is far too small to reach the next
  // midpoint.
  if (d == x.hi) return f;
  // x.hi can be a midpoint between two floats: then the low part decides.
  const double err = x.hi - d;
  const float g = NextFloat(f, err > 0.0);
  const double mid = 0.5 * (d + static_cast<double>(g));
  // The cast resolved a tie without seeing the low part. For hi = 1 + 2^-24 it gives 1; a positive
  // low part puts the true value above the midpoint, so the neighbour 1 + 2^-23 is returned.
  if (x.hi == mid && (x.lo > 0.0) == (err > 0.0)) return g;
  return f;
}

int64_t RoundToInteger(DoubleDouble x) {
  // NaN becomes 0 and large values are held at 2^62 in magnitude, so the conversion to int64_t
  // cannot overflow.
  if (x.hi != x.hi) return 0;
  if (x.hi >= 0x1p62) return INT64_C(1) << 62;
  if (x.hi <= -0x1p62) return -(INT64_C(1) << 62);
  double whole = std::floor(x.hi);
  DoubleDouble rest = AddD(x, -whole);  // exact: whole is within an ulp of x.hi
  // The low part can push the remainder below 0 or up to 1. For 3 - 2^-60 the floor of the high
  // part is 3 and the remainder negative, so the carry of -1 corrects it to 2.
  const double carry = std::floor(rest.hi);
  whole += carry;
  rest = AddD(rest, -carry);
  // Rounds ties to even: 2.5 has the even whole part 2 and stays there, 3.5 has the odd whole part
  // 3 and goes up to 4. The low part settles whether the remainder really is one half.
  const bool up = rest.hi > 0.5 || (rest.hi == 0.5 && (rest.lo > 0.0 || (rest.lo == 0.0 && std::floor(whole * 0.5) != whole * 0.5)));
  return static_cast<int64_t>(whole) + (up ? 1 : 0);
}

double ExactSin(double x) {
  // NaN and infinity fail this comparison too and get their NaN from SinDD.
  if (std::fabs(x) < 0x1p20) {
    double slack;
    const DoubleDouble y = QuickSinCos(x, false, slack);
    double quick;
    if (SureDouble(y, slack, quick)) return quick;
  }
  return RoundDD(SinDD(FromDouble(x)));
}

double ExactCos(double x) {
  if (std::fabs(x) < 0x1p20) {
    double slack;
    const DoubleDouble y = QuickSinCos(x, true, slack);
    double quick;
    if (SureDouble(y, slack, quick)) return quick;
  }
  return RoundDD(CosDD(FromDouble(x)));
}
// With x = 1 the quadrant is that of the plain arctangent, from -pi/2 to pi/2.
double ExactAtan(double x) { return ExactAtan2(x, 1.0); }
double ExactAtan2(double y, double x) {
  double quick;
  if (QuickAtan2Fits(y, x) && SureDouble(QuickAtan2(y, x), 0.0, quick)) return quick;
  return RoundDD(Atan2DD(FromDouble(y), FromDouble(x)));
}

double ExactExp(double x) {
  double quick;
  // The limit keeps 2^k in QuickExp between about 2^-1010 and 2^1010, clear of overflow and of
  // subnormal results.
  if (std::fabs(x) < 700.0 && SureDouble(QuickExp(x), 0.0, quick)) return quick;
  return RoundDD(ExpDD(FromDouble(x)));
}
double ExactPow(double x, double y) { return RoundDD(PowDD(x, y)); }

namespace {

DoubleDouble AsinDD(double x) {
  if (!(std::fabs(x) <= 1.0)) return FromDouble(NotANumber);
  // TwoProd keeps x^2 exact, so 1 - x^2 loses no digits when x is close to 1 or -1. At x = 1 the
  // root is 0 and Atan2DD returns pi/2.
  const DoubleDouble c = SqrtDD(AddD(Neg(TwoProd(x, x)), 1.0));
  return Atan2DD(FromDouble(x), c);
}

DoubleDouble TanhDD(double x) {
  if (x != x) return FromDouble(x);
  const double a = std::fabs(x);
  // For such small x the next term, x^3 / 3, is far below the last bit, and returning x keeps the
  // sign of zero.
  if (a < 0x1p-60) return FromDouble(x);
  DoubleDouble t = FromDouble(1.0);
  // From 22 on, 1 - tanh a is below 2 exp(-44), about 2^-62, so the value rounds to 1.
  if (a < 22.0) {
    const DoubleDouble e = Expm1DD(FromDouble(2.0 * a));
    // With e = exp(2a) - 1 this is (exp(2a) - 1) / (exp(2a) + 1). Starting from Expm1DD avoids the
    // cancellation for small a.
    t = Div(e, AddD(e, 2.0));
  }
  return std::signbit(x) ? Neg(t) : t;
}

DoubleDouble HypotDD(double x, double y) {
  x = std::fabs(x);
  y = std::fabs(y);
  // An infinite side gives infinity even when the other one is NaN, as C's hypot does.
  if (!IsFinite(x) || !IsFinite(y)) return FromDouble(x == Infinity || y == Infinity ? Infinity : NotANumber);
  const double big = std::max(x, y);
  if (big == 0.0) return FromDouble(0.0);
  int32_t shift = 0;
  // Squares of such numbers could overflow or underflow, so both sides are shifted by 2^600 and
  // the root is shifted back: 2^900 becomes 2^300, whose square 2^600 fits.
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
  // The rest that the nearest double misses goes into the low part. Where long double is no wider
  // than double this is 0.
  return {hi, static_cast<double>(x - static_cast<long double>(hi))};
}

long double JoinLong(DoubleDouble x) { return static_cast<long double>(x.hi) + static_cast<long double>(x.lo); }

}  // namespace

long double ExactSin(long double x) { return JoinLong(SinDD(SplitLong(x))); }
long double ExactCos(long double x) { return JoinLong(CosDD(SplitLong(x))); }
long double ExactPi() { return JoinLong(Pi); }

// Gives n * pi rounded to a 64-bit significand, then splits that into a pair of doubles that holds
// it exactly.
DoubleDouble ExtendedMultipleOfPi(uint32_t n) {
  if (n == 0) return FromDouble(0.0);
  constexpr uint64_t PiSignificand = 0xC90FDAA22168C235u;  // pi * 2^62, rounded
  // The exact product has at most 96 bits: round it to its top 64, ties to even.
  unsigned __int128 product = static_cast<unsigned __int128>(PiSignificand) * n;
  int32_t shift = 0;
  while ((product >> shift) >> 64 != 0) ++shift;
  // The loop above has found the smallest shift that brings the product into 64 bits. For n = 1 it
  // is 0; for n = 3 the product has 66 bits and the shift is 2.
  uint64_t significand = static_cast<uint64_t>(product >> shift);
  if (shift > 0) {
    const unsigned __int128 rest = product & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // The bits shifted out are compared with half a unit: above it the significand goes up, and
    // exactly at it only if it is odd.
    if (rest > half || (rest == half && (significand & 1u))) {
      ++significand;
      if (significand == 0) {  // carried out of 64 bits: 2^64 itself
        significand = UINT64_C(1) << 63;
        ++shift;
      }
    }
  }
  const int32_t exponent = shift - 62;
  // The upper 53 bits and the lower 11 convert to double without rounding. The high part is
  // truncated, not rounded, so the low part is not negative and may exceed half a unit of the high
  // part.
  const double hi = Scale2(static_cast<double>(significand >> 11), exponent + 11);
  const double lo = Scale2(static_cast<double>(significand & 0x7FFu), exponent);
  return {hi, lo};
}

float ExactSin(float x) {
  if (std::fabs(x) < 0x1p20f) {
    double slack;
    // A float widens to double exactly, so the double path can be used unchanged and only the
    // rounding at the end differs.
    const DoubleDouble y = QuickSinCos(x, false, slack);
    float quick;
    if (SureFloat(y, slack, quick)) return quick;
  }
  return RoundDDToFloat(SinDD(FromDouble(x)));
}

float ExactCos(float x) {
  if (std::fabs(x) < 0x1p20f) {
    double slack;
    const DoubleDouble y = QuickSinCos(x, true, slack);
    float quick;
    if (SureFloat(y, slack, quick)) return quick;
  }
  return RoundDDToFloat(CosDD(FromDouble(x)));
}
float ExactAtan(float x) { return ExactAtan2(x, 1.0f); }
float ExactAtan2(float y, float x) {
  float quick;
  // Finite nonzero floats all lie well inside the limits of QuickAtan2Fits, so what it turns away
  // here are zeros, infinities and NaN.
  if (QuickAtan2Fits(y, x) && SureFloat(QuickAtan2(y, x), 0.0, quick)) return quick;
  return RoundDDToFloat(Atan2DD(FromDouble(y), FromDouble(x)));
}
float ExactAsin(float x) { return RoundDDToFloat(AsinDD(x)); }
float ExactExp(float x) {
  float quick;
  if (std::fabs(x) < 700.0f && SureFloat(QuickExp(x), 0.0, quick)) return quick;
  return RoundDDToFloat(ExpDD(FromDouble(x)));
}
float ExactPow(float x, float y) { return RoundDDToFloat(PowDD(x, y)); }
float ExactTanh(float x) { return RoundDDToFloat(TanhDD(x)); }
float ExactHypot(float x, float y) { return RoundDDToFloat(HypotDD(x, y)); }

// Reads an optional minus, digits and at most one point; a plus sign, an exponent or a space makes
// it return false. The value is written on success only: "-12.50" becomes 1250 / 100 with the sign
// put back, -12.5.
bool PlainDecimalToDouble(const char* text, size_t length, double& value) {
  static constexpr double PowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = length > 0 && text[0] == '-';
  if (negative) ++i;
  uint64_t digits = 0;
  int32_t count = 0, decimals = 0;
  bool point = false, any = false;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    // Zeros after the first other digit do count, including trailing ones, so a number may have at
    // most 15 digits from there on.
    if (digits != 0 || c != '0') ++count;  // leading zeros are not significant
    if (count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(c - '0');
    // Zeros right after the point count here though they are not significant: "0.05" has digits 5
    // and decimals 2, which gives 5 / 100.
    if (point) ++decimals;
  }
  // Turns away an empty text, a lone sign or point and a trailing point as in "5.", while ".5"
  // passes. More than 15 decimals would run past the table of powers.
  if (!any || (point && text[length - 1] == '.') || decimals > 15) return false;
  // Both operands are exact doubles (digits < 10^15 < 2^53): one correctly rounded division.
  const double magnitude = static_cast<double>(digits) / PowersOfTen[decimals];
  // Negating the finished quotient makes "-0" come out as -0.0.
  value = negative ? -magnitude : magnitude;
  return true;
}

// ClassicAtan2 follows the single-precision atan2 and atan of Sun's fdlibm:
//
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely granted,
//   provided that this notice is preserved.
namespace {

// The arctangents of 0.5, 1, 1.5 and infinity, indexed by id in ClassicAtan; the table after it
// holds what these floats miss.
constexpr float ClassicAtanHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
constexpr float ClassicAtanLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
constexpr float ClassicAtanPoly[11] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                                       9.0908870101e-02f,  -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                                       4.9768779427e-02f,  -3.6531571299e-02f, 1.6285819933e-02f};
constexpr float ClassicPiOver2 = 1.5707963705e+00f;
constexpr float ClassicPi = 3.1415927410e+00f;
// Negative because the float above is slightly larger than pi.
constexpr float ClassicPiLo = -8.7422776573e-08f;

int32_t FloatBits(float f) { return BitCast<int32_t>(f); }

float ClassicAtan(float x) {
  // With the sign bit cleared, the bits of floats order like their magnitudes, so the ranges below
  // are tested with integer comparisons.
  const int32_t hx = FloatBits(x), ix = hx & 0x7FFFFFFF;
  if (ix >= 0x4C000000) {  // |x| >= 2^25, or NaN
    if (ix > 0x7F800000) return x + x;
    return hx > 0 ? ClassicAtanHi[3] + ClassicAtanLo[3] : -ClassicAtanHi[3] - ClassicAtanLo[3];
  }
  int32_t id;
  if (ix < 0x3EE00000) {  // |x| < 0.4375
    // Below 2^-29 the cubic term is too small to change a float, so x is its own arctangent.
    if (ix < 0x31000000) return x;
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3F980000) {  // |x| < 1.1875
      if (ix < 0x3F300000) {
        id = 0;
        // This is (x - 0.5) / (1 + 0.5 x) with both sides doubled. For x = 0.6 it gives 0.2 / 2.6
        // = 0.077, and atan 0.5 + atan 0.077 = 0.540 is the arctangent of 0.6.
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
      // For large x, atan x = pi/2 + atan(-1 / x), so the reduced argument is small and negative.
      x = -1.0f / x;
    }
  }
  const float z = x * x;
  const float w = z * z;
  const float* const a = ClassicAtanPoly;
  // The polynomial is split into two sums in w = x^4. The grouping decides the last bit of the
  // float result, so rearranging it would change values.
  const float s1 = z * (a[0] + w * (a[2] + w * (a[4] + w * (a[6] + w * (a[8] + w * a[10])))));
  const float s2 = w * (a[1] + w * (a[3] + w * (a[5] + w * (a[7] + w * a[9]))));
  if (id < 0) return x - x * (s1 + s2);
  // The low part of the constant is combined with the small terms first; added directly to the
  // high part it would be rounded away.
  const float r = ClassicAtanHi[id] - ((x * (s1 + s2) - ClassicAtanLo[id]) - x);
  return hx < 0 ? -r : r;
}

}  // namespace

float ClassicAtan2(float y, float x) {
  const int32_t hx = FloatBits(x), hy = FloatBits(y);
  const int32_t ix = hx & 0x7FFFFFFF, iy = hy & 0x7FFFFFFF;
  // A magnitude above the bits of infinity is a NaN, and the sum passes it on.
  if (ix > 0x7F800000 || iy > 0x7F800000) return x + y;  // NaN
  if (hx == 0x3F800000) return ClassicAtan(y);           // x = 1
  // Combines the signs into 0 to 3: a negative x contributes 2, a negative y contributes 1.
  const int32_t m = ((hy >> 31) & 1) | ((hx >> 30) & 2);  // 2 * sign(x) + sign(y)
  // For y = 0 and a positive x the result is y itself, which keeps the sign of the zero; for a
  // negative x it is pi with that sign.
  if (iy == 0) return m <= 1 ? y : (m == 2 ? ClassicPi : -ClassicPi);
  if (ix == 0) return hy < 0 ? -ClassicPiOver2 : ClassicPiOver2;
  if (ix == 0x7F800000 || iy == 0x7F800000) return ExactAtan2(y, x);  // exact multiples of pi/4
  // Subtracting the bits gives roughly the difference of the binary exponents, so k > 60 means |y
  // / x| is about 2^60 or more.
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
    // The low part of pi is joined to the small z before the subtraction, since adding it to pi in
    // float would lose it. The default case is the same value negated.
    case 2: return ClassicPi - (z - ClassicPiLo);
    default: return (z - ClassicPiLo) - ClassicPi;
  }
}
