// Tests of the design optimizer: candidate scoring and its aggregation, serial against parallel, summary and run.
#include "design/designoptimizer.h"
#include "design/random.h"
#include "design/searchmemory.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using Matrix = QVector<QVector<double>>;

Q_DECLARE_METATYPE(fimResult)

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One set's grid tables for p = 2 and G = 3: columns 0-2 PK, 3-5 PD.
const Matrix smallGrid{{1, 2, 0.5, 0.1, 0.3, 0.2}, {0.5, 1, 2, 0.2, 0.1, 0.4}};
const QVector<double> smallSigma{1, 2, 1, 0.5, 1, 2};

// log10 det of the FIM of the given rows of the candidate's columns, through fimResult::evaluate.
double referenceLogDet(const QVector<int> &candidate, const QVector<int> &rows)
{
    const int n = candidate.size();
    const int G = smallSigma.size() / 2;
    Matrix J;
    for (int r : rows) {
        QVector<double> row;
        for (int c : candidate)
            row.append(smallGrid[r][c]);
        for (int c : candidate)
            row.append(smallGrid[r][G + c]);
        J.append(row);
    }
    QVector<double> sigma(2 * n);
    for (int c = 0; c < n; ++c) {
        sigma[c] = smallSigma[candidate[c]];
        sigma[n + c] = smallSigma[G + candidate[c]];
    }
    fimResult r;
    r.evaluate(J, sigma);
    return r.logDetFim;
}

// A per-set result as the final evaluation leaves it: p = 2, the FIM diag(fimValue), covariance diag(0.01).
fimResult evaluatedSet(const QVector<double> &relativeErrors, double logDet, double fimValue,
                       bool illConditioned = false)
{
    fimResult r;
    r.computed = true;
    r.hasStandardErrors = true;
    r.illConditioned = illConditioned;
    r.relativeErrors = relativeErrors;
    r.logDetFim = logDet;
    r.fim = {{fimValue, 0}, {0, fimValue}};
    r.covariance = {{0.01, 0}, {0, 0.01 * fimValue}};
    return r;
}

fimResult setWithoutFim(double logDet)
{
    fimResult r = evaluatedSet({inf, inf}, logDet, 9);
    r.noFim = true;
    r.hasStandardErrors = false;
    return r;
}

// One-compartment oral model with a linear effect, three parameter sets around ka 1.2, V 20, CL 3, SLOPE 0.5
// with V not of interest, one dose of 100 at time 0 and six observations.
struct oralStudy
{
    ::model m;
    QVector<parameters> sets;
    opt_constrains constraints;

    oralStudy() : m(oralLinearModel())
    {
        for (double scale : {1.0, 1.3, 0.8}) {
            parameters p;
            p.administration = group({1.2 * scale}, {true});
            p.pk = group({20 / scale, 3 * scale}, {false, true});
            p.pd = group({0.5}, {true});
            sets.append(p);
        }
        constraints.design = singleDose(100, {0.5, 1, 2, 4, 8, 12});
        constraints.timeGrid = {0.5, 1, 2, 4, 8, 12, 24};
        constraints.numObs = 6;
    }
};

// The study of an effect that falls with the concentration, or its mirror image: oral ka 1 /h, CL 2 L/h, 100 mg at
// 0, PK SD 0.05 + 0.1·C, PD SD pdAdd + 0.1·|E|; per set a volume (L) and a slope, with E = SLOPE·C, or
// E = SLOPE·C + BASE when a baseline is given. The mirror image negates the slopes and the baseline.
struct mirroredStudy
{
    ::model m;
    QVector<parameters> sets;
    opt_constrains constraints;

    mirroredStudy(const QVector<double> &volumes, const QVector<double> &slopes, double baseline, double pdAdd,
                  bool optimizeTimes, double mirror)
        : m(pkPdModel(routeExtravascular, pkOneCompartment, false, baseline != 0 ? pdLinearBaseline : pdLinear))
    {
        setResidualError(m, 0.1, 0.05, 0.1, pdAdd);
        for (int s = 0; s < volumes.size(); ++s)
            sets.append(parameterSet(1.0, {volumes[s], 2}, 0.0,
                                     baseline != 0 ? QVector<double>{mirror * slopes[s], mirror * baseline}
                                                   : QVector<double>{mirror * slopes[s]}));
        constraints.design = singleDose(100, {0.5, 1, 2, 4, 8, 12, 24});
        if (optimizeTimes)
            searchTimes(constraints, 24, 48, 4);
    }
};

// The set's relative errors of a parameter aggregated by the criterion, the test's own way: the mean, the largest, or
// the upper median.
double aggregated(QVector<double> values, int robustCriterion)
{
    std::sort(values.begin(), values.end());
    if (robustCriterion == robustMinimum)
        return values.last();
    if (robustCriterion == robustMedian)
        return values[values.size() / 2];
    return std::accumulate(values.cbegin(), values.cend(), 0.0) / values.size();
}

} // namespace

class tst_designoptimizer : public QObject
{
    Q_OBJECT

private slots:
    void aggregation_data();
    void aggregation();
    void candidateCriterion_data();
    void candidateCriterion();
    void serialAndParallelAgree_data();
    void serialAndParallelAgree();
    void zeroCriterionStaysZeroInParallel();
    void stopLeavesLaterCandidatesUnscored_data();
    void stopLeavesLaterCandidatesUnscored();
    void fromCandidateIndicesMatchesScoring();
    void summary_data();
    void summary();
    void runWithoutSearch();
    void runWithoutAUsableEvaluation_data();
    void runWithoutAUsableEvaluation();
    void searchPastTheMemoryRefused();
    void searchThatRatesNothingFails_data();
    void searchThatRatesNothingFails();
    void evaluateTimesWithDosesScoresTheBestDose();
    void simultaneousRunEnds();
    void evaluateFimTaskWorksOnCopies();
    void runRepeatsExactly_data();
    void runRepeatsExactly();
    void mirrorImageGivesTheSameSummary_data();
    void mirrorImageGivesTheSameSummary();
};

void tst_designoptimizer::aggregation_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("robustCriterion");
    QTest::addColumn<double>("expected");

    QTest::newRow("mean") << QVector<double>{2, 5, 3} << int(robustMean) << 10.0 / 3;
    QTest::newRow("mean has no floor") << QVector<double>{-inf, 3, 5} << int(robustMean) << -inf;
    QTest::newRow("minimum") << QVector<double>{2, 5, 3} << int(robustMinimum) << 2.0;
    QTest::newRow("minimum, one degenerate") << QVector<double>{-inf, 3, 5} << int(robustMinimum) << -1e10;
    QTest::newRow("minimum, two degenerate") << QVector<double>{-inf, -inf, 5} << int(robustMinimum) << -2e10;
    QTest::newRow("minimum at the floor") << QVector<double>{-1e10, 5} << int(robustMinimum) << -1e10;
    QTest::newRow("median of three") << QVector<double>{2, 5, 3} << int(robustMedian) << 3.0;
    QTest::newRow("median of two is the larger") << QVector<double>{7, 4} << int(robustMedian) << 7.0;
    QTest::newRow("median, two degenerate") << QVector<double>{-inf, -inf, 5} << int(robustMedian) << -1e10;
    QTest::newRow("median above degenerate") << QVector<double>{-inf, 1, 5} << int(robustMedian) << 1.0;
    for (int mode : {robustMean, robustMinimum, robustMedian})
        QTest::addRow("nothing collected, mode %d", mode) << QVector<double>{} << mode << -inf;
}

void tst_designoptimizer::aggregation()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, robustCriterion);
    QFETCH(double, expected);
    QCOMPARE(aggregateOverParameterSets(values.data(), values.size(), robustCriterion), expected);
}

void tst_designoptimizer::candidateCriterion_data()
{
    QTest::addColumn<QVector<int>>("candidate");
    QTest::addColumn<int>("focusCriterion");
    QTest::addColumn<QVector<double>>("uninterested");
    QTest::addColumn<QVector<double>>("interested");
    QTest::addColumn<QVector<double>>("sigma");
    QTest::addColumn<double>("expected");

    const QVector<double> none;
    const QVector<double> both{0, 1};
    QTest::newRow("empty candidate") << QVector<int>{} << int(focusDs) << none << both << smallSigma << -inf;
    QTest::newRow("D criterion, PK columns before PD columns")
            << QVector<int>{2, 0} << int(focusDs) << none << both << smallSigma
            << referenceLogDet({2, 0}, {0, 1});
    QTest::newRow("a grid index twice is two observations")
            << QVector<int>{1, 1} << int(focusDs) << none << both << smallSigma << referenceLogDet({1, 1}, {0, 1});
    QTest::newRow("Ds") << QVector<int>{0, 2} << int(focusDs) << QVector<double>{1} << QVector<double>{0}
                        << smallSigma << referenceLogDet({0, 2}, {0, 1}) - referenceLogDet({0, 2}, {1});
    QTest::newRow("fixed uninterested") << QVector<int>{0, 2} << int(focusFixUninterested) << QVector<double>{1}
                                        << QVector<double>{0} << smallSigma << referenceLogDet({0, 2}, {0});
    QTest::newRow("fixed with no uninterested parameter is D")
            << QVector<int>{0, 2} << int(focusFixUninterested) << none << both << smallSigma
            << referenceLogDet({0, 2}, {0, 1});
    QTest::newRow("every set NaN") << QVector<int>{0} << int(focusDs) << none << both
                                   << QVector<double>{notANumber, 1, 1, 1, 1, 1} << -inf;
}

void tst_designoptimizer::candidateCriterion()
{
    QFETCH(QVector<int>, candidate);
    QFETCH(int, focusCriterion);
    QFETCH(QVector<double>, uninterested);
    QFETCH(QVector<double>, interested);
    QFETCH(QVector<double>, sigma);
    QFETCH(double, expected);

    designOptimizer o;
    o.gridSensitivities = {smallGrid};
    o.gridSigma = {sigma};
    o.uninterestedIndices = {uninterested};
    o.interestedIndices = {interested};
    o.focusCriterion = focusCriterion;
    const double score = o.criterionOverParameterSets(candidate, &o.gridSensitivities, &o.gridSigma);
    QVERIFY2(sameValue(score, expected, relative(1e-14)),
             qPrintable(QString("%1 against %2").arg(score).arg(expected)));
}

void tst_designoptimizer::serialAndParallelAgree_data()
{
    QTest::addColumn<int>("robustCriterion");
    QTest::addColumn<int>("focusCriterion");
    for (int robust : {robustMean, robustMinimum, robustMedian})
        for (int focus : {focusDs, focusFixUninterested})
            QTest::addRow("robust %d, focus %d", robust, focus) << robust << focus;
}

void tst_designoptimizer::serialAndParallelAgree()
{
    QFETCH(int, robustCriterion);
    QFETCH(int, focusCriterion);

    const int sets = 12, p = 5, G = 20, n = 4;
    designOptimizer o;
    fillRandomTables(o, sets, p, G, 7);
    // A zero row makes two sets singular; set 0 has every parameter of interest.
    o.gridSensitivities[3][4].fill(0.0);
    o.gridSensitivities[8][1].fill(0.0);
    o.uninterestedIndices = Matrix(sets, {1, 3});
    o.interestedIndices = Matrix(sets, {0, 2, 4});
    o.uninterestedIndices[0].clear();
    o.interestedIndices[0] = {0, 1, 2, 3, 4};
    o.robustCriterion = robustCriterion;
    o.focusCriterion = focusCriterion;

    QVector<QVector<int>> candidates = randomCandidates(60, n, G, 11);
    candidates.append(QVector<int>());
    candidates.append(QVector<int>{5, 5, 5, 5});

    QVector<parallelFIMCalcData> items;
    for (const QVector<int> &candidate : candidates)
        items.append(o.workItem(candidate));
    QVector<double> serial, parallel;
    o.scoreCandidates(candidates, items, opt_constrains(), {}, serial);
    o.parallel = true;
    o.scoreCandidates(candidates, items, opt_constrains(), {}, parallel);

    QCOMPARE(parallel.size(), candidates.size());
    for (int i = 0; i < candidates.size(); ++i)
        QVERIFY2(sameValue(serial[i], parallel[i]),
                 qPrintable(QString("candidate %1: %2 against %3").arg(i).arg(serial[i]).arg(parallel[i])));
}

void tst_designoptimizer::stopLeavesLaterCandidatesUnscored_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("serial") << false;
    QTest::newRow("parallel") << true;
}

// A stop heard while an iteration is scored leaves the candidates not yet begun unscored, all but the first (the
// first block in the pool): a stopped iteration over many sets ends at once and still ranks some candidates, with the
// scores they would have had.
void tst_designoptimizer::stopLeavesLaterCandidatesUnscored()
{
    QFETCH(bool, parallel);
    const int sets = 6;
    designOptimizer o;
    fillRandomTables(o, sets, 3, 40, 5);
    o.uninterestedIndices = Matrix(sets);
    o.interestedIndices = Matrix(sets, {0, 1, 2});
    o.parallel = parallel;
    const QVector<QVector<int>> candidates = randomCandidates(64, 4, 40, 3);
    QVector<parallelFIMCalcData> items;
    for (const QVector<int> &candidate : candidates)
        items.append(o.workItem(candidate));
    QVector<double> unstopped, stopped;
    o.scoreCandidates(candidates, items, opt_constrains(), {}, unstopped);
    o.stopRequested = true;
    o.scoreCandidates(candidates, items, opt_constrains(), {}, stopped);

    int scored = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        QVERIFY(std::isfinite(unstopped[i]));
        if (stopped[i] == -std::numeric_limits<double>::infinity())
            continue;
        QCOMPARE(i, scored);   // the scored ones lead
        QCOMPARE(stopped[i], unstopped[i]);
        ++scored;
    }
    QVERIFY2(scored >= 1 && scored <= (parallel ? candidates.size() / 2 : 1), qPrintable(QString::number(scored)));
}

// A FIM of determinant 1 scores exactly 0: a valid value, kept as such in the pool as in the serial scorer.
void tst_designoptimizer::zeroCriterionStaysZeroInParallel()
{
    designOptimizer o;
    o.gridSensitivities = {{{1, 0}}};
    o.gridSigma = {{1, 1}};
    o.uninterestedIndices = {{}};
    o.interestedIndices = {{0}};
    o.parallel = true;
    QVector<double> scores;
    o.scoreCandidates({{0}}, {o.workItem({0})}, opt_constrains(), {}, scores);
    QCOMPARE(scores, QVector<double>{0.0});
    QCOMPARE(o.criterionOverParameterSets({0}, &o.gridSensitivities, &o.gridSigma), 0.0);
}

void tst_designoptimizer::fromCandidateIndicesMatchesScoring()
{
    parameters theta;
    theta.pk = group({2, 4}, {true, true});
    const fimResult r = fimResult::fromCandidateIndices({1, 1, 0}, smallGrid, smallSigma, theta);
    QCOMPARE(r.logDetFim, referenceLogDet({1, 1, 0}, {0, 1}));
    QVERIFY(r.hasStandardErrors && !r.illConditioned);
    QCOMPARE(r.relativeErrors[1], std::sqrt(r.covariance[1][1]) / 4);

    designOptimizer o;
    o.gridSensitivities = {smallGrid};
    o.gridSigma = {smallSigma};
    QCOMPARE(o.criterionOverParameterSets({1, 1, 0}, &o.gridSensitivities, &o.gridSigma), r.logDetFim);
}

void tst_designoptimizer::summary_data()
{
    QTest::addColumn<QVector<fimResult>>("sets");
    QTest::addColumn<int>("robustCriterion");
    QTest::addColumn<QVector<double>>("relativeErrors");
    QTest::addColumn<double>("logDet");
    QTest::addColumn<bool>("illConditioned");
    QTest::addColumn<bool>("singular");
    QTest::addColumn<int>("fimFrom");

    const fimResult a = evaluatedSet({0.1, 0.2}, 1, 1);
    // The block-diagonal stand-in of an ill-conditioned set drops the coupling: its errors come out too small.
    const fimResult b = evaluatedSet({0.05, 0.05}, 2, 2, true);
    const fimResult c = evaluatedSet({0.3, 0.4}, 6, 3);

    // NaN divided by nothing: 0 / 0.
    QTest::newRow("mean, one usable set") << QVector<fimResult>{evaluatedSet({0.1, notANumber}, 3, 1)}
                                          << int(robustMean) << QVector<double>{0.1, notANumber} << 3.0 << false
                                          << false << 0;
    // The warnings hold under every criterion. The mean leaves the ill-conditioned set's errors out but not its
    // determinant; the worst case and the median count its errors as +inf, as those of a set without a FIM.
    QTest::newRow("mean, one ill-conditioned set of three") << QVector<fimResult>{a, b, c} << int(robustMean)
                                                            << QVector<double>{0.2, 0.3} << 3.0 << true << false << 0;
    QTest::newRow("minimum, one ill-conditioned set of three")
            << QVector<fimResult>{a, b, c} << int(robustMinimum) << QVector<double>{inf, inf} << 1.0 << true << false
            << 0;
    QTest::newRow("median, one ill-conditioned set of three")
            << QVector<fimResult>{a, b, c} << int(robustMedian) << QVector<double>{0.3, 0.4} << 2.0 << true << false
            << 0;
    // A parameter held fixed (not of interest) has no error in any set, the ill-conditioned one included.
    QTest::newRow("minimum, one ill-conditioned set, a parameter held fixed")
            << QVector<fimResult>{evaluatedSet({notANumber, 0.2}, 1, 1), evaluatedSet({notANumber, 0.05}, 2, 2, true),
                                  evaluatedSet({notANumber, 0.4}, 6, 3)}
            << int(robustMinimum) << QVector<double>{notANumber, inf} << 1.0 << true << false << 0;
    QTest::newRow("mean, a set without FIM") << QVector<fimResult>{c, setWithoutFim(0)} << int(robustMean)
                                             << QVector<double>{0.3, 0.4} << 3.0 << false << true << 0;
    QTest::newRow("minimum, a set without FIM") << QVector<fimResult>{c, setWithoutFim(0)} << int(robustMinimum)
                                                << QVector<double>{inf, inf} << 0.0 << false << true << 0;
    QTest::newRow("median, a set without FIM") << QVector<fimResult>{c, setWithoutFim(0)} << int(robustMedian)
                                               << QVector<double>{inf, inf} << 6.0 << false << true << 0;
    QTest::newRow("mean, NaN determinant left out")
            << QVector<fimResult>{a, evaluatedSet({0.3, 0.4}, notANumber, 3)} << int(robustMean)
            << QVector<double>{0.2, 0.3} << 1.0 << false << false << 0;
    QTest::newRow("minimum passes over NaN")
            << QVector<fimResult>{a, evaluatedSet({notANumber, 0.1}, notANumber, 3), c} << int(robustMinimum)
            << QVector<double>{0.3, 0.4} << 1.0 << false << false << 0;
    // A NaN of the first set is passed over as one of any other set is: the worst case does not depend on the
    // order of the sets.
    QTest::newRow("minimum passes over NaN in the first set")
            << QVector<fimResult>{evaluatedSet({notANumber, 0.1}, notANumber, 3), a, c} << int(robustMinimum)
            << QVector<double>{0.3, 0.4} << 1.0 << false << false << 0;
    QTest::newRow("median of three") << QVector<fimResult>{evaluatedSet({0.1, 0.9}, 1, 1),
                                                           evaluatedSet({0.5, 0.5}, 5, 2),
                                                           evaluatedSet({0.3, 0.4}, 2, 3)}
                                     << int(robustMedian) << QVector<double>{0.3, 0.5} << 2.0 << false << false << 0;
    QTest::newRow("median of four is the upper one")
            << QVector<fimResult>{evaluatedSet({0.4, 0.1}, 1, 1), evaluatedSet({0.1, 0.2}, 2, 1),
                                  evaluatedSet({0.3, 0.3}, 3, 1), evaluatedSet({0.2, 0.4}, 4, 1)}
            << int(robustMedian) << QVector<double>{0.3, 0.3} << 3.0 << false << false << 0;
    QTest::newRow("median ranks NaN last")
            << QVector<fimResult>{evaluatedSet({notANumber, 0.1}, notANumber, 1), evaluatedSet({0.2, 0.2}, 5, 1),
                                  evaluatedSet({0.1, 0.3}, 2, 1)}
            << int(robustMedian) << QVector<double>{0.2, 0.2} << 5.0 << false << false << 0;
    QTest::newRow("the FIM of the first usable set") << QVector<fimResult>{b, c, a} << int(robustMean)
                                                     << QVector<double>{0.2, 0.3} << 3.0 << true << false << 1;
    for (int mode : {robustMean, robustMinimum, robustMedian})
        QTest::addRow("every set ill-conditioned, mode %d", mode) << QVector<fimResult>{b, b} << mode
                                                                  << QVector<double>{inf, inf} << 0.0 << false
                                                                  << true << -1;
}

void tst_designoptimizer::summary()
{
    QFETCH(QVector<fimResult>, sets);
    QFETCH(int, robustCriterion);
    QFETCH(QVector<double>, relativeErrors);
    QFETCH(double, logDet);
    QFETCH(bool, illConditioned);
    QFETCH(bool, singular);
    QFETCH(int, fimFrom);

    designOptimizer o;
    o.robustCriterion = robustCriterion;
    vuvizSrand(0);
    o.summarizeResults(sets);

    const experimentDesign &r = o.result;
    QVERIFY2(sameValues(r.relativeErrors, relativeErrors, relative(1e-15)), qPrintable(debugText(r.relativeErrors)));
    QVERIFY2(sameValue(r.logDetFim, logDet, relative(1e-15)), qPrintable(QString::number(r.logDetFim)));
    QCOMPARE(o.illConditioned, illConditioned);
    QCOMPARE(r.illConditioned, illConditioned);
    QCOMPARE(o.singular, singular);
    QCOMPARE(r.setRelativeErrors.size(), sets.size());
    QCOMPARE(r.setIllConditioned.size(), sets.size());
    for (int s = 0; s < sets.size(); ++s) {
        QVERIFY(sameValues(r.setRelativeErrors[s], sets[s].relativeErrors));
        QCOMPARE(r.setIllConditioned[s], sets[s].illConditioned);
    }
    QCOMPARE(r.fimSet, std::max(fimFrom, 0));
    if (fimFrom >= 0) {
        QCOMPARE(r.fim, sets[fimFrom].fim);
        QCOMPARE(r.covariance, sets[fimFrom].covariance);
        QCOMPARE(r.parameterSamples.size(), 1000);
    } else {
        QCOMPARE(r.fim, sets[0].fim);
        QVERIFY(sameMatrix(r.covariance, {{inf, inf}, {inf, inf}}));
        QVERIFY(r.parameterSamples.isEmpty());
    }
}

void tst_designoptimizer::runWithoutSearch()
{
    const oralStudy study;
    designOptimizer o;
    o.robustCriterion = robustMean;
    o.focusCriterion = focusDs;
    o.run(study.m, study.sets, study.constraints);

    QVERIFY(o.finished.load(std::memory_order_acquire));
    QCOMPARE(o.progressCount.load(), 0);
    QCOMPARE(o.transitionWeights, Matrix(7, QVector<double>(7, 0.0)));
    QCOMPARE(o.interestedIndices, Matrix(3, {0, 2, 3}));
    QCOMPARE(o.uninterestedIndices, Matrix(3, {1}));

    const experimentDesign &r = o.result;
    QCOMPARE(r.observationTimes, study.constraints.design.observationTimes);
    QCOMPARE(r.doseAmounts, study.constraints.design.doseAmounts);
    QVERIFY(!o.illConditioned && !o.singular);

    QVector<double> meanErrors(4, 0.0);
    double meanLogDet = 0;
    Matrix firstFim;
    for (const parameters &set : study.sets) {
        fimResult f;
        ::model m = study.m;
        f.computeFim(m, set, study.constraints.design);
        f.computeStandardErrors(set);
        for (int k = 0; k < 4; ++k)
            meanErrors[k] += f.relativeErrors[k] / 3;
        meanLogDet += f.logDetFim / 3;
        if (firstFim.isEmpty())
            firstFim = f.fim;
    }
    QCOMPARE(r.fim, firstFim);
    QVERIFY2(sameValues(r.relativeErrors, meanErrors, relative(1e-12)), qPrintable(debugText(r.relativeErrors)));
    QVERIFY(sameValue(r.logDetFim, meanLogDet, relative(1e-12)));
    QCOMPARE(r.setRelativeErrors.size(), 3);
    QCOMPARE(r.parameterSamples.size(), 1000);
    QCOMPARE(r.covariance.size(), 4);
}

void tst_designoptimizer::runRepeatsExactly_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::addColumn<bool>("secondParallel");
    QTest::newRow("no search") << false << false;
    QTest::newRow("times optimised") << true << false;
    QTest::newRow("times optimised, second run scored in the pool") << true << true;
}

// A run stopped before its search scored anything, or whose evaluation was given up, says so instead of summarising;
// a stop alone still evaluates. Predictions that are not finite for one set are flagged. A later run on the same
// optimizer starts with neither flag.
void tst_designoptimizer::runWithoutAUsableEvaluation_data()
{
    QTest::addColumn<bool>("optimizeTimes");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("abandon");
    QTest::addColumn<bool>("slopeNotANumber");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("notFinite");

    QTest::newRow("stopped before the search scored") << true << true << false << false << true << false;
    QTest::newRow("evaluation given up") << false << true << true << false << true << false;
    QTest::newRow("stopped evaluation still summarised") << false << true << false << false << false << false;
    QTest::newRow("predictions not finite") << false << false << false << true << false << true;
}

void tst_designoptimizer::runWithoutAUsableEvaluation()
{
    QFETCH(bool, optimizeTimes);
    QFETCH(bool, stop);
    QFETCH(bool, abandon);
    QFETCH(bool, slopeNotANumber);
    QFETCH(bool, stopped);
    QFETCH(bool, notFinite);

    const oralStudy study;
    oralStudy asked;
    asked.constraints.optimizeTimes = optimizeTimes;
    if (slopeNotANumber)
        asked.sets[1].pd.values = {notANumber};
    designOptimizer o;
    o.stopRequested = stop;
    o.abandonRequested = abandon;
    o.run(asked.m, asked.sets, asked.constraints);

    QVERIFY(o.finished.load(std::memory_order_acquire));
    QCOMPARE(o.evaluationStopped, stopped);
    QCOMPARE(o.predictionsNotFinite, notFinite);
    if (!stopped)
        QCOMPARE(o.result.setRelativeErrors.size(), 3);

    o.stopRequested = false;
    o.abandonRequested = false;
    o.run(study.m, study.sets, study.constraints);
    QVERIFY(!o.evaluationStopped && !o.predictionsNotFinite);
}

// A weighted walk of 100 observations over 1000 iterations may reinforce every point of an 80,000-point grid, a row
// of weights and a column of running sums each: some 100 GB. The run refuses before it allocates, and names the
// largest grid whose search fits.
void tst_designoptimizer::searchPastTheMemoryRefused()
{
    const oralStudy study;
    opt_constrains c = study.constraints;
    searchTimes(c, 24.0, 80000, 100);
    designOptimizer o;
    o.maxIterations = 1000;
    const searchMemory need(o, study.m, study.sets, c);
    if (need.fits())
        QSKIP("this computer has the memory for the search");

    try {
        o.run(study.m, study.sets, c);
        QFAIL("the search started");
    } catch (const searchMemoryError &e) {
        QVERIFY2(QString::fromLatin1(e.what()).startsWith(QStringLiteral(
                         "a search over a candidate time grid of 80000 points needs ")),
                 e.what());
        QCOMPARE(e.need.largestGrid, need.largestGrid);
    }
    QVERIFY(o.transitionWeights.isEmpty());
    QVERIFY(o.gridSensitivities.isEmpty());

    QVERIFY(need.largestGrid > 0 && need.largestGrid < 80000);
    c.timeGrid.resize(need.largestGrid);
    QVERIFY(searchMemory(o, study.sets, c, 0).fits());
    c.timeGrid.append(c.timeGrid.last());
    QVERIFY(!searchMemory(o, study.sets, c, 0).fits());
    // Random sampling reinforces nothing: the same grid needs only its tables.
    o.samplingAlgorithm = randomSampling;
    QVERIFY(searchMemory(o, study.sets, c, 0).fits());
}

void tst_designoptimizer::searchThatRatesNothingFails_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<bool>("simultaneous");
    QTest::addColumn<int>("robustCriterion");
    QTest::addColumn<int>("doseAlgorithm");
    QTest::addColumn<int>("soundSets");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("found");

    const int mean = robustMean;
    const int sequential = sequentialDoseSearch;
    const int random = randomDoseSearch;
    QTest::newRow("times") << true << false << false << mean << sequential << 0 << false << false;
    QTest::newRow("times, worst case") << true << false << false << int(robustMinimum) << sequential << 0 << false
                                       << false;
    QTest::newRow("times, median") << true << false << false << int(robustMedian) << sequential << 0 << false
                                   << false;
    QTest::newRow("doses, sequential") << false << true << false << mean << sequential << 0 << false << false;
    QTest::newRow("doses, random") << false << true << false << mean << random << 0 << false << false;
    QTest::newRow("times and doses") << true << true << false << mean << random << 0 << false << false;
    QTest::newRow("times scored by dose searches") << true << false << true << mean << sequential << 0 << false
                                                   << false;
    QTest::newRow("times, stopped") << true << false << false << mean << sequential << 0 << true << false;
    // One set of three without information: the mean of the sets' criteria is -inf, their median a number.
    QTest::newRow("times, one set without information")
        << true << false << false << mean << sequential << 2 << false << false;
    QTest::newRow("times, median, one set without information")
        << true << false << false << int(robustMedian) << sequential << 2 << false << true;
    QTest::newRow("times and doses, sound guesses") << true << true << false << mean << random << 3 << false << true;
}

// Two-compartment infusion with V1 -10 L and CL 1e300 L/h: no schedule informs the parameters. A search none of
// whose candidates has a finite criterion, in every search and under every robust criterion, finds no design: the
// run evaluates nothing and says so, or, stopped, says that. With V1 10 L and CL 2 L/h (sound sets) the criterion of
// a set is a number.
void tst_designoptimizer::searchThatRatesNothingFails()
{
    QFETCH(bool, times);
    QFETCH(bool, doses);
    QFETCH(bool, simultaneous);
    QFETCH(int, robustCriterion);
    QFETCH(int, doseAlgorithm);
    QFETCH(int, soundSets);
    QFETCH(bool, stop);
    QFETCH(bool, found);

    ::model m = pkPdModel(routeInfusion, pkTwoCompartment, false, pdNone);
    setResidualError(m, 0.1, 0.05, 0.0, 1.0);
    QVector<parameters> sets(3, parameterSet(0.0, {-10, 20, 1e300, 5}, 0.0));
    for (int s = 3 - soundSets; s < 3; ++s)
        sets[s] = parameterSet(0.0, {10, 20, 2, 5}, 0.0);
    opt_constrains c;
    c.design = scheduleOf({0}, {1}, {100}, {0.5, 1, 2, 4, 8, 12});
    if (times)
        searchTimes(c, 24.0, 120, 6);
    if (doses || simultaneous) {
        c.minDoses = {10};
        c.maxDoses = {100};
        c.optimizeDoses = true;
        c.buildDoseLevels(3, 3, true);
        c.optimizeDoses = doses;
        if (doses)
            c.design.doseAmounts.clear();
    }
    designOptimizer o;
    o.robustCriterion = robustCriterion;
    o.doseAlgorithm = doseAlgorithm;
    o.maxDosePatterns = 10;
    o.simultaneous = simultaneous;
    o.samplesPerIteration = 10;
    o.maxIterations = 2;
    o.stopRequested = stop;
    o.run(m, sets, c);

    QVERIFY(o.finished.load(std::memory_order_acquire));
    QCOMPARE(o.searchFoundNothing, !stop && !found);
    QCOMPARE(o.evaluationStopped, stop);
    QCOMPARE(o.evaluationStarted.load(), found);
    if (found) {
        QVERIFY(std::isfinite(o.result.criterion));
        QCOMPARE(o.result.setRelativeErrors.size(), 3);
    }
}

// The sequential dose search at the candidate's times, put in ascending order for the simulation: level 0 is scored but never chosen, so the criterion is the
// better of the doses 50 and 100, each the mean log10 det over the parameter sets at those times.
void tst_designoptimizer::evaluateTimesWithDosesScoresTheBestDose()
{
    oralStudy study;
    study.constraints.maxDoses = {100};
    study.constraints.minDoses = {50};
    study.constraints.doseLevels = {{0, 50, 100}};
    designOptimizer o;
    o.model = study.m;
    o.constraints = study.constraints;
    o.robustCriterion = robustMean;
    o.doseAlgorithm = sequentialDoseSearch;

    const QVector<int> candidate{6, 0, 3};
    double expected = -inf;
    for (double dose : {50.0, 100.0}) {
        experimentDesign d = study.constraints.design;
        d.doseAmounts = {dose};
        d.observationTimes = {0.5, 4, 24};
        double sum = 0;
        for (const parameters &set : study.sets) {
            fimResult f;
            ::model m = study.m;
            f.computeFim(m, set, d);
            sum += f.logDetFim;
        }
        expected = std::max(expected, sum / study.sets.size());
    }
    const double score = o.evaluateTimesWithDoses(candidate, study.constraints, study.sets);
    QVERIFY2(sameValue(score, expected, relative(1e-12)),
             qPrintable(QString("%1 against %2").arg(score).arg(expected)));
}

// In the simultaneous mode every candidate is scored by a dose search whose own sampling-time searches keep the
// candidate's times; a run therefore ends.
void tst_designoptimizer::simultaneousRunEnds()
{
    oralStudy study;
    study.constraints.optimizeTimes = true;
    study.constraints.numObs = 3;
    study.constraints.maxDoses = {100};
    study.constraints.minDoses = {50};
    study.constraints.doseLevels = {{0, 50, 100}};
    designOptimizer o;
    o.simultaneous = true;
    o.samplesPerIteration = 4;
    o.maxIterations = 2;
    o.run(study.m, study.sets, study.constraints);
    QVERIFY(o.finished.load(std::memory_order_acquire));
    QCOMPARE(o.result.observationTimes.size(), 3);
    QVERIFY(std::isfinite(o.result.criterion));
    // Two iterations, and per candidate three time searches with fixed times (one per dose level).
    QCOMPARE(o.progressCount.load(), 2 + 2 * 4 * 3);
}

void tst_designoptimizer::evaluateFimTaskWorksOnCopies()
{
    const oralStudy study;
    fimTask task;
    task.model = study.m;
    task.parameterSet = study.sets[0];
    task.design = study.constraints.design;
    evaluateFimTask(task);

    fimResult direct;
    ::model m = study.m;
    direct.computeFim(m, study.sets[0], study.constraints.design);
    QCOMPARE(task.result.fim, direct.fim);
    QCOMPARE(task.sensitivities, direct.sensitivities);
    QCOMPARE(task.sigma, direct.sigma);
    QVERIFY2(task.model.obsConcentration.isEmpty(), "the record's model is not simulated");
}

// The generator is seeded at the start of the run and of every search, and scoring draws nothing, so equal input
// gives an equal result, down to the parameter samples, whether candidates are scored serially or in the pool.
void tst_designoptimizer::runRepeatsExactly()
{
    QFETCH(bool, optimizeTimes);
    QFETCH(bool, secondParallel);

    oralStudy study;
    study.constraints.optimizeTimes = optimizeTimes;
    study.constraints.numObs = 3;
    designOptimizer first, second;
    second.parallel = secondParallel;
    for (designOptimizer *o : {&first, &second}) {
        o->robustCriterion = robustMedian;
        o->focusCriterion = focusFixUninterested;
        o->samplesPerIteration = 20;
        o->maxIterations = 3;
        o->run(study.m, study.sets, study.constraints);
    }
    const experimentDesign &a = first.result, &b = second.result;
    QCOMPARE(a.observationTimes, b.observationTimes);
    QCOMPARE(a.criterion, b.criterion);
    QVERIFY(std::isfinite(a.criterion));
    QVERIFY(!a.parameterSamples.isEmpty());
    QCOMPARE(a.parameterSamples, b.parameterSamples);
    QVERIFY(sameValues(a.relativeErrors, b.relativeErrors));
    QCOMPARE(a.fim, b.fim);
    QCOMPARE(a.covariance, b.covariance);
    QCOMPARE(a.logDetFim, b.logDetFim);
    QCOMPARE(first.progressCount.load(), optimizeTimes ? 3 : 0);
    // V is held fixed: no deviation is ever drawn for it.
    for (const QVector<double> &draw : a.parameterSamples)
        QCOMPARE(draw[1], 0.0);
}

// A falling effect is measured as its mirror image is, and the summary compares the sets' relative errors by size.
// Taken with their signs, the SDs of E = −2·C fell below 0 and a time search reported RSEs of 6.1, 9.1, 6.4 and −6.5 %
// for a design whose true ones are 19.3, 10.9, 6.5 and 13.7 %; over three sets the worst case showed the SLOPE's
// −15 % where the worst set's is 68 %.
void tst_designoptimizer::mirrorImageGivesTheSameSummary_data()
{
    QTest::addColumn<QVector<double>>("volumes");
    QTest::addColumn<QVector<double>>("slopes");
    QTest::addColumn<double>("baseline");
    QTest::addColumn<double>("pdAdd");
    QTest::addColumn<int>("robustCriterion");
    QTest::addColumn<bool>("optimizeTimes");

    QTest::newRow("SLOPE −2, evaluation") << QVector<double>{10} << QVector<double>{-2} << 0.0 << 1.0
                                          << int(robustMean) << false;
    QTest::newRow("SLOPE −2, time search") << QVector<double>{10} << QVector<double>{-2} << 0.0 << 1.0
                                           << int(robustMean) << true;
    const QVector<double> volumes{10, 12, 8};
    const QVector<double> slopes{-2, -0.5, -1};
    QTest::newRow("three sets, mean") << volumes << slopes << 80.0 << 2.0 << int(robustMean) << false;
    QTest::newRow("three sets, worst case") << volumes << slopes << 80.0 << 2.0 << int(robustMinimum) << false;
    QTest::newRow("three sets, median") << volumes << slopes << 80.0 << 2.0 << int(robustMedian) << false;
    QTest::newRow("three sets, worst case, time search") << volumes << slopes << 80.0 << 2.0 << int(robustMinimum)
                                                         << true;
}

void tst_designoptimizer::mirrorImageGivesTheSameSummary()
{
    QFETCH(QVector<double>, volumes);
    QFETCH(QVector<double>, slopes);
    QFETCH(double, baseline);
    QFETCH(double, pdAdd);
    QFETCH(int, robustCriterion);
    QFETCH(bool, optimizeTimes);

    const auto run = [&](designOptimizer &o, double mirror) {
        const mirroredStudy study(volumes, slopes, baseline, pdAdd, optimizeTimes, mirror);
        o.robustCriterion = robustCriterion;
        o.samplesPerIteration = 20;
        o.maxIterations = 5;
        o.run(study.m, study.sets, study.constraints);
        return study;
    };
    designOptimizer falling;
    const mirroredStudy study = run(falling, 1.0);
    designOptimizer rising;
    run(rising, -1.0);

    const experimentDesign &r = falling.result;
    QVERIFY(!falling.illConditioned && !falling.singular);
    QCOMPARE(r.observationTimes, rising.result.observationTimes);
    for (const QVector<double> &sigma : falling.gridSigma)
        QVERIFY2(std::all_of(sigma.cbegin(), sigma.cend(), [](double sd) { return sd > 0; }), qPrintable(debugText(sigma)));
    const int p = r.relativeErrors.size();
    for (int k = 0; k < p; ++k)
        QVERIFY2(std::fabs(r.relativeErrors[k] / rising.result.relativeErrors[k] - 1) < 1e-6,
                 qPrintable(debugText(r.relativeErrors) + " against " + debugText(rising.result.relativeErrors)));

    // The summary of the sets' own evaluations of the design found.
    QVector<QVector<double>> perParameter(p);
    for (const parameters &set : study.sets) {
        fimResult f;
        ::model m = study.m;
        f.computeFim(m, set, r);
        f.computeStandardErrors(set);
        for (int k = 0; k < p; ++k) {
            QVERIFY(f.relativeErrors[k] > 0);
            perParameter[k].append(f.relativeErrors[k]);
        }
    }
    for (int k = 0; k < p; ++k)
        QVERIFY2(sameValue(r.relativeErrors[k], aggregated(perParameter[k], robustCriterion), relative(1e-12)),
                 qPrintable(QString("parameter %1: %2").arg(k).arg(debugText(perParameter[k]))));
}

QTEST_GUILESS_MAIN(tst_designoptimizer)
#include "tst_designoptimizer.moc"
