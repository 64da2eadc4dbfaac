// Tests of the search's memory estimate: the step logs that ODE models hold while their grid tables are computed.
#include "design/designoptimizer.h"
#include "design/fimresult.h"
#include "design/searchmemory.h"
#include "tests/fixtures.h"

#include <QtTest>

class tst_searchmemory : public QObject
{
    Q_OBJECT

private slots:
    void stepLogsCounted_data();
    void stepLogsCounted();
};

// Every set's step log is held from its nominal simulation until its rows are done: the estimate counts, for each
// set, the steps that the first set's nominal simulation records on the searched schedule. A model in closed form
// records none, and a run stopped before the estimate counts none rather than waiting. A dose search gives the run no
// amounts (each pattern sets its own): the estimate simulates every dose at its largest level, and no dose without a
// level. A run that searches nothing holds no log. The window checks the estimate of the run before it starts it, so
// the two are one.
void tst_searchmemory::stepLogsCounted_data()
{
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<bool>("dosesSearched");
    QTest::addColumn<bool>("searched");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("logged");
    QTest::newRow("closed form") << int(pkOneCompartment) << false << true << false << false;
    QTest::newRow("ODE") << int(pkOneCompartmentMm) << false << true << false << true;
    QTest::newRow("ODE, doses searched") << int(pkOneCompartmentMm) << true << true << false << true;
    QTest::newRow("ODE, stopped") << int(pkOneCompartmentMm) << false << true << true << false;
    QTest::newRow("ODE, evaluation alone") << int(pkOneCompartmentMm) << false << false << false << false;
}

void tst_searchmemory::stepLogsCounted()
{
    QFETCH(int, pkModel);
    QFETCH(bool, dosesSearched);
    QFETCH(bool, searched);
    QFETCH(bool, stopped);
    QFETCH(bool, logged);
    model m = pkPdModel(routeExtravascular, pkModel, false, pdNone);
    setResidualError(m, 0.1, 0.01, 0.0, 1.0);
    const parameters p = parameterSet(0.8, pkModel == pkOneCompartment ? QVector<double>{20, 2}
                                                                       : QVector<double>{20, 200, 10}, 0.0);
    const QVector<parameters> sets(25, p);
    opt_constrains c;
    c.design = singleDose(300, {1, 4, 12});
    searchTimes(c, 96.0, 200, 4);
    c.optimizeTimes = searched;
    // The dose the steps are counted at: what the schedule gives, or the largest of the searched levels.
    experimentDesign counted = c.searchedSchedule();
    if (dosesSearched) {
        c.design.doseAmounts.clear();
        c.minDoses = {10};
        c.maxDoses = {3000};
        c.optimizeDoses = true;
        c.buildDoseLevels(4, 2, false);
        counted.doseAmounts = {3000};
    }
    designOptimizer o;
    o.stopRequested = stopped;

    const double steps = recordedSteps(m, p, c, o.stopRequested);
    if (logged) {
        const int n = c.timeGrid.size();
        QVector<double> sigma(2 * n);
        odeStepLog log;
        fimResult::predictNominal(m, p, counted, sigma.data(), log);
        QVERIFY(!log.stepEnds.empty());
        QCOMPARE(steps, double(log.stepEnds.size()));
    } else {
        QCOMPARE(steps, 0.0);
    }
    const double withoutLogs = searchMemory(o, sets, c, 0).bytes;
    QCOMPARE(searchMemory(o, m, sets, c).bytes - withoutLogs, sets.size() * steps * sizeof(double));

    if (dosesSearched) {
        c.doseLevels.clear();
        QCOMPARE(recordedSteps(m, p, c, o.stopRequested), 0.0);
    }
}

QTEST_APPLESS_MAIN(tst_searchmemory)
#include "tst_searchmemory.moc"
