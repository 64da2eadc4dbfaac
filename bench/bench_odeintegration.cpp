// Timing of one design simulation on the ODE path: three-compartment Michaelis-Menten PK with receptor occupancy.
#include "bench/minimum.h"
#include "tests/fixtures.h"

#include <benchmark/benchmark.h>

namespace {

void simulateMmReceptorOccupancy(benchmark::State &state)
{
    // ka (1/h); V1, V2, V3 (L), Vm, Km, Q1, Q2 (L/h); KON, KOFF.
    const parameters p = parameterSet(1.0, {10.0, 20.0, 30.0, 20.0, 50.0, 5.0, 2.0}, 0.0, {0.05, 0.3});

    model m = pkModelOf(pkThreeCompartmentMm);
    m.route = routeExtravascular;
    m.pdKind = "RO";
    makeReceptorOccupancy(m);
    m.odeSolver = int(state.range(0));

    // Oral doses of 100 mg at 0, 24 and 48 h, observed every 0.6 h up to 72 h (120 times).
    const experimentDesign design =
        scheduleOf({0.0, 24.0, 48.0}, {0.0, 0.0, 0.0}, {100.0, 100.0, 100.0}, evenTimes(120, 0.6));
    for (auto _ : state) {
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsEffect.constData());
    }
}

} // namespace

// Argument 0: runge_kutta_dopri5; 1: rosenbrock4.
BENCHMARK(simulateMmReceptorOccupancy)
    ->ArgName("solver")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
