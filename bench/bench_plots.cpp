// Benchmarks of drawing both plots for a robust design: 100 parameter sets of the closed-form oral one-compartment
// model with an Emax effect on the 100-point preview grid, drawn with the guesses' bands and the design's markers,
// then both plots replotted. Simulated and drawn, it must stay well under 50 ms; redrawn from the curves kept for
// a design shown before, whatever the model, well under the half second a choice in the design list may take.
#include "bench/minimum.h"
#include "bench/widgetmain.h"
#include "results/curvecache.h"
#include "results/plots.h"
#include "tests/fixtures.h"

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

namespace {

// The model, its 100 sets, the preview design and the five samples drawn.
class robustStudy
{
public:
    robustStudy()
        : m(pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax)),
          // ka (1/h); V (L), CL (L/h); EC50 (mg/L), EMAX. The further sets spread the guesses by up to ±30 %.
          sets(100, parameterSet(1.2, {10.0, 2.0}, 0.0, {4.0, 80.0})),
          // The window's preview: 10 mg at 0 h, 100 times from 0.1 to 10 h.
          preview(singleDose(10.0, evenTimes(100, 0.1))),
          samples({0.5, 1.0, 2.0, 4.0, 8.0})
    {
        setResidualError(m, 0.1, 0.05, 0.0, 10.0);
        for (int i = 1; i < sets.size(); ++i)
            for (parameterGroup *group : sets[i].groups())
                for (double &v : group->values)
                    v *= 0.7 + 0.6 * i / sets.size();
        // About the size the window gives each plot.
        pk.resize(640, 320);
        pd.resize(640, 320);
    }

    void draw(const QVector<predictedCurves> &curves)
    {
        pkPdPlots plots(&pk, &pd, QColor(153, 0, 0, 255));
        plots.clear();
        plots.addPredictions(curves, m);
        plots.addMarkers(samples);
        plots.show();
        benchmark::DoNotOptimize(pk.graphCount());
    }

    model m;
    QVector<parameters> sets;
    experimentDesign preview;
    QVector<double> samples;
    QCustomPlot pk;
    QCustomPlot pd;
};

void previewPlotsOf100ParameterSets(benchmark::State &state)
{
    robustStudy study;
    for (auto _ : state) {
        std::atomic<int> done{0};
        const std::atomic<bool> stop{false};
        study.draw(predictSetCurves(study.m, study.sets, study.preview, done, stop).sets);
    }
}

// A design chosen again: its inputs are compared with those kept, and its curves drawn from what was kept.
void keptPlotsOf100ParameterSets(benchmark::State &state)
{
    robustStudy study;
    curveCache kept;
    kept.curves(study.m, study.sets, study.preview, 1, nullptr);
    for (auto _ : state)
        study.draw(kept.curves(study.m, study.sets, study.preview, 1, nullptr).sets);
}

} // namespace

BENCHMARK(previewPlotsOf100ParameterSets)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", minimum);
BENCHMARK(keptPlotsOf100ParameterSets)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", minimum);

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
