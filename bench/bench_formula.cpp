// Timing of a user PD formula's evaluation, as the simulation and the ODE right-hand side call it.
#include "bench/minimum.h"
#include "model/formulaparser.h"
#include "model/model.h"

#include <benchmark/benchmark.h>

static void evaluateModelSigmoidEmax(benchmark::State &state)
{
    formulaParser parser(QStringLiteral("E0+EMAX*C^HILL/(EC50^HILL+C^HILL)*EXP(0-KD*T)"));
    parser.parse();
    parameters p;
    p.pd.values = {5.0, 80.0, 1.7, 2.5, 0.01};
    const QVector<double> effect{0.0};
    double C = 0.0;
    for (auto _ : state) {
        C += 1e-3;
        benchmark::DoNotOptimize(parser.evaluateModel(1.0, C, effect, p));
    }
}
BENCHMARK(evaluateModelSigmoidEmax)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
