// Benchmark of redrawing both preview plots for a robust design: 100 parameter sets of the closed-form oral
// one-compartment model with an Emax effect, each simulated on the 100-point preview grid and drawn with the
// guesses' bands and the design's markers, then both plots replotted. It must stay well under 50 ms.
#include "bench/minimum.h"
#include "results/plots.h"
#include "tests/fixtures.h"

#include <QApplication>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

namespace {

void previewPlotsOf100ParameterSets(benchmark::State &state)
{
    QCustomPlot pk;
    QCustomPlot pd;
    // About the size the window gives each plot.
    pk.resize(640, 320);
    pd.resize(640, 320);
    pkPdPlots plots(&pk, &pd, QColor(153, 0, 0, 255));

    model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax);
    setResidualError(m, 0.1, 0.05, 0.0, 10.0);
    // ka (1/h); V (L), CL (L/h); EC50 (mg/L), EMAX. The further sets spread the guesses by up to ±30 %.
    const parameters guesses = parameterSet(1.2, {10.0, 2.0}, 0.0, {4.0, 80.0});
    QVector<parameters> sets(100, guesses);
    for (int i = 1; i < sets.size(); ++i)
        for (parameterGroup *group : sets[i].groups())
            for (double &v : group->values)
                v *= 0.7 + 0.6 * i / sets.size();
    // The window's preview: 10 mg at 0 h, 100 times from 0.1 to 10 h; the design samples five times.
    const experimentDesign preview = singleDose(10.0, evenTimes(100, 0.1));
    const QVector<double> samples = {0.5, 1.0, 2.0, 4.0, 8.0};

    for (auto _ : state) {
        plots.clear();
        plots.addPredictions(m, sets, preview);
        plots.addMarkers(samples);
        plots.show();
        benchmark::DoNotOptimize(pk.graphCount());
    }
}

} // namespace

BENCHMARK(previewPlotsOf100ParameterSets)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", minimum);

int main(int argc, char **argv)
{
    // Drawing needs a GUI application; without a display it draws offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
