// The run started on entering step 5 (worker function, progress and polling loop) and the parts of the page
// change that need no window: the preview design, the user PD model compiled on leaving step 1, the step-4 settings.
#pragma once

#include "design/designoptimizer.h"
#include "design/optconstrains.h"
#include "design/searchmemory.h"
#include "model/experimentdesign.h"
#include "model/model.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <exception>
#include <functional>

class QProgressDialog;
class Ui_MainWindow;

// Runs the optimizer on the worker's own copies. Whatever the run throws (odeint gives up on a step size with a
// std::exception, the ODE module on a model it cannot integrate) is caught here: finished is set all the same and
// the text naming the failure is returned (for a search past the memory, the window's own refusal of the grid); an
// empty text means the run completed.
QString runDesignOptimizer(designOptimizer *optimizer, model m, QVector<parameters> sets, opt_constrains c);

// What runDesignOptimizer calls in place of designOptimizer::run. Tests install one that throws or that counts
// progress at their pace; installing an empty function restores designOptimizer::run. Returns the function replaced.
using optimizerRunFunction =
        std::function<void(designOptimizer &, const model &, const QVector<parameters> &, const opt_constrains &)>;
optimizerRunFunction setOptimizerRunFunction(optimizerRunFunction run);

// The work a run counts as it goes: `searches` sampling-time searches, each of which ends `rowsPerSearch` rows of
// its grid tables and then counts `stepsPerSearch` steps. An evaluation alone makes no search.
class runWork
{
public:
    int searches = 0;
    int stepsPerSearch = 1;
    int rowsPerSearch = 1;
};

// The work of a run as the optimizer will really do it. Searches: one when only the times are optimised; one per
// dose pattern tried when the doses are: the summed level counts of the doses for the sequential dose search,
// min(maximum patterns, product of the level counts) for the random one. Steps per search: the iterations I when the
// times are optimised, else one. Rows per search: for each parameter set, its predictions and one per parameter.
runWork progressTotal(const opt_constrains &c, const QVector<parameters> &sets, int doseAlgorithm, int maxIterations,
                      int maxDosePatterns);

// The dialog's value (0 to 99) and label after `steps` steps and `rows` table rows of `work`, `elapsedMs` ms
// after the start. A search's grid tables count as much as its steps: either can take the longer, the tables on a
// grid of many times or for many parameter sets, the steps with many candidates per iteration. While nothing is
// counted the label gives no estimate; while less than 99 % is done it estimates the remaining time; from then on the
// run is summarising.
class progressDisplay
{
public:
    bool counting = true;
    int value = 0;
    QString label;
};
progressDisplay progressAt(const runWork &work, int steps, int rows, qint64 elapsedMs);

// The label shown from Cancel until the optimizer returns with the best design found so far.
QString stoppingLabel();

// Polls the run of `optimizer` on copies of m, sets and c in a worker thread of its own, every 10 ms: shows the
// progress in `dialog`, turns its Cancel into a stop request, gives up the evaluation of the best design when it has
// not ended half a second after Cancel or after its start, and returns when the worker has returned.
class runOutcome
{
public:
    QString failure;     // empty when the run completed
    qint64 elapsedMs = 0;
};
runOutcome runWithProgress(designOptimizer &optimizer, const model &m, const QVector<parameters> &sets,
                           const opt_constrains &c, QProgressDialog &dialog);

// What the window keeps of a finished run of `optimizer`, ended as `outcome` tells: why the record keeps its previous
// schedule and results (runFailureMessage; empty when the result is to be stored), the design found, the two warnings
// and the time taken. Taken, it lets the optimizer and the grid tables of its searches go before anything is shown.
class finishedRun
{
public:
    finishedRun() = default;
    finishedRun(const designOptimizer &optimizer, const runOutcome &outcome);

    QString failureMessage;
    experimentDesign result;
    bool illConditioned = false;
    bool singular = false;
    qint64 elapsedMs = 0;
};

// Lets go of the grid tables that a finished run leaves in `optimizer`, for an optimizer that stays; its settings,
// result and flags stay as they are.
void releaseSearchTables(designOptimizer &optimizer);

// Hands back to the system the memory that the C library keeps of what a run freed. The grid tables are rows of up to
// megabytes each (two values per candidate time); once such rows have been freed, the library takes the next ones
// from its heaps rather than mapping each apart, and keeps their pages when they are freed: on 100,000 candidate times
// each run would otherwise leave gigabytes behind.
void returnFreedMemory();

// Why a simulation of `m` ended in `failure`, as a run tells it: the solver's own words, then what to do. A model
// too stiff for the explicit solver is told to try the stiff one; any other failure to check the model, and where the
// model is integrated (an ODE PK or PD part), to try the other solver.
QString simulationFailureText(const std::exception &failure, const model &m);

// What the window says where it draws, tabulates or evaluates predictions of `m` that could not be computed: the
// failure that ended their simulation and what to do, as above, or, for a null `failure`, that they are not finite.
QString simulationFailedMessage(const std::exception_ptr &failure, const model &m);

// Why the finished run of `optimizer` leaves the record as it was (`failure` the worker's text, empty when it
// completed): a failure, a stop before any design was evaluated, predictions that are not finite, or a search that
// found no design (a random dose search allowed no pattern, or the guesses leave every candidate without
// information). Empty when the result is to be stored.
QString runFailureMessage(const designOptimizer &optimizer, const QString &failure);

// The number of observations a design will have: the count asked for when times are optimised, else its own.
int observationCount(const opt_constrains &c);

// Why a run that optimises the observation times cannot start (no observation to place, no candidate time, more
// observations than candidate times while a time may not be repeated); empty when it can.
QString runRefusal(const opt_constrains &c, bool repeatedTimesAllowed);

// Why a run whose search needs more memory than the machine can give cannot start; empty when it fits.
QString searchMemoryRefusal(const searchMemory &need);

// The message shown when a step-3 table could not be stored: the schedule check's text for the table that failed
// (the observation table's when both did).
QString scheduleTableMessage(const opt_constrains &c, bool timesStored, bool dosesStored);

// Item of the step-3 choice "what to optimise" for the record's two flags.
int whatToOptimizeItem(bool optimizeTimes, bool optimizeDoses);

// The 100 preview times T/100, 2T/100, ..., T, T the latest window end when the observation times are optimised,
// else the latest observation time; empty when there is none.
QVector<double> previewGrid(const opt_constrains &c);
// The design drawn by the preview plots after step 3: the record's, with mid-range doses when doses are
// optimised and the preview grid as its observation times.
experimentDesign previewDesign(const opt_constrains &c);

// Leaving step 1 with a user PD model (function or ODE): compiles the editor texts into m, rebuilds the PD group of
// the guesses from the formulas' parameter names (kept values stay, new ones get the formula guess of their
// position; flags by the step-2 interest choice) and sets the PD initial value. Returns the names to list.
QStringList compileUserPdModel(model &m, parameters &guesses, const QString &formulaText,
                               const QString &initialText, int interestChoice);

// The step-4 options a run is configured with.
class runSettings
{
public:
    // Copies the settings into the optimizer; parallel scoring only on a machine with more than two threads.
    void applyTo(designOptimizer &optimizer, int idealThreadCount) const;

    int robustCriterion = 0;
    int focusCriterion = 0;
    bool allowRepeatedTimes = false;
    int samplingAlgorithm = 0;
    int doseAlgorithm = 0;
    bool simultaneous = false;
    int samplesPerIteration = 0;
    int maxIterations = 0;
    int maxDosePatterns = 0;
    bool preferShortDesign = false;
    double preferShortDesignSize = 0.0;
    bool parallel = false;
};
runSettings readRunSettings(const Ui_MainWindow &ui);
