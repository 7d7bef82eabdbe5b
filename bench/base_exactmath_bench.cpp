/*
 * Feeds fixed sets of 4096 inputs through one shared timing loop, with a small wrapper for each
 * function under test. The inputs are built once, before main, so paired runs see identical values
 * and their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/ExactMath.h"

// The project's own elementary functions against the C library's, per call, on the
// ranges the show and the data builder use them on.

namespace {

// Takes the fractional part of multiples of the golden ratio's inverse, which covers lo to hi
// evenly but out of order. For -3000 to 3000, i = 0, 1, 2 give -3000, about 708 and about -1584.
std::vector<double> Spread(double lo, double hi, int32_t count) {
  std::vector<double> values(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = lo + (hi - lo) * (i * 0.6180339887 - std::floor(i * 0.6180339887));
  return values;
}

// The callable's type is a template parameter, so each lambda can be inlined into the loop.
template <typename F>
void Run(benchmark::State& state, const std::vector<double>& inputs, F f) {
  for (auto _ : state) {
    // Summing uses every result, so no call can be dropped, with one barrier per pass over the
    // inputs.
    double sum = 0.0;
    for (const double x : inputs) sum += f(x);
    benchmark::DoNotOptimize(sum);
  }
  // Counts single calls, so the rate reads as calls per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

const std::vector<double> Angles = Spread(-3000.0, 3000.0, 4096);
const std::vector<double> Exponents = Spread(-30.0, 5.0, 4096);

void BM_ExactSin(benchmark::State& state) { Run(state, Angles, [](double x) { return ExactSin(x); }); }
void BM_LibrarySin(benchmark::State& state) { Run(state, Angles, [](double x) { return std::sin(x); }); }
void BM_ExactExp(benchmark::State& state) { Run(state, Exponents, [](double x) { return ExactExp(x); }); }
void BM_LibraryExp(benchmark::State& state) { Run(state, Exponents, [](double x) { return std::exp(x); }); }
void BM_ExactPowFloat(benchmark::State& state) {
  // Folds the exponent inputs into bases from 0 to 1: -15 becomes 0.5, and its sixth power is
  // 0.015625.
  Run(state, Exponents, [](double x) { return ExactPow(static_cast<float>(std::fabs(x) / 30.0), 6.0f); });
}
void BM_LibraryPowFloat(benchmark::State& state) {
  Run(state, Exponents, [](double x) { return std::pow(static_cast<float>(std::fabs(x) / 30.0), 6.0f); });
}
// The fog tunnel's arctangent, once per traced ray.
void BM_ClassicAtan2(benchmark::State& state) {
  Run(state, Angles, [](double x) { return ClassicAtan2(static_cast<float>(x), 700.0f); });
}
void BM_LibraryAtan2Float(benchmark::State& state) {
  // The second argument stays at 700, so the angles stay within about 1.34 radians either side of
  // zero.
  Run(state, Angles, [](double x) { return std::atan2(static_cast<float>(x), 700.0f); });
}
void BM_ExactAtan2(benchmark::State& state) { Run(state, Angles, [](double x) { return ExactAtan2(x, 700.0); }); }

}  // namespace

BENCHMARK(BM_ExactSin);
BENCHMARK(BM_LibrarySin);
BENCHMARK(BM_ExactExp);
BENCHMARK(BM_LibraryExp);
BENCHMARK(BM_ExactPowFloat);
BENCHMARK(BM_LibraryPowFloat);
BENCHMARK(BM_ClassicAtan2);
BENCHMARK(BM_LibraryAtan2Float);
BENCHMARK(BM_ExactAtan2);
