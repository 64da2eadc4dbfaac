// Scoring of candidate observation schedules from the grid sensitivity tables, serially and in the thread pool.
#include "design/designoptimizer.h"

#include "design/cachelineallocator.h"
#include "design/fimkernel.h"
#include "design/foreachindex.h"
#include "model/decimallog.h"
#include "model/enginelog.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Working storage of one thread; it grows to the largest candidate seen and is then reused, so that scoring
// allocates nothing once warm. Pool threads each get their own, on cache lines of their own.
struct scoringScratch
{
    cacheLineVector<double> columns;   // J′, p rows of 2n, row-major
    cacheLineVector<double> sigma;     // σ′, 2n
    cacheLineVector<const double *> rows;
    cacheLineVector<double *> factorRows;
    cacheLineVector<double> fim;       // p × p
    cacheLineVector<double> block;     // the Ds or fixed-parameter block
    cacheLineVector<double> values;    // one criterion value per candidate and parameter set

    template<typename T>
    static T *sized(cacheLineVector<T> &v, std::size_t n)
    {
        if (v.size() < n)
            v.resize(n);
        return v.data();
    }
};

thread_local scoringScratch scratch;

// Column c of J′ is grid column indices[c] (PK), column n + c is grid column H + indices[c] (PD), H = G.
void pickCandidateColumns(const int *indices, int n, const QVector<QVector<double>> &J, const QVector<double> &sigma,
                          double *columns, double *sigmaOut)
{
    const int half = J.isEmpty() ? 0 : J.first().size() / 2;
    for (int r = 0; r < J.size(); ++r) {
        const double *row = J[r].constData();
        double *out = columns + r * 2 * n;
        for (int c = 0; c < n; ++c) {
            out[c] = row[indices[c]];
            out[n + c] = row[half + indices[c]];
        }
    }
    const double *s = sigma.constData();
    for (int c = 0; c < n; ++c) {
        sigmaOut[c] = s[indices[c]];
        sigmaOut[n + c] = s[half + indices[c]];
    }
}

// log10 det of the FIM block at the given (truncated) indices. The block of the full FIM is exactly the FIM of
// the selected rows of J′: every entry is the same sum of the same products.
double blockLogDet10(scoringScratch &work, const double *fim, int p, const QVector<double> &selected)
{
    const int q = selected.size();
    double *block = scoringScratch::sized(work.block, std::size_t(q) * q);
    for (int a = 0; a < q; ++a) {
        const int i = int(selected[a]);
        Q_ASSERT(i >= 0 && i < p);
        for (int b = 0; b < q; ++b)
            block[a * q + b] = fim[i * p + int(selected[b])];
    }
    return logDetCholeskyInPlace(block, scoringScratch::sized(work.factorRows, std::size_t(q)), q) / ln10;
}

// The criterion value of one parameter set: D, Ds (focus 0) or fixed uninterested parameters (focus 1).
double setCriterion(scoringScratch &work, const int *indices, int n, const QVector<QVector<double>> &J,
                    const QVector<double> &sigma, const QVector<double> &uninterested,
                    const QVector<double> &interested, int focusCriterion)
{
    const int p = J.size();
    const int m = 2 * n;
    double *columns = scoringScratch::sized(work.columns, std::size_t(p) * m);
    double *sigmaOut = scoringScratch::sized(work.sigma, std::size_t(m));
    const double **rows = scoringScratch::sized(work.rows, std::size_t(p));
    double *fim = scoringScratch::sized(work.fim, std::size_t(p) * p);

    pickCandidateColumns(indices, n, J, sigma, columns, sigmaOut);
    for (int r = 0; r < p; ++r)
        rows[r] = columns + r * m;
    accumulateFim(rows, p, sigmaOut, m, fim);

    if (focusCriterion == focusFixUninterested && !uninterested.isEmpty())
        return blockLogDet10(work, fim, p, interested);
    const bool ds = focusCriterion == focusDs && !uninterested.isEmpty();
    const double nuisance = ds ? blockLogDet10(work, fim, p, uninterested) : 0.0;
    // The factor overwrites fim, so the block above is taken first.
    const double K = logDetCholeskyInPlace(fim, scoringScratch::sized(work.factorRows, std::size_t(p)), p) / ln10;
    return ds ? K - nuisance : K;
}

// The criteria of `count` candidates, each over all parameter sets from its own item, into out; the one algorithm
// behind the serial and the parallel scorer. The sets are the outer loop: one set's grid tables serve every candidate
// of the block while they are in the cache, instead of all sets' tables passing through the cache for each
// candidate. Each candidate's values are collected in set order, NaN dropped, and aggregated as its item says.
void scoreBlock(const parallelFIMCalcData *items, int count, double *out, bool logValues)
{
    int sets = 0;
    for (int i = 0; i < count; ++i)
        sets = std::max(sets, items[i].sigma->size());
    // The thread's scratch is reached once here: every access to a thread_local with a constructor goes through a
    // call.
    scoringScratch &work = scratch;
    double *values = scoringScratch::sized(work.values, std::size_t(count) * std::size_t(sets));
    const QVector<double> none;
    for (int s = 0; s < sets; ++s) {
        for (int i = 0; i < count; ++i) {
            const parallelFIMCalcData &item = items[i];
            if (item.indices.isEmpty() || s >= item.sigma->size())
                continue;
            values[i * sets + s] = setCriterion(
                work, item.indices.constData(), item.indices.size(), (*item.sensitivities)[s], (*item.sigma)[s],
                s < item.uninterestedIndices.size() ? item.uninterestedIndices[s] : none,
                s < item.interestedIndices.size() ? item.interestedIndices[s] : none, item.focusCriterion);
        }
    }
    for (int i = 0; i < count; ++i) {
        const parallelFIMCalcData &item = items[i];
        if (item.indices.isEmpty()) {
            out[i] = -std::numeric_limits<double>::infinity();
            continue;
        }
        double *row = values + i * sets;
        int collected = 0;
        for (int s = 0; s < item.sigma->size(); ++s)
            if (!std::isnan(row[s]))
                row[collected++] = row[s];
        // Formatting the line costs several times the scoring: qCDebug formats nothing while the search's
        // category is off.
        if (logValues)
            qCDebug(searchLog) << QVector<double>(row, row + collected);
        out[i] = aggregateOverParameterSets(row, collected, item.robustCriterion);
    }
}

// The first candidate of every task of the pool, then the number of candidates. The tasks shrink as the iteration
// goes (guided self-scheduling, Polychronopoulos and Kuck 1987): each takes a share of what is left, half of what
// every thread would get of it, and the last ones a single candidate. The threads start on large blocks, each of
// whose tasks costs the pool as much as a small one and lets a set's tables serve many candidates, and end on small
// ones, so that they finish within a candidate's scoring of each other instead of a block's; the slower cores of a
// shared machine take fewer blocks.
std::vector<int> blockStarts(int candidates)
{
    const int shares = 2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    std::vector<int> starts{0};
    for (int left = candidates; left > 0;) {
        const int size = (left + shares - 1) / shares;
        left -= size;
        starts.push_back(starts.back() + size);
    }
    return starts;
}

} // namespace

double fimWorker(parallelFIMCalcData item)
{
    double score = 0.0;
    scoreBlock(&item, 1, &score, false);
    return score;
}

double designOptimizer::criterionOverParameterSets(QVector<int> indices,
                                                   const QVector<QVector<QVector<double>>> *sensitivities,
                                                   const QVector<QVector<double>> *sigma) const
{
    parallelFIMCalcData item = workItem(indices);
    item.sensitivities = sensitivities;
    item.sigma = sigma;
    double score = 0.0;
    scoreBlock(&item, 1, &score, true);
    return score;
}

parallelFIMCalcData designOptimizer::workItem(const QVector<int> &indices) const
{
    parallelFIMCalcData item;
    item.indices = indices;
    item.sensitivities = &gridSensitivities;
    item.sigma = &gridSigma;
    item.uninterestedIndices = uninterestedIndices;
    item.interestedIndices = interestedIndices;
    item.robustCriterion = robustCriterion;
    item.focusCriterion = focusCriterion;
    return item;
}

void designOptimizer::scoreCandidates(const QVector<QVector<int>> &candidates,
                                      const QVector<parallelFIMCalcData> &items, const opt_constrains &c,
                                      const QVector<parameters> &sets, QVector<double> &scores,
                                      const candidateFiller &fill)
{
    scores.resize(candidates.size());
    const bool inPool = parallel && !simultaneous;
    if (fill && !inPool)
        fill(0, candidates.size());
    if (simultaneous) {
        for (int i = 0; i < candidates.size(); ++i)
            scores[i] = evaluateTimesWithDoses(candidates[i], c, sets);
    } else if (inPool) {
        Q_ASSERT(items.size() == candidates.size());
        // The calling thread takes part, so a worker that is itself a pool thread costs no slot. A score of exactly
        // 0 is kept: serial and parallel scoring give every candidate the same value.
        const int N = items.size();
        const std::vector<int> starts = blockStarts(N);
        double *out = scores.data();
        forEachIndex(int(starts.size()) - 1, true, [&](int b) {
            const int first = starts[std::size_t(b)];
            const int count = starts[std::size_t(b) + 1] - first;
            // Drawing the candidates here, beside their scoring, leaves nothing of the iteration serial but its
            // bookkeeping.
            if (fill)
                fill(first, count);
            if (b > 0 && stopRequested.load(std::memory_order_relaxed))
                std::fill(out + first, out + first + count, -std::numeric_limits<double>::infinity());
            else
                scoreBlock(items.constData() + first, count, out + first, false);
        });
    } else {
        for (int i = 0; i < candidates.size(); ++i)
            scores[i] = i > 0 && stopRequested.load(std::memory_order_relaxed)
                    ? -std::numeric_limits<double>::infinity()
                    : criterionOverParameterSets(candidates[i], &gridSensitivities, &gridSigma);
    }
}

double designOptimizer::evaluateTimesWithDoses(QVector<int> indices, opt_constrains c, QVector<parameters> sets)
{
    experimentDesign D = c.design;
    D.doseTimes = constraints.design.doseTimes;
    D.observationTimes.resize(indices.size());
    for (int i = 0; i < indices.size(); ++i)
        D.observationTimes[i] = constraints.timeGrid[indices[i]];
    // The walk draws indices in any order; in time order the simulation takes the times without a sorted copy,
    // and the FIM does not depend on the order of the observations.
    std::sort(D.observationTimes.begin(), D.observationTimes.end());
    c.design = D;
    // The nested sampling-time searches score these times as they are; optimising them again would score each of
    // their candidates by a further dose search, without end.
    c.optimizeTimes = false;
    return optimizeDoses(D, c, sets).criterion;
}

fimResult fimResult::fromCandidateIndices(const QVector<int> &indices, const QVector<QVector<double>> &J,
                                          const QVector<double> &sigma, const parameters &theta)
{
    const int n = indices.size();
    std::vector<double> columns(std::size_t(J.size()) * 2 * n);
    QVector<double> candidateSigma(2 * n);
    pickCandidateColumns(indices.constData(), n, J, sigma, columns.data(), candidateSigma.data());
    QVector<QVector<double>> candidateJ(J.size());
    for (int r = 0; r < J.size(); ++r)
        candidateJ[r] = QVector<double>(columns.data() + r * 2 * n, columns.data() + (r + 1) * 2 * n);
    fimResult result;
    result.evaluate(candidateJ, candidateSigma);
    result.computeStandardErrors(theta);
    return result;
}

void evaluateFimTask(fimTask &task)
{
    ::model m = task.model;
    task.result.computeFim(m, task.parameterSet, task.design);
    task.sensitivities = task.result.sensitivities;
    task.sigma = task.result.sigma;
}
