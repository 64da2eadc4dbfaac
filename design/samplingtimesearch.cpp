// The sampling-time search: observation schedules drawn from the candidate grid, scored, the best one kept.
#include "design/designoptimizer.h"

#include "design/foreachindex.h"
#include "design/random.h"
#include "design/samplingwalk.h"
#include "model/enginelog.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Candidate i replaces a best unless the best is at least as large: the earlier of equal scores stays, minus
// infinity never wins, a NaN score wins and is replaced by whatever follows.
bool replaces(double score, double best)
{
    return !(best >= score);
}

// The grid tables of every parameter set from the FIM of D, one set per task of the global pool when inPool: the
// simulation keeps no shared state, its ODE integration included. Each set is computed alone and stored at its own
// index, so the tables are the same either way.
void computeGridTables(const ::model &m, const QVector<parameters> &sets, const experimentDesign &D, bool inPool,
                       QVector<QVector<QVector<double>>> &sensitivities, QVector<QVector<double>> &sigma)
{
    sensitivities.resize(sets.size());
    sigma.resize(sets.size());
    QVector<QVector<double>> *J = sensitivities.data();
    QVector<double> *S = sigma.data();
    forEachIndex(sets.size(), inPool, [&](int s) {
        fimResult grid;
        ::model working = m;
        grid.computeFim(working, sets[s], D);
        J[s] = grid.sensitivities;
        S[s] = grid.sigma;
    });
}

} // namespace

experimentDesign designOptimizer::optimizeSamplingTimes(experimentDesign, opt_constrains c, QVector<parameters> sets)
{
    c.design.evaluated = true;
    // Every search starts from the same generator state, so equal inputs give equal designs.
    vuvizSrand(0);

    const int G = c.timeGrid.size();
    const int n = c.numObs;
    if (c.optimizeTimes && (G == 0 || n <= 0)) {
        // Nothing to choose from or nothing to choose: the design stays as it is, and unusable.
        progressCount.fetch_add(std::max(maxIterations, 0), std::memory_order_relaxed);
        c.design.criterion = minusInfinity;
        return c.design;
    }

    // The model is simulated here only: once per parameter set on every time the candidates may pick.
    experimentDesign D = c.design;
    if (c.optimizeTimes)
        D.observationTimes = c.timeGrid;
    D.prepared = true;
    computeGridTables(model, sets, D, parallel, gridSensitivities, gridSigma);

    if (!c.optimizeTimes) {
        QVector<int> own(c.design.observationTimes.size());
        std::iota(own.begin(), own.end(), 0);
        c.design.criterion = criterionOverParameterSets(own, &gridSensitivities, &gridSigma);
        progressCount.fetch_add(1, std::memory_order_relaxed);
        return c.design;
    }

    transitionWeights = QVector<QVector<double>>(G, QVector<double>(G, 1.0));
    samplingWalk walk(transitionWeights, allowRepeatedTimes);
    const int N = std::max(samplesPerIteration, 0);
    // The first draw of every slot only advances the generator.
    for (int i = 0; i < N; ++i)
        walk.firstIndex();

    QVector<QVector<int>> candidates(N);
    QVector<parallelFIMCalcData> items(parallel && !simultaneous ? N : 0);
    QVector<double> scores;
    double best = minusInfinity;
    QVector<int> bestIndices;
    QVector<int> iterationBestIndices;
    for (int t = 0; t < maxIterations; ++t) {
        progressCount.fetch_add(1, std::memory_order_relaxed);
        for (int i = 0; i < N; ++i) {
            walk.draw(n, candidates[i]);
            if (!items.isEmpty())
                items[i] = workItem(candidates[i]);
        }
        scoreCandidates(candidates, items, c, sets, scores);

        double iterationBest = minusInfinity;
        for (int i = 0; i < N; ++i) {
            if (!replaces(scores[i], iterationBest))
                continue;
            iterationBest = scores[i];
            iterationBestIndices = candidates[i];
            if (replaces(scores[i], best)) {
                best = scores[i];
                bestIndices = candidates[i];
                qCDebug(searchLog) << best;
            }
        }

        // Reinforce every ordered pair of the iteration's best schedule, itself included; an iteration without a
        // best reinforces the last one that had one.
        if (samplingAlgorithm == weightedRandomWalk)
            walk.reinforce(iterationBestIndices);

        if (stopRequested.load(std::memory_order_relaxed))
            break;
    }

    const QString line = QStringLiteral("above is the best design at Dosage ");
    if (c.design.doseAmounts.isEmpty())
        qCDebug(searchLog).noquote() << line;
    else
        qCDebug(searchLog).noquote() << line + QString::number(c.design.doseAmounts.first(), 'g', 6);

    std::sort(bestIndices.begin(), bestIndices.end());
    c.design.observationTimes.resize(n);
    for (int i = 0; i < n; ++i)
        c.design.observationTimes[i] = bestIndices.size() == n ? c.timeGrid[bestIndices[i]] : 0.0;
    c.design.criterion = best;
    return c.design;
}
