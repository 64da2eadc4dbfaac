// Candidate scoring: one candidate for one parameter set, and one search iteration serially and in the pool.
#include "bench/minimum.h"
#include "tests/fixtures.h"

#include <QThreadPool>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

// The sizes of the targets: p = 7 parameters, n = 6 observations, the default grid of G = 120 times, and
// iterations of 100 candidates over 100 parameter sets.
constexpr int p = 7;
constexpr int n = 6;
constexpr int G = 120;
constexpr int candidatesPerIteration = 100;

struct scoringCase
{
    designOptimizer optimizer;
    QVector<QVector<int>> candidates;
    QVector<parallelFIMCalcData> items;

    // criterion 0 is D (every parameter of interest), 1 Ds and 2 fixed uninterested parameters, with two of
    // the seven parameters not of interest.
    scoringCase(int sets, int criterion)
    {
        fillRandomTables(optimizer, sets, p, G, 1);
        optimizer.focusCriterion = criterion == 2 ? focusFixUninterested : focusDs;
        optimizer.robustCriterion = robustMedian;
        optimizer.uninterestedIndices = QVector<QVector<double>>(sets, criterion == 0 ? QVector<double>()
                                                                                      : QVector<double>{1, 4});
        optimizer.interestedIndices = QVector<QVector<double>>(sets, criterion == 0
                                                                       ? QVector<double>{0, 1, 2, 3, 4, 5, 6}
                                                                       : QVector<double>{0, 2, 3, 5, 6});

        candidates = randomCandidates(candidatesPerIteration, n, G, 2);
        for (const QVector<int> &candidate : candidates)
            items.append(optimizer.workItem(candidate));
    }
};

// One candidate over one parameter set, cycling through the candidates; the time per iteration is the target.
void scoreOneCandidateOneSet(benchmark::State &state)
{
    const scoringCase c(1, int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fimWorker(c.items[i]));
        i = (i + 1) % candidatesPerIteration;
    }
}

// One iteration scored by the algorithm of the pool, on the calling thread only.
void iterationOneThread(benchmark::State &state)
{
    const scoringCase c(100, 0);
    for (auto _ : state)
        for (const parallelFIMCalcData &item : c.items)
            benchmark::DoNotOptimize(fimWorker(item));
}

// One iteration by the optimizer's serial scorer, its debug lines off as the default logging rules leave them.
void iterationSerialScorer(benchmark::State &state)
{
    scoringCase c(100, 0);
    QVector<double> scores;
    for (auto _ : state) {
        c.optimizer.scoreCandidates(c.candidates, c.items, opt_constrains(), {}, scores);
        benchmark::DoNotOptimize(scores.data());
    }
}

void iterationParallel(benchmark::State &state)
{
    scoringCase c(100, 0);
    c.optimizer.parallel = true;
    QVector<double> scores;
    for (auto _ : state) {
        c.optimizer.scoreCandidates(c.candidates, c.items, opt_constrains(), {}, scores);
        benchmark::DoNotOptimize(scores.data());
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

} // namespace

BENCHMARK(scoreOneCandidateOneSet)->ArgName("criterion")->DenseRange(0, 2)
        ->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);
BENCHMARK(iterationOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);
BENCHMARK(iterationSerialScorer)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);
BENCHMARK(iterationParallel)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Repetitions(5)->ComputeStatistics("min", minimum)->DisplayAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The serial scorer's debug lines are off under the default logging rules; turned on (QT_LOGGING_RULES), they
    // are formatted and timed, but not written to the terminal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
