// Tests of the random walk that draws candidate schedules: first index, weighted steps, repeated indices, the
// numbers it takes from the generator, and its draws against a scan over the whole column.
#include "design/random.h"
#include "design/samplingwalk.h"
#include "tests/commontest.h"

#include <QSet>
#include <QtTest>

#include <random>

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

// The walk as a scan over the whole column: the row of each index drawn counted as 0 unless repeats are allowed,
// the running sums formed from the first row on, and the first row whose sum exceeds u · total taken; past the total
// the last row that adds weight, and G − 1 in a column without weight.
QVector<int> scanDraw(const QVector<QVector<double>> &w, bool allowRepeatedTimes, int n)
{
    const int G = w.size();
    QVector<bool> zeroed(G, false);
    QVector<int> candidate{std::min(int(std::floor(G * vuvizUniform())), G - 1)};
    QVector<double> S(G);
    for (int k = 1; k < n; ++k) {
        const int last = candidate.last();
        if (!allowRepeatedTimes)
            zeroed[last] = true;
        double sum = 0.0;
        for (int r = 0; r < G; ++r)
            S[r] = sum += zeroed[r] ? 0.0 : w[r][last];
        const double x = vuvizUniform() * sum;
        int next = int(std::find_if(S.begin(), S.end(), [x](double s) { return x < s; }) - S.begin());
        if (next == G) {
            next = sum > 0.0 ? 0 : G - 1;
            for (int r = G - 1; r > 0 && sum > 0.0; --r)
                if (S[r] > S[r - 1]) {
                    next = r;
                    break;
                }
        }
        candidate.append(next);
    }
    return candidate;
}

// G × G whole-number weights from 0 to `most`, drawn with a fixed seed.
QVector<QVector<double>> wholeWeights(int G, int most, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> weight(0, most);
    QVector<QVector<double>> w(G, QVector<double>(G));
    for (QVector<double> &row : w)
        for (double &x : row)
            x = weight(engine);
    return w;
}

} // namespace

Q_DECLARE_METATYPE(QVector<QVector<double>>)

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
    void drawsWhatAScanOfTheColumnDraws_data();
    void drawsWhatAScanOfTheColumnDraws();
};

void tst_samplingWalk::firstIndexIsUniformAndReachesTheLastPoint()
{
    const int G = 3;
    QVector<QVector<double>> w = uniformWeights(G);
    samplingWalk walk(w, false);
    vuvizSrand(0);
    QVector<int> counts(G, 0);
    const int draws = 30000;
    for (int i = 0; i < draws; ++i)
        ++counts[walk.firstIndex(threadRandomSequence())];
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
    QCOMPARE(walk.firstIndex(threadRandomSequence()), G - 1);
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
        walk.draw(n, candidate, threadRandomSequence());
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
        walk.draw(2, candidate, threadRandomSequence());
        if (candidate[0] == 0) {
            ++fromZero;
            toOne += candidate[1] == 1;
        } else {
            QCOMPARE(candidate[1], 0);
        }
    }
    QVERIFY2(qAbs(double(toOne) / fromZero - 0.75) < 0.015, qPrintable(QString::number(double(toOne) / fromZero)));

    // A reinforcement takes effect at once: index 1 now moves to itself with weight 1 against 1.
    walk.reinforce({1});
    QCOMPARE(w[1][1], 1.0);
    int stays = 0;
    for (int i = 0; i < 200; ++i) {
        walk.draw(2, candidate, threadRandomSequence());
        stays += candidate == QVector<int>{1, 1};
    }
    QVERIFY2(stays > 20, qPrintable(QString::number(stays)));
}

void tst_samplingWalk::takesOneNumberPerIndex()
{
    QVector<QVector<double>> w = uniformWeights(7);
    samplingWalk walk(w, false);
    vuvizSrand(0);
    QVector<int> candidate;
    walk.draw(4, candidate, threadRandomSequence());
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
    QVector<QVector<double>> w = uniformWeights(2);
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
    walk.draw(2, candidate, threadRandomSequence());
    QCOMPARE(candidate, (QVector<int>{1, 0}));
}

// Both drawers on the same numbers pick the same indices, candidate after candidate, while the weights are reinforced
// between the candidates as the search does, from many seeds, and the weights are those reinforced. A walk told that
// it starts from all ones sums no column until it reinforces one, and what it writes ahead for its reinforcements
// changes nothing.
void tst_samplingWalk::drawsWhatAScanOfTheColumnDraws_data()
{
    QTest::addColumn<QVector<QVector<double>>>("weights");
    QTest::addColumn<bool>("allowRepeatedTimes");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("writtenAhead");

    const int any = samplingWalk::anyWeights;
    const int ones = samplingWalk::allOnes;
    QTest::newRow("uniform, no repeats, n = G") << uniformWeights(7) << false << 7 << any << false;
    QTest::newRow("uniform, repeats allowed") << uniformWeights(12) << true << 6 << any << false;
    QTest::newRow("whole numbers 0 to 3, no repeats") << wholeWeights(40, 3, 1) << false << 5 << any << false;
    QTest::newRow("whole numbers 0 to 3, repeats allowed") << wholeWeights(40, 3, 2) << true << 5 << any << true;
    QTest::newRow("mostly empty columns, no repeats") << wholeWeights(30, 1, 3) << false << 12 << any << false;
    QTest::newRow("diagonal, no repeats: empty columns") << diagonal(6) << false << 4 << any << false;
    QTest::newRow("one destination row, no repeats") << pointingTo(9, 4) << false << 3 << any << false;
    QTest::newRow("fine grid, three times") << uniformWeights(960) << false << 3 << any << false;
    QTest::newRow("all ones without tables, no repeats, n = G") << uniformWeights(7) << false << 7 << ones << false;
    QTest::newRow("all ones without tables, repeats allowed") << uniformWeights(12) << true << 6 << ones << false;
    QTest::newRow("all ones without tables, fine grid") << uniformWeights(4800) << false << 3 << ones << false;
    QTest::newRow("all ones written ahead, no repeats, n = G") << uniformWeights(7) << false << 7 << ones << true;
    QTest::newRow("all ones written ahead, repeats allowed") << uniformWeights(12) << true << 6 << ones << true;
}

void tst_samplingWalk::drawsWhatAScanOfTheColumnDraws()
{
    QFETCH(QVector<QVector<double>>, weights);
    QFETCH(bool, allowRepeatedTimes);
    QFETCH(int, n);
    QFETCH(int, start);
    QFETCH(bool, writtenAhead);

    QVector<QVector<double>> reinforced = weights;
    samplingWalk walk(weights, allowRepeatedTimes, samplingWalk::startingWeights(start));
    QVector<int> candidate;
    for (unsigned seed = 0; seed < 40; ++seed) {
        for (int block = 0; block < 5; ++block) {
            vuvizSrand(seed * 5 + block);
            QVector<QVector<int>> scanned;
            for (int i = 0; i < 20; ++i)
                scanned.append(scanDraw(weights, allowRepeatedTimes, n));
            const int nextNumber = vuvizRand();
            vuvizSrand(seed * 5 + block);
            for (int i = 0; i < 20; ++i) {
                walk.draw(n, candidate, threadRandomSequence());
                if (candidate != scanned[i])
                    QFAIL(qPrintable(QStringLiteral("seed %1, candidate %2: %3, the scan draws %4")
                                         .arg(seed * 5 + block)
                                         .arg(i)
                                         .arg(debugText(candidate), debugText(scanned[i]))));
            }
            QCOMPARE(vuvizRand(), nextNumber);
            if (writtenAhead)
                walk.prepare(n);
            walk.reinforce(scanned[block]);
            for (int a : scanned[block])
                for (int b : scanned[block])
                    reinforced[a][b] += 1.0;
            QCOMPARE(weights, reinforced);
        }
    }
}

QTEST_APPLESS_MAIN(tst_samplingWalk)
#include "tst_samplingwalk.moc"
