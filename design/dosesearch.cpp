// The dose search: dose patterns from the candidate levels, each scored by a sampling-time search.
#include "design/designoptimizer.h"

#include "design/random.h"
#include "design/weighttreenode.h"

#include <cmath>
#include <limits>

namespace {

// Gives dose k of c's design the amount of level pattern[k]; the design gets one amount per pattern entry.
void setPattern(opt_constrains &c, const QVector<int> &pattern)
{
    c.design.doseAmounts.resize(pattern.size());
    for (int k = 0; k < pattern.size(); ++k)
        c.design.doseAmounts[k] = c.doseLevels[k][pattern[k]];
}

// Every one of the first D doses has at least one candidate level, so every pattern can be set.
bool levelsCoverDoses(const opt_constrains &c, int D)
{
    if (c.doseLevels.size() < D)
        return false;
    for (int k = 0; k < D; ++k)
        if (c.doseLevels[k].isEmpty())
            return false;
    return true;
}

} // namespace

experimentDesign designOptimizer::optimizeDoses(experimentDesign design, opt_constrains c, QVector<parameters> sets)
{
    double bestScore = -std::numeric_limits<double>::infinity();
    // Until a pattern is rated, the design has no doses and its criterion rates nothing: a candidate of the
    // simultaneous mode scored by this search then ranks below every rated one.
    experimentDesign result;
    result.criterion = bestScore;
    const QVector<QVector<double>> &V = c.doseLevels;

    if (doseAlgorithm == sequentialDoseSearch) {
        const int D = c.maxDoses.size();
        if (!levelsCoverDoses(c, D))
            return result;
        QVector<int> best(D, 0);
        QVector<experimentDesign> designs;
        QVector<double> scores;
        // Settle the doses from the last to the first; each is tried at every level with the later doses at
        // their settled levels and the earlier ones at level 0.
        for (int d = D - 1; d >= 0; --d) {
            QVector<int> w = best;
            designs.clear();
            scores.clear();
            setPattern(c, w);
            for (int i = 0; i < V[d].size(); ++i) {
                c.design.doseAmounts[d] = V[d][i];
                designs.append(optimizeSamplingTimes(design, c, sets));
                scores.append(designs.last().criterion);
                if (i > 0 && stopRequested.load(std::memory_order_relaxed))
                    break;
            }
            // Level 0 is the dose's minimum, a candidate like any other level; for every dose but the first one
            // settled, its pattern is the best so far, when there is one, and cannot score above itself.
            for (int j = 0; j < scores.size(); ++j) {
                w[d] = j;
                if (!std::isnan(scores[j]) && scores[j] > bestScore) {
                    best = w;
                    bestScore = scores[j];
                    result = designs[j];
                }
            }
        }
        return result;
    }

    if (doseAlgorithm != randomDoseSearch)
        return result;

    const int D = V.size();
    if (D == 0 || !levelsCoverDoses(c, D))
        return result;
    // Dose k draws among its own L_k levels, so every drawn index is a level and each of the ∏ L_k patterns can
    // come up, once: a drawn pattern is removed from the tree.
    QVector<QVector<double>> probabilities(D);
    for (int k = 0; k < D; ++k)
        probabilities[k] = QVector<double>(V[k].size(), 1.0 / V[k].size());
    weightTreeNode root;
    root.weight = 1.0;
    root.cachedValue = 1.0;
    QVector<double> u(D);
    for (int tried = 0; root.cachedValue > 0 && tried < maxDosePatterns; ++tried) {
        for (double &x : u)
            x = vuvizUniform();
        const QVector<int> path = root.samplePath(u, probabilities);
        root.removePath(path);
        root.updateValueAlongPath(path);
        setPattern(c, path);
        const experimentDesign found = optimizeSamplingTimes(design, c, sets);
        if (found.criterion > bestScore) {
            result = found;
            bestScore = found.criterion;
        }
        if (stopRequested.load(std::memory_order_relaxed))
            break;
    }
    return result;
}
