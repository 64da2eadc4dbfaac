// Tests of the kept PK/PD curves: the inputs that tell two simulations apart, curves redrawn without a simulation,
// and a simulation the user stops through its progress dialog.
#include "results/curvecache.h"

#include "countedsimulation.h"

#include <QtTest>

#include <functional>

namespace {

using inputEdit = std::function<void(model &, QVector<parameters> &, experimentDesign &)>;

// Two sets, two infusions (route and durations are read whatever the route), ten samples.
class inputs
{
public:
    // The model's PD function counts its calls, so a test can tell whether a curveCache call
    // simulated.
    model m = countedSimulation::oralModel();
    QVector<parameters> sets = robustSets();
    experimentDesign design = scheduleOf({0, 12}, {1, 1}, {100, 50}, evenTimes(10, 2));

private:
    // The second set differs from the first only in CL (2.5 instead of 2), so the two sets give
    // different curves.
    static QVector<parameters> robustSets()
    {
        parameters further = countedSimulation::guesses();
        further.pk.values[1] = 2.5;
        return {countedSimulation::guesses(), further};
    }
};

// A failed QCOMPARE returns from this helper only, but QtTest still records the failure against
// the running test.
void compareCurves(const QVector<predictedCurves> &actual, const QVector<predictedCurves> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].times, expected[i].times);
        QCOMPARE(actual[i].concentrations, expected[i].concentrations);
        QCOMPARE(actual[i].effects, expected[i].effects);
    }
}

} // namespace

// Registering the type lets QTest::addColumn and QFETCH carry the edit lambdas.
Q_DECLARE_METATYPE(inputEdit)

class tst_curvecache : public QObject
{
    Q_OBJECT

private slots:
    void inputsTellSimulationsApart_data();
    void inputsTellSimulationsApart();
    void keptCurvesAreNotSimulatedAgain_data();
    void keptCurvesAreNotSimulatedAgain();
    void stoppedCurvesAreNotKept();
};

// Each row edits a copy of the inputs, and `apart` says whether simulationInputs must then differ.
// Set order counts, which is why swapping the sets tells runs apart. Results stored on the design,
// or a simulation just run on the copies, must not count as inputs.
void tst_curvecache::inputsTellSimulationsApart_data()
{
    QTest::addColumn<inputEdit>("edit");
    QTest::addColumn<bool>("apart");

    QTest::newRow("route") << inputEdit([](model &m, auto &, auto &) { m.route = routeBolus; }) << true;
    QTest::newRow("PK model") << inputEdit([](model &m, auto &, auto &) { m.pkModel = pkTwoCompartment; }) << true;
    QTest::newRow("effect compartment") << inputEdit([](model &m, auto &, auto &) { m.effectCompartment = true; })
                                        << true;
    QTest::newRow("ODE solver") << inputEdit([](model &m, auto &, auto &) { m.odeSolver = 1; }) << true;
    QTest::newRow("PD function") << inputEdit([](model &m, auto &, auto &) { m.pdFunction = pdEmax; }) << true;
    QTest::newRow("PD initial value") << inputEdit([](model &m, auto &, auto &) { m.pdInitial = {5}; }) << true;
    QTest::newRow("PD formula") << inputEdit([](model &m, auto &, auto &) { m.pdFormula.text = "C*KOUT"; }) << true;
    QTest::newRow("a guess") << inputEdit([](model &, auto &sets, auto &) { sets[0].administration.values[0] = 1.3; })
                             << true;
    QTest::newRow("a further set's value")
            << inputEdit([](model &, auto &sets, auto &) { sets[1].pd.values[0] = 0.4; }) << true;
    QTest::newRow("one set more") << inputEdit([](model &, auto &sets, auto &) { sets << sets[1]; }) << true;
    QTest::newRow("sets swapped") << inputEdit([](model &, auto &sets, auto &) { std::swap(sets[0], sets[1]); })
                                  << true;
    QTest::newRow("a dose amount") << inputEdit([](model &, auto &, auto &d) { d.doseAmounts[1] = 60; }) << true;
    QTest::newRow("a dose time") << inputEdit([](model &, auto &, auto &d) { d.doseTimes[1] = 13; }) << true;
    QTest::newRow("an infusion duration") << inputEdit([](model &, auto &, auto &d) { d.infusionDurations[0] = 2; })
                                          << true;
    QTest::newRow("the last time") << inputEdit([](model &, auto &, auto &d) { d.observationTimes.last() = 21; })
                                   << true;
    // The window's preview design carries the results of whichever design it was copied from.
    QTest::newRow("the design's results") << inputEdit([](model &, auto &, auto &d) {
        d.prepared = d.evaluated = true;
        d.relativeErrors = {0.1, 0.2};
        d.fim = d.covariance = {{1, 0}, {0, 1}};
        d.parameterSamples = {{0.1, 0.2}};
        d.logDetFim = d.criterion = 2;
    }) << false;
    QTest::newRow("the last simulation's results")
            << inputEdit([](model &m, auto &sets, auto &d) { m.simulate(d, sets[0]); }) << false;
}

void tst_curvecache::inputsTellSimulationsApart()
{
    QFETCH(inputEdit, edit);
    QFETCH(bool, apart);

    // The two inputs are built identically, so any difference comes from the edit alone.
    inputs before;
    inputs after;
    edit(after.m, after.sets, after.design);
    QCOMPARE(simulationInputs(after.m, after.sets, after.design) != simulationInputs(before.m, before.sets,
                                                                                        before.design),
             apart);
}

// `capacity` is passed to curveCache::curves. With room for one, asking for other inputs in
// between drops the first curves. A failed outcome is kept like a complete one.
void tst_curvecache::keptCurvesAreNotSimulatedAgain_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("otherInputsBetween");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("simulatedAgain");

    QTest::newRow("the same inputs again") << 1 << false << false << false;
    QTest::newRow("other inputs between, room for both") << 2 << true << false << false;
    QTest::newRow("other inputs between, room for one") << 1 << true << false << true;
    QTest::newRow("a failed simulation") << 1 << false << true << false;
}

void tst_curvecache::keptCurvesAreNotSimulatedAgain()
{
    QFETCH(int, capacity);
    QFETCH(bool, otherInputsBetween);
    QFETCH(bool, failing);
    QFETCH(bool, simulatedAgain);

    inputs study;
    if (failing)
        study.m = countedSimulation::failingModel();
    curveCache kept;
    // A null parent is passed; no progressCanceller is alive here.
    const setCurves first = kept.curves(study.m, study.sets, study.design, capacity, nullptr);
    QCOMPARE(first.outcome, failing ? setCurves::failed : setCurves::complete);
    if (!failing) {
        // One curve per set, each the set's own.
        QVector<predictedCurves> expected;
        // Curves predicted directly for each set are the reference that the cached curves must
        // match, in order.
        for (const parameters &p : study.sets)
            expected << predictCurves(study.m, p, study.design);
        compareCurves(first.sets, expected);
    }
    if (otherInputsBetween) {
        // Changing only the first dose amount (100 to 200) makes distinct inputs, as the "a dose
        // amount" row shows.
        experimentDesign other = study.design;
        other.doseAmounts[0] = 200;
        kept.curves(study.m, study.sets, other, capacity, nullptr);
    }

    // The call counter is global and keeps growing across rows and reference predictions, so only
    // the increase from this snapshot matters.
    const long before = countedSimulation::calls.load();
    const setCurves again = kept.curves(study.m, study.sets, study.design, capacity, nullptr);
    QCOMPARE(countedSimulation::calls.load() > before, simulatedAgain);
    // Whether or not the curves were simulated again, the outcome and the curves must equal the
    // first result, even for a failed one.
    QCOMPARE(again.outcome, first.outcome);
    compareCurves(again.sets, first.sets);
}

// The dialog comes up over the window while the simulation is held; its Cancel stops the simulation within its one
// set, and the curves are simulated anew when they are asked for again.
void tst_curvecache::stoppedCurvesAreNotKept()
{
    // The window must be shown and exposed so that the progress dialog can come up over it, and
    // its parent and modality can be checked.
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    inputs study;
    // With one set the dialog's maximum is expected to be 1.
    study.sets.resize(1);
    curveCache kept;

    {
        // The canceller installs a simulation function that publishes its stop flag, and hold
        // makes the first PD call wait. The simulation therefore cannot finish before Cancel
        // reaches the stop request. Hold is destroyed first, releasing any wait, and the canceller
        // then restores the previous simulation function.
        const countedSimulation::progressCanceller canceller;
        const countedSimulation::hold held;
        QCOMPARE(kept.curves(study.m, study.sets, study.design, 1, &window).outcome, setCurves::stopped);
        QCOMPARE(canceller.dialogs, 1);
        QCOMPARE(canceller.parent, &window);
        QCOMPARE(canceller.modality, Qt::WindowModal);
        QCOMPARE(canceller.maximum, 1);
    }

    // Outside the scope nothing holds or cancels. The same inputs must be simulated again (the
    // counter rises) and now complete, showing that the stopped curves were not kept.
    const long before = countedSimulation::calls.load();
    QCOMPARE(kept.curves(study.m, study.sets, study.design, 1, &window).outcome, setCurves::complete);
    QVERIFY(countedSimulation::calls.load() > before);
}

QTEST_MAIN(tst_curvecache)
#include "tst_curvecache.moc"
