// The design optimizer: run settings, the searches it drives, candidate scoring and the run's summary.
#pragma once

#include "design/fimresult.h"
#include "design/optconstrains.h"
#include "design/robustaggregation.h"
#include "model/experimentdesign.h"
#include "model/model.h"

#include <QVector>

#include <atomic>
#include <functional>

// Item indices of the step-4 combo boxes (the robust criterion's are with its aggregation).
enum focusCriterionMode { focusDs = 0, focusFixUninterested = 1 };
enum samplingSearchAlgorithm { randomSampling = 0, weightedRandomWalk = 1 };
enum doseSearchAlgorithm { sequentialDoseSearch = 0, randomDoseSearch = 1 };

// Work item of one candidate in the parallel scoring. The grid tables are the optimizer's, read only,
// and outlive every item; the index lists and modes are copies.
class parallelFIMCalcData
{
public:
    QVector<int> indices;
    const QVector<QVector<QVector<double>>> *sensitivities = nullptr;
    const QVector<QVector<double>> *sigma = nullptr;
    QVector<QVector<double>> uninterestedIndices;
    QVector<QVector<double>> interestedIndices;
    int robustCriterion = robustMean;
    int focusCriterion = focusDs;
};

// The candidate's criterion computed from the item alone, as the blocks scored in the global thread pool compute it.
double fimWorker(parallelFIMCalcData item);

// Record for evaluateFimTask: the FIM of `design` for `parameterSet`, with its sensitivities and sigma.
class fimTask
{
public:
    fimResult result;
    ::model model;
    parameters parameterSet;
    experimentDesign design;
    QVector<QVector<double>> sensitivities;
    QVector<double> sigma;
};

void evaluateFimTask(fimTask &task);

// Turns a model, its parameter sets and the constraints into an evaluated, and where asked optimised, design.
// Runs in a worker thread; the GUI thread reads progressCount, gridSimulations, evaluationStarted and finished, and
// writes stopRequested and abandonRequested only. Once finished reads true (acquire), result and the flags after it
// are final.
class designOptimizer
{
public:
    // Throws searchMemoryError, before anything of the search is allocated, when the search does not fit in memory.
    void run(const ::model &m, const QVector<parameters> &sets, const opt_constrains &c);
    void summarizeResults(QVector<fimResult> r);

    // Sampling-time search; the design argument is unused, the search works on c's design.
    experimentDesign optimizeSamplingTimes(experimentDesign design, opt_constrains c, QVector<parameters> sets);
    // Dose search over c's dose levels; every pattern is scored by a sampling-time search.
    experimentDesign optimizeDoses(experimentDesign design, opt_constrains c, QVector<parameters> sets);

    // The candidate's criterion over all parameter sets from the grid tables, with one debug line.
    double criterionOverParameterSets(QVector<int> indices, const QVector<QVector<QVector<double>>> *sensitivities,
                                      const QVector<QVector<double>> *sigma) const;
    // The criterion of a candidate schedule as the best score of a dose search at those times.
    double evaluateTimesWithDoses(QVector<int> indices, opt_constrains c, QVector<parameters> sets);

    // The work item of a candidate: its indices, the grid tables and copies of the lists and modes.
    parallelFIMCalcData workItem(const QVector<int> &indices) const;
    // Writes the candidates (and work items, when parallel) first … first + count − 1 of an iteration; called for
    // disjoint ranges, possibly on several threads at once.
    using candidateFiller = std::function<void(int first, int count)>;
    // Scores one iteration's candidates into scores (candidate order): by a dose search each when simultaneous,
    // as fimWorker does, over blocks of items handed to the global thread pool, when parallel, else serially. A
    // filler, when given, writes the candidates and items before they are scored: block by block in the threads
    // that score them when parallel, all at once on the calling thread otherwise.
    void scoreCandidates(const QVector<QVector<int>> &candidates, const QVector<parallelFIMCalcData> &items,
                         const opt_constrains &c, const QVector<parameters> &sets, QVector<double> &scores,
                         const candidateFiller &fill = candidateFiller());

    QVector<QVector<QVector<double>>> gridSensitivities;
    QVector<QVector<double>> transitionWeights;
    QVector<QVector<double>> gridSigma;
    experimentDesign result;
    ::model model;
    opt_constrains constraints;
    int robustCriterion = robustMean;
    int samplingAlgorithm = weightedRandomWalk;
    int doseAlgorithm = sequentialDoseSearch;
    bool simultaneous = false;
    bool allowRepeatedTimes = false;
    int samplesPerIteration = 100;
    int maxIterations = 25;
    int maxDosePatterns = 0;
    QVector<QVector<double>> uninterestedIndices;
    QVector<QVector<double>> interestedIndices;
    int focusCriterion = focusDs;
    std::atomic<int> progressCount{0};
    // Tasks of the grid tables ended so far, each a parameter set's nominal prediction or a parameter's row of
    // sensitivities, on every time of a search's grid; the window counts the tables in the progress by them.
    std::atomic<int> gridSimulations{0};
    std::atomic<bool> finished{false};
    // Ends the searches at their next check, the integrations of their grid tables included; the best design found
    // so far is then evaluated.
    std::atomic<bool> stopRequested{false};
    // Gives up that evaluation too, at its next parameter set or integration step.
    std::atomic<bool> abandonRequested{false};
    // Set by the worker as the final evaluation begins.
    std::atomic<bool> evaluationStarted{false};
    bool parallel = false;
    // Warnings, under every robust criterion: a set's FIM inverse failed its check; a set had no FIM, or no set had
    // a usable inverse.
    bool illConditioned = false;
    bool singular = false;
    // The run was stopped before its design was evaluated (its search had scored none, or the evaluation was given
    // up): result is not to be used.
    bool evaluationStopped = false;
    // A prediction of the evaluated design is not finite for some parameter set: the model could not be simulated
    // with these values, whatever the FIM says.
    bool predictionsNotFinite = false;
    bool preferShortDesign = true;
    double preferShortDesignSize = 0.01;
};
