// Tests of the dose search: the order in which the sequential search tries patterns, single levels, equal scores,
// the random search over doses with differing level counts, stop requests, and the simultaneous mode.
#include "design/designoptimizer.h"

#include "tests/commontest.h"
#include "tests/design/searchfixtures.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace searchfixtures;

namespace {

constexpr double V = 10.0;      // L
constexpr double CL = 2.0;      // L/h
constexpr double sigma = 0.1;   // mg/L, additive
const QVector<double> doseTimes{0.0, 12.0};
const QVector<double> ownTimes{1.0, 4.0, 13.0, 16.0};

// Bolus doses at 0 and 12 h (or only at 0) chosen from the given levels, observed at fixed times.
opt_constrains doseConstraints(const QVector<QVector<double>> &levels)
{
    const QVector<double> zeros(levels.size(), 0.0);
    opt_constrains c;
    c.design = scheduleOf(doseTimes.mid(0, levels.size()), zeros, zeros, ownTimes);
    for (const QVector<double> &row : levels) {
        c.minDoses.append(row.first());
        c.maxDoses.append(row.last());
    }
    c.doseLevels = levels;
    c.optimizeDoses = true;
    return c;
}

// The exact D criterion of a dose pattern at the fixed times.
double patternValue(const QVector<double> &amounts)
{
    return log10Det2(bolusFim(V, CL, doseTimes.mid(0, amounts.size()), amounts, ownTimes, sigma));
}

// The criteria logged by the serial scorer, one line per scored schedule with one parameter set.
QVector<double> scoredValues(const QStringList &lines)
{
    QVector<double> values;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("QVector(")) && line.size() > 9)
            values.append(line.mid(8, line.size() - 9).toDouble());
    return values;
}

// The first dose amount of every pattern whose times were optimised, in the order they were tried.
QVector<double> closingDoses(const QStringList &lines)
{
    const QString prefix = QStringLiteral("above is the best design at Dosage ");
    QVector<double> doses;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            doses.append(line.mid(prefix.size()).toDouble());
    return doses;
}

// Equal criteria, one of them exact or read from a debug line (six significant digits).
bool near(double a, double b)
{
    return sameValue(a, b, log10DetTolerance);
}

// One row per dose-search algorithm.
void addAlgorithmRows()
{
    QTest::addColumn<int>("algorithm");
    QTest::newRow("sequential") << int(sequentialDoseSearch);
    QTest::newRow("random") << int(randomDoseSearch);
}

void prepare(designOptimizer &optimizer, const ::model &m, const opt_constrains &c, int algorithm)
{
    optimizer.model = m;
    optimizer.constraints = c;
    optimizer.doseAlgorithm = algorithm;
    optimizer.maxDosePatterns = 1000;
}

} // namespace

class tst_doseSearch : public QObject
{
    Q_OBJECT

private slots:
    void sequentialOrderOfPatterns();
    void singleLevels_data();
    void singleLevels();
    void equalScoresKeepTheEarlierPattern_data();
    void equalScoresKeepTheEarlierPattern();
    void randomSearchDrawsEachPatternOnce_data();
    void randomSearchDrawsEachPatternOnce();
    void debugLinesOnlyWhenAskedFor();
    void dosesStayWithinTheirBounds_data();
    void dosesStayWithinTheirBounds();
    void noDoses_data();
    void noDoses();
    void stopRequest_data();
    void stopRequest();
    void timesAreOptimisedForEveryPattern();
    void simultaneousModeNestsOneLevel();
    void integratedModels_data();
    void integratedModels();
};

void tst_doseSearch::sequentialOrderOfPatterns()
{
    designOptimizer optimizer;
    const opt_constrains c = doseConstraints({{0, 10, 20}, {0, 10, 20}});
    prepare(optimizer, bolusModel(0.0, sigma), c, sequentialDoseSearch);

    DebugLines debug;
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});

    // Dose 1 first, with dose 0 at level 0; the larger dose informs more, so dose 1 settles at 20 and dose 0 is
    // then tried under it. Six sampling-time searches, one score each.
    const QVector<QVector<double>> order{{0, 0}, {0, 10}, {0, 20}, {0, 20}, {10, 20}, {20, 20}};
    const QVector<double> scored = scoredValues(debug.lines());
    QCOMPARE(scored.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        QVERIFY2(near(scored[i], patternValue(order[i])), qPrintable(QString::number(i)));
    QCOMPARE(optimizer.progressCount.load(), 6);

    QCOMPARE(found.doseAmounts, (QVector<double>{20, 20}));
    QCOMPARE(found.observationTimes, ownTimes);
    QVERIFY(near(found.criterion, patternValue({20, 20})));
}

void tst_doseSearch::singleLevels_data()
{
    QTest::addColumn<QVector<QVector<double>>>("levels");
    QTest::addColumn<QVector<double>>("expectedAmounts");
    QTest::addColumn<int>("expectedSearches");

    QTest::newRow("every dose one level: that pattern") << QVector<QVector<double>>{{5}, {5}} << QVector<double>{5, 5}
                                                        << 2;
    QTest::newRow("a single-level dose is never changed")
        << QVector<QVector<double>>{{5}, {0, 10}} << QVector<double>{5, 10} << 3;
}

void tst_doseSearch::singleLevels()
{
    QFETCH(QVector<QVector<double>>, levels);
    QFETCH(QVector<double>, expectedAmounts);
    QFETCH(int, expectedSearches);

    designOptimizer optimizer;
    const opt_constrains c = doseConstraints(levels);
    prepare(optimizer, bolusModel(0.0, sigma), c, sequentialDoseSearch);
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.doseAmounts, expectedAmounts);
    QCOMPARE(found.observationTimes, ownTimes);
    QVERIFY(near(found.criterion, patternValue(expectedAmounts)));
    QCOMPARE(optimizer.progressCount.load(), expectedSearches);
}

void tst_doseSearch::equalScoresKeepTheEarlierPattern_data()
{
    addAlgorithmRows();
}

void tst_doseSearch::equalScoresKeepTheEarlierPattern()
{
    QFETCH(int, algorithm);

    // With a purely proportional error, doubling the dose doubles every prediction, difference and standard
    // deviation exactly, so doses 1, 2, 4 and 8 mg give bit-identical criteria.
    const ::model m = bolusModel(0.1, 0.0);
    opt_constrains c = doseConstraints({{1, 2, 4, 8}});
    c.optimizeTimes = true;
    c.timeGrid = {0.5, 1, 2, 4, 6, 8, 12};
    c.numObs = 2;
    const QVector<parameters> sets{bolusParameters(V, CL)};

    designOptimizer optimizer;
    prepare(optimizer, m, c, algorithm);
    optimizer.samplesPerIteration = 5;
    optimizer.maxIterations = 2;
    QVector<double> criteria;
    for (double amount : c.doseLevels.first()) {
        opt_constrains single = c;
        single.design.doseAmounts = {amount};
        criteria.append(optimizer.optimizeSamplingTimes(single.design, single, sets).criterion);
    }
    for (double criterion : criteria)
        QCOMPARE(criterion, criteria.first());

    DebugLines debug;
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, sets);
    const QVector<double> tried = closingDoses(debug.lines());
    QCOMPARE(tried.size(), 4);
    QCOMPARE(found.doseAmounts, QVector<double>{tried[0]});
    QCOMPARE(found.criterion, criteria.first());
}

void tst_doseSearch::randomSearchDrawsEachPatternOnce_data()
{
    QTest::addColumn<int>("maxDosePatterns");
    QTest::addColumn<int>("expectedTried");

    // Dose 0 has three levels and dose 1 two: six patterns.
    QTest::newRow("bound above the number of patterns: all six, once each") << 100 << 6;
    QTest::newRow("bound of four") << 4 << 4;
    QTest::newRow("bound of zero: nothing tried") << 0 << 0;
}

void tst_doseSearch::randomSearchDrawsEachPatternOnce()
{
    QFETCH(int, maxDosePatterns);
    QFETCH(int, expectedTried);

    designOptimizer optimizer;
    const opt_constrains c = doseConstraints({{0, 10, 20}, {0, 5}});
    prepare(optimizer, bolusModel(0.0, sigma), c, randomDoseSearch);
    optimizer.maxDosePatterns = maxDosePatterns;

    DebugLines debug;
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});

    QVector<QVector<double>> remaining;
    for (double a : c.doseLevels[0])
        for (double b : c.doseLevels[1])
            remaining.append({a, b});
    const QVector<double> scored = scoredValues(debug.lines());
    QCOMPARE(scored.size(), expectedTried);
    QCOMPARE(optimizer.progressCount.load(), expectedTried);
    double best = -std::numeric_limits<double>::infinity();
    for (double value : scored) {
        const auto match = std::find_if(remaining.begin(), remaining.end(),
                                        [&](const QVector<double> &p) { return near(value, patternValue(p)); });
        QVERIFY2(match != remaining.end(), qPrintable(QString::number(value)));
        remaining.erase(match);
        best = std::max(best, value);
    }

    if (expectedTried == 0) {
        QVERIFY(found.doseAmounts.isEmpty());
        QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    } else {
        QVERIFY(near(found.criterion, best));
        QVERIFY(near(found.criterion, patternValue(found.doseAmounts)));
    }
    if (expectedTried == 6)
        QCOMPARE(found.doseAmounts, (QVector<double>{20, 5}));
}

// Under the default logging rules a search writes no line; with the engine's lines on, it writes the tree's totals,
// a value list per scored candidate, its new bests and its closing line.
void tst_doseSearch::debugLinesOnlyWhenAskedFor()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("the environment sets logging rules of its own");
    opt_constrains c = doseConstraints({{0, 10, 20}, {0, 5}});
    c.timeGrid = {1.0, 2.0, 4.0, 8.0, 13.0, 16.0};
    c.numObs = 2;
    c.optimizeTimes = true;
    const auto search = [&c] {
        designOptimizer optimizer;
        prepare(optimizer, bolusModel(0.0, sigma), c, randomDoseSearch);
        optimizer.samplesPerIteration = 3;
        optimizer.maxIterations = 2;
        optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});
    };

    {
        DebugLines quiet(DebugLines::defaultRules);
        search();
        QCOMPARE(quiet.lines(), QStringList());
    }
    DebugLines debug;
    search();
    const QStringList lines = debug.lines();
    // Six patterns, each a search of 2 iterations of 3 candidates.
    QCOMPARE(lines.first(), QStringLiteral("1"));
    QCOMPARE(scoredValues(lines).size(), 6 * 2 * 3);
    QVector<double> closing = closingDoses(lines);
    std::sort(closing.begin(), closing.end());
    QCOMPARE(closing, (QVector<double>{0, 0, 10, 10, 20, 20}));
}

void tst_doseSearch::dosesStayWithinTheirBounds_data()
{
    addAlgorithmRows();
}

// The dose at 12 h follows the last observation, so none of its amounts changes a criterion: whichever level the
// search keeps for it, the amount is one the user allowed, never a level of no dose below the minimum of 10.
void tst_doseSearch::dosesStayWithinTheirBounds()
{
    QFETCH(int, algorithm);
    opt_constrains c = doseConstraints({{10, 100}, {10, 100}});
    c.design.observationTimes = {1.0, 4.0};
    c.buildDoseLevels(4, 3, true);

    designOptimizer optimizer;
    prepare(optimizer, bolusModel(0.0, sigma), c, algorithm);
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});

    QCOMPARE(found.doseAmounts.size(), 2);
    for (int k = 0; k < 2; ++k)
        QVERIFY2(c.doseLevels[k].contains(found.doseAmounts[k]) && found.doseAmounts[k] >= 10,
                 qPrintable(QString::number(found.doseAmounts[k])));
    QCOMPARE(found.doseAmounts[0], 100.0);
}

void tst_doseSearch::noDoses_data()
{
    addAlgorithmRows();
}

// Without doses there is no pattern to rate: the search returns an empty design, whose criterion rates nothing.
void tst_doseSearch::noDoses()
{
    QFETCH(int, algorithm);
    designOptimizer optimizer;
    opt_constrains c = doseConstraints({});
    prepare(optimizer, bolusModel(0.0, sigma), c, algorithm);
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});
    QVERIFY(found.doseAmounts.isEmpty());
    QVERIFY(found.observationTimes.isEmpty());
    QCOMPARE(found.criterion, -std::numeric_limits<double>::infinity());
    QCOMPARE(optimizer.progressCount.load(), 0);
}

void tst_doseSearch::stopRequest_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<bool>("whileSimulating");

    // Stopped before the first pattern, no pattern's tables are computed and none is scored. Stopped while the first
    // pattern's tables are simulated, the row under way ends and no further one, of that pattern or a later one, is
    // begun: no pattern is scored.
    QTest::newRow("sequential, before the first pattern") << int(sequentialDoseSearch) << false;
    QTest::newRow("random, before the first pattern") << int(randomDoseSearch) << false;
    QTest::newRow("sequential, during the first pattern's tables") << int(sequentialDoseSearch) << true;
    QTest::newRow("random, during the first pattern's tables") << int(randomDoseSearch) << true;
}

void tst_doseSearch::stopRequest()
{
    QFETCH(int, algorithm);
    QFETCH(bool, whileSimulating);

    designOptimizer optimizer;
    const opt_constrains c = doseConstraints({{0, 10, 20}, {0, 10, 20}});
    ::model m = bolusModel(0.0, sigma);
    if (whileSimulating) {
        m.pdFunction = stopOnSimulation;
        optimizerToStop() = &optimizer;
    } else {
        optimizer.stopRequested = true;
    }
    prepare(optimizer, m, c, algorithm);
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, {bolusParameters(V, CL)});
    optimizerToStop() = nullptr;

    QCOMPARE(optimizer.progressCount.load(), 0);
    QCOMPARE(optimizer.gridRows.load(), whileSimulating ? 1 : 0);
    QVERIFY(found.doseAmounts.isEmpty());
}

void tst_doseSearch::timesAreOptimisedForEveryPattern()
{
    opt_constrains c = doseConstraints({{0, 50, 100}});
    searchTimes(c, 12.0, 24, 2);
    const QVector<parameters> sets{bolusParameters(V, CL)};

    designOptimizer optimizer;
    prepare(optimizer, bolusModel(0.0, sigma), c, sequentialDoseSearch);
    const experimentDesign found = optimizer.optimizeDoses(c.design, c, sets);
    QCOMPARE(optimizer.progressCount.load(), 3 * optimizer.maxIterations);

    // The design of the winning pattern is the one its own sampling-time search returns.
    opt_constrains winner = c;
    winner.design.doseAmounts = {100};
    const experimentDesign alone = optimizer.optimizeSamplingTimes(winner.design, winner, sets);
    QCOMPARE(found.doseAmounts, QVector<double>{100});
    QCOMPARE(found.observationTimes, alone.observationTimes);
    QCOMPARE(found.criterion, alone.criterion);
    QCOMPARE(found.observationTimes, (QVector<double>{0.5, 5.5}));
}

void tst_doseSearch::simultaneousModeNestsOneLevel()
{
    opt_constrains c = doseConstraints({{0, 50, 100}});
    searchTimes(c, 12.0, 24, 2);

    designOptimizer optimizer;
    optimizer.simultaneous = true;
    optimizer.samplesPerIteration = 3;
    optimizer.maxIterations = 2;
    optimizer.doseAlgorithm = sequentialDoseSearch;
    optimizer.run(bolusModel(0.0, sigma), {bolusParameters(V, CL)}, c);

    QVERIFY(optimizer.finished.load());
    // Three patterns, each two iterations of three candidates; every candidate is scored by a dose search over
    // the three levels at fixed times, one count each: 3 · (2 + 2 · 3 · 3).
    QCOMPARE(optimizer.progressCount.load(), 60);
    QCOMPARE(optimizer.result.observationTimes.size(), 2);
    QVERIFY(c.doseLevels.first().contains(optimizer.result.doseAmounts.value(0, -1)));
    QVERIFY(std::isfinite(optimizer.result.criterion));
}

void tst_doseSearch::integratedModels_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<bool>("timesSearched");
    QTest::addColumn<int>("algorithm");

    const struct
    {
        const char *name;
        int route;
        int pkModel;
    } models[] = {{"oral Michaelis-Menten", routeExtravascular, pkOneCompartmentMm},
                  {"infused Michaelis-Menten", routeInfusion, pkOneCompartmentMm},
                  {"bolus three compartments", routeBolus, pkThreeCompartment}};
    for (const auto &m : models) {
        QTest::addRow("%s, sequential", m.name) << m.route << m.pkModel << false << int(sequentialDoseSearch);
        QTest::addRow("%s, random", m.name) << m.route << m.pkModel << false << int(randomDoseSearch);
    }
    QTest::newRow("oral Michaelis-Menten, times searched too, random")
        << int(routeExtravascular) << int(pkOneCompartmentMm) << true << int(randomDoseSearch);
}

// Doses at 0 and 12 h (one hour's infusions on that route) searched between 10 and 100 mg on the levels 10, 55 and
// 100, on models that are integrated, with the amounts left empty as the window leaves them in a dose search: the
// run's memory estimate simulates the schedule before any pattern has set them. Every dose comes out on one of its
// levels, the random search, which tries all nine patterns, keeps the best of them, and the final evaluation of the
// design found scores it as the search did.
void tst_doseSearch::integratedModels()
{
    QFETCH(int, route);
    QFETCH(int, pkModel);
    QFETCH(bool, timesSearched);
    QFETCH(int, algorithm);

    ::model m = pkPdModel(route, pkModel, false, pdNone);
    setResidualError(m, 0.1, 0.05, 0.0, 1.0);
    // Michaelis-Menten: ka 0.8 /h, V 20 L, Vm 200 mg/h, Km 10 mg. Three compartments: V1 10, V2 20, V3 30 L,
    // CL 2, Q1 5, Q2 2 L/h.
    const bool threeCompartments = pkModel == pkThreeCompartment;
    const parameters p = threeCompartments
            ? parameterSet(0.0, {10, 20, 30, 2, 5, 2}, 0.0)
            : parameterSet(route == routeExtravascular ? 0.8 : 0.0, {20, 200, 10}, 0.0);
    const QVector<double> samples = threeCompartments ? QVector<double>{0.5, 1, 2, 4, 8, 12, 13, 16, 24}
                                                      : QVector<double>{1, 4, 12, 24};
    opt_constrains c;
    c.design = scheduleOf({0, 12}, route == routeInfusion ? QVector<double>{1, 1} : QVector<double>(), {}, samples);
    c.minDoses = {10, 10};
    c.maxDoses = {100, 100};
    c.optimizeDoses = true;
    c.buildDoseLevels(3, 3, true);
    QCOMPARE(c.doseLevels, (QVector<QVector<double>>{{10, 55, 100}, {10, 55, 100}}));
    if (timesSearched)
        searchTimes(c, 24.0, 48, 4);

    designOptimizer optimizer;
    optimizer.doseAlgorithm = algorithm;
    optimizer.maxDosePatterns = 100;
    optimizer.samplesPerIteration = 10;
    optimizer.maxIterations = 2;
    optimizer.run(m, {p}, c);

    QVERIFY(optimizer.finished.load());
    const experimentDesign &found = optimizer.result;
    QCOMPARE(found.doseAmounts.size(), 2);
    for (int k = 0; k < 2; ++k)
        QVERIFY2(c.doseLevels[k].contains(found.doseAmounts[k]), qPrintable(debugText(found.doseAmounts)));
    QVERIFY2(std::isfinite(found.criterion), qPrintable(QString::number(found.criterion)));
    QVERIFY2(near(found.logDetFim, found.criterion), qPrintable(QString::number(found.logDetFim - found.criterion)));

    if (algorithm != randomDoseSearch || timesSearched)
        return;
    double best = -std::numeric_limits<double>::infinity();
    for (double first : c.doseLevels[0]) {
        for (double second : c.doseLevels[1]) {
            experimentDesign pattern = c.design;
            pattern.doseAmounts = {first, second};
            ::model working = m;
            fimResult r;
            r.computeFim(working, p, pattern);
            best = std::max(best, r.logDetFim);
        }
    }
    QVERIFY2(near(found.criterion, best), qPrintable(QString::number(found.criterion - best)));
}

QTEST_GUILESS_MAIN(tst_doseSearch)
#include "tst_dosesearch.moc"
