// Tests of the program's generator: known sequences, the 15-bit range, a state per thread and the jump ahead.
#include "design/random.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

QVector<int> draw(int count)
{
    QVector<int> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(vuvizRand());
    return values;
}

} // namespace

class tst_random : public QObject
{
    Q_OBJECT

private slots:
    void knownSequence_data();
    void knownSequence();
    void unseededThreadStartsAsSeededWithOne();
    void coversTheWholeRange();
    void threadsKeepTheirOwnState();
    void concurrentThreadsSeededAlikeAgree();
    void skippingAheadLandsWhereDrawingDoes_data();
    void skippingAheadLandsWhereDrawingDoes();
};

void tst_random::knownSequence_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<QVector<int>>("values");

    // The sample generator of the ISO C standard gives these on every platform.
    QTest::newRow("seed 1") << 1u << QVector<int>{16838, 5758, 10113, 17515, 31051};
    QTest::newRow("seed 0, as the worker seeds") << 0u << QVector<int>{0, 21468, 9988, 22117, 3498};
    QTest::newRow("seed 42") << 42u << QVector<int>{19081, 17033, 15269, 25461, 13856};
    QTest::newRow("largest seed") << 4294967295u << QVector<int>{15929, 4409, 9862, 26718, 8713};
}

void tst_random::knownSequence()
{
    QFETCH(unsigned, seed);
    QFETCH(QVector<int>, values);

    vuvizSrand(seed);
    QCOMPARE(draw(values.size()), values);
    vuvizSrand(seed);
    QCOMPARE(draw(values.size()), values);
}

void tst_random::unseededThreadStartsAsSeededWithOne()
{
    vuvizSrand(42);
    QVector<int> values;
    std::unique_ptr<QThread> fresh(QThread::create([&values] { values = draw(3); }));
    fresh->start();
    fresh->wait();
    QCOMPARE(values, (QVector<int>{16838, 5758, 10113}));
}

// Both ends occur, so a uniform number r / 32767 reaches 0 and 1.
void tst_random::coversTheWholeRange()
{
    vuvizSrand(0);
    int lowest = vuvizRandMax;
    int highest = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int r = vuvizRand();
        lowest = qMin(lowest, r);
        highest = qMax(highest, r);
    }
    QCOMPARE(lowest, 0);
    QCOMPARE(highest, vuvizRandMax);
    QCOMPARE(vuvizRandMax, 32767);
}

// Steps taken in turn: thread A draws, thread B seeds and draws, A draws on. A shared state would hand A the
// continuation of B's sequence; the main thread's sequence goes on untouched as well.
void tst_random::threadsKeepTheirOwnState()
{
    vuvizSrand(1);
    QCOMPARE(vuvizRand(), 16838);

    QSemaphore aDrew;
    QSemaphore bDrew;
    QVector<int> a;
    QVector<int> b;
    std::unique_ptr<QThread> threadA(QThread::create([&] {
        vuvizSrand(7);
        a = draw(2);
        aDrew.release();
        bDrew.acquire();
        a += draw(2);
    }));
    std::unique_ptr<QThread> threadB(QThread::create([&] {
        aDrew.acquire();
        vuvizSrand(42);
        b = draw(2);
        bDrew.release();
    }));
    threadA->start();
    threadB->start();
    threadA->wait();
    threadB->wait();

    QCOMPARE(a, (QVector<int>{19564, 9806, 10868, 22674}));
    QCOMPARE(b, (QVector<int>{19081, 17033}));
    QCOMPARE(vuvizRand(), 5758);
}

// Free-running threads with the same seed yield the same long sequence, however their draws interleave.
void tst_random::concurrentThreadsSeededAlikeAgree()
{
    const int count = 200000;
    vuvizSrand(0);
    const QVector<int> expected = draw(count);

    QVector<int> first;
    QVector<int> second;
    std::unique_ptr<QThread> one(QThread::create([&] {
        vuvizSrand(0);
        first = draw(count);
    }));
    std::unique_ptr<QThread> two(QThread::create([&] {
        vuvizSrand(0);
        second = draw(count);
    }));
    one->start();
    two->start();
    one->wait();
    two->wait();
    QCOMPARE(first, expected);
    QCOMPARE(second, expected);
}

void tst_random::skippingAheadLandsWhereDrawingDoes_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<qulonglong>("count");

    QTest::newRow("nothing skipped") << 0u << 0ull;
    QTest::newRow("one number") << 0u << 1ull;
    QTest::newRow("an odd count") << 42u << 12345ull;
    QTest::newRow("a power of two") << 7u << 65536ull;
    QTest::newRow("a whole period and three") << 1u << (1ull << 32) + 3;
}

void tst_random::skippingAheadLandsWhereDrawingDoes()
{
    QFETCH(unsigned, seed);
    QFETCH(qulonglong, count);

    randomSequence drawn(seed);
    // The state has 32 bits, so the sequence repeats after 2³² numbers.
    for (qulonglong i = 0; i < count % (1ull << 32); ++i)
        drawn.next();
    randomSequence skipped = randomSequence(seed).skipped(count);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(skipped.next(), drawn.next());
}

QTEST_APPLESS_MAIN(tst_random)
#include "tst_random.moc"
