// Tests of the sampling-time search: the D-optimal design of a model known in closed form, fixed times, settings
// that leave nothing to draw, reinforcement of the walk, stop requests, and whole runs that must repeat exactly.
#include "design/designoptimizer.h"

#include "tests/commontest.h"
#include "tests/design/searchfixtures.h"

#include <boost/numeric/odeint/util/odeint_error.hpp>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using namespace searchfixtures;

Q_DECLARE_METATYPE(::model)
Q_DECLARE_METATYPE(parameters)

namespace {

constexpr double V = 10.0;       // L
constexpr double CL = 2.0;       // L/h, so k = CL/V = 0.2 /h
constexpr double dose = 100.0;   // mg
constexpr double sigma = 0.1;    // mg/L, additive

// Constraints optimising n times on the grid 0.5, 1, …, 12 h after a bolus at 0.
opt_constrains gridConstraints(int n)
{
    opt_constrains c;
    c.design = singleDose(dose, {2.0, 4.0});
    searchTimes(c, 12.0, 24, n);
    return c;
}

// The optimizer as run() leaves it before its search, with the plain D criterion.
void prepare(designOptimizer &optimizer, const opt_constrains &c)
{
    optimizer.model = bolusModel(0.0, sigma);
    optimizer.constraints = c;
}

// The best n grid times by the exact FIM, trying every subset (no repeats): the reference for designs that have
// no simple closed form.
QVector<double> bestSubsetByExactFim(const QVector<double> &grid, int n)
{
    QVector<double> best;
    double bestValue = -std::numeric_limits<double>::infinity();
    QVector<int> pick(n);
    std::function<void(int, int)> visit = [&](int start, int depth) {
        if (depth == n) {
            QVector<double> times;
            for (int i : pick)
                times.append(grid[i]);
            const double value = log10Det2(bolusFim(V, CL, dose, times, sigma));
            if (value > bestValue) {
                bestValue = value;
                best = times;
            }
            return;
        }
        for (int i = start; i < grid.size(); ++i) {
            pick[depth] = i;
            visit(i + 1, depth + 1);
        }
    };
    visit(0, 0);
    return best;
}

// Several parameter sets around the guesses, for whole runs.
QVector<parameters> spreadSets()
{
    QVector<parameters> sets;
    for (int i = 0; i < 6; ++i)
        sets.append(bolusParameters(V * (0.8 + 0.08 * i), CL * (1.2 - 0.07 * i)));
    return sets;
}

opt_constrains runConstraints()
{
    opt_constrains c;
    c.design = singleDose(dose, {1.0, 2.0, 3.0});
    searchTimes(c, 24.0, 48, 3);
    return c;
}

void configureRun(designOptimizer &optimizer, bool parallel)
{
    optimizer.robustCriterion = robustMinimum;
    optimizer.focusCriterion = focusDs;
    optimizer.parallel = parallel;
}

} // namespace

class tst_samplingTimeSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsTheDOptimalDesign_data();
    void findsTheDOptimalDesign();
    void fixedTimesAreScoredOnce();
    void nothingToDraw_data();
    void nothingToDraw();
    void reinforcement_data();
    void reinforcement();
    void runsRepeatExactlySeriallyAndInParallel_data();
    void runsRepeatExactlySeriallyAndInParallel();
    void odeFailureInThePoolReachesTheCaller();
    void stopDuringALongRunReturnsPromptly();
    void stopBeforeTheTablesScoresNothing_data();
    void stopBeforeTheTablesScoresNothing();
    void stopInsideTheIntegrationsOfTheTables_data();
    void stopInsideTheIntegrationsOfTheTables();
    void stopBetweenTheRowsOfTheTables_data();
    void stopBetweenTheRowsOfTheTables();
};

void tst_samplingTimeSearch::findsTheDOptimalDesign_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("allowRepeatedTimes");
    QTest::addColumn<QVector<double>>("expected");

    // For C = A·exp(−k t) with additive error, det FIM of two times t1 < t2 is proportional to
    // (t2 − t1)² · exp(−2k (t1 + t2)): t1 as early as allowed, t2 − t1 = 1/k. Here 0.5 h and 0.5 + 5 = 5.5 h, and the
    // model's (V, CL) differ from (A, k) by a fixed reparametrisation, which only scales the determinant. With an
    // even number of observations and repeats allowed, half go to each of the two times.
    QTest::newRow("two times") << 2 << false << QVector<double>{0.5, 5.5};
    QTest::newRow("four times, repeats allowed") << 4 << true << QVector<double>{0.5, 0.5, 5.5, 5.5};
    QTest::newRow("four times, no repeats") << 4 << false
                                            << bestSubsetByExactFim(gridConstraints(4).timeGrid, 4);
}

void tst_samplingTimeSearch::findsTheDOptimalDesign()
{
    QFETCH(int, n);
    QFETCH(bool, allowRepeatedTimes);
    QFETCH(QVector<double>, expected);

    designOptimizer optimizer;
    const opt_constrains c = gridConstraints(n);
    prepare(optimizer, c);
    optimizer.allowRepeatedTimes = allowRepeatedTimes;
    const experimentDesign found = optimizer.optimizeSamplingTimes(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.observationTimes, expected);
    QVERIFY2(sameValue(found.criterion, log10Det2(bolusFim(V, CL, dose, expected, sigma)), log10DetTolerance),
             qPrintable(QString::number(found.criterion, 'g', 17)));
    QVERIFY(found.evaluated);
    QCOMPARE(found.doseAmounts, c.design.doseAmounts);
    QCOMPARE(optimizer.progressCount.load(), optimizer.maxIterations);
}

void tst_samplingTimeSearch::fixedTimesAreScoredOnce()
{
    designOptimizer optimizer;
    opt_constrains c = gridConstraints(3);
    c.optimizeTimes = false;
    c.design.observationTimes = {0.5, 2.0, 8.0};
    prepare(optimizer, c);

    DebugLines debug;
    const experimentDesign found = optimizer.optimizeSamplingTimes(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.observationTimes, c.design.observationTimes);
    QVERIFY(sameValue(found.criterion, log10Det2(bolusFim(V, CL, dose, {0.5, 2.0, 8.0}, sigma)), log10DetTolerance));
    QCOMPARE(optimizer.progressCount.load(), 1);
    QCOMPARE(debug.lines().size(), 1);   // one score, no closing line
    QVERIFY(found.evaluated);
}

void tst_samplingTimeSearch::nothingToDraw_data()
{
    QTest::addColumn<bool>("emptyGrid");
    QTest::addColumn<int>("numObs");
    QTest::addColumn<int>("maxIterations");
    QTest::addColumn<int>("samplesPerIteration");
    QTest::addColumn<QVector<double>>("expectedTimes");
    QTest::addColumn<int>("expectedProgress");

    const QVector<double> own{2.0, 4.0};
    QTest::newRow("empty grid: design unchanged") << true << 3 << 25 << 100 << own << 25;
    QTest::newRow("no observations asked: design unchanged") << false << 0 << 25 << 100 << own << 25;
    QTest::newRow("no iterations: times 0") << false << 3 << 0 << 100 << QVector<double>(3, 0.0) << 0;
    QTest::newRow("no candidates: times 0") << false << 3 << 25 << 0 << QVector<double>(3, 0.0) << 25;
}

void tst_samplingTimeSearch::nothingToDraw()
{
    QFETCH(bool, emptyGrid);
    QFETCH(int, numObs);
    QFETCH(int, maxIterations);
    QFETCH(int, samplesPerIteration);
    QFETCH(QVector<double>, expectedTimes);
    QFETCH(int, expectedProgress);

    designOptimizer optimizer;
    opt_constrains c = gridConstraints(numObs);
    if (emptyGrid)
        c.timeGrid.clear();
    prepare(optimizer, c);
    optimizer.maxIterations = maxIterations;
    optimizer.samplesPerIteration = samplesPerIteration;
    const experimentDesign found = optimizer.optimizeSamplingTimes(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.observationTimes, expectedTimes);
    QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    QCOMPARE(optimizer.progressCount.load(), expectedProgress);
}

void tst_samplingTimeSearch::reinforcement_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("reinforcedIterations");

    QTest::newRow("random sampling leaves the weights at 1") << int(randomSampling) << 0;
    QTest::newRow("weighted walk reinforces every iteration") << int(weightedRandomWalk) << 6;
}

void tst_samplingTimeSearch::reinforcement()
{
    QFETCH(int, algorithm);
    QFETCH(int, reinforcedIterations);

    const int n = 3;
    designOptimizer optimizer;
    const opt_constrains c = gridConstraints(n);
    prepare(optimizer, c);
    optimizer.samplingAlgorithm = algorithm;
    optimizer.maxIterations = 6;
    optimizer.samplesPerIteration = 20;
    optimizer.optimizeSamplingTimes(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(optimizer.progressCount.load(), optimizer.maxIterations);
    const QVector<QVector<double>> &w = optimizer.transitionWeights;
    const int G = c.timeGrid.size();
    QCOMPARE(w.size(), G);
    double excess = 0.0;
    for (int a = 0; a < G; ++a) {
        for (int b = 0; b < G; ++b) {
            QVERIFY(w[a][b] >= 1.0);
            QCOMPARE(w[a][b], w[b][a]);   // every ordered pair of a schedule, both ways
            excess += w[a][b] - 1.0;
        }
    }
    QCOMPARE(excess, double(reinforcedIterations * n * n));
}

// The grid tables are computed in the pool one simulation per task, ODE models' too, and the tables of every set are
// exactly its FIM's sensitivities on the grid, whichever thread simulated what.
void tst_samplingTimeSearch::runsRepeatExactlySeriallyAndInParallel_data()
{
    QTest::addColumn<::model>("m");
    QTest::addColumn<QVector<parameters>>("sets");

    QTest::newRow("closed form") << bolusModel(0.1, sigma) << spreadSets();
    QTest::newRow("closed form, one set") << bolusModel(0.1, sigma) << QVector<parameters>{bolusParameters(V, CL)};

    // Michaelis-Menten elimination: V (L), Vm (mg/h), Km (mg).
    ::model michaelisMenten = bolusModel(0.1, sigma);
    michaelisMenten.pkModel = pkOneCompartmentMm;
    michaelisMenten.pkOde = true;
    QVector<parameters> mmSets;
    for (int i = 0; i < 6; ++i)
        mmSets.append(parameterSet(0.0, {V * (0.8 + 0.08 * i), 20.0 * (1.2 - 0.07 * i), 50.0}, 0.0));
    QTest::newRow("Michaelis-Menten ODE") << michaelisMenten << mmSets;

    // Receptor occupancy (KON, KOFF) integrated with rosenbrock4 on the closed-form PK.
    ::model occupancy = bolusModel(0.1, sigma);
    makeReceptorOccupancy(occupancy);
    occupancy.pdKind = QStringLiteral("RO");
    occupancy.odeSolver = 1;
    setResidualError(occupancy, 0.1, sigma, 0.0, 2.0);
    QVector<parameters> occupancySets = spreadSets();
    for (parameters &set : occupancySets)
        set.pd = group({0.05, 0.3});
    QTest::newRow("closed-form PK, receptor occupancy ODE") << occupancy << occupancySets;
}

void tst_samplingTimeSearch::runsRepeatExactlySeriallyAndInParallel()
{
    QFETCH(::model, m);
    QFETCH(QVector<parameters>, sets);
    const opt_constrains c = runConstraints();

    designOptimizer first, second, parallel;
    configureRun(first, false);
    configureRun(second, false);
    configureRun(parallel, true);
    first.run(m, sets, c);
    second.run(m, sets, c);
    // The parallel run follows a search on a coarser grid by the same optimizer, whose tables a copy still shares:
    // the new tables are written into rows of their own, the copy keeps what it held.
    opt_constrains coarse = c;
    searchTimes(coarse, 24.0, 12, 3);
    parallel.run(m, sets, coarse);
    const QVector<QVector<double>> coarseSigma = parallel.gridSigma;
    QVector<QVector<double>> coarseSigmaValues;
    for (const QVector<double> &row : coarseSigma)
        coarseSigmaValues.append(QVector<double>(row.cbegin(), row.cend()));
    parallel.run(m, sets, c);
    QCOMPARE(coarseSigma, coarseSigmaValues);

    for (designOptimizer *o : {&first, &second, &parallel}) {
        QVERIFY(o->finished.load());
        QCOMPARE(o->progressCount.load(), 25);
        QCOMPARE(o->result.observationTimes.size(), 3);
    }
    QVERIFY(std::isfinite(first.result.criterion));
    QVERIFY(std::is_sorted(first.result.observationTimes.begin(), first.result.observationTimes.end()));
    for (double t : first.result.observationTimes)
        QVERIFY(c.timeGrid.contains(t));
    experimentDesign grid = c.design;
    grid.observationTimes = c.timeGrid;
    grid.prepared = true;
    QCOMPARE(first.gridSensitivities.size(), sets.size());
    for (int s = 0; s < sets.size(); ++s) {
        ::model simulated = m;
        fimResult fim;
        fim.computeFim(simulated, sets[s], grid);
        QCOMPARE(first.gridSensitivities[s], fim.sensitivities);
        QCOMPARE(first.gridSigma[s], fim.sigma);
    }
    for (designOptimizer *o : {&second, &parallel}) {
        QCOMPARE(o->gridSensitivities, first.gridSensitivities);
        QCOMPARE(o->gridSigma, first.gridSigma);
        // The weights carry every iteration's best: the candidates drawn in the pool are those drawn serially.
        QCOMPARE(o->transitionWeights, first.transitionWeights);
        QCOMPARE(o->result.observationTimes, first.result.observationTimes);
        QCOMPARE(o->result.criterion, first.result.criterion);
        QCOMPARE(o->result.relativeErrors, first.result.relativeErrors);
        QCOMPARE(o->result.logDetFim, first.result.logDetFim);
    }
}

// A step-size failure of the ODE library while the pool computes the grid tables leaves the search as the library's
// own exception, as it does serially, so that the caller can say what went wrong.
void tst_samplingTimeSearch::odeFailureInThePoolReachesTheCaller()
{
    ::model failing = bolusModel(0.1, sigma);
    setPd(failing, [](double t, double, double, QVector<double>) { return QVector<double>{t > 0.0 ? 5e-7 / t : 0.0}; },
          nullptr, true);
    designOptimizer optimizer;
    const opt_constrains c = runConstraints();
    prepare(optimizer, c);
    optimizer.model = failing;
    optimizer.parallel = true;
    QVERIFY_EXCEPTION_THROWN(optimizer.optimizeSamplingTimes(c.design, c, spreadSets()),
                             boost::numeric::odeint::step_adjustment_error);
}

// The stop is looked at once per iteration: a run of a million iterations stopped during one ends after at most the
// next, and still evaluates its best schedule.
void tst_samplingTimeSearch::stopDuringALongRunReturnsPromptly()
{
    const ::model m = bolusModel(0.1, sigma);
    const QVector<parameters> sets = spreadSets();
    const opt_constrains c = runConstraints();
    designOptimizer optimizer;
    configureRun(optimizer, false);
    optimizer.maxIterations = 1000000;

    std::thread worker([&] { optimizer.run(m, sets, c); });
    // Waits that only keep a failing test from hanging.
    const qint64 guard = optimisedBuildLimit(30000);
    QTRY_VERIFY_WITH_TIMEOUT(optimizer.progressCount.load() >= 2, guard);
    optimizer.stopRequested = true;
    const int countedAtStop = optimizer.progressCount.load();
    QTRY_VERIFY_WITH_TIMEOUT(optimizer.finished.load(std::memory_order_acquire), guard);
    worker.join();

    QVERIFY2(optimizer.progressCount.load() <= countedAtStop + 1,
             qPrintable(QStringLiteral("%1 iterations, %2 at the stop")
                                .arg(optimizer.progressCount.load())
                                .arg(countedAtStop)));
    const experimentDesign &result = optimizer.result;
    QCOMPARE(result.observationTimes.size(), 3);
    for (double t : result.observationTimes)
        QVERIFY(c.timeGrid.contains(t));
    QVERIFY(std::isfinite(result.criterion));
    QCOMPARE(result.relativeErrors.size(), 2);
    QCOMPARE(result.setRelativeErrors.size(), sets.size());
    QVERIFY(std::isfinite(result.logDetFim));
}

// The tables are not begun once the stop is requested: the design comes back as it was, unscored, nothing counted.
void tst_samplingTimeSearch::stopBeforeTheTablesScoresNothing_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::newRow("times optimised") << true;
    QTest::newRow("times fixed") << false;
}

void tst_samplingTimeSearch::stopBeforeTheTablesScoresNothing()
{
    QFETCH(bool, optimizeTimes);
    designOptimizer optimizer;
    opt_constrains c = gridConstraints(3);
    c.optimizeTimes = optimizeTimes;
    prepare(optimizer, c);
    optimizer.stopRequested = true;
    const experimentDesign found = optimizer.optimizeSamplingTimes(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.observationTimes, c.design.observationTimes);
    QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    QCOMPARE(optimizer.progressCount.load(), 0);
}

// Receptor occupancy with KON 1e4 L/mg/h on the explicit stepper takes about a million evaluations of its rate per
// simulation: a stop gets through the integrations under way, on the pool's threads too, each within its step, and
// the search returns unscored.
void tst_samplingTimeSearch::stopInsideTheIntegrationsOfTheTables_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("serial") << false;
    QTest::newRow("parallel") << true;
}

void tst_samplingTimeSearch::stopInsideTheIntegrationsOfTheTables()
{
    QFETCH(bool, parallel);
    ::model stiff = bolusModel(0.1, sigma);
    countedOccupancy::makeModel(stiff);
    setResidualError(stiff, 0.1, sigma, 0.0, 2.0);
    QVector<parameters> sets = spreadSets();
    for (parameters &set : sets)
        set.pd = group({1e4, 0.3});
    const opt_constrains c = runConstraints();
    designOptimizer optimizer;
    prepare(optimizer, c);
    optimizer.model = stiff;
    optimizer.parallel = parallel;
    const countedOccupancy counted(optimizer.stopRequested);

    experimentDesign found;
    std::thread worker([&] { found = optimizer.optimizeSamplingTimes(c.design, c, sets); });
    QTRY_VERIFY_WITH_TIMEOUT(counted.total() > 0, optimisedBuildLimit(30000));
    optimizer.stopRequested = true;
    worker.join();

    // A few steps of the integrations under way and of those that begin after the stop, each ended by its step.
    QVERIFY2(counted.afterTheRequest() < 10000, qPrintable(QString::number(counted.afterTheRequest())));
    QCOMPARE(found.observationTimes, c.design.observationTimes);
    QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    QCOMPARE(optimizer.progressCount.load(), 0);
}

// A closed-form simulation is not interrupted, so the tables hear a stop between their rows: once it is requested
// inside a row, only the rows under way end, on the pool's threads too, whether it comes in a set's predictions or in
// a parameter's row, and the search returns unscored. Forty sets of two parameters make 120 rows: the nominal rows
// of the sets first, then their parameter rows.
void tst_samplingTimeSearch::stopBetweenTheRowsOfTheTables_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<int>("rowsBefore");
    QTest::newRow("serial, in the first set's predictions") << false << 0;
    QTest::newRow("serial, in a set's predictions") << false << 10;
    QTest::newRow("serial, in a parameter's row") << false << 50;
    QTest::newRow("parallel, in a set's predictions") << true << 10;
    QTest::newRow("parallel, in a parameter's row") << true << 50;
}

void tst_samplingTimeSearch::stopBetweenTheRowsOfTheTables()
{
    QFETCH(bool, parallel);
    QFETCH(int, rowsBefore);
    QVector<parameters> sets;
    for (int i = 0; i < 40; ++i)
        sets.append(bolusParameters(V * (0.8 + 0.01 * i), CL * (1.2 - 0.01 * i)));
    const opt_constrains c = runConstraints();
    designOptimizer optimizer;
    prepare(optimizer, c);
    optimizer.model.pdFunction = stopOnSimulation;
    optimizer.parallel = parallel;
    optimizerToStop() = &optimizer;
    rowsBeforeStop() = rowsBefore;
    const experimentDesign found = optimizer.optimizeSamplingTimes(c.design, c, sets);
    optimizerToStop() = nullptr;
    rowsBeforeStop() = 0;

    // Serially the row that requests the stop ends, and no other. In the pool, every thread may end the row it had
    // under way when the count reached rowsBefore, and begin one more before the stop is requested inside it.
    const int threads = parallel ? QThreadPool::globalInstance()->maxThreadCount() : 1;
    const int endedAfter = optimizer.gridRows.load() - rowsBefore;
    QVERIFY2(endedAfter >= 1 && endedAfter <= (parallel ? 2 * threads : 1), qPrintable(QString::number(endedAfter)));
    QCOMPARE(found.observationTimes, c.design.observationTimes);
    QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    QCOMPARE(optimizer.progressCount.load(), 0);
}

QTEST_GUILESS_MAIN(tst_samplingTimeSearch)
#include "tst_samplingtimesearch.moc"
