// Drawing the parameter sets of a robust design: 500 sets of 10 parameters, the automatic count's cap. The target
// is under 1 ms per draw of all sets.
#include "bench/minimum.h"
#include "design/random.h"
#include "design/robustparametersets.h"
#include "tests/fixtures.h"

#include <benchmark/benchmark.h>

namespace {

// ka; V1, V2, CL, Q; ke0; E0, EMAX, EC50, HILL.
const parameters guesses = parameterSet(1.2, {10.0, 25.0, 2.0, 1.5}, 0.3, {5.0, 80.0, 2.5, 1.7});

// The normal law takes three random numbers per value, the uniform and log-uniform laws one.
void drawParameterSets500(benchmark::State &state)
{
    const int pkLevel = int(state.range(0));
    const int pdLevel = int(state.range(1));
    QVector<parameters> sets{guesses};
    vuvizSrand(0);
    for (auto _ : state) {
        drawParameterSets(sets, maxSetCount, pkLevel, pdLevel);
        benchmark::DoNotOptimize(sets.last().pd.values.last());
    }
}

} // namespace

BENCHMARK(drawParameterSets500)
    ->ArgNames({"pkLevel", "pdLevel"})
    ->Args({8, 9})   // coefficients of variation 30% and 50%: normal
    ->Args({3, 6})   // plus or minus 50% and 3 decades: uniform and log-uniform
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
