// Benchmark of the closed-form design simulation: two-compartment oral model with an Emax PD model,
// three doses and 120 observation times, as the Fisher information simulates a candidate grid.
#include "design/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

parameterGroup group(const QVector<double> &values)
{
    parameterGroup g;
    g.count = values.size();
    g.values = values;
    g.interested = QVector<bool>(values.size(), true);
    return g;
}

void closedFormTwoCompartmentOralEmax(benchmark::State &state)
{
    model m;
    m.route = routeExtravascular;
    m.pkModel = pkTwoCompartment;
    m.pkStates = 4;
    m.pdStates = 1;
    m.pdInitial = {0.0};
    m.pdFunction = pdEmax;

    parameters p;
    p.administration = group({1.2});            // ka (1/h)
    p.pk = group({10.0, 30.0, 4.0, 6.0});       // V1 (L), V2 (L), CL (L/h), Q1 (L/h)
    p.pd = group({2.0, 80.0});                  // EC50 (mg/L), EMAX

    experimentDesign design;
    design.doseTimes = {0.0, 12.0, 24.0};       // h
    design.infusionDurations = {0.0, 0.0, 0.0};
    design.doseAmounts = {100.0, 100.0, 100.0}; // mg
    for (int i = 1; i <= 120; ++i)
        design.observationTimes.append(i * 0.4);   // 0.4 to 48 h

    for (auto _ : state) {
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsEffect.constData());
    }
}

} // namespace

BENCHMARK(closedFormTwoCompartmentOralEmax)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });

BENCHMARK_MAIN();
