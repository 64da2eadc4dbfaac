// Whole runs of the design optimizer, serial and in the global thread pool: times only (the README's first study among
// them), times and doses, ODE models, and searches on a fine grid.
#include "bench/minimum.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr int poolThreads = 8;

// Two-compartment model with first-order absorption and a direct Emax effect: Ka (1/h), V1, V2 (L), CL, Q1 (L/h),
// EC50 (mg/L), EMAX. Seven parameters.
::model oralTwoCompartmentEmax()
{
    ::model m = pkPdModel(routeExtravascular, pkTwoCompartment, false, pdEmax);
    m.pdKind = QStringLiteral("Emax");
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    return m;
}

parameters oralTwoCompartmentEmaxGuesses()
{
    return parameterSet(1.0, {10.0, 20.0, 2.0, 1.5}, 0.0, {2.0, 100.0});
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
    c.design = singleDose(100.0, {1, 2, 4, 8, 12, 24});
    searchTimes(c, 24.0, 120, 6);
    return c;
}

// The same with doses at 0 and 12 h, each one of 30 levels (0, then 10 to 200 mg), settled one after the other.
opt_constrains timesAndDoses()
{
    opt_constrains c = timesOnly();
    c.design = scheduleOf({0.0, 12.0}, {0.0, 0.0}, {100.0, 100.0}, c.design.observationTimes);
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
    ::model m = pkModelOf(pkThreeCompartmentMm);
    m.route = routeBolus;
    m.pdKind = QStringLiteral("RO");
    makeReceptorOccupancy(m);
    m.odeSolver = 1;
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    return m;
}

parameters threeCompartmentMichaelisMentenOccupancyGuesses()
{
    return parameterSet(0.0, {10.0, 20.0, 40.0, 20.0, 2.0, 3.0, 1.0}, 0.0, {0.05, 0.2});
}

// Candidates drawn per iteration and iterations of a search.
struct searchSize
{
    int samplesPerIteration = 100;
    int maxIterations = 25;
};

// One run with the mean criterion and the sequential dose search; the steps it counted.
int runOnce(const ::model &m, const QVector<parameters> &sets, const opt_constrains &c, searchSize size, bool parallel)
{
    designOptimizer optimizer;
    optimizer.robustCriterion = robustMean;
    optimizer.focusCriterion = focusDs;
    optimizer.doseAlgorithm = sequentialDoseSearch;
    optimizer.samplesPerIteration = size.samplesPerIteration;
    optimizer.maxIterations = size.maxIterations;
    optimizer.parallel = parallel;
    optimizer.run(m, sets, c);
    benchmark::DoNotOptimize(optimizer.result.criterion);
    return optimizer.progressCount.load();
}

// Arguments: 0 serial, 1 parallel; then 1 when the engine's debug lines are turned on (formatted, then dropped), 0
// under the default logging rules, which leave them off.
void runOptimizer(benchmark::State &state, const ::model &m, const QVector<parameters> &sets,
                  const opt_constrains &c, searchSize size = {})
{
    dropDebugLines();
    QLoggingCategory::setFilterRules(state.range(1) != 0 ? QStringLiteral("vuviz.*.debug=true") : QString());
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    for (auto _ : state)
        state.counters["progress"] = runOnce(m, sets, c, size, state.range(0) != 0);
    QLoggingCategory::setFilterRules(QString());
}

void timesOnlyRun(benchmark::State &state)
{
    runOptimizer(state, oralTwoCompartmentEmax(), setsAround(oralTwoCompartmentEmaxGuesses(), 100), timesOnly());
}

// The README's first study: 100 mg by mouth into one compartment with an Emax effect (Ka 1 /h, V 10 L, CL 2 L/h,
// EC50 2 mg/L, EMAX 100; SD 0.05 + 0.15·C and 5), six samples from 120 grid times over 0 to 24 h, 150 parameter
// sets.
void readmeStudyRun(benchmark::State &state)
{
    ::model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax);
    m.pdKind = QStringLiteral("Emax");
    setResidualError(m, 0.15, 0.05, 0.0, 5.0);
    runOptimizer(state, m, setsAround(parameterSet(1.0, {10.0, 2.0}, 0.0, {2.0, 100.0}), 150), timesOnly());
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

// One-compartment model with Michaelis-Menten elimination, first-order absorption and a direct Emax effect,
// integrated with runge_kutta_dopri5: ka (1/h), V (L), Vm (mg/h), Km (mg), EC50 (mg/L), EMAX. Six parameters.
::model oralMichaelisMentenEmax()
{
    ::model m = pkModelOf(pkOneCompartmentMm);
    m.route = routeExtravascular;
    setPd(m, pdEmax);
    m.pdKind = QStringLiteral("Emax");
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    return m;
}

// A robust design over 100 parameter sets of an ODE model: the grid tables take 700 integrations.
void michaelisMentenRobustRun(benchmark::State &state)
{
    runOptimizer(state, oralMichaelisMentenEmax(),
                 setsAround(parameterSet(1.0, {10.0, 20.0, 50.0}, 0.0, {2.0, 100.0}), 100), timesOnly());
}

// Three observations chosen from 960 grid times over 0 to 24 h (one every 1.5 min) after 100 mg at 0 h.
opt_constrains fineGrid()
{
    opt_constrains c;
    c.design = singleDose(100.0, {1, 2, 4});
    searchTimes(c, 24.0, 960, 3);
    return c;
}

// A local design (one parameter set) with 5000 candidates in each of 100 iterations, serially: drawing the
// candidates costs as much as scoring them.
void localDesignFineGrid(benchmark::State &state)
{
    runOptimizer(state, oralOneCompartmentModel(), {oralOneCompartmentGuesses()}, fineGrid(), {5000, 100});
}

// Three observations chosen from 4800 grid times over 0 to 48 h (one every 0.01 h), 100 candidates in each of 25
// iterations: the walk's set-up would cost more than the search if it summed every column first.
void localDesignFinerGrid(benchmark::State &state)
{
    opt_constrains c;
    c.design = singleDose(100.0, {1, 2, 4});
    searchTimes(c, 48.0, 4800, 3);
    runOptimizer(state, oralOneCompartmentModel(), {oralOneCompartmentGuesses()}, c, {100, 25});
}

// A robust design over 25 parameter sets on the 960-point grid, 200 candidates in each of 60 iterations.
void robustDesignFineGrid(benchmark::State &state)
{
    runOptimizer(state, oralOneCompartmentModel(), setsAround(oralOneCompartmentGuesses(), 25), fineGrid(),
                 {200, 60});
}

// The robust search above without debug lines, serially and then on eight threads, each at its fastest: after a run
// that warms the caches, the memory and the pool's threads, the fastest of three (ms), and the speed-up of the one on
// eight threads over the serial one.
void robustDesignSpeedup(benchmark::State &state)
{
    dropDebugLines();
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    const ::model m = oralOneCompartmentModel();
    const QVector<parameters> sets = setsAround(oralOneCompartmentGuesses(), 25);
    const opt_constrains c = fineGrid();
    for (auto _ : state) {
        double fastest[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
        for (int parallel = 0; parallel < 2; ++parallel) {
            runOnce(m, sets, c, {200, 60}, parallel != 0);
            for (int round = 0; round < 3; ++round) {
                const auto start = std::chrono::steady_clock::now();
                runOnce(m, sets, c, {200, 60}, parallel != 0);
                const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                fastest[parallel] = std::min(fastest[parallel], took.count());
            }
        }
        state.counters["serial_ms"] = fastest[0];
        state.counters["threads8_ms"] = fastest[1];
        state.counters["speedup"] = fastest[0] / fastest[1];
    }
}

// One run per repetition, in milliseconds of real time.
void wholeRuns(benchmark::internal::Benchmark *b, int repetitions)
{
    b->ArgNames({"parallel", "debugLines"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    if (repetitions > 1)
        b->Repetitions(repetitions)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);
}

void fastestOfThree(benchmark::internal::Benchmark *b)
{
    wholeRuns(b, 3);
}

void once(benchmark::internal::Benchmark *b)
{
    wholeRuns(b, 1);
}

} // namespace

BENCHMARK(timesOnlyRun)->Args({0, 1})->Args({1, 1})->Apply(fastestOfThree);
BENCHMARK(readmeStudyRun)->Args({0, 0})->Args({1, 0})->Apply(fastestOfThree);
BENCHMARK(timesAndDosesRun)->Args({0, 1})->Args({1, 1})->Apply(once);
BENCHMARK(odeRun)->Args({0, 1})->Args({1, 1})->Apply(fastestOfThree);
BENCHMARK(michaelisMentenRobustRun)->ArgsProduct({{0, 1}, {1, 0}})->Apply(fastestOfThree);
BENCHMARK(localDesignFineGrid)->Args({0, 1})->Args({0, 0})->Apply(fastestOfThree);
BENCHMARK(localDesignFinerGrid)->ArgsProduct({{0, 1}, {0}})->Apply(fastestOfThree);
BENCHMARK(robustDesignFineGrid)->ArgsProduct({{0, 1}, {1, 0}})->Apply(fastestOfThree);
BENCHMARK(robustDesignSpeedup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
