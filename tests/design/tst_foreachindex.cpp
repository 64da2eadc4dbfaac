// Tests of the loop over task indices: every index once, serially and in the pool, over loops that follow each other
// (the helpers of one join the next), from two callers at once, and the exception of the first failing index.
#include "design/foreachindex.h"

#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Runs `loops` loops of `count` tasks one after the other; each task adds 1 to its own slot and spins a little, so
// that the loops overlap the helpers' lingering. True when every slot of every loop was counted exactly once.
bool everyIndexOnce(int loops, int count, bool inPool)
{
    for (int l = 0; l < loops; ++l) {
        std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
        forEachIndex(count, inPool, [&runs](int i) {
            volatile double x = 0.0;
            for (int k = 0; k < 200; ++k)
                x = x + k;
            runs[std::size_t(i)].fetch_add(1);
        });
        for (int i = 0; i < count; ++i)
            if (runs[std::size_t(i)].load() != 1)
                return false;
        if (runs[std::size_t(count)].load() != 0)
            return false;
    }
    return true;
}

} // namespace

class tst_forEachIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIndexOnce_data();
    void everyIndexOnce();
    void twoCallersAtOnce();
    void firstFailureInIndexOrderLeaves();
};

void tst_forEachIndex::initTestCase()
{
    // Enough helpers to share the loops even on a small machine.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
}

void tst_forEachIndex::everyIndexOnce_data()
{
    QTest::addColumn<int>("loops");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("inPool");

    QTest::newRow("serial") << 3 << 100 << false;
    QTest::newRow("nothing to do") << 3 << 0 << true;
    QTest::newRow("one task: no helper") << 3 << 1 << true;
    QTest::newRow("fewer tasks than threads") << 50 << 2 << true;
    QTest::newRow("many small loops in a row, as a search's iterations") << 500 << 32 << true;
    QTest::newRow("one large loop") << 1 << 100000 << true;
}

void tst_forEachIndex::everyIndexOnce()
{
    QFETCH(int, loops);
    QFETCH(int, count);
    QFETCH(bool, inPool);
    QVERIFY(::everyIndexOnce(loops, count, inPool));
}

// Two callers post their loops to the same helpers; each must still get every one of its own indices once.
void tst_forEachIndex::twoCallersAtOnce()
{
    std::atomic<bool> otherOk{false};
    std::unique_ptr<QThread> other(QThread::create([&otherOk] { otherOk = ::everyIndexOnce(300, 40, true); }));
    other->start();
    const bool ok = ::everyIndexOnce(300, 40, true);
    other->wait();
    QVERIFY(ok);
    QVERIFY(otherOk.load());
}

// Every task runs; the exception of the lowest failing index leaves the loop, as it would leave a serial loop.
void tst_forEachIndex::firstFailureInIndexOrderLeaves()
{
    for (bool inPool : {false, true}) {
        std::vector<std::atomic<int>> runs(64);
        try {
            forEachIndex(64, inPool, [&runs](int i) {
                runs[std::size_t(i)].fetch_add(1);
                if (i == 17 || i == 40)
                    throw std::runtime_error(std::to_string(i));
            });
            QFAIL("no exception left the loop");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("17"));
        }
        if (inPool) {
            for (const std::atomic<int> &r : runs)
                QCOMPARE(r.load(), 1);
        }
    }
}

QTEST_APPLESS_MAIN(tst_forEachIndex)
#include "tst_foreachindex.moc"
