// The run driver as the user meets it: from the click on "Optimize" to the results shown in step 5, and from Cancel in
// the progress dialog of a long optimisation to the worker having returned with the best design found so far.
#include "bench/minimum.h"
#include "design/robustparametersets.h"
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
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

constexpr int poolThreads = 8;

// Cancel is answered within a second every time, not only at best: its benchmarks report the slowest answer too.
double slowest(const std::vector<double> &times)
{
    return *std::max_element(times.begin(), times.end());
}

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

// The README's first study with the spacing 0.00024: the one-compartment oral model with an Emax effect (Ka 1/h,
// V 10 L, CL 2 L/h, EC50 2 mg/L, EMAX 100), residual SDs 15 % + 0.05 mg/L and 5, 100 mg at 0 h, six samples chosen
// from 100,000 grid times over 24 h, for the guesses and 149 sets drawn within ±30 % (PK) and ±50 % (PD).
class readmeStudy
{
public:
    readmeStudy()
    {
        m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax);
        setResidualError(m, 0.15, 0.05, 0.0, 5.0);
        sets = {parameterSet(1.0, {10.0, 2.0}, 0.0, {2.0, 100.0})};
        drawParameterSets(sets, automaticSetCount(pkLevel, pdLevel), pkLevel, pdLevel);
        c.design = singleDose(100.0, {1, 2, 4, 8, 12, 24});
        searchTimes(c, 24.0, 100000, 6);
    }

    // The dose searched too, sequentially, on three levels from 10 to 100 mg: a time search with its own tables for
    // each level.
    void searchDose()
    {
        c.optimizeDoses = true;
        c.minDoses = {10.0};
        c.maxDoses = {100.0};
        c.buildDoseLevels(3, 3, true);
    }

    static constexpr int pkLevel = 2;   // "within plus or minus 30%"
    static constexpr int pdLevel = 3;   // "within plus or minus 50%"
    ::model m;
    QVector<parameters> sets;
    opt_constrains c;
};

// Runs the README study behind a progress dialog on as many threads as the process may use (`taskset -c 0,1` gives
// two, and then the run scores serially, as the window does below three). Every millisecond the user looks at the
// dialog and clicks Cancel once `cancelNow` says so. The iteration time is from the click to the worker's return;
// without a click, from the start. Counters: the table rows ended by the click, the dialog's value just before it,
// the iterations counted, and for a run not cancelled the remaining time the label estimated when the bar first
// reached 10 % beside the time the run really took from then on.
void runReadmeStudy(benchmark::State &state, const std::function<bool(const designOptimizer &, qint64)> &cancelNow,
                    bool searchDose = false)
{
    dropDebugLines();
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    readmeStudy study;
    if (searchDose)
        study.searchDose();
    const QString estimatePrefix = QStringLiteral("Optimisation in progress... should end in ");
    for (auto _ : state) {
        designOptimizer optimizer;
        optimizer.parallel = QThread::idealThreadCount() > 2;
        QProgressDialog dialog;
        QElapsedTimer sinceStart;
        QElapsedTimer sinceCancel;
        int rowsAtCancel = 0;
        int valueAtCancel = 0;
        double estimateAtTenth = 0;
        qint64 tenthReachedMs = 0;
        QTimer user;
        user.setInterval(1);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!sinceStart.isValid())
                sinceStart.start();
            if (tenthReachedMs == 0 && dialog.value() >= 10 && dialog.labelText().startsWith(estimatePrefix)) {
                tenthReachedMs = sinceStart.elapsed();
                estimateAtTenth = dialog.labelText().mid(estimatePrefix.size()).section(' ', 0, 0).toDouble();
            }
            if (sinceCancel.isValid() || !cancelNow(optimizer, sinceStart.elapsed()))
                return;
            rowsAtCancel = optimizer.gridRows.load();
            valueAtCancel = dialog.value();
            sinceCancel.start();
            dialog.findChild<QPushButton *>()->click();
        });
        user.start();
        QElapsedTimer run;
        run.start();
        runWithProgress(optimizer, study.m, study.sets, study.c, dialog);
        const qint64 runMs = run.elapsed();
        state.SetIterationTime((sinceCancel.isValid() ? sinceCancel.nsecsElapsed() : run.nsecsElapsed()) * 1e-9);
        state.counters["rows at cancel"] = rowsAtCancel;
        state.counters["value at cancel"] = valueAtCancel;
        state.counters["iterations"] = optimizer.progressCount.load();
        if (!sinceCancel.isValid()) {
            state.counters["estimate at 10 % (s)"] = estimateAtTenth;
            state.counters["remaining at 10 % (s)"] = (runMs - tenthReachedMs) * 1e-3;
        }
    }
}

// Cancel `state.range(0)` ms after the start, while the search builds its grid tables.
void cancelInTablePhase(benchmark::State &state)
{
    const qint64 afterMs = state.range(0);
    runReadmeStudy(state, [&](const designOptimizer &optimizer, qint64 elapsedMs) {
        if (elapsedMs >= afterMs && optimizer.progressCount.load() > 0)
            state.SkipWithError("the tables were built before Cancel");
        return elapsedMs >= afterMs;
    });
}

// Cancel once the search has counted `state.range(0)` iterations, while it scores candidates over 150 sets.
void cancelWhileScoring(benchmark::State &state)
{
    const int iterations = int(state.range(0));
    runReadmeStudy(state, [&](const designOptimizer &optimizer, qint64) {
        return optimizer.progressCount.load() >= iterations;
    });
}

// Cancel while the dose search builds the tables of its second level, a quarter of them done.
void cancelInDoseSearchTables(benchmark::State &state)
{
    runReadmeStudy(
            state,
            [](const designOptimizer &optimizer, qint64) {
                const int rowsPerSearch = 150 * 6;
                return optimizer.gridRows.load() >= rowsPerSearch + rowsPerSearch / 4;
            },
            true);
}

// The whole run, for the estimate the label gives in the table phase.
void estimateInTablePhase(benchmark::State &state)
{
    runReadmeStudy(state, [](const designOptimizer &, qint64) { return false; });
}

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
BENCHMARK(cancelInTablePhase)->ArgName("ms before")->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", slowest)->UseManualTime();
BENCHMARK(cancelWhileScoring)->ArgName("iterations before")->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", slowest)->UseManualTime();
BENCHMARK(cancelInDoseSearchTables)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum)->ComputeStatistics("max", slowest)
    ->UseManualTime();
BENCHMARK(estimateInTablePhase)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->UseManualTime();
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
