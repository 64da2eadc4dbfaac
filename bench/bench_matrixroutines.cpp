// Timing of the reference matrix routines on a Fisher-information-sized matrix (p = 7).
#include "bench/minimum.h"
#include "design/fimresult.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A well-conditioned symmetric positive definite 7 × 7 matrix: diagonal 8, off-diagonal 1/(1 + |i − j|).
QVector<QVector<double>> fisherSized()
{
    const int p = 7;
    QVector<QVector<double>> a(p, QVector<double>(p));
    // Strictly diagonally dominant: the middle row's off-diagonal sum is 2·(1/2 + 1/3 + 1/4) ≈
    // 2.17, below 8, so the matrix is positive definite.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            a[i][j] = (i == j) ? 8.0 : 1.0 / (1 + std::abs(i - j));
    return a;
}

void logDetCholesky(benchmark::State &state)
{
    // Built once, before the loop, so only the routine is timed.
    const auto a = fisherSized();
    for (auto _ : state)
        benchmark::DoNotOptimize(fimResult::logDetCholesky(a));
}

void invertCholesky(benchmark::State &state)
{
    const auto a = fisherSized();
    bool ok = false;
    for (auto _ : state) {
        // The result and the flag both go through DoNotOptimize so that neither call nor check is
        // optimised away.
        benchmark::DoNotOptimize(fimResult::invertCholesky(a, ok));
        benchmark::DoNotOptimize(ok);
    }
}

} // namespace

// Five repetitions, reported only as aggregates, including their minimum.
BENCHMARK(logDetCholesky)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);
BENCHMARK(invertCholesky)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
