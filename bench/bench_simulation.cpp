// Benchmark of the closed-form design simulation: two-compartment oral model with an Emax PD model,
// three doses and 120 observation times, as the Fisher information simulates a candidate grid.
#include "bench/minimum.h"
#include "tests/fixtures.h"

#include <benchmark/benchmark.h>

namespace {

void closedFormTwoCompartmentOralEmax(benchmark::State &state)
{
    model m = pkPdModel(routeExtravascular, pkTwoCompartment, false, pdEmax);
    // ka (1/h); V1 (L), V2 (L), CL (L/h), Q1 (L/h); EC50 (mg/L), EMAX.
    const parameters p = parameterSet(1.2, {10.0, 30.0, 4.0, 6.0}, 0.0, {2.0, 80.0});
    // 100 mg at 0, 12 and 24 h, observed every 0.4 h up to 48 h.
    const experimentDesign design =
        scheduleOf({0.0, 12.0, 24.0}, {0.0, 0.0, 0.0}, {100.0, 100.0, 100.0}, evenTimes(120, 0.4));

    for (auto _ : state) {
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsEffect.constData());
    }
}

} // namespace

BENCHMARK(closedFormTwoCompartmentOralEmax)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
