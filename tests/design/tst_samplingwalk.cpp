// Tests of the random walk that draws candidate schedules: first index, weighted steps, repeated indices and the
// numbers it takes from the generator.
#include "design/random.h"
#include "design/samplingwalk.h"

#include <QSet>
#include <QtTest>

namespace {

QVector<QVector<double>> uniformWeights(int G)
{
    return QVector<QVector<double>>(G, QVector<double>(G, 1.0));
}

// All weight of every column on one destination row.
QVector<QVector<double>> pointingTo(int G, int row)
{
    QVector<QVector<double>> w(G, QVector<double>(G, 0.0));
    w[row].fill(1.0);
    return w;
}

// Weight only on the diagonal: every step wants to stay where it is.
QVector<QVector<double>> diagonal(int G)
{
    QVector<QVector<double>> w(G, QVector<double>(G, 0.0));
    for (int i = 0; i < G; ++i)
        w[i][i] = 1.0;
    return w;
}

} // namespace

class tst_samplingWalk : public QObject
{
    Q_OBJECT

private slots:
    void firstIndexIsUniformAndReachesTheLastPoint();
    void draw_data();
    void draw();
    void stepsFollowTheWeightsOfTheColumn();
    void takesOneNumberPerIndex();
    void topOfTheColumnSkipsAUsedLastIndex();
};

void tst_samplingWalk::firstIndexIsUniformAndReachesTheLastPoint()
{
    const int G = 3;
    const QVector<QVector<double>> w = uniformWeights(G);
    samplingWalk walk(w, false);
    vuvizSrand(0);
    QVector<int> counts(G, 0);
    const int draws = 30000;
    for (int i = 0; i < draws; ++i)
        ++counts[walk.firstIndex()];
    for (int c : counts)
        QVERIFY2(qAbs(c - draws / G) < 500, qPrintable(QString::number(c)));

    // u = 32767 / 32767 = 1 would give floor(G) = G: it is held at the last grid point.
    vuvizSrand(0);
    int skip = 0;
    while (vuvizRand() != vuvizRandMax)
        ++skip;
    vuvizSrand(0);
    for (int i = 0; i < skip; ++i)
        vuvizRand();
    QCOMPARE(walk.firstIndex(), G - 1);
}

void tst_samplingWalk::draw_data()
{
    QTest::addColumn<QVector<QVector<double>>>("weights");
    QTest::addColumn<bool>("allowRepeatedTimes");
    QTest::addColumn<int>("n");
    // Every candidate must pass this check of (first index, candidate).
    QTest::addColumn<int>("rule");

    enum { permutation, repeatsSeen, allToRow2, stayPut, exhaustedColumnGivesLast };
    QTest::newRow("no repeats, n = G: a permutation") << uniformWeights(5) << false << 5 << int(permutation);
    QTest::newRow("repeats allowed: some index twice") << uniformWeights(5) << true << 5 << int(repeatsSeen);
    QTest::newRow("weight on one row: every step goes there") << pointingTo(6, 2) << true << 4 << int(allToRow2);
    QTest::newRow("diagonal weights, repeats allowed: stays") << diagonal(6) << true << 4 << int(stayPut);
    QTest::newRow("diagonal weights, no repeats: empty column gives G - 1")
        << diagonal(6) << false << 3 << int(exhaustedColumnGivesLast);
}

void tst_samplingWalk::draw()
{
    QFETCH(QVector<QVector<double>>, weights);
    QFETCH(bool, allowRepeatedTimes);
    QFETCH(int, n);
    QFETCH(int, rule);
    enum { permutation, repeatsSeen, allToRow2, stayPut, exhaustedColumnGivesLast };

    const int G = weights.size();
    samplingWalk walk(weights, allowRepeatedTimes);
    vuvizSrand(0);
    QVector<int> candidate;
    bool sawRepeat = false;
    for (int i = 0; i < 2000; ++i) {
        walk.draw(n, candidate);
        QCOMPARE(candidate.size(), n);
        for (int index : candidate)
            QVERIFY(index >= 0 && index < G);
        const int distinct = QSet<int>(candidate.begin(), candidate.end()).size();
        sawRepeat = sawRepeat || distinct < n;
        switch (rule) {
        case permutation:
            QCOMPARE(distinct, n);
            break;
        case allToRow2:
            // Even u = 1, which reaches the column's total, stays on the one row with weight.
            for (int k = 1; k < n; ++k)
                QCOMPARE(candidate[k], 2);
            break;
        case stayPut:
            QCOMPARE(distinct, 1);
            break;
        case exhaustedColumnGivesLast:
            for (int k = 1; k < n; ++k)
                QCOMPARE(candidate[k], G - 1);
            break;
        }
    }
    if (rule == repeatsSeen)
        QVERIFY(sawRepeat);
}

void tst_samplingWalk::stepsFollowTheWeightsOfTheColumn()
{
    // From index 0 the walk moves to 1 with weight 3 against 1; from index 1 it always moves to 0. Column = origin.
    QVector<QVector<double>> w = {{1.0, 1.0}, {3.0, 0.0}};
    samplingWalk walk(w, true);
    vuvizSrand(0);
    QVector<int> candidate;
    int fromZero = 0;
    int toOne = 0;
    for (int i = 0; i < 40000; ++i) {
        walk.draw(2, candidate);
        if (candidate[0] == 0) {
            ++fromZero;
            toOne += candidate[1] == 1;
        } else {
            QCOMPARE(candidate[1], 0);
        }
    }
    QVERIFY2(qAbs(double(toOne) / fromZero - 0.75) < 0.015, qPrintable(QString::number(double(toOne) / fromZero)));

    // Weights changed between draws take effect at once: the walk reads them, it keeps no copy.
    w[1][0] = 0.0;
    for (int i = 0; i < 100; ++i) {
        walk.draw(2, candidate);
        if (candidate[0] == 0)
            QCOMPARE(candidate[1], 0);
    }
}

void tst_samplingWalk::takesOneNumberPerIndex()
{
    const QVector<QVector<double>> w = uniformWeights(7);
    samplingWalk walk(w, false);
    vuvizSrand(0);
    QVector<int> candidate;
    walk.draw(4, candidate);
    const int afterDraw = vuvizRand();
    vuvizSrand(0);
    for (int i = 0; i < 4; ++i)
        vuvizRand();
    QCOMPARE(afterDraw, vuvizRand());
}

// u = 1 makes x the column's total, which no cumulative sum exceeds; the last grid index, already in the candidate,
// must not be drawn again when repeats are not allowed.
void tst_samplingWalk::topOfTheColumnSkipsAUsedLastIndex()
{
    const QVector<QVector<double>> w = uniformWeights(2);
    samplingWalk walk(w, false);
    // Skip to the first place of the sequence where the first index comes out 1 = G − 1 and u = 1 follows.
    vuvizSrand(0);
    int skip = 0;
    for (int previous = vuvizRand(), current = vuvizRand(); previous < 16384 || current != vuvizRandMax;
         previous = current, current = vuvizRand())
        ++skip;
    vuvizSrand(0);
    for (int i = 0; i < skip; ++i)
        vuvizRand();
    QVector<int> candidate;
    walk.draw(2, candidate);
    QCOMPARE(candidate, (QVector<int>{1, 0}));
}

QTEST_APPLESS_MAIN(tst_samplingWalk)
#include "tst_samplingwalk.moc"
