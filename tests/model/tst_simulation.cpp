// Tests of the design simulation: dose events and intervals against hand-derived one-compartment solutions,
// the PD baseline and the effect at dose times, PK model 7, the ODE path against the closed form, empty designs.
#include "model/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"
#include "tests/scheduleorders.h"

#include <QtTest>

#include <cmath>

namespace {

const double V = 10.0;   // L
const double CL = 2.0;   // L/h
const double ke = CL / V;
const double ka = 1.3;   // 1/h
const double ke0 = 0.5;  // 1/h
const QVector<double> linearWithBaseline = {2.0, 5.0};   // SLOPE, BASE: effect = 2·C + 5

// ka and ke0 above for the oral route and the effect compartment.
parameters parametersFor(int route, const QVector<double> &pk, bool effectCompartment, const QVector<double> &pd)
{
    return parameterSet(route == routeExtravascular ? ka : 0.0, pk, effectCompartment ? ke0 : 0.0, pd);
}

// Textbook one-compartment concentration (mg/L) by superposition of the doses given up to t.
double oneCompartmentConcentration(int route, const experimentDesign &d, double t)
{
    double C = 0.0;
    for (int i = 0; i < d.doseTimes.size(); ++i) {
        const double tau = t - d.doseTimes[i];
        const double amount = d.doseAmounts[i];
        const double duration = d.infusionDurations[i];
        if (tau < 0)
            continue;
        if (route == routeExtravascular) {
            C += amount * ka / (V * (ka - ke)) * (std::exp(-ke * tau) - std::exp(-ka * tau));
        } else if (route == routeInfusion && duration > 0) {
            const double infused = std::min(tau, duration);
            C += amount / duration / CL * (1 - std::exp(-ke * infused)) * std::exp(-ke * (tau - infused));
        } else {
            C += amount / V * std::exp(-ke * tau);
        }
    }
    return C;
}

bool close(double got, double expected, double relative, double absolute)
{
    return std::abs(got - expected) <= relative * std::abs(expected) + absolute;
}

double unsteppableRate = 5e-7;

// dE/dt = K/t: no step from t = 0 meets the tolerance, so dopri5 gives up.
QVector<double> singularRate(double t, double, double, QVector<double>)
{
    return {t > 0.0 ? unsteppableRate / t : 0.0};
}

} // namespace

class tst_simulation : public QObject
{
    Q_OBJECT

private slots:
    void followsDoseEvents_data();
    void followsDoseEvents();
    void anyScheduleOrderGivesEachObservationItsRow_data();
    void anyScheduleOrderGivesEachObservationItsRow();
    void effectCompartmentFeedsPd();
    void userFunctionSeesIntervalTime();
    void pdInitialValueIsBaseline_data();
    void pdInitialValueIsBaseline();
    void concentrationIsTime_data();
    void concentrationIsTime();
    void odePathMatchesClosedForm_data();
    void odePathMatchesClosedForm();
    void odeFailureLeavesSimulate();
    void emptyDesignClearsResults_data();
    void emptyDesignClearsResults();
    void simulatingCopyLeavesOriginal();
};

void tst_simulation::followsDoseEvents_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QVector<double>>("doseTimes");
    QTest::addColumn<QVector<double>>("durations");
    QTest::addColumn<QVector<double>>("amounts");
    QTest::addColumn<QVector<double>>("observations");

    const int bolus = routeBolus;
    const int oral = routeExtravascular;
    const int infusion = routeInfusion;
    using v = QVector<double>;
    QTest::newRow("bolus: single dose") << bolus << v{0} << v{0} << v{100} << v{0, 1, 5};
    QTest::newRow("bolus: observation at a dose time") << bolus << v{0, 5} << v{0, 0} << v{100, 50} << v{2, 5, 7};
    QTest::newRow("bolus: doses at equal times") << bolus << v{0, 0, 3} << v{0, 0, 0} << v{100, 50, 20}
                                                 << v{0, 3, 4};
    QTest::newRow("bolus: observations before the first dose") << bolus << v{2} << v{0} << v{100} << v{0, 1, 2, 3};
    QTest::newRow("bolus: all observations before the first dose") << bolus << v{10} << v{0} << v{100} << v{1, 2};
    QTest::newRow("bolus: last observation at the last dose") << bolus << v{0, 4} << v{0, 0} << v{100, 100}
                                                              << v{1, 4};
    QTest::newRow("bolus: intervals without observations") << bolus << v{0, 2, 4, 6} << v{0, 0, 0, 0}
                                                           << v{100, 50, 25, 10} << v{10, 30};
    QTest::newRow("bolus: dose after the last observation") << bolus << v{0, 8} << v{0, 0} << v{100, 100}
                                                            << v{1, 4};
    QTest::newRow("oral: observations at dose times") << oral << v{0, 6} << v{0, 0} << v{100, 100}
                                                       << v{0, 3, 6, 9};
    QTest::newRow("oral: doses at equal times") << oral << v{1, 1} << v{0, 0} << v{100, 60} << v{0.5, 1, 2, 24};
    QTest::newRow("infusion: single") << infusion << v{1} << v{2} << v{100} << v{0, 1, 2, 3, 10};
    QTest::newRow("infusion: overlapping") << infusion << v{0, 1} << v{3, 3} << v{60, 30}
                                           << v{0.5, 1, 2, 3, 3.5, 4, 8};
    QTest::newRow("infusion: back to back") << infusion << v{0, 2} << v{2, 2} << v{40, 80} << v{1, 2, 3, 4, 5};
    QTest::newRow("infusion: same start") << infusion << v{1, 1} << v{2, 4} << v{40, 80} << v{1, 2, 3, 4, 6};
    // 0.05 + 0.65 lies one rounding step above 0.7: the sliver between the two ends is infused at the second
    // dose's rate for 1e-16 h, which must not turn that rate into an amount.
    QTest::newRow("infusion: ends one rounding step apart") << infusion << v{0, 0.05} << v{0.7, 0.65} << v{60, 100}
                                                             << v{0.5, 0.7, 1, 3};
    QTest::newRow("infusion: zero length after another") << infusion << v{0, 2} << v{2, 0} << v{100, 50}
                                                         << v{1, 2, 3};
    QTest::newRow("infusion: zero length alone") << infusion << v{3} << v{0} << v{100} << v{0, 3, 4};
    QTest::newRow("infusion: zero length inside another") << infusion << v{0, 1} << v{4, 0} << v{100, 50}
                                                          << v{0.5, 1, 2, 5};
}

// Concentrations against superposition; output times are the observation times; the effect is the direct PD
// function at every row, baseline included (C = 0 before the first dose) and at dose times after the dose.
void tst_simulation::followsDoseEvents()
{
    QFETCH(int, route);
    QFETCH(QVector<double>, doseTimes);
    QFETCH(QVector<double>, durations);
    QFETCH(QVector<double>, amounts);
    QFETCH(QVector<double>, observations);

    model m = pkPdModel(route, pkOneCompartment, false, pdLinearBaseline);
    const experimentDesign d = scheduleOf(doseTimes, durations, amounts, observations);
    m.simulate(d, parametersFor(route, {V, CL}, false, linearWithBaseline));

    QCOMPARE(m.outputTimes().size(), observations.size());
    QCOMPARE(m.trajectory.size(), observations.size() * 4);
    for (int i = 0; i < observations.size(); ++i) {
        const double expected = oneCompartmentConcentration(route, d, observations[i]);
        QVERIFY(close(m.times[i], observations[i], 1e-15, 1e-15));
        QVERIFY2(close(m.obsConcentration[i], expected, 1e-12, 1e-14),
                 qPrintable(QStringLiteral("t = %1: %2, expected %3")
                                .arg(observations[i]).arg(m.obsConcentration[i], 0, 'g', 17).arg(expected)));
        QVERIFY(close(m.obsEffect[i], 2 * expected + 5, 1e-12, 1e-13));
    }
}

void tst_simulation::anyScheduleOrderGivesEachObservationItsRow_data()
{
    addScheduleOrderRows();
}

// A schedule typed in any order gives every observation, in the order given, the very row it gets in time order.
// Taken in typed order, samples 0.5, 1, 2, 8, 13, 16, 24, 4 would leave 4 h without a row (the last interval would end
// at 5 h), and doses at 12 h and then 0 h would run an interval backwards.
void tst_simulation::anyScheduleOrderGivesEachObservationItsRow()
{
    QFETCH(QString, study);
    QFETCH(QVector<int>, observationOrder);
    QFETCH(QVector<int>, doseOrder);
    parameters p;
    model sorted = orderStudyModel(study, p);
    model typed = sorted;
    sorted.simulate(orderStudySchedule(samplesInTimeOrder, dosesInTimeOrder), p);
    typed.simulate(orderStudySchedule(observationOrder, doseOrder), p);

    // Row k of the typed design is row observationOrder[k] of the sorted one, to the bit.
    const auto inTypedOrder = [&observationOrder](const QVector<double> &sortedRows, int width) {
        QVector<double> rows;
        for (int i : observationOrder)
            rows << sortedRows.mid(i * width, width);
        return rows;
    };
    const int width = sorted.pkStates + sorted.pdStates;
    const struct
    {
        const char *name;
        QVector<double> typed;
        QVector<double> expected;
    } results[] = {{"times", typed.times, inTypedOrder(sorted.times, 1)},
                   {"trajectory", typed.trajectory, inTypedOrder(sorted.trajectory, width)},
                   {"concentrations", typed.obsConcentration, inTypedOrder(sorted.obsConcentration, 1)},
                   {"effect-site concentrations", typed.obsEffectSite, inTypedOrder(sorted.obsEffectSite, 1)},
                   {"effects", typed.obsEffect, inTypedOrder(sorted.obsEffect, 1)},
                   {"final state", typed.state, sorted.state}};
    for (const auto &r : results)
        QVERIFY2(sameValues(r.typed, r.expected), qPrintable(vectorMismatch(r.typed, r.expected, 0.0, r.name)));
    QCOMPARE(typed.eventTimes, sorted.eventTimes);
}

// The PD part sees the effect-compartment concentration; obsConcentration stays the central one.
void tst_simulation::effectCompartmentFeedsPd()
{
    model m = pkPdModel(routeBolus, pkOneCompartment, true, pdLinearBaseline);
    const QVector<double> observations = {0, 0.5, 2, 8};
    m.simulate(singleDose(100, observations), parametersFor(routeBolus, {V, CL}, true, linearWithBaseline));
    for (int i = 0; i < observations.size(); ++i) {
        const double t = observations[i];
        const double central = 100 / V * std::exp(-ke * t);
        const double site = 100 / V * ke0 / (ke0 - ke) * (std::exp(-ke * t) - std::exp(-ke0 * t));
        QVERIFY(close(m.obsConcentration[i], central, 1e-13, 1e-15));
        QVERIFY(close(m.obsEffectSite[i], site, 1e-13, 1e-15));
        QVERIFY(close(m.obsEffect[i], 2 * site + 5, 1e-13, 1e-14));
    }
}

// A user formula of the closed-form path gets the concentration after the dose and the time since the last dose.
void tst_simulation::userFunctionSeesIntervalTime()
{
    model m = pkPdModel(routeBolus, pkOneCompartment, false, nullptr);
    m.pdKind = QStringLiteral("UserDefined_function");
    m.userFormula = true;
    m.pdFormula = formulaParser(QStringLiteral("BASE+SLOPE*C+E+T"));
    m.pdFormula.parse();
    const experimentDesign d = scheduleOf({0, 5}, {0, 0}, {100, 100}, {0, 2, 5, 7});
    m.simulate(d, parametersFor(routeBolus, {V, CL}, false, {4, 2}));
    const double sinceDose[] = {0, 2, 0, 2};
    for (int i = 0; i < d.observationTimes.size(); ++i) {
        const double C = oneCompartmentConcentration(routeBolus, d, d.observationTimes[i]);
        QVERIFY(close(m.obsEffect[i], 4 + 2 * C + sinceDose[i], 1e-13, 1e-13));
    }
}

// The baseline of each PD kind, and the effect of an observation before the first dose, which carries it.
void tst_simulation::pdInitialValueIsBaseline_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("function");   // index into the functions below
    QTest::addColumn<bool>("pdOde");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("initialFormula");
    QTest::addColumn<QVector<double>>("pdValues");
    QTest::addColumn<double>("expected");

    QTest::newRow("linear with baseline") << "" << 1 << false << "" << "" << QVector<double>{2, 5} << 5.0;
    QTest::newRow("IC50 with IMAX 100") << "" << 2 << false << "" << "" << QVector<double>{3} << 100.0;
    QTest::newRow("receptor occupancy: pdInitial") << "" << 3 << true << "" << "" << QVector<double>{1, 2} << 30.0;
    QTest::newRow("no PD function: pdInitial") << "" << 0 << false << "" << "" << QVector<double>{} << 30.0;
    QTest::newRow("user function at t = C = E = 0") << "UserDefined_function" << 0 << false << "BASE+SLOPE*C+E+T"
                                                     << "" << QVector<double>{4, 2} << 4.0;
    QTest::newRow("user ODE: E(t=0) formula") << "UserDefined_ODE" << 0 << true << "KIN-KOUT*E" << "KIN0/KOUT0"
                                              << QVector<double>{10, 2, 6, 3} << 2.0;
    QTest::newRow("user ODE with initial condition")
        << "PD model given by an ODE with an Initial Condition" << 0 << true << "KIN-KOUT*E*C" << "A+B"
        << QVector<double>{10, 2, 6, 3} << 9.0;
    // E(t=0) reads the value of a name that dE/dt names too: one parameter, listed once.
    QTest::newRow("user ODE: steady-state baseline") << "UserDefined_ODE" << 0 << true << "KIN-KOUT*E" << "KIN/KOUT"
                                                     << QVector<double>{10, 2} << 5.0;
    QTest::newRow("user ODE: own name before shared ones")
        << "UserDefined_ODE" << 0 << true << "KIN-KOUT*E" << "B0+KIN/KOUT" << QVector<double>{10, 2, 3} << 8.0;
}

void tst_simulation::pdInitialValueIsBaseline()
{
    QFETCH(QString, kind);
    QFETCH(int, function);
    QFETCH(bool, pdOde);
    QFETCH(QString, formula);
    QFETCH(QString, initialFormula);
    QFETCH(QVector<double>, pdValues);
    QFETCH(double, expected);

    const pdModelFunction functions[] = {nullptr, pdLinearBaseline, pdIc50Imax100, pdReceptorOccupancy};
    model m = pkPdModel(routeBolus, pkOneCompartment, false, functions[function]);
    m.pdKind = kind;
    m.pdOde = pdOde;
    m.pdInitial = {30.0};
    m.userFormula = !formula.isEmpty();
    m.pdFormula = formulaParser(formula);
    m.pdFormula.parse();
    m.pdInitialFormula = formulaParser(initialFormula);
    m.pdInitialFormula.parse();
    const parameters p = parametersFor(routeBolus, {V, CL}, false, pdValues);

    QCOMPARE(m.pdInitialValue(p), expected);
    if (!m.pdFunction && !m.userFormula)
        return;   // the step-1 E(t=0) field may ask before a PD model is chosen; nothing simulates such a model
    m.simulate(scheduleOf({2}, {0}, {100}, {1}), p);
    QCOMPARE(m.obsEffect, QVector<double>{expected});
}

// PK model 7: the concentration is the absolute time before, at and after doses, which do not change it; the
// PD part sees it on the closed-form and on the ODE path.
void tst_simulation::concentrationIsTime_data()
{
    QTest::addColumn<bool>("receptorOccupancy");
    QTest::addColumn<bool>("effectCompartment");
    QTest::addColumn<int>("solver");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("direct effect") << false << false << 0 << 1e-14;
    QTest::newRow("direct effect, effect compartment") << false << true << 0 << 1e-14;
    QTest::newRow("receptor occupancy, dopri5") << true << false << 0 << 1e-4;
    QTest::newRow("receptor occupancy, rosenbrock4") << true << false << 1 << 1e-4;
}

void tst_simulation::concentrationIsTime()
{
    QFETCH(bool, receptorOccupancy);
    QFETCH(bool, effectCompartment);
    QFETCH(int, solver);
    QFETCH(double, tolerance);
    model m = pkPdModel(routeBolus, pkConcentrationIsTime, effectCompartment, pdLinearBaseline);
    if (receptorOccupancy)
        makeReceptorOccupancy(m);
    m.odeSolver = solver;
    const QVector<double> observations = {1, 5, 7.5, 20};
    const QVector<double> kon = {0.01, 0.0};   // Kon, Koff: dE/dt = 0.01·C·(100 - E)
    m.simulate(scheduleOf({5, 10}, {0, 0}, {100, 100}, observations),
               parametersFor(routeBolus, {}, effectCompartment, receptorOccupancy ? kon : linearWithBaseline));
    QCOMPARE(m.obsConcentration, observations);
    for (int i = 0; i < observations.size(); ++i) {
        const double t = observations[i];
        // E(t) = 100·(1 - exp(-0.01·(t² - 5²)/2)) from E = 0 at the first dose (5 h).
        const double expected = receptorOccupancy ? (t < 5 ? 0.0 : 100 * (1 - std::exp(-0.005 * (t * t - 25))))
                                                  : 2 * t + 5;
        QVERIFY2(close(m.obsEffect[i], expected, tolerance, tolerance),
                 qPrintable(QStringLiteral("t = %1: %2, expected %3").arg(t).arg(m.obsEffect[i]).arg(expected)));
    }
}

// Model 3 with Q2 = 0 is model 2: the ODE path (both steppers) against the closed form, with a direct-effect PD
// model (PK integrated, effect at each row, also at dose times) and with the receptor-occupancy ODE (closed-form
// PK under the PD ODE on model 2).
void tst_simulation::odePathMatchesClosedForm_data()
{
    QTest::addColumn<bool>("receptorOccupancy");
    QTest::addColumn<int>("solver");
    QTest::newRow("Emax, dopri5") << false << 0;
    QTest::newRow("Emax, rosenbrock4") << false << 1;
    QTest::newRow("receptor occupancy, dopri5") << true << 0;
    QTest::newRow("receptor occupancy, rosenbrock4") << true << 1;
}

void tst_simulation::odePathMatchesClosedForm()
{
    QFETCH(bool, receptorOccupancy);
    QFETCH(int, solver);
    const QVector<double> pd = receptorOccupancy ? QVector<double>{0.02, 0.1} : QVector<double>{4.0, 80.0};
    const experimentDesign d = scheduleOf({0, 12, 24}, {0, 0, 0}, {100, 100, 100}, {0, 1, 3, 12, 13, 24, 30, 48});

    model closed = pkPdModel(routeExtravascular, pkTwoCompartment, true, pdEmax);
    model integrated = pkPdModel(routeExtravascular, pkThreeCompartment, true, pdEmax);
    if (receptorOccupancy) {
        makeReceptorOccupancy(closed);
        makeReceptorOccupancy(integrated);
    }
    closed.odeSolver = integrated.odeSolver = solver;
    closed.simulate(d, parametersFor(routeExtravascular, {10, 30, 4, 6}, true, pd));
    integrated.simulate(d, parametersFor(routeExtravascular, {10, 30, 50, 4, 6, 0}, true, pd));

    QCOMPARE(integrated.times, closed.times);
    for (int i = 0; i < d.observationTimes.size(); ++i) {
        QVERIFY(close(integrated.obsConcentration[i], closed.obsConcentration[i], 1e-4, 1e-5));
        QVERIFY(close(integrated.obsEffectSite[i], closed.obsEffectSite[i], 1e-4, 1e-5));
        QVERIFY2(close(integrated.obsEffect[i], closed.obsEffect[i], 1e-4, 1e-4),
                 qPrintable(QStringLiteral("t = %1: %2 against %3")
                                .arg(d.observationTimes[i]).arg(integrated.obsEffect[i]).arg(closed.obsEffect[i])));
    }
}

// A step-size failure of the ODE library leaves simulate as its exception; the next simulation is unaffected.
void tst_simulation::odeFailureLeavesSimulate()
{
    const experimentDesign d = singleDose(100, {1, 5, 24});
    model failing = pkPdModel(routeBolus, pkThreeCompartmentMm, false, singularRate);
    failing.pdOde = true;
    QVERIFY_EXCEPTION_THROWN(failing.simulate(d, parametersFor(routeBolus, {10, 20, 5, 40, 50, 3, 4}, false, {})),
                             std::exception);

    model m = pkPdModel(routeBolus, pkThreeCompartment, false, pdLinearBaseline);
    m.simulate(d, parametersFor(routeBolus, {V, 30, 50, CL, 0, 0}, false, linearWithBaseline));
    for (int i = 0; i < d.observationTimes.size(); ++i)
        QVERIFY(close(m.obsConcentration[i], 100 / V * std::exp(-ke * d.observationTimes[i]), 1e-5, 1e-6));
}

void tst_simulation::emptyDesignClearsResults_data()
{
    QTest::addColumn<QVector<double>>("doseTimes");
    QTest::addColumn<QVector<double>>("observations");
    QTest::newRow("no dose") << QVector<double>{} << QVector<double>{1, 2};
    QTest::newRow("no observation") << QVector<double>{0} << QVector<double>{};
}

void tst_simulation::emptyDesignClearsResults()
{
    QFETCH(QVector<double>, doseTimes);
    QFETCH(QVector<double>, observations);
    const parameters p = parametersFor(routeBolus, {V, CL}, false, linearWithBaseline);
    model m = pkPdModel(routeBolus, pkOneCompartment, false, pdLinearBaseline);
    m.simulate(singleDose(100, {1, 2, 3}), p);
    QCOMPARE(m.obsConcentration.size(), 3);

    const QVector<double> none(doseTimes.size(), 0.0);
    m.simulate(scheduleOf(doseTimes, none, QVector<double>(doseTimes.size(), 100.0), observations), p);
    QVERIFY(m.times.isEmpty());
    QVERIFY(m.trajectory.isEmpty());
    QVERIFY(m.obsConcentration.isEmpty());
    QVERIFY(m.obsEffectSite.isEmpty());
    QVERIFY(m.obsEffect.isEmpty());
    QVERIFY(m.concentrationSeries().isEmpty());
}

void tst_simulation::simulatingCopyLeavesOriginal()
{
    const parameters p = parametersFor(routeBolus, {V, CL}, false, linearWithBaseline);
    model original = pkPdModel(routeBolus, pkOneCompartment, false, pdLinearBaseline);
    original.simulate(singleDose(100, {1, 2, 3}), p);
    const model before = original;
    model copy = original;
    copy.simulate(singleDose(300, {1, 2, 3}), p);
    QCOMPARE(original.trajectory, before.trajectory);
    QCOMPARE(original.state, before.state);
    QCOMPARE(original.obsConcentration, before.obsConcentration);
    QVERIFY(copy.obsConcentration[0] > original.obsConcentration[0]);
}

QTEST_APPLESS_MAIN(tst_simulation)
#include "tst_simulation.moc"
