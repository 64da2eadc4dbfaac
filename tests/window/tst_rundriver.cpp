// Tests of the run driver without the window: the progress total against the steps a real run counts, the
// progress shown, the polling loop with Cancel, worker failures and real runs, the preview design, the user PD model
// compiled on leaving step 1, and the step-4 settings given to the optimizer.
#include "window/rundriver.h"

#include "model/odeintegration.h"
#include "window/parametergroups.h"

#include "tests/commontest.h"
#include "tests/design/searchfixtures.h"

#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>

using namespace searchfixtures;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A bolus study of V 10 L and CL 2 L/h with two doses at 0 and 12 h, additive error 0.1 mg/L.
class bolusStudy
{
public:
    bolusStudy()
    {
        m = bolusModel(0.0, 0.1);
        sets = {bolusParameters(10.0, 2.0)};
        c.design = scheduleOf({0.0, 12.0}, {0.0, 0.0}, {100.0, 100.0}, {1.0, 4.0, 13.0, 16.0});
    }

    void optimizeTimes(int gridPoints, int numObs) { searchTimes(c, 24.0, gridPoints, numObs); }

    void optimizeDoses(int levelsFirst, int levelsSecond)
    {
        c.optimizeDoses = true;
        c.minDoses = {10.0, 10.0};
        c.maxDoses = {100.0, 100.0};
        c.doseLevels = {evenTimes(levelsFirst, 10.0), evenTimes(levelsSecond, 10.0)};
    }

    ::model m;
    QVector<parameters> sets;
    opt_constrains c;
};

QPushButton *cancelButton(QProgressDialog &dialog)
{
    return dialog.findChild<QPushButton *>();
}

// Keeps the run function of the driver replaced for the life of the object.
class installedRun
{
public:
    explicit installedRun(optimizerRunFunction run) { setOptimizerRunFunction(std::move(run)); }
    ~installedRun() { setOptimizerRunFunction(nullptr); }
};

// Waits on the worker until the test has looked at the dialog `more` times after `looks` read as now, so that the
// worker cannot run past the test on a loaded machine; the guard only keeps a failing test from hanging.
void awaitLooks(const std::atomic<int> &looks, int more)
{
    const int seen = looks.load();
    QElapsedTimer waited;
    waited.start();
    while (looks.load() < seen + more && waited.elapsed() < optimisedBuildLimit(5000))
        QThread::msleep(1);
}

// Counts one step every 2 ms until a stop is requested or `steps` are done, then summarises until the dialog has been
// looked at twice more, sets a result and finishes.
void countUntilStopped(designOptimizer &o, int steps, const std::atomic<int> &looks)
{
    for (int i = 0; i < steps && !o.stopRequested.load(); ++i) {
        o.progressCount.fetch_add(1);
        QThread::msleep(2);
    }
    awaitLooks(looks, 2);
    o.result.observationTimes = {1.0};
    o.finished.store(true, std::memory_order_release);
}

// The run whose worker pauses once inside its grid tables, after `rows` rows have ended, until the dialog has been
// looked at twice.
class tablePause
{
public:
    const designOptimizer *optimizer = nullptr;
    const std::atomic<int> *looks = nullptr;
    int rows = 0;
    std::atomic<bool> taken{false};
};

tablePause &pauseInTables()
{
    static tablePause pause;
    return pause;
}

// A direct effect of 0 that makes the pause of pauseInTables.
QVector<double> pausingEffect(double, double, double, QVector<double>)
{
    tablePause &pause = pauseInTables();
    if (pause.optimizer && pause.optimizer->gridRows.load() >= pause.rows && !pause.taken.exchange(true))
        awaitLooks(*pause.looks, 2);
    return {0.0};
}

} // namespace

class tst_rundriver : public QObject
{
    Q_OBJECT

private slots:
    void totalFollowsTheSearchRun_data();
    void totalFollowsTheSearchRun();
    void progressShown_data();
    void progressShown();
    void progressShownWhileRunning_data();
    void progressShownWhileRunning();
    void barMovesWhileARealSearchBuildsItsTables();

    void cancelStopsTheRunAndKeepsTheDialogUp();
    void cancelHonouredWhileNothingIsCounted();
    void progressReadWhileRunning();
    void workerExceptionEndsTheRun_data();
    void workerExceptionEndsTheRun();
    void cancelledRealSearchKeepsItsBestDesign();
    void cancelAnswersAStiffRunWithinASecond_data();
    void cancelAnswersAStiffRunWithinASecond();
    void evaluationGivenUpHalfASecondAfterItsStart_data();
    void evaluationGivenUpHalfASecondAfterItsStart();
    void doseSearchWithoutPatternFoundNothing();
    void runFailureMessages_data();
    void runFailureMessages();
    void searchPastTheMemoryRefusedInTheWindowsWords();
    void simulationFailureTexts_data();
    void simulationFailureTexts();
    void closedFormModelIsToldOfNoSolver();

    void refusalsAndObservationCount_data();
    void refusalsAndObservationCount();
    void scheduleTableMessages_data();
    void scheduleTableMessages();
    void whatToOptimizeItems_data();
    void whatToOptimizeItems();

    void previewGridFromLatestTime_data();
    void previewGridFromLatestTime();
    void previewDesignHasMidRangeDoses();

    void userPdFunction();
    void userPdOde();

    void parallelOnlyAboveTwoThreads_data();
    void parallelOnlyAboveTwoThreads();
};

void tst_rundriver::totalFollowsTheSearchRun_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<int>("levelsFirst");   // 0: doses not optimised
    QTest::addColumn<int>("levelsSecond");
    QTest::addColumn<int>("doseAlgorithm");
    QTest::addColumn<int>("maxPatterns");

    QTest::newRow("times only") << true << 0 << 0 << int(randomDoseSearch) << 100;
    QTest::newRow("sequential doses") << false << 4 << 3 << int(sequentialDoseSearch) << 100;
    QTest::newRow("random doses, every pattern") << false << 4 << 3 << int(randomDoseSearch) << 100;
    QTest::newRow("random doses, pattern limit") << false << 4 << 3 << int(randomDoseSearch) << 5;
    QTest::newRow("times and sequential doses") << true << 3 << 2 << int(sequentialDoseSearch) << 100;
    QTest::newRow("times and random doses") << true << 3 << 2 << int(randomDoseSearch) << 4;
}

// The totals are what a finished run has counted, so the dialog reaches its end exactly when the search does.
void tst_rundriver::totalFollowsTheSearchRun()
{
    QFETCH(bool, times);
    QFETCH(int, levelsFirst);
    QFETCH(int, levelsSecond);
    QFETCH(int, doseAlgorithm);
    QFETCH(int, maxPatterns);

    bolusStudy study;
    study.sets << bolusParameters(12.0, 2.5);
    if (times)
        study.optimizeTimes(12, 2);
    if (levelsFirst > 0)
        study.optimizeDoses(levelsFirst, levelsSecond);

    designOptimizer o;
    o.doseAlgorithm = doseAlgorithm;
    o.maxDosePatterns = maxPatterns;
    o.maxIterations = 3;
    o.samplesPerIteration = 10;
    o.run(study.m, study.sets, study.c);

    const runWork work = progressTotal(study.c, study.sets, doseAlgorithm, o.maxIterations, maxPatterns);
    QCOMPARE(work.searches * work.stepsPerSearch, o.progressCount.load());
    QCOMPARE(work.searches * work.rowsPerSearch, o.gridRows.load());
    QCOMPARE(progressAt(work, o.progressCount.load(), o.gridRows.load(), 1000).counting, false);
}

void tst_rundriver::progressShown_data()
{
    QTest::addColumn<int>("searches");
    QTest::addColumn<int>("stepsPerSearch");
    QTest::addColumn<int>("rowsPerSearch");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<bool>("counting");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");

    const QString noEstimate = QStringLiteral("Optimisation in progress...");
    const QString estimate = QStringLiteral("Optimisation in progress... should end in %1 sec");
    const QString finishing = QStringLiteral("Optimisation finished and summerizing the results.");
    QTest::newRow("nothing counted yet") << 1 << 25 << 6 << 0 << 0 << qint64(300) << true << 0 << noEstimate;
    QTest::newRow("tables half built") << 1 << 25 << 6 << 0 << 3 << qint64(1000) << true << 24 << estimate.arg(3);
    QTest::newRow("tables built") << 1 << 25 << 6 << 0 << 6 << qint64(2000) << true << 49 << estimate.arg(2);
    QTest::newRow("15 of 25 iterations") << 1 << 25 << 6 << 15 << 6 << qint64(1200) << true << 79
                                         << estimate.arg(0.3);
    QTest::newRow("third dose pattern, its tables half built")
            << 4 << 1 << 6 << 2 << 15 << qint64(4500) << true << 55 << estimate.arg(3.5);
    QTest::newRow("counted at once") << 1 << 25 << 6 << 0 << 1 << qint64(0) << true << 8 << estimate.arg(0);
    QTest::newRow("evaluation only") << 0 << 1 << 3 << 0 << 0 << qint64(5000) << true << 0 << noEstimate;
    QTest::newRow("99 % and more") << 1 << 100 << 1 << 99 << 1 << qint64(5000) << false << 0 << finishing;
    QTest::newRow("past the totals") << 1 << 25 << 6 << 30 << 12 << qint64(5000) << false << 0 << finishing;
}

void tst_rundriver::progressShown()
{
    QFETCH(int, searches);
    QFETCH(int, stepsPerSearch);
    QFETCH(int, rowsPerSearch);
    QFETCH(int, steps);
    QFETCH(int, rows);
    QFETCH(qint64, elapsedMs);
    QFETCH(bool, counting);
    QFETCH(int, value);
    QFETCH(QString, label);

    runWork work;
    work.searches = searches;
    work.stepsPerSearch = stepsPerSearch;
    work.rowsPerSearch = rowsPerSearch;
    const progressDisplay shown = progressAt(work, steps, rows, elapsedMs);
    QCOMPARE(shown.counting, counting);
    if (counting)
        QCOMPARE(shown.value, value);
    QCOMPARE(shown.label, label);
}

void tst_rundriver::progressShownWhileRunning_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::newRow("grid tables, then iterations") << true;
    QTest::newRow("evaluation only") << false;
}

// The worker ends the three rows of its grid tables and then counts its iterations, or, evaluating only,
// counts nothing, each after the dialog was looked at twice: the bar moves while the tables are built, and no label
// is without a number.
void tst_rundriver::progressShownWhileRunning()
{
    QFETCH(bool, optimizeTimes);

    bolusStudy study;
    if (optimizeTimes)
        study.optimizeTimes(12, 2);
    std::atomic<int> looks{0};
    installedRun run([&looks](designOptimizer &o, const model &, const QVector<parameters> &,
                              const opt_constrains &c) {
        for (int i = 0; c.optimizeTimes && i < 3; ++i) {
            awaitLooks(looks, 2);
            o.gridRows.fetch_add(1);
        }
        for (int i = 0; c.optimizeTimes && i < o.maxIterations; ++i) {
            awaitLooks(looks, 2);
            o.progressCount.fetch_add(1);
        }
        awaitLooks(looks, 4);
        o.finished.store(true, std::memory_order_release);
    });
    designOptimizer o;
    o.maxIterations = 4;
    QProgressDialog dialog;

    int largestWhileTabulating = 0;
    QStringList labels;
    QTimer reader;
    reader.setInterval(3);
    connect(&reader, &QTimer::timeout, [&] {
        if (o.progressCount.load() == 0)
            largestWhileTabulating = std::max(largestWhileTabulating, dialog.value());
        labels << dialog.labelText();
        looks.fetch_add(1);
    });
    reader.start();
    runWithProgress(o, study.m, study.sets, study.c, dialog);

    QVERIFY(!labels.isEmpty());
    for (const QString &label : qAsConst(labels))
        QVERIFY2(!label.contains("inf") && !label.contains("nan"), qPrintable(label));
    if (optimizeTimes) {
        QCOMPARE(largestWhileTabulating, 49);
    } else {
        labels.removeDuplicates();
        QCOMPARE(labels, QStringList{"Optimisation in progress..."});
    }
}

// A real search over twenty sets of two parameters: its tables have 60 rows. Paused after 30 of them, before any
// candidate is scored, the bar shows half the tables' share of the run.
void tst_rundriver::barMovesWhileARealSearchBuildsItsTables()
{
    bolusStudy study;
    study.optimizeTimes(48, 2);
    for (int i = 1; i < 20; ++i)
        study.sets << bolusParameters(10.0 * (1.0 + 0.01 * i), 2.0);
    study.m.pdFunction = pausingEffect;
    designOptimizer o;
    o.maxIterations = 3;
    o.samplesPerIteration = 10;
    std::atomic<int> looks{0};
    tablePause &pause = pauseInTables();
    pause.optimizer = &o;
    pause.looks = &looks;
    pause.rows = 30;
    pause.taken = false;
    QProgressDialog dialog;

    int largestBeforeScoring = 0;
    QTimer reader;
    reader.setInterval(3);
    connect(&reader, &QTimer::timeout, [&] {
        if (o.progressCount.load() == 0)
            largestBeforeScoring = std::max(largestBeforeScoring, dialog.value());
        looks.fetch_add(1);
    });
    reader.start();
    const runOutcome outcome = runWithProgress(o, study.m, study.sets, study.c, dialog);
    pause.optimizer = nullptr;

    QVERIFY(outcome.failure.isEmpty());
    QVERIFY(pause.taken);
    QCOMPARE(o.progressCount.load(), o.maxIterations);
    // 30 of 60 rows, half of the search's work: a quarter of 99.
    QVERIFY2(largestBeforeScoring >= 24 && largestBeforeScoring <= 49, qPrintable(QString::number(largestBeforeScoring)));
}

void tst_rundriver::cancelStopsTheRunAndKeepsTheDialogUp()
{
    std::atomic<int> looksAfterCancel{0};
    installedRun run([&looksAfterCancel](designOptimizer &o, const model &, const QVector<parameters> &,
                                         const opt_constrains &) { countUntilStopped(o, 100000, looksAfterCancel); });
    designOptimizer o;
    o.maxIterations = 100000;
    opt_constrains c;
    c.optimizeTimes = true;
    QProgressDialog dialog;

    bool clicked = false;
    QStringList labelsAfterCancel;
    bool hiddenAfterCancel = false;
    QTimer user;
    user.setInterval(5);
    connect(&user, &QTimer::timeout, [&] {
        if (!clicked && o.progressCount.load() > 20) {
            cancelButton(dialog)->click();
            clicked = true;
        } else if (clicked) {
            labelsAfterCancel << dialog.labelText();
            hiddenAfterCancel = hiddenAfterCancel || dialog.isHidden();
            looksAfterCancel.fetch_add(1);
        }
    });
    user.start();

    const runOutcome outcome = runWithProgress(o, model(), {parameters()}, c, dialog);

    QVERIFY(outcome.failure.isEmpty());
    QVERIFY(o.stopRequested.load());
    QVERIFY(o.progressCount.load() < 100000);
    QVERIFY(!labelsAfterCancel.isEmpty());
    QVERIFY(!hiddenAfterCancel);
    QCOMPARE(labelsAfterCancel.last(), stoppingLabel());
    QCOMPARE(o.result.observationTimes, QVector<double>{1.0});
}

// An evaluation counts nothing, so the loop never sets a value; events and Cancel are still handled every pass.
void tst_rundriver::cancelHonouredWhileNothingIsCounted()
{
    std::atomic<bool> heard{false};
    installedRun run([&heard](designOptimizer &o, const model &, const QVector<parameters> &, const opt_constrains &) {
        QElapsedTimer waited;
        waited.start();
        while (!o.stopRequested.load() && waited.elapsed() < optimisedBuildLimit(5000))
            QThread::msleep(2);
        heard = o.stopRequested.load();
        o.finished.store(true, std::memory_order_release);
    });
    designOptimizer o;
    QProgressDialog dialog;
    QTimer::singleShot(50, [&] { cancelButton(dialog)->click(); });

    QVERIFY(runWithProgress(o, model(), {parameters()}, opt_constrains(), dialog).failure.isEmpty());
    QVERIFY(heard);
}

void tst_rundriver::progressReadWhileRunning()
{
    std::atomic<int> looks{0};
    installedRun run([&looks](designOptimizer &o, const model &, const QVector<parameters> &,
                              const opt_constrains &) {
        // The grid tables of a set without parameters: its nominal prediction.
        o.gridRows.fetch_add(1);
        for (int i = 0; i < 40; ++i) {
            o.progressCount.fetch_add(1);
            awaitLooks(looks, 2);
        }
        o.finished.store(true, std::memory_order_release);
    });
    designOptimizer o;
    o.maxIterations = 40;
    opt_constrains c;
    c.optimizeTimes = true;
    QProgressDialog dialog;

    QVector<int> values;
    bool modal = true;
    QTimer reader;
    reader.setInterval(3);
    connect(&reader, &QTimer::timeout, [&] {
        values << dialog.value();
        modal = modal && QApplication::activeModalWidget() == &dialog;
        looks.fetch_add(1);
    });
    reader.start();
    runWithProgress(o, model(), {parameters()}, c, dialog);

    QVERIFY(values.size() > 5);
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY(values.last() > 50);
    QVERIFY(values.last() <= 99);
    QCOMPARE(dialog.maximum(), 99);
    QVERIFY(modal);
}

void tst_rundriver::workerExceptionEndsTheRun_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("failure");
    QTest::newRow("odeint's step-size error")
            << true
            << "Max number of iterations exceeded (500). A new step size was not found.  Check the model and its "
               "parameter values.";
    QTest::newRow("anything else") << false << "an unknown error";
}

void tst_rundriver::workerExceptionEndsTheRun()
{
    QFETCH(bool, standard);
    QFETCH(QString, failure);

    installedRun run([standard](designOptimizer &o, const model &, const QVector<parameters> &,
                                const opt_constrains &) {
        o.progressCount.fetch_add(3);
        QThread::msleep(30);
        if (standard)
            throw std::overflow_error("Max number of iterations exceeded (500). A new step size was not found.");
        throw 42;
    });
    designOptimizer o;
    QProgressDialog dialog;
    const runOutcome outcome = runWithProgress(o, model(), {parameters()}, opt_constrains(), dialog);

    QCOMPARE(outcome.failure, failure);
    QVERIFY(o.finished.load(std::memory_order_acquire));
}

// A long real search stopped by Cancel still evaluates the best schedule found in the iterations it made.
void tst_rundriver::cancelledRealSearchKeepsItsBestDesign()
{
    bolusStudy study;
    study.optimizeTimes(240, 3);
    designOptimizer o;
    o.maxIterations = 1000;
    o.samplesPerIteration = 2000;
    QProgressDialog dialog;
    QTimer user;
    user.setInterval(5);
    connect(&user, &QTimer::timeout, [&] {
        if (o.progressCount.load() >= 2 && cancelButton(dialog))
            cancelButton(dialog)->click();
    });
    user.start();

    const runOutcome outcome = runWithProgress(o, study.m, study.sets, study.c, dialog);

    QVERIFY(outcome.failure.isEmpty());
    QVERIFY(o.progressCount.load() < 1000);
    const experimentDesign &best = o.result;
    QCOMPARE(best.observationTimes.size(), 3);
    for (double t : best.observationTimes)
        QVERIFY(study.c.timeGrid.contains(t));
    QVERIFY(std::isfinite(best.logDetFim));
    QCOMPARE(best.relativeErrors.size(), 2);
    QVERIFY(!o.searchFoundNothing);
}

// Receptor occupancy with KON 1e4 L/mg/h on the default (explicit) solver after 100 mg by mouth every 12 h for two
// days, over 10 parameter sets: one set's FIM takes some thirty million evaluations of its rate, a fraction of a
// second in each dosing interval. Cancelled while the search computes its grid tables, the run has nothing to
// evaluate; cancelled during an evaluation, the run gives that up half a second later. Either way every integration
// under way ends within its step of the request, the driver returns within a second of the click (as a generous
// limit checks) and the record is left as it was.
void tst_rundriver::cancelAnswersAStiffRunWithinASecond_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::newRow("sampling-time search") << true;
    QTest::newRow("evaluation only") << false;
}

void tst_rundriver::cancelAnswersAStiffRunWithinASecond()
{
    QFETCH(bool, optimizeTimes);
    ::model m = pkPdModel(routeExtravascular, pkOneCompartment, false, nullptr);
    countedOccupancy::makeModel(m);
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    QVector<parameters> sets;
    for (int i = 0; i < 10; ++i)
        sets.append(parameterSet(1.0 + 0.02 * i, {10.0 - 0.1 * i, 2.0 + 0.05 * i}, 0.0, {1e4, 0.2}));
    const QVector<double> doseTimes = QVector<double>{0.0} + evenTimes(4, 12.0);
    opt_constrains c;
    c.design = scheduleOf(doseTimes, QVector<double>(5, 0.0), QVector<double>(5, 100.0), {1.0, 4.0, 12.0});
    if (optimizeTimes)
        searchTimes(c, 24.0, 48, 3);
    designOptimizer o;
    o.parallel = true;
    // The search ends its integrations at the stop request, the evaluation at the request to give it up.
    const countedOccupancy counted(optimizeTimes ? o.stopRequested : o.abandonRequested);

    QProgressDialog dialog;
    QElapsedTimer sinceCancel;
    QTimer user;
    user.setInterval(5);
    connect(&user, &QTimer::timeout, [&] {
        if (!sinceCancel.isValid() && counted.total() > 0 && cancelButton(dialog)) {
            cancelButton(dialog)->click();
            sinceCancel.start();
        }
    });
    user.start();
    const runOutcome outcome = runWithProgress(o, m, sets, c, dialog);

    QVERIFY(sinceCancel.isValid());
    QVERIFY2(counted.afterTheRequest() < 10000, qPrintable(QString::number(counted.afterTheRequest())));
    QVERIFY2(sinceCancel.elapsed() < optimisedBuildLimit(2000), qPrintable(QString::number(sinceCancel.elapsed())));
    QVERIFY(outcome.failure.isEmpty());
    QVERIFY(o.evaluationStopped);
    QVERIFY(runFailureMessage(o, outcome.failure).startsWith(
            QStringLiteral("The optimisation was stopped before a design could be evaluated.")));
}

// After Cancel the search ends its iteration, however long that takes, and the evaluation that follows has half a
// second before it is given up: a quick one is kept, a slow one is given up at the earliest half a second after its
// start and long before it would end (a generous limit checks how long after).
void tst_rundriver::evaluationGivenUpHalfASecondAfterItsStart_data()
{
    QTest::addColumn<int>("iterationMs");
    QTest::addColumn<int>("evaluationMs");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("slow iteration, quick evaluation") << 800 << 100 << false;
    QTest::newRow("quick iteration, slow evaluation") << 0 << int(optimisedBuildLimit(10000)) << true;
}

void tst_rundriver::evaluationGivenUpHalfASecondAfterItsStart()
{
    QFETCH(int, iterationMs);
    QFETCH(int, evaluationMs);
    QFETCH(bool, givenUp);

    qint64 evaluated = -1;
    installedRun run([&](designOptimizer &o, const model &, const QVector<parameters> &, const opt_constrains &) {
        while (!o.stopRequested.load())
            QThread::msleep(2);
        QThread::msleep(iterationMs);
        // The clock starts before the driver can see the evaluation begin.
        QElapsedTimer evaluation;
        evaluation.start();
        o.evaluationStarted = true;
        while (!o.abandonRequested.load() && evaluation.elapsed() < evaluationMs)
            QThread::msleep(2);
        evaluated = evaluation.elapsed();
        o.finished.store(true, std::memory_order_release);
    });
    designOptimizer o;
    QProgressDialog dialog;
    QTimer::singleShot(50, [&] { cancelButton(dialog)->click(); });
    runWithProgress(o, model(), {parameters()}, opt_constrains(), dialog);

    QCOMPARE(o.abandonRequested.load(), givenUp);
    if (givenUp)
        QVERIFY2(evaluated >= 500 && evaluated < optimisedBuildLimit(2000), qPrintable(QString::number(evaluated)));
}

// A random dose search allowed no pattern tries none and finds no design: the run says which setting to change.
void tst_rundriver::doseSearchWithoutPatternFoundNothing()
{
    bolusStudy study;
    study.optimizeDoses(3, 3);
    for (int patterns : {4, 0}) {
        designOptimizer o;
        o.doseAlgorithm = randomDoseSearch;
        o.maxDosePatterns = patterns;
        runOutcome outcome;
        outcome.failure = runDesignOptimizer(&o, study.m, study.sets, study.c);
        const finishedRun run(o, outcome);
        QCOMPARE(run.failureMessage,
                 patterns > 0 ? QString()
                              : QStringLiteral("No dose pattern was tried.  Go to Step 4 => Optimization Algorithm "
                                               "and set the Number of Maximum Dose Pattern above 0.\nIt keeps its "
                                               "previous schedule and results."));
    }
}

// What a finished run that stores nothing says, the worker's failure first; a run with a usable result says nothing.
void tst_rundriver::runFailureMessages_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("notFinite");
    QTest::addColumn<bool>("foundNothing");
    QTest::addColumn<QString>("message");

    const QString kept = QStringLiteral("\nIt keeps its previous schedule and results.");
    const QString stopped = QStringLiteral("The optimisation was stopped before a design could be evaluated.") + kept;
    QTest::newRow("completed") << QString() << false << false << false << QString();
    QTest::newRow("worker failure, before everything")
            << "the ODE solver could not advance beyond 1 h into a dosing interval." << true << true << true
            << "The design could not be evaluated: the ODE solver could not advance beyond 1 h into a dosing "
               "interval." + kept;
    QTest::newRow("stopped before an evaluation") << QString() << true << true << false << stopped;
    QTest::newRow("predictions not finite")
            << QString() << false << true << false
            << "The model could not be simulated with these values.  Check the model and its parameter values." + kept;
    QTest::newRow("search found no design")
            << QString() << false << false << true
            << "No design was found: the Fisher information matrix of every candidate the search tried is singular "
               "or not a number.  The parameter guesses are the likely cause: check them in Step 2." + kept;
}

void tst_rundriver::runFailureMessages()
{
    QFETCH(QString, failure);
    QFETCH(bool, stopped);
    QFETCH(bool, notFinite);
    QFETCH(bool, foundNothing);
    QFETCH(QString, message);

    designOptimizer o;
    o.evaluationStopped = stopped;
    o.predictionsNotFinite = notFinite;
    o.searchFoundNothing = foundNothing;
    o.constraints.optimizeDoses = true;
    o.doseAlgorithm = randomDoseSearch;
    o.maxDosePatterns = 10;
    QCOMPARE(runFailureMessage(o, failure), message);
}

// A search past the memory that reaches the run (the window checks the same estimate first) is refused in the
// window's words, and an integrated model is told nothing of its solver: the grid is at fault.
void tst_rundriver::searchPastTheMemoryRefusedInTheWindowsWords()
{
    ::model m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pdNone);
    setResidualError(m, 0.1, 0.05, 0.0, 1.0);
    const QVector<parameters> sets{parameterSet(0.8, {20, 200, 10}, 0.0)};
    opt_constrains c;
    c.design = scheduleOf({0, 12}, {0, 0}, {}, {});
    c.minDoses = {10, 10};
    c.maxDoses = {100, 100};
    c.optimizeDoses = true;
    c.buildDoseLevels(3, 3, true);
    searchTimes(c, 24.0, 80000, 100);
    designOptimizer o;
    o.maxIterations = 1000;
    const searchMemory need(o, m, sets, c);
    if (need.fits())
        QSKIP("this computer has the memory for the search");

    const QString failure = runDesignOptimizer(&o, m, sets, c);
    QCOMPARE(failure, searchMemoryRefusal(need));
    QVERIFY(o.finished.load(std::memory_order_acquire));
}

// Why a simulation failed, in a run and in the preview, or that its predictions are not finite (no failure): the
// solver's own words, then the way forward that fits them. Only a model with an ODE part is told of the solvers.
void tst_rundriver::simulationFailureTexts_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<bool>("pkOde");
    QTest::addColumn<bool>("pdOde");
    QTest::addColumn<QString>("advice");

    const QString stiff =
            QStringLiteral("  Try rosenbrock4: Go to Step 4 => Computation and choose it as the ODE solver.");
    const QString otherSolver =
            QStringLiteral("  Check the model and its parameter values, or choose the other ODE solver in Step 4.");
    const QString check = QStringLiteral("  Check the model and its parameter values.");
    const std::exception_ptr tooStiff = std::make_exception_ptr(odeStepLimit(0, 0.0257));
    const std::exception_ptr odeint = std::make_exception_ptr(
            std::overflow_error("Max number of iterations exceeded (500). A new step size was not found."));
    QTest::newRow("ODE PK too stiff for the explicit solver") << tooStiff << true << false << stiff;
    QTest::newRow("ODE PD too stiff for the explicit solver") << tooStiff << false << true << stiff;
    QTest::newRow("too fast for the stiff solver")
            << std::make_exception_ptr(odeStepLimit(1, 0.0094)) << true << false << otherSolver;
    QTest::newRow("time no longer moves") << std::make_exception_ptr(odeStalled(1.0)) << false << true << otherSolver;
    QTest::newRow("odeint's step-size error") << odeint << true << true << otherSolver;
    QTest::newRow("ODE predictions not finite") << std::exception_ptr() << false << true << otherSolver;
    QTest::newRow("closed form, an error") << odeint << false << false << check;
    QTest::newRow("closed form, predictions not finite") << std::exception_ptr() << false << false << check;
}

void tst_rundriver::simulationFailureTexts()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(bool, pkOde);
    QFETCH(bool, pdOde);
    QFETCH(QString, advice);

    model m;
    m.pkOde = pkOde;
    m.pdOde = pdOde;
    if (!failure) {
        QCOMPARE(simulationFailedMessage(failure, m),
                 "The model could not be simulated with these values." + advice);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        const QString reason = QString::fromLocal8Bit(e.what());
        QCOMPARE(simulationFailureText(e, m), reason + advice);
        QCOMPARE(simulationFailedMessage(failure, m),
                 "The model could not be simulated with these values: " + reason + advice);
    }
}

// Doses of 1e308 mg into 0.5 L on the closed-form model give concentrations that are not finite; nothing is
// integrated, so the message names no solver.
void tst_rundriver::closedFormModelIsToldOfNoSolver()
{
    bolusStudy study;
    study.sets = {bolusParameters(0.5, 0.01)};
    study.c.design.doseAmounts = {1e308, 1e308};
    designOptimizer o;
    o.run(study.m, study.sets, study.c);
    QCOMPARE(runFailureMessage(o, QString()),
             QStringLiteral("The model could not be simulated with these values.  Check the model and its parameter "
                            "values.\nIt keeps its previous schedule and results."));
}

void tst_rundriver::refusalsAndObservationCount_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<int>("numObs");
    QTest::addColumn<int>("gridPoints");
    QTest::addColumn<int>("timesTwice");   // grid times present twice, as a single-time window on a spaced point
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("observations");

    const QString noCandidate = QStringLiteral(
            "There is no candidate observation time to choose from.  Go to Step 4 => Time Discretization and set the "
            "Number of Discrete Time or the Discrete Time Scale.");
    const QString thirteenOnTwelve = QStringLiteral(
            "13 observations cannot be placed on 12 candidate times without repeats.  Set the Total Number of "
            "Observations in Step 3 to 12 or less, or go to Step 4 => Time Discretization and lay more candidate "
            "times or tick Allow Simultaneous Multiple Sampling.");
    QTest::newRow("times optimised") << true << 3 << 12 << 0 << false << QString() << 3;
    QTest::newRow("times optimised, no observation")
        << true << 0 << 12 << 0 << false
        << "The observation schedule cannot be optimized with 0 observations.  Go to Step 3 and set the Total Number "
           "of Observations."
        << 0;
    QTest::newRow("times optimised, empty grid") << true << 3 << 0 << 0 << false << noCandidate << 3;
    QTest::newRow("as many observations as candidate times") << true << 12 << 12 << 0 << false << QString() << 12;
    QTest::newRow("more observations than candidate times") << true << 13 << 12 << 0 << false << thirteenOnTwelve
                                                            << 13;
    QTest::newRow("more observations than candidate times, repeats allowed")
        << true << 13 << 12 << 0 << true << QString() << 13;
    QTest::newRow("a time present twice counts once") << true << 13 << 12 << 1 << false << thirteenOnTwelve << 13;
    QTest::newRow("own times, count left at 0") << false << 0 << 0 << 0 << false << QString() << 4;
}

void tst_rundriver::refusalsAndObservationCount()
{
    QFETCH(bool, times);
    QFETCH(int, numObs);
    QFETCH(int, gridPoints);
    QFETCH(int, timesTwice);
    QFETCH(bool, repeats);
    QFETCH(QString, refusal);
    QFETCH(int, observations);

    bolusStudy study;
    if (times)
        study.optimizeTimes(gridPoints, numObs);
    if (gridPoints == 0)
        study.c.timeGrid.clear();
    for (int i = 0; i < timesTwice; ++i)
        study.c.timeGrid.insert(i, study.c.timeGrid[i]);
    study.c.numObs = numObs;

    QCOMPARE(runRefusal(study.c, repeats), refusal);
    QCOMPARE(observationCount(study.c), observations);
}

void tst_rundriver::scheduleTableMessages_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<bool>("timesStored");
    QTest::addColumn<bool>("dosesStored");
    QTest::addColumn<QString>("message");

    QTest::newRow("both stored") << true << true << true << true << QString();
    QTest::newRow("observation times") << false << false << false << true
                                       << "The observation schedule has not been set properly.";
    QTest::newRow("time bins") << true << false << false << true
                               << "The observation time bin has not been set properly.";
    QTest::newRow("dose schedule") << false << false << true << false
                                   << "The dosing schedule has not been set properly.";
    QTest::newRow("dose bounds") << false << true << true << false
                                 << "The upper and lower bounds of the dosing amoount has not been set properly.";
    QTest::newRow("both, the later check's text") << false << true << false << false
                                                  << "The observation schedule has not been set properly.";
}

void tst_rundriver::scheduleTableMessages()
{
    QFETCH(bool, times);
    QFETCH(bool, doses);
    QFETCH(bool, timesStored);
    QFETCH(bool, dosesStored);
    QFETCH(QString, message);

    opt_constrains c;
    c.optimizeTimes = times;
    c.optimizeDoses = doses;
    QCOMPARE(scheduleTableMessage(c, timesStored, dosesStored), message);
}

void tst_rundriver::whatToOptimizeItems_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<int>("item");
    QTest::newRow("times") << true << false << 0;
    QTest::newRow("doses") << false << true << 1;
    QTest::newRow("both") << true << true << 2;
    QTest::newRow("neither") << false << false << 3;
}

void tst_rundriver::whatToOptimizeItems()
{
    QFETCH(bool, times);
    QFETCH(bool, doses);
    QFETCH(int, item);
    QCOMPARE(whatToOptimizeItem(times, doses), item);
}

void tst_rundriver::previewGridFromLatestTime_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::addColumn<QVector<double>>("windowEnds");
    QTest::addColumn<QVector<double>>("observations");
    QTest::addColumn<double>("latest");

    // The record keeps the windows and the times of both modes: the mode chosen decides.
    QTest::newRow("window ends") << true << QVector<double>{2, 24, 8} << QVector<double>{30} << 24.0;
    QTest::newRow("own times") << false << QVector<double>{2, 24, 8} << QVector<double>{0.5, 12, 3} << 12.0;
}

void tst_rundriver::previewGridFromLatestTime()
{
    QFETCH(bool, optimizeTimes);
    QFETCH(QVector<double>, windowEnds);
    QFETCH(QVector<double>, observations);
    QFETCH(double, latest);

    opt_constrains c;
    c.optimizeTimes = optimizeTimes;
    c.windowEnds = windowEnds;
    c.design.observationTimes = observations;
    const QVector<double> grid = previewGrid(c);
    QCOMPARE(grid.size(), 100);
    QVERIFY(sameValue(grid.first(), latest / 100, relative(1e-15)));
    QCOMPARE(grid.last(), latest);
    for (int i = 0; i < 100; ++i)
        QVERIFY(sameValue(grid[i], latest * (i + 1) / 100, relative(1e-15)));
}

void tst_rundriver::previewDesignHasMidRangeDoses()
{
    bolusStudy study;
    study.optimizeDoses(3, 3);
    study.c.design.doseAmounts.clear();
    study.c.minDoses = {10.0, 0.0};
    study.c.maxDoses = {30.0, 50.0};

    const experimentDesign preview = previewDesign(study.c);
    QCOMPARE(preview.doseAmounts, (QVector<double>{20.0, 25.0}));
    QCOMPARE(preview.doseTimes, study.c.design.doseTimes);
    QCOMPARE(preview.observationTimes.last(), 16.0);
    QVERIFY(preview.prepared);

    study.c.optimizeDoses = false;
    study.c.design.doseAmounts = {5.0, 7.0};
    QCOMPARE(previewDesign(study.c).doseAmounts, (QVector<double>{5.0, 7.0}));
}

void tst_rundriver::userPdFunction()
{
    model m;
    m.pdModel = 1;
    m.pdKind = QStringLiteral("UserDefined_function");
    m.userFormula = true;
    parameters guesses;

    QStringList names = compileUserPdModel(m, guesses, QStringLiteral("Emax*C/(EC50+C) + base"), QString(), interestAll);
    QCOMPARE(names, (QStringList{"EMAX", "EC50", "BASE"}));
    QCOMPARE(guesses.pd.names, names);
    QCOMPARE(guesses.pd.count, 3);
    QCOMPARE(guesses.pd.values, (QVector<double>{0.766, 1.532, 3 * 0.766}));
    QCOMPARE(guesses.pd.interested, QVector<bool>(3, true));
    QCOMPARE(m.pdFormulaText, QStringLiteral("Emax*C/(EC50+C) + base"));
    // E(t=0) = BASE, since C is 0 then.
    QVERIFY(sameValue(m.pdInitial.value(0), 3 * 0.766, relative(1e-15)));

    // Positions that had a value keep it; the group is cut to the formula's parameters.
    guesses.pd.values = {5.0, 50.0, 7.0};
    names = compileUserPdModel(m, guesses, QStringLiteral("BASE + SLOPE*C"), QString(), interestPkOnly);
    QCOMPARE(names, (QStringList{"BASE", "SLOPE"}));
    QCOMPARE(guesses.pd.values, (QVector<double>{5.0, 50.0}));
    QCOMPARE(guesses.pd.interested, QVector<bool>(2, false));
    QCOMPARE(m.pdInitial, QVector<double>{5.0});
    QCOMPARE(m.pdFormula.evaluateModelCopy(0.0, 2.0, guesses), 105.0);
}

void tst_rundriver::userPdOde()
{
    model m;
    m.pdModel = 2;
    m.pdKind = QStringLiteral("UserDefined_ODE");
    m.pdOde = true;
    m.userFormula = true;
    parameters guesses;
    guesses.pd.values = {2.0};

    const QStringList names = compileUserPdModel(m, guesses, QStringLiteral("KIN - KOUT*E"),
                                                 QStringLiteral("BASE*2"), interestPdOnly);
    QCOMPARE(names, (QStringList{"KIN", "KOUT", "BASE"}));
    QCOMPARE(guesses.pd.values, (QVector<double>{2.0, 1.532, 3 * 0.766}));
    // The initial condition reads its own parameter, not the first of dE/dt.
    QVERIFY(sameValue(m.pdInitial.value(0), 2 * 3 * 0.766, relative(1e-15)));
    QCOMPARE(m.pdInitialFormula.text, QStringLiteral("BASE*2"));
    QVERIFY(!m.pdInitialFormula.postfix.isEmpty());

    // A start value that is no number is stored as 0, as the E(t=0) editor stores it.
    compileUserPdModel(m, guesses, QStringLiteral("KIN - KOUT*E"), QStringLiteral("BASE/0"), interestAll);
    QCOMPARE(m.pdInitial, QVector<double>{0.0});
}

void tst_rundriver::parallelOnlyAboveTwoThreads_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("parallel");
    QTest::newRow("ticked, 8 threads") << true << 8 << true;
    QTest::newRow("ticked, 3 threads") << true << 3 << true;
    QTest::newRow("ticked, 2 threads") << true << 2 << false;
    QTest::newRow("unticked, 8 threads") << false << 8 << false;
}

void tst_rundriver::parallelOnlyAboveTwoThreads()
{
    QFETCH(bool, ticked);
    QFETCH(int, threads);
    QFETCH(bool, parallel);

    runSettings s;
    s.robustCriterion = robustMedian;
    s.focusCriterion = focusFixUninterested;
    s.allowRepeatedTimes = true;
    s.samplingAlgorithm = randomSampling;
    s.doseAlgorithm = sequentialDoseSearch;
    s.samplesPerIteration = 40;
    s.maxIterations = 7;
    s.maxDosePatterns = 9;
    s.preferShortDesignSize = 0.5;
    s.parallel = ticked;
    designOptimizer o;
    s.applyTo(o, threads);

    QCOMPARE(o.parallel, parallel);
    QCOMPARE(o.robustCriterion, int(robustMedian));
    QCOMPARE(o.focusCriterion, int(focusFixUninterested));
    QVERIFY(o.allowRepeatedTimes);
    QCOMPARE(o.samplingAlgorithm, int(randomSampling));
    QCOMPARE(o.doseAlgorithm, int(sequentialDoseSearch));
    QCOMPARE(o.samplesPerIteration, 40);
    QCOMPARE(o.maxIterations, 7);
    QCOMPARE(o.maxDosePatterns, 9);
    QVERIFY(!o.preferShortDesign);
    QCOMPARE(o.preferShortDesignSize, 0.5);
}

QTEST_MAIN(tst_rundriver)
#include "tst_rundriver.moc"
