// The run driver as the user meets it: from Cancel in the progress dialog of a long optimisation to the worker having
// returned with the best design found so far.
#include "bench/minimum.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"
#include "window/rundriver.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int poolThreads = 8;

// One-compartment oral study: Ka 1/h, V 10 L, CL 2 L/h, SLOPE; 100 mg at 0 h, four samples chosen from 240 grid
// times over 24 h, with the guesses and 24 sets drawn around them (log-normal, CV about 20 %).
class oralStudy
{
public:
    oralStudy()
    {
        m = oralLinearModel();
        m.pdKind = QStringLiteral("Linear");
        const parameters guesses = parameterSet(1.0, {10.0, 2.0}, 0.0, {0.5});
        std::mt19937 generator(20240601u);
        std::normal_distribution<double> normal(0.0, 0.2);
        sets = {guesses};
        while (sets.size() < 25) {
            parameters p = guesses;
            for (parameterGroup *g : p.groups())
                for (double &v : g->values)
                    v *= std::exp(normal(generator));
            sets.append(p);
        }
        c.design = singleDose(100.0, {1, 4, 8, 24});
        searchTimes(c, 24.0, 240, 4);
    }

    ::model m;
    QVector<parameters> sets;
    opt_constrains c;
};

// Cancel is clicked once the run has counted `before` iterations of a search that would take a thousand.
void cancelToWorkerReturn(benchmark::State &state)
{
    dropDebugLines();
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    const oralStudy study;
    const int before = int(state.range(0));
    for (auto _ : state) {
        designOptimizer optimizer;
        optimizer.maxIterations = 1000;
        optimizer.samplesPerIteration = 1000;
        optimizer.parallel = true;
        QProgressDialog dialog;
        QElapsedTimer sinceCancel;
        QTimer user;
        user.setInterval(1);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (sinceCancel.isValid() || optimizer.progressCount.load() < before)
                return;
            sinceCancel.start();
            dialog.findChild<QPushButton *>()->click();
        });
        user.start();
        runWithProgress(optimizer, study.m, study.sets, study.c, dialog);
        state.SetIterationTime(sinceCancel.nsecsElapsed() * 1e-9);
        state.counters["iterations"] = optimizer.progressCount.load();
    }
}

} // namespace

BENCHMARK(cancelToWorkerReturn)->ArgName("iterations before")->Arg(3)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)->UseManualTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
