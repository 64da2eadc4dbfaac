// The run driver as the user meets it: from the click on "Optimize" to the results shown in step 5, and from Cancel in
// the progress dialog of a long optimisation to the worker having returned with the best design found so far.
#include "bench/minimum.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"
#include "tests/window/scheduleinput.h"
#include "tests/window/studyinput.h"
#include "window/mainwindow.h"
#include "window/rundriver.h"

#include <QApplication>
#include <QMessageBox>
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

// The example study of the window's tests (extra-vascular doses, one compartment, Emax), 25 parameter sets, four
// samples to place in 0 to 24 h after 100 mg, every other option as the window starts. Each repetition opens a
// working copy of the design (leaving step 5) and runs it again.
void optimizeClickToResults(benchmark::State &state)
{
    dropDebugLines();
    QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
    MainWindow window;
    window.show();
    studyInput::enterExampleStudy(&window);
    studyInput::widget<QSpinBox>(&window, "_4_0_sb_numPara")->setValue(25);
    auto *steps = studyInput::widget<QToolBox>(&window, "toolBox");
    steps->setCurrentIndex(1);
    steps->setCurrentIndex(2);
    scheduleInput::choose(&window, scheduleInput::optimiseTimes);
    scheduleInput::typeRows(scheduleInput::observationTable(&window), {{"0", "24"}});
    studyInput::widget<QSpinBox>(&window, "_3_0_sb_numObs")->setValue(4);
    scheduleInput::typeRows(scheduleInput::doseTable(&window), {{"0", "100"}});

    QElapsedTimer sinceClick;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!question)
            return;
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == QLatin1String("Optimize")) {
                sinceClick.start();
                button->click();
                return;
            }
        }
        question->accept();
    });
    user.start();

    for (auto _ : state) {
        steps->setCurrentIndex(3);
        steps->setCurrentIndex(4);
        state.SetIterationTime(sinceClick.nsecsElapsed() * 1e-9);
        if (!window.designs[window.currentDesign].constraints.design.evaluated)
            state.SkipWithError("the run stored no result");
    }
}

} // namespace

BENCHMARK(optimizeClickToResults)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)->UseManualTime();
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
