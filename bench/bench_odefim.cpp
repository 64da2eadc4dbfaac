// Timing of one Fisher information matrix of each ODE model on both solvers: PK models 3 to 6 with an Emax effect,
// and receptor occupancy on a one-compartment PK in closed form; and of the studies whose FIM the unit of time and
// the effect's additive SD may not make costly.
#include "bench/minimum.h"
#include "design/fimresult.h"
#include "tests/design/odeunitstudies.h"
#include "tests/fixtures.h"

#include <benchmark/benchmark.h>

namespace {

// Argument 0: the model (0 to 3 PK models 3 to 6 by mouth with Emax; 4 receptor occupancy, KON 3000 L/mg/h, KOFF
// 0.1 /h, on ka 1 /h, V 10 L, CL 2 L/h); argument 1: the solver. 100 mg at 0 h, nine samples from 0.5 to 72 h.
void fisherInformation(benchmark::State &state)
{
    const int which = int(state.range(0));
    model m;
    parameters p;
    const QVector<double> emax = {2.0, 80.0}; // EC50 (mg/L), EMAX
    switch (which) {
    case 0: // V1, V2, V3, CL, Q1, Q2
        m = pkPdModel(routeExtravascular, pkThreeCompartment, false, pdEmax);
        p = parameterSet(1.0, {10, 20, 30, 2, 5, 2}, 0.0, emax);
        break;
    case 1: // V, Vm, Km
        m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pdEmax);
        p = parameterSet(1.0, {10, 20, 50}, 0.0, emax);
        break;
    case 2: // V1, V2, Vm, Km, Q1
        m = pkPdModel(routeExtravascular, pkTwoCompartmentMm, false, pdEmax);
        p = parameterSet(1.0, {10, 20, 20, 50, 5}, 0.0, emax);
        break;
    case 3: // V1, V2, V3, Vm, Km, Q1, Q2
        m = pkPdModel(routeExtravascular, pkThreeCompartmentMm, false, pdEmax);
        p = parameterSet(1.0, {10, 20, 30, 20, 50, 5, 2}, 0.0, emax);
        break;
    default:
        m = pkModelOf(pkOneCompartment);
        m.route = routeExtravascular;
        makeReceptorOccupancy(m);
        p = parameterSet(1.0, {10, 2}, 0.0, {3000, 0.1});
        break;
    }
    setResidualError(m, 0.1, 0.01, 0.05, 1.0);
    m.odeSolver = int(state.range(1));
    const experimentDesign design = singleDose(100.0, {0.5, 1, 2, 4, 8, 12, 24, 48, 72});
    for (auto _ : state) {
        fimResult r;
        r.computeFim(m, p, design);
        benchmark::DoNotOptimize(r.logDetFim);
    }
}

// Argument 0: the study (unitStudy in its order); argument 1: its time unit, 0 hours or 1 seconds; argument 2: the
// effect's additive SD, 0 for 1 or 1 for the study's small one; argument 3: the solver. A refused FIM is reported as
// an error.
void unitStudyInformation(benchmark::State &state)
{
    const auto which = unitStudy(state.range(0));
    const double sd = state.range(2) == 1 ? smallEffectSd(which) : 1.0;
    unitStudyCase c = unitStudyOf(which, sd, state.range(1) == 0 ? 1.0 : 1.0 / 3600);
    c.m.odeSolver = int(state.range(3));
    for (auto _ : state) {
        fimResult r;
        try {
            r.computeFim(c.m, c.p, c.d);
        } catch (const std::exception &refusal) {
            state.SkipWithError(refusal.what());
            break;
        }
        benchmark::DoNotOptimize(r.logDetFim);
    }
}

void fastestOfFive(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);
}

// Every study in both units on both solvers, at both SDs where it has an effect.
void unitStudies(benchmark::internal::Benchmark *b)
{
    for (int which = 0; which <= int(unitStudy::threeCompartmentsFastAbsorptionToThreeThousandHours); ++which)
        for (int unit : {0, 1})
            for (int sd : {0, 1})
                for (int solver : {0, 1})
                    if (sd == 0 || hasEffect(unitStudy(which)))
                        b->Args({which, unit, sd, solver});
    fastestOfFive(b);
}

} // namespace

BENCHMARK(fisherInformation)->ArgNames({"model", "solver"})->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Apply(fastestOfFive);
BENCHMARK(unitStudyInformation)->ArgNames({"study", "seconds", "smallSd", "solver"})->Apply(unitStudies);

BENCHMARK_MAIN();
