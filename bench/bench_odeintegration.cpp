// Timing of design simulations on the ODE path: three-compartment Michaelis-Menten PK with receptor occupancy,
// receptor occupancy on a one-compartment PK in closed form against the same PK integrated as an ODE, and the
// explicit stepper's cost per step on a long interval of a non-stiff model.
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

// rosenbrock4 evaluates the Jacobian, and with it this derivative, once per attempted step.
int jacobianEvaluations = 0;

QVector<double> countedReceptorOccupancyDerivative(double t, double C, double E, QVector<double> values)
{
    ++jacobianEvaluations;
    return pdReceptorOccupancyDerivative(t, C, E, values);
}

// Receptor occupancy (KON 0.05, KOFF 0.3) after 100 mg by mouth into one compartment (ka 1.2 /h, V 10 L,
// CL 2 L/h), observed every 0.25 h up to 25 h. Argument 0: the PK in closed form, only the effect integrated;
// 1: the same PK as PK model 3 with no flow to its peripheral compartments, integrated with the effect.
void receptorOccupancySteps(benchmark::State &state)
{
    const bool pkAsOde = state.range(0) != 0;
    model m = pkModelOf(pkAsOde ? pkThreeCompartment : pkOneCompartment);
    m.route = routeExtravascular;
    m.pdKind = "RO";
    makeReceptorOccupancy(m);
    m.pdDerivative = countedReceptorOccupancyDerivative;
    m.odeSolver = 1;
    const parameters p = parameterSet(1.2, pkAsOde ? QVector<double>{10.0, 1.0, 1.0, 2.0, 0.0, 0.0}
                                                   : QVector<double>{10.0, 2.0},
                                      0.0, {0.05, 0.3});
    const experimentDesign design = singleDose(100.0, evenTimes(100, 0.25));
    for (auto _ : state) {
        jacobianEvaluations = 0;
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsEffect.constData());
        state.counters["steps"] = jacobianEvaluations;
    }
}

// runge_kutta_dopri5 on a non-stiff model that takes many steps: 100 mg by mouth (ka 1 /h) into a three-compartment
// linear PK (V1 10, V2 20, V3 30 L, CL 2, Q1 5, Q2 2 L/h) seen through an effect compartment at ke0 100 /h, observed
// every 30 h up to 3000 h. The effect compartment keeps the steps to 0.03 h, some 1e5 of them, so the figure is the
// stepper's own cost per step.
void explicitStepsOfALongInterval(benchmark::State &state)
{
    model m = pkModelOf(pkThreeCompartment);
    m.route = routeExtravascular;
    m.effectCompartment = true;
    m.odeSolver = 0;
    const parameters p = parameterSet(1.0, {10.0, 20.0, 30.0, 2.0, 5.0, 2.0}, 100.0);
    const experimentDesign design = singleDose(100.0, evenTimes(100, 30.0));
    for (auto _ : state) {
        m.simulate(design, p);
        benchmark::DoNotOptimize(m.obsConcentration.constData());
    }
}

// Five repetitions in microseconds, reported by their minimum.
void fastestOfFive(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);
}

} // namespace

// Argument 0: runge_kutta_dopri5; 1: rosenbrock4.
BENCHMARK(simulateMmReceptorOccupancy)->ArgName("solver")->Arg(0)->Arg(1)->Apply(fastestOfFive);
BENCHMARK(receptorOccupancySteps)->ArgName("pkAsOde")->Arg(0)->Arg(1)->Apply(fastestOfFive);
BENCHMARK(explicitStepsOfALongInterval)->Apply(fastestOfFive);

BENCHMARK_MAIN();
