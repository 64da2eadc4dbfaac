// Timing of one design simulation on the ODE path: three-compartment Michaelis-Menten PK with receptor occupancy.
#include "design/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Oral doses of 100 mg at 0, 24 and 48 h, observed every 0.6 h up to 72 h (120 times).
experimentDesign threeDoses()
{
    experimentDesign design;
    design.doseTimes = {0.0, 24.0, 48.0};
    design.doseAmounts = {100.0, 100.0, 100.0};
    design.infusionDurations = {0.0, 0.0, 0.0};
    for (int i = 1; i <= 120; ++i)
        design.observationTimes.append(0.6 * i);
    return design;
}

parameterGroup group(const QVector<double> &values)
{
    parameterGroup g;
    g.count = values.size();
    g.values = values;
    g.interested = QVector<bool>(values.size(), true);
    return g;
}

void simulateMmReceptorOccupancy(benchmark::State &state)
{
    parameters p;
    p.administration = group({1.0});                          // ka (1/h)
    p.pk = group({10.0, 20.0, 30.0, 20.0, 50.0, 5.0, 2.0});   // V1, V2, V3 (L), Vm, Km, Q1, Q2 (L/h)
    p.pd = group({0.05, 0.3});                                // KON, KOFF

    model m;
    m.route = routeExtravascular;
    m.pkModel = pkThreeCompartmentMm;
    m.pkStates = 5;
    m.pkOde = true;
    m.pdKind = "RO";
    m.pdOde = true;
    m.pdStates = 1;
    m.pdInitial = {0.0};
    m.pdFunction = pdReceptorOccupancy;
    m.pdDerivative = pdReceptorOccupancyDerivative;
    m.odeSolver = int(state.range(0));

    const experimentDesign design = threeDoses();
    for (auto _ : state) {
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsEffect.constData());
    }
}

double minimum(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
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
