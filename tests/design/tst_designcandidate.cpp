// Tests of the design candidate and its criterion over parameter sets: the aggregation with its floor, and the
// D, Ds and fixed-parameter criteria against the exact Fisher information of the one-compartment bolus model.
#include "design/designcandidate.h"

#include "tests/commontest.h"
#include "tests/design/searchfixtures.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace searchfixtures;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double sigma = 0.1;   // mg/L, additive
// Observation times in hours after the only dose, 100 mg at time 0, that bolusCandidate gives
// every candidate.
const QVector<double> times{0.5, 5.5, 8.0};

// Each set gets the same uninterested and interested index lists. The proportional error is 0, so
// the model's error is the additive sigma that bolusFim is given.
designCandidate bolusCandidate(const QVector<parameters> &sets, int robust, int focus,
                               const QVector<double> &uninterested, const QVector<double> &interested)
{
    return designCandidate(bolusModel(0.0, sigma), sets, singleDose(100.0, times), robust,
                           QVector<QVector<double>>(sets.size(), uninterested),
                           QVector<QVector<double>>(sets.size(), interested), focus);
}

} // namespace

class tst_designCandidate : public QObject
{
    Q_OBJECT

private slots:
    void aggregation_data();
    void aggregation();
    void criterion_data();
    void criterion();
    void nanSetIsLeftOut();
    void setDosesChangesTheScoredDesign();
};

void tst_designCandidate::aggregation_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("robust");
    QTest::addColumn<double>("expected");

    QTest::newRow("mean of 2, 5, 3") << QVector<double>{2, 5, 3} << int(robustMean) << 10.0 / 3.0;
    QTest::newRow("minimum of 2, 5, 3") << QVector<double>{2, 5, 3} << int(robustMinimum) << 2.0;
    QTest::newRow("median of 2, 5, 3") << QVector<double>{2, 5, 3} << int(robustMedian) << 3.0;
    QTest::newRow("median of four is the upper one") << QVector<double>{2, 5, 3, 4} << int(robustMedian) << 4.0;
    // Each -inf counts as the floor -1e10, so the mean of {1, -inf} is (1 − 1e10) / 2.
    QTest::newRow("mean counts -inf as the floor") << QVector<double>{1, -inf} << int(robustMean) << (1 - 1e10) / 2;
    QTest::newRow("minimum below the floor: one set") << QVector<double>{1, -inf} << int(robustMinimum) << -1e10;
    QTest::newRow("median above the floor") << QVector<double>{1, -inf} << int(robustMedian) << 1.0;
    // Both -inf sets count at the floor, so the worst case is their sum, 2 × −1e10.
    QTest::newRow("minimum below the floor: two sets")
        << QVector<double>{-inf, -inf, 7} << int(robustMinimum) << -2e10;
    // The sorted values are -inf, -inf, 7 and the upper median sits at index 1; from there on one
    // value lies below the floor, giving −1e10.
    QTest::newRow("median below the floor: from its index on")
        << QVector<double>{-inf, -inf, 7} << int(robustMedian) << -1e10;
    // Values below the floor are raised to it, so the mean is −1e10 and not −6.5e10.
    QTest::newRow("mean of values far below the floor") << QVector<double>{-3e10, -1e11} << int(robustMean) << -1e10;
    QTest::newRow("no values, mean") << QVector<double>() << int(robustMean) << -inf;
    QTest::newRow("no values, median") << QVector<double>() << int(robustMedian) << -inf;
}

void tst_designCandidate::aggregation()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, robust);
    QFETCH(double, expected);
    QVERIFY(sameValue(aggregateCandidateValues(values, robust), expected, 1e-12 * std::fabs(expected)));
}

void tst_designCandidate::criterion_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<QVector<double>>("uninterested");
    QTest::addColumn<QVector<double>>("interested");
    // Which expression of the exact FIM M: 0 log10 det M, 1 Ds for CL as nuisance, 2 V alone with CL fixed.
    QTest::addColumn<int>("expression");

    QTest::newRow("D: every parameter of interest") << int(focusDs) << QVector<double>() << QVector<double>{0, 1}
                                                    << 0;
    // log10 det M − log10 M[1][1] is log10 of M[0][0] − M[0][1]² / M[1][1], the information on V
    // left once CL is estimated alongside it.
    QTest::newRow("Ds: CL a nuisance") << int(focusDs) << QVector<double>{1} << QVector<double>{0} << 1;
    // With CL fixed, only V's own entry of the FIM counts.
    QTest::newRow("CL fixed") << int(focusFixUninterested) << QVector<double>{1} << QVector<double>{0} << 2;
    QTest::newRow("fixed mode, nothing uninterested: D") << int(focusFixUninterested) << QVector<double>()
                                                         << QVector<double>{0, 1} << 0;
}

void tst_designCandidate::criterion()
{
    QFETCH(int, focus);
    QFETCH(QVector<double>, uninterested);
    QFETCH(QVector<double>, interested);
    QFETCH(int, expression);

    // Two sets, aggregated by the mean: the expected value is the mean of the two exact values.
    const QVector<parameters> sets{bolusParameters(10.0, 2.0), bolusParameters(14.0, 1.5)};
    double expected = 0.0;
    for (const parameters &set : sets) {
        // bolusParameters puts V first and CL second in pk.values.
        const QVector<QVector<double>> M = bolusFim(set.pk.values[0], set.pk.values[1], 100.0, times, sigma);
        const double value = expression == 0   ? log10Det2(M)
                             : expression == 1 ? log10Det2(M) - std::log10(M[1][1])
                                               : std::log10(M[0][0]);
        expected += value / sets.size();
    }
    const designCandidate candidate = bolusCandidate(sets, robustMean, focus, uninterested, interested);
    const double actual = designCandidateCriterion(candidate);
    QVERIFY2(sameValue(actual, expected, log10DetTolerance),
             qPrintable(QStringLiteral("%1 vs %2").arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12)));
}

void tst_designCandidate::nanSetIsLeftOut()
{
    // The second set's NaN volume makes its criterion NaN. Under every robust mode that set is
    // dropped, so the result equals the first set on its own.
    const QVector<parameters> sets{bolusParameters(10.0, 2.0), bolusParameters(std::nan(""), 2.0)};
    const double alone = log10Det2(bolusFim(10.0, 2.0, 100.0, times, sigma));
    for (int robust : {robustMean, robustMinimum, robustMedian}) {
        const designCandidate candidate = bolusCandidate(sets, robust, focusDs, {}, {0, 1});
        QVERIFY(sameValue(designCandidateCriterion(candidate), alone, log10DetTolerance));
    }
    const designCandidate onlyNan = bolusCandidate({sets[1]}, robustMean, focusDs, {}, {0, 1});
    // With its only set dropped, nothing is left to aggregate, and the result is -inf as for an
    // empty list.
    QCOMPARE(designCandidateCriterion(onlyNan), -inf);
}

void tst_designCandidate::setDosesChangesTheScoredDesign()
{
    designCandidate candidate = bolusCandidate({bolusParameters(10.0, 2.0)}, robustMean, focusDs, {}, {0, 1});
    // The criterion follows the candidate's design, so it now reflects 200 mg. Every sensitivity
    // doubles, M grows fourfold and det M grows sixteenfold, so log10 det rises by about 1.204
    // over the 100 mg value.
    candidate.setDoses({200.0});
    QCOMPARE(candidate.design.doseAmounts, QVector<double>{200.0});
    QVERIFY(sameValue(designCandidateCriterion(candidate),
                      log10Det2(bolusFim(10.0, 2.0, 200.0, times, sigma)), log10DetTolerance));
}

QTEST_APPLESS_MAIN(tst_designCandidate)
#include "tst_designcandidate.moc"
