// Whole runs of the design optimizer, serial and in the global thread pool: times only, times and doses, and an
// ODE model.
#include "design/designoptimizer.h"
#include "model/pdfunctions.h"

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int poolThreads = 8;

parameterGroup group(const QStringList &names, const QVector<double> &values)
{
    parameterGroup g;
    g.names = names;
    g.count = names.size();
    g.values = values;
    g.interested = QVector<bool>(names.size(), true);
    return g;
}

// Two-compartment model with first-order absorption and a direct Emax effect: Ka (1/h), V1, V2 (L), CL, Q1 (L/h),
// EC50 (mg/L), EMAX. Seven parameters.
::model oralTwoCompartmentEmax()
{
    ::model m;
    m.route = routeExtravascular;
    m.pkModel = pkTwoCompartment;
    m.pkStates = 4;
    m.pdStates = 1;
    m.pdKind = QStringLiteral("Emax");
    m.pdInitial = {0.0};
    m.pdFunction = pdEmax;
    m.pkPropSd = 0.1;
    m.pkAddSd = 0.05;
    m.pdPropSd = 0.0;
    m.pdAddSd = 2.0;
    return m;
}

parameters oralTwoCompartmentEmaxGuesses()
{
    parameters p;
    p.administration = group({"KA"}, {1.0});
    p.pk = group({"V1", "V2", "CL", "Q1"}, {10.0, 20.0, 2.0, 1.5});
    p.pd = group({"EC50", "EMAX"}, {2.0, 100.0});
    return p;
}

// The guesses and count - 1 sets drawn around them, log-normal with a CV of about 20 %, from a fixed seed.
QVector<parameters> setsAround(const parameters &guesses, int count)
{
    std::mt19937 generator(20240601u);
    std::normal_distribution<double> normal(0.0, 0.2);
    QVector<parameters> sets{guesses};
    for (int s = 1; s < count; ++s) {
        parameters p = guesses;
        for (parameterGroup *g : {&p.administration, &p.pk, &p.effectCompartment, &p.pd})
            for (double &v : g->values)
                v *= std::exp(normal(generator));
        sets.append(p);
    }
    return sets;
}

// Six observations chosen from 120 grid times over 0 to 24 h, after 100 mg at 0 h.
opt_constrains timesOnly()
{
    opt_constrains c;
    c.windowStarts = {0.0};
    c.windowEnds = {24.0};
    c.buildTimeGrid(120, 0.0);
    c.numObs = 6;
    c.optimizeTimes = true;
    c.design.doseTimes = {0.0};
    c.design.infusionDurations = {0.0};
    c.design.doseAmounts = {100.0};
    c.design.observationTimes = {1, 2, 4, 8, 12, 24};
    return c;
}

// The same with doses at 0 and 12 h, each one of 30 levels (0, then 10 to 200 mg), settled one after the other.
opt_constrains timesAndDoses()
{
    opt_constrains c = timesOnly();
    c.design.doseTimes = {0.0, 12.0};
    c.design.infusionDurations = {0.0, 0.0};
    c.design.doseAmounts = {100.0, 100.0};
    c.minDoses = {10.0, 10.0};
    c.maxDoses = {200.0, 200.0};
    c.optimizeDoses = true;
    c.buildDoseLevels(29, 3, true);
    return c;
}

// Three-compartment model with Michaelis-Menten elimination and receptor occupancy, integrated with
// rosenbrock4: V1, V2, V3 (L), Vm (mg/h), Km (mg/L), Q1, Q2 (L/h), Kon, Koff. Nine parameters.
::model threeCompartmentMichaelisMentenOccupancy()
{
    ::model m;
    m.route = routeBolus;
    m.pkModel = pkThreeCompartmentMm;
    m.pkOde = true;
    m.pkStates = 5;
    m.pdOde = true;
    m.pdStates = 1;
    m.pdKind = QStringLiteral("RO");
    m.pdInitial = {0.0};
    m.pdFunction = pdReceptorOccupancy;
    m.pdDerivative = pdReceptorOccupancyDerivative;
    m.odeSolver = 1;
    m.pkPropSd = 0.1;
    m.pkAddSd = 0.05;
    m.pdPropSd = 0.0;
    m.pdAddSd = 2.0;
    return m;
}

parameters threeCompartmentMichaelisMentenOccupancyGuesses()
{
    parameters p;
    p.pk = group({"V1", "V2", "V3", "VM", "KM", "Q1", "Q2"}, {10.0, 20.0, 40.0, 20.0, 2.0, 3.0, 1.0});
    p.pd = group({"KON", "KOFF"}, {0.05, 0.2});
    return p;
}

void discardDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

void runOptimizer(benchmark::State &state, const ::model &m, const QVector<parameters> &sets,
                  const opt_constrains &c)
{
    qInstallMessageHandler(discardDebugLines);
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    for (auto _ : state) {
        designOptimizer optimizer;
        optimizer.robustCriterion = robustMean;
        optimizer.focusCriterion = focusDs;
        optimizer.doseAlgorithm = sequentialDoseSearch;
        optimizer.parallel = state.range(0) != 0;
        optimizer.run(m, sets, c);
        benchmark::DoNotOptimize(optimizer.result.criterion);
        state.counters["progress"] = optimizer.progressCount.load();
    }
}

void timesOnlyRun(benchmark::State &state)
{
    runOptimizer(state, oralTwoCompartmentEmax(), setsAround(oralTwoCompartmentEmaxGuesses(), 100), timesOnly());
}

void timesAndDosesRun(benchmark::State &state)
{
    runOptimizer(state, oralTwoCompartmentEmax(), setsAround(oralTwoCompartmentEmaxGuesses(), 100),
                 timesAndDoses());
}

void odeRun(benchmark::State &state)
{
    runOptimizer(state, threeCompartmentMichaelisMentenOccupancy(),
                 {threeCompartmentMichaelisMentenOccupancyGuesses()}, timesOnly());
}

double minimum(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

} // namespace

// Argument: 0 serial, 1 parallel.
BENCHMARK(timesOnlyRun)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)->UseRealTime();
BENCHMARK(timesAndDosesRun)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(1)->UseRealTime();
BENCHMARK(odeRun)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)->UseRealTime();

BENCHMARK_MAIN();
