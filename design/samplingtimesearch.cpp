// The sampling-time search: observation schedules drawn from the candidate grid, scored, the best one kept.
#include "design/designoptimizer.h"

#include "design/foreachindex.h"
#include "design/random.h"
#include "design/samplingwalk.h"
#include "model/enginelog.h"
#include "model/odeintegration.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// Candidate i replaces a best unless the best is at least as large: the earlier of equal scores stays, minus
// infinity never wins, a NaN score wins and is replaced by whatever follows.
bool replaces(double score, double best)
{
    return !(best >= score);
}

// Memory (bytes) of the table rows that the calling thread allocates before their simulations run: their page faults
// cost more than the simulations themselves on a grid of 100,000 times, some 10 µs per 4 KB page on a busy machine,
// so a stop and the progress are heard between slices of at most this size rather than after all of them.
constexpr std::int64_t sliceBytes = std::int64_t(64) << 20;

// The grid tables of every parameter set: the sensitivities and residual standard deviations of D, as
// fimResult::computeFim gives them. The sets are taken in slices of sliceBytes: the calling thread allocates a
// slice's rows, then each of its sets' 1 + p rows is a task of its own, in the global pool when inPool (the
// simulation keeps no shared state, its ODE integration included), so that the pool's threads share them evenly
// however few the sets: first the nominal simulation of every set of the slice, then its parameter rows (two
// simulations each), which take the steps that the nominal one recorded. Each task writes only its own row, so the
// tables are the same either way. Once stop reads true no further row is allocated or begun and the integrations under
// way give up; false when the tables were left incomplete so. A failed simulation begins no further one and leaves
// by its exception once the tasks under way have ended. Every row that ends, a set's predictions with their standard
// deviations or a parameter's sensitivities, adds one to `rowsDone`, however many simulations it took.
bool computeGridTables(const ::model &m, const QVector<parameters> &sets, const experimentDesign &D, bool inPool,
                       const std::atomic<bool> &stop, QVector<QVector<QVector<double>>> &sensitivities,
                       QVector<QVector<double>> &sigma, std::atomic<int> &rowsDone)
{
    const int S = sets.size();
    const int columns = 2 * D.observationTimes.size();
    const std::int64_t rowBytes = std::int64_t(columns) * std::int64_t(sizeof(double));
    sensitivities.resize(S);
    sigma.resize(S);
    // Once a simulation has failed, the tables cannot be completed: no further one is begun.
    std::atomic<bool> failed{false};
    const auto halted = [&] {
        return stop.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed);
    };
    const auto simulate = [&](const auto &prediction) {
        try {
            prediction();
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            throw;
        }
        rowsDone.fetch_add(1, std::memory_order_relaxed);
    };

    for (int a = 0; a < S;) {
        // The slice: sets a … b − 1, at least one. A set's standard deviations and its p rows.
        int b = a;
        std::int64_t bytes = 0;
        do {
            bytes += (1 + flatParameterCount(sets[b])) * rowBytes;
            ++b;
        } while (b < S && bytes + (1 + flatParameterCount(sets[b])) * rowBytes <= sliceBytes);

        // Rows first[s] … first[s + 1] − 1 are those of set a + s, one per parameter.
        std::vector<int> first(std::size_t(b - a) + 1, 0);
        for (int s = a; s < b; ++s)
            first[std::size_t(s - a) + 1] = first[std::size_t(s - a)] + flatParameterCount(sets[s]);
        std::vector<odeStepLog> logs(std::size_t(b - a));
        // Written by a set's nominal task alone, read once that phase has ended.
        std::vector<char> begun(std::size_t(b - a), 0);
        // The tasks write into rows allocated here, on the calling thread: memory that a pool thread allocates and
        // another frees goes back to the pool thread's heap, which hands it to the system, and every search then paid
        // its page faults anew (some 150 for 25 sets on the 960-point grid, about 13 µs each on a virtual machine).
        // A set's rows of an earlier search go before its new ones come.
        for (int s = a; s < b; ++s) {
            if (stop.load(std::memory_order_relaxed))
                return false;
            sensitivities[s] = QVector<QVector<double>>(first[std::size_t(s - a) + 1] - first[std::size_t(s - a)]);
            for (QVector<double> &row : sensitivities[s])
                row.resize(columns);
            sigma[s].resize(columns);
        }

        const int rowsBefore = rowsDone.load(std::memory_order_relaxed);
        try {
            forEachIndex(b - a, inPool, [&](int s) {
                if (halted())
                    return;
                const odeStopScope stoppable(&stop);
                ::model working = m;
                simulate([&] {
                    fimResult::predictNominal(working, sets[a + s], D, sigma[a + s].data(), logs[std::size_t(s)]);
                });
                begun[std::size_t(s)] = 1;
            });
            forEachIndex(first.back(), inPool, [&](int t) {
                const int s = int(std::upper_bound(first.cbegin(), first.cend(), t) - first.cbegin()) - 1;
                if (!begun[std::size_t(s)] || halted())
                    return;
                const odeStopScope stoppable(&stop);
                ::model working = m;
                parameters set = sets[a + s];
                double *row = sensitivities[a + s][t - first[std::size_t(s)]].data();
                simulate([&] {
                    fimResult::sensitivityRow(working, set, t - first[std::size_t(s)], D, logs[std::size_t(s)], row);
                });
            });
        } catch (const odeStopped &) {
            return false;
        }
        // A stop heard between two rows leaves the rest of the slice undone; one heard after its last row leaves it
        // whole.
        if (rowsDone.load(std::memory_order_relaxed) - rowsBefore < (b - a) + first.back())
            return false;
        a = b;
    }
    return true;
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
    const experimentDesign D = c.searchedSchedule();
    if (!computeGridTables(model, sets, D, parallel, stopRequested, gridSensitivities, gridSigma, gridRows)) {
        // Stopped before the tables were complete: nothing can be scored.
        c.design.criterion = minusInfinity;
        return c.design;
    }

    if (!c.optimizeTimes) {
        QVector<int> own(c.design.observationTimes.size());
        std::iota(own.begin(), own.end(), 0);
        c.design.criterion = criterionOverParameterSets(own, &gridSensitivities, &gridSigma);
        progressCount.fetch_add(1, std::memory_order_relaxed);
        return c.design;
    }

    // The rows share one vector of ones until a reinforcement writes to them (implicit sharing): the table holds a
    // row of its own only for every destination reinforced, and the walk a running-sum table only for every origin.
    transitionWeights = QVector<QVector<double>>(G, QVector<double>(G, 1.0));
    samplingWalk walk(transitionWeights, allowRepeatedTimes, samplingWalk::allOnes);
    randomSequence &numbers = threadRandomSequence();
    const int N = std::max(samplesPerIteration, 0);
    // The first draw of every slot only advances the generator.
    for (int i = 0; i < N; ++i)
        walk.firstIndex(numbers);

    QVector<QVector<int>> candidates(N);
    // The index lists and modes of the items stay as they are for the whole search; a drawn candidate sets only the
    // indices of its item.
    QVector<parallelFIMCalcData> items(parallel && !simultaneous ? N : 0, workItem(QVector<int>()));
    QVector<int> *drawn = candidates.data();
    // An empty vector's data() is not null: the items are filled only when there are any.
    parallelFIMCalcData *item = items.isEmpty() ? nullptr : items.data();
    QVector<double> scores;
    double best = minusInfinity;
    QVector<int> bestIndices;
    QVector<int> iterationBestIndices;
    for (int t = 0; t < maxIterations; ++t) {
        progressCount.fetch_add(1, std::memory_order_relaxed);
        // Every candidate takes n numbers, so candidate i starts i·n numbers after the iteration's first: drawn in
        // any order or on any thread, the candidates are those of drawing them one after the other. The thread's
        // sequence moves past them before the scoring, whose dose searches (simultaneous mode) reseed it.
        const randomSequence iterationStart = numbers;
        numbers = iterationStart.skipped(std::uint64_t(N) * std::uint64_t(n));
        const auto fill = [&](int first, int count) {
            randomSequence blockNumbers = iterationStart.skipped(std::uint64_t(first) * std::uint64_t(n));
            for (int i = first; i < first + count; ++i) {
                // Letting go of the item's share of last iteration's candidate lets the walk draw into it in place.
                if (item)
                    item[i].indices = QVector<int>();
                walk.draw(n, drawn[i], blockNumbers);
                if (item)
                    item[i].indices = drawn[i];
            }
            // The first block also writes ahead what the iteration's reinforcement may take, while the others are
            // drawn and scored in the pool.
            if (first == 0 && samplingAlgorithm == weightedRandomWalk)
                walk.prepare(n);
        };
        scoreCandidates(candidates, items, c, sets, scores, fill);
        // Simultaneous scores come from dose searches, which a stop leaves unscored: such an iteration ranks nothing.
        if (simultaneous && stopRequested.load(std::memory_order_relaxed))
            break;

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
