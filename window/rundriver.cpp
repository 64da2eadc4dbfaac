// The run of the optimizer in a worker thread with its progress dialog, and the window-free parts of the page change.
#include "window/rundriver.h"

#include "model/odeintegration.h"
#include "results/progresswait.h"
#include "window/numbertext.h"
#include "window/parametergroups.h"

#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QtConcurrent>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

optimizerRunFunction &installedRunFunction()
{
    static optimizerRunFunction run;
    return run;
}

// Above this share of the total the optimizer is taken to be summarising; Cancel no longer shortens anything.
constexpr double summarisingShare = 0.99;

// After Cancel the best design found so far is evaluated. An evaluation still under way this long (ms) after Cancel,
// or after its own start when the search ended later, is given up: a stiff model takes minutes to evaluate, and
// Cancel is answered within a second whatever the model.
constexpr qint64 abandonAfterMs = 500;

// The closing line of every message of a run that leaves the record as it was.
const QString recordKept = QStringLiteral("\nIt keeps its previous schedule and results.");

// What to do about a simulation of m that ended in `failure` (null: its predictions are not finite). Only a model
// with an ODE part is integrated, so only such a model is told of the solvers; rosenbrock4 may give up too.
QString simulationAdvice(const std::exception *failure, const model &m)
{
    if (!m.pkOde && !m.pdOde)
        return QStringLiteral("  Check the model and its parameter values.");
    const auto *limit = dynamic_cast<const odeStepLimit *>(failure);
    if (limit && limit->solver == 0)
        return QStringLiteral("  Try rosenbrock4: Go to Step 4 => Computation and choose it as the ODE solver.");
    return QStringLiteral("  Check the model and its parameter values, or choose the other ODE solver in Step 4.");
}

// A count in searches done, at `perSearch` per search; at most the run's `searches`.
double searchesDone(int count, int perSearch, int searches)
{
    return std::min(double(count) / perSearch, double(searches));
}

} // namespace

optimizerRunFunction setOptimizerRunFunction(optimizerRunFunction run)
{
    optimizerRunFunction previous = std::move(installedRunFunction());
    installedRunFunction() = std::move(run);
    return previous;
}

QString runDesignOptimizer(designOptimizer *optimizer, model m, QVector<parameters> sets, opt_constrains c)
{
    QString failure;
    try {
        if (installedRunFunction())
            installedRunFunction()(*optimizer, m, sets, c);
        else
            optimizer->run(m, sets, c);
        return failure;
    } catch (const searchMemoryError &e) {
        // A refusal of the grid, not a failure of the model: nothing about the solver helps.
        failure = searchMemoryRefusal(e.need);
    } catch (const std::exception &e) {
        failure = simulationFailureText(e, m);
    } catch (...) {
        failure = QStringLiteral("an unknown error");
    }
    // The polling loop waits for this flag; the result is not to be read, the failure text says so.
    optimizer->finished.store(true, std::memory_order_release);
    return failure;
}

runWork progressTotal(const opt_constrains &c, const QVector<parameters> &sets, int doseAlgorithm, int maxIterations,
                      int maxDosePatterns)
{
    runWork work;
    work.searches = c.optimizeTimes ? 1 : 0;
    if (c.optimizeDoses) {
        if (doseAlgorithm == sequentialDoseSearch) {
            work.searches = 0;
            for (const QVector<double> &levels : c.doseLevels)
                work.searches += levels.size();
        } else {
            double patterns = c.doseLevels.isEmpty() ? 0.0 : 1.0;
            for (const QVector<double> &levels : c.doseLevels)
                patterns *= levels.size();
            work.searches = int(std::min(double(std::max(maxDosePatterns, 0)), patterns));
        }
    }
    // A search that optimises the times counts each of its iterations, one with fixed times counts one step.
    work.stepsPerSearch = c.optimizeTimes ? std::max(maxIterations, 1) : 1;
    work.rowsPerSearch = 0;
    for (const parameters &set : sets)
        work.rowsPerSearch += 1 + flatParameterCount(set);
    work.rowsPerSearch = std::max(work.rowsPerSearch, 1);
    return work;
}

progressDisplay progressAt(const runWork &work, int steps, int rows, qint64 elapsedMs)
{
    progressDisplay display;
    const double done = work.searches > 0
            ? (searchesDone(steps, work.stepsPerSearch, work.searches)
               + searchesDone(rows, work.rowsPerSearch, work.searches))
                    / (2.0 * work.searches)
            : 0.0;
    if (!(done < summarisingShare)) {
        display.counting = false;
        display.label = QStringLiteral("Optimisation finished and summerizing the results.");
        return display;
    }
    display.value = int(std::floor(done * 99));
    // With nothing counted yet there is no pace to go by.
    if (!(done > 0)) {
        display.label = QStringLiteral("Optimisation in progress...");
        return display;
    }
    const double remainingSeconds = elapsedMs / done * (1 - done) / 1000;
    display.label = QStringLiteral("Optimisation in progress... should end in ")
            + QString::number(remainingSeconds, 'g', 6) + QStringLiteral(" sec");
    return display;
}

QString stoppingLabel()
{
    return QStringLiteral("Stopping the optimisation... the best design found so far is being evaluated.");
}

runOutcome runWithProgress(designOptimizer &optimizer, const model &m, const QVector<parameters> &sets,
                           const opt_constrains &c, QProgressDialog &dialog)
{
    const runWork work =
            progressTotal(c, sets, optimizer.doseAlgorithm, optimizer.maxIterations, optimizer.maxDosePatterns);
    QElapsedTimer clock;
    clock.start();

    // The worker runs in a pool of its own, so the global pool stays free for the parallel candidate scoring.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QFuture<QString> future = QtConcurrent::run(&pool, runDesignOptimizer, &optimizer, m, sets, c);

    dialog.setRange(0, 99);
    dialog.setValue(0);
    dialog.setLabelText(QStringLiteral("Optimisation in progress..."));
    QElapsedTimer stoppedEvaluation;
    const auto returned = [&] { return optimizer.finished.load(std::memory_order_acquire) || future.isFinished(); };
    waitWithProgress(dialog, cancelAnswer::stayUpUntilReturned, returned, [&](bool cancelled) {
        if (cancelled && !optimizer.stopRequested.exchange(true, std::memory_order_relaxed))
            dialog.setLabelText(stoppingLabel());
        // A search iteration that ends after Cancel takes nothing from the evaluation's half second.
        if (cancelled && !stoppedEvaluation.isValid() && optimizer.evaluationStarted.load(std::memory_order_relaxed))
            stoppedEvaluation.start();
        if (stoppedEvaluation.isValid() && stoppedEvaluation.elapsed() >= abandonAfterMs)
            optimizer.abandonRequested.store(true, std::memory_order_relaxed);
        if (cancelled)
            return;
        const progressDisplay display =
                progressAt(work, optimizer.progressCount.load(std::memory_order_relaxed),
                           optimizer.gridRows.load(std::memory_order_relaxed), clock.elapsed());
        if (display.counting)
            dialog.setValue(display.value);
        dialog.setLabelText(display.label);
    });

    runOutcome outcome;
    outcome.failure = future.result();
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

finishedRun::finishedRun(const designOptimizer &optimizer, const runOutcome &outcome)
    : failureMessage(runFailureMessage(optimizer, outcome.failure)), result(optimizer.result),
      illConditioned(optimizer.illConditioned), singular(optimizer.singular), elapsedMs(outcome.elapsedMs)
{
}

void releaseSearchTables(designOptimizer &optimizer)
{
    optimizer.gridSensitivities = {};
    optimizer.gridSigma = {};
    optimizer.transitionWeights = {};
}

void returnFreedMemory()
{
    malloc_trim(0);
}

QString simulationFailureText(const std::exception &failure, const model &m)
{
    return QString::fromLocal8Bit(failure.what()) + simulationAdvice(&failure, m);
}

QString simulationFailedMessage(const std::exception_ptr &failure, const model &m)
{
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            return QStringLiteral("The model could not be simulated with these values: ") + simulationFailureText(e, m);
        }
    }
    return QStringLiteral("The model could not be simulated with these values.") + simulationAdvice(nullptr, m);
}

QString runFailureMessage(const designOptimizer &optimizer, const QString &failure)
{
    if (!failure.isEmpty())
        return QStringLiteral("The design could not be evaluated: ") + failure + recordKept;
    if (optimizer.evaluationStopped)
        return QStringLiteral("The optimisation was stopped before a design could be evaluated.") + recordKept;
    if (optimizer.predictionsNotFinite)
        return simulationFailedMessage(nullptr, optimizer.model) + recordKept;
    if (!optimizer.searchFoundNothing)
        return QString();
    if (optimizer.constraints.optimizeDoses && optimizer.doseAlgorithm == randomDoseSearch
        && optimizer.maxDosePatterns <= 0)
        return QStringLiteral("No dose pattern was tried.  Go to Step 4 => Optimization Algorithm and set the Number "
                              "of Maximum Dose Pattern above 0.")
                + recordKept;
    // Candidates tried and none rated: at these values the model cannot tell its parameters apart on any schedule,
    // as with a negative volume or a clearance that empties the body at once.
    return QStringLiteral("No design was found: the Fisher information matrix of every candidate the search tried is "
                          "singular or not a number.  The parameter guesses are the likely cause: check them in Step "
                          "2.")
            + recordKept;
}

int observationCount(const opt_constrains &c)
{
    return c.optimizeTimes ? c.numObs : c.design.observationTimes.size();
}

QString runRefusal(const opt_constrains &c, bool repeatedTimesAllowed)
{
    if (!c.optimizeTimes)
        return QString();
    if (c.numObs <= 0)
        return QStringLiteral("The observation schedule cannot be optimized with 0 observations.  "
                              "Go to Step 3 and set the Total Number of Observations.");
    if (c.timeGrid.isEmpty())
        return QStringLiteral("There is no candidate observation time to choose from.  "
                              "Go to Step 4 => Time Discretization and set the Number of Discrete Time "
                              "or the Discrete Time Scale.");
    // Without repeats the search would put the samples it has no time left for at the last time of the grid.
    QVector<double> times = c.timeGrid;
    std::sort(times.begin(), times.end());
    const int distinct = std::unique(times.begin(), times.end()) - times.begin();
    if (!repeatedTimesAllowed && c.numObs > distinct)
        return QStringLiteral("%1 observations cannot be placed on %2 candidate times without repeats.  Set the Total "
                              "Number of Observations in Step 3 to %2 or less, or go to Step 4 => Time "
                              "Discretization and lay more candidate times or tick Allow Simultaneous Multiple "
                              "Sampling.")
                .arg(c.numObs)
                .arg(distinct);
    return QString();
}

QString searchMemoryRefusal(const searchMemory &need)
{
    if (need.fits())
        return QString();
    return QStringLiteral("The candidate time grid has %1 points; a search over it needs %2 GB of memory, more than "
                          "this computer can give it. Use at most %3 points: Step 4 => Time Discretization.")
            .arg(need.gridPoints)
            .arg(need.bytes / 1e9, 0, 'f', 1)
            .arg(need.largestGrid);
}

QString scheduleTableMessage(const opt_constrains &c, bool timesStored, bool dosesStored)
{
    if (!timesStored)
        return c.optimizeTimes ? QStringLiteral("The observation time bin has not been set properly.")
                               : QStringLiteral("The observation schedule has not been set properly.");
    if (!dosesStored)
        return c.optimizeDoses
                ? QStringLiteral("The upper and lower bounds of the dosing amoount has not been set properly.")
                : QStringLiteral("The dosing schedule has not been set properly.");
    return QString();
}

int whatToOptimizeItem(bool optimizeTimes, bool optimizeDoses)
{
    if (optimizeTimes && optimizeDoses)
        return 2;
    if (optimizeTimes)
        return 0;
    return optimizeDoses ? 1 : 3;
}

QVector<double> previewGrid(const opt_constrains &c)
{
    const QVector<double> &ends = c.optimizeTimes ? c.windowEnds : c.design.observationTimes;
    if (ends.isEmpty())
        return {};
    const double T = *std::max_element(ends.begin(), ends.end());
    QVector<double> grid(100);
    for (int i = 0; i < grid.size(); ++i)
        grid[i] = T * (i + 1) / 100;
    return grid;
}

experimentDesign previewDesign(const opt_constrains &c)
{
    experimentDesign preview = c.design;
    if (c.optimizeDoses) {
        preview.doseAmounts.resize(c.minDoses.size());
        for (int i = 0; i < c.minDoses.size() && i < c.maxDoses.size(); ++i)
            preview.doseAmounts[i] = (c.minDoses[i] + c.maxDoses[i]) * 0.5;
    }
    const QVector<double> grid = previewGrid(c);
    if (!grid.isEmpty())
        preview.observationTimes = grid;
    preview.prepared = true;
    return preview;
}

QStringList compileUserPdModel(model &m, parameters &guesses, const QString &formulaText,
                               const QString &initialText, int interestChoice)
{
    m.pdFormulaText = formulaText;
    m.pdFormula.text = formulaText;
    m.pdFormula.parse();
    if (m.pdOde) {
        m.pdInitialFormula.text = initialText;
        m.pdInitialFormula.parse();
    }
    const QStringList names = m.formulaParameterNames();

    parameterGroup &pd = guesses.pd;
    const int n = names.size();
    pd.names = names;
    pd.count = n;
    pd.interested = QVector<bool>(n, true);
    clearExcludedInterest(pd, parameterSide::pd, interestChoice);
    const int kept = std::min(pd.values.size(), n);
    pd.values.resize(n);
    for (int i = kept; i < n; ++i)
        pd.values[i] = formulaGuess(i + 1);

    m.pdInitial = {finiteOrZero(m.pdInitialValue(guesses))};
    return names;
}

void runSettings::applyTo(designOptimizer &optimizer, int idealThreadCount) const
{
    optimizer.robustCriterion = robustCriterion;
    optimizer.focusCriterion = focusCriterion;
    optimizer.allowRepeatedTimes = allowRepeatedTimes;
    optimizer.samplingAlgorithm = samplingAlgorithm;
    optimizer.doseAlgorithm = doseAlgorithm;
    optimizer.simultaneous = simultaneous;
    optimizer.samplesPerIteration = samplesPerIteration;
    optimizer.maxIterations = maxIterations;
    optimizer.maxDosePatterns = maxDosePatterns;
    optimizer.preferShortDesign = preferShortDesign;
    optimizer.preferShortDesignSize = preferShortDesignSize;
    // Below three threads the pool's overhead outweighs what scoring in parallel saves.
    optimizer.parallel = parallel && idealThreadCount > 2;
}

runSettings readRunSettings(const Ui_MainWindow &ui)
{
    runSettings s;
    s.robustCriterion = ui._4_0_cb_robustCriterion->currentIndex();
    s.focusCriterion = ui._4_1_cb_focusCriterion->currentIndex();
    s.allowRepeatedTimes = ui._4_3_simSampling->isChecked();
    s.samplingAlgorithm = ui._4_5_cb_timeOptAlg->currentIndex();
    s.doseAlgorithm = ui._4_5_cb_doseOptAlg->currentIndex();
    s.simultaneous = ui._4_5_cb_simultaneous->isChecked();
    s.samplesPerIteration = ui._4_5_sb_numInIter->value();
    s.maxIterations = ui._4_5_sb_numMaxIter->value();
    s.maxDosePatterns = ui._4_5_sb_numMaxDosePattern->value();
    s.preferShortDesign = ui._4_5_cb_roughOpt->isChecked();
    s.preferShortDesignSize = ui._4_5_sb_roughOptSize->value();
    s.parallel = ui._4_6_cb_parallel->isChecked();
    return s;
}
