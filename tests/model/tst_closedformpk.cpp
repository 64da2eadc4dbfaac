// Tests of the closed-form linear PK: models 1 and 2 against a Runge-Kutta integration of their ODEs, including
// coinciding and nearly coinciding rate constants, steady states, defaults and the cases without a closed form.
#include "model/closedformpk.h"
#include "model/model.h"
#include "tests/fixtures.h"
#include "tests/model/rungekutta.h"

#include <QtTest>

#include <cmath>

namespace {

// The model equations with ka, k10, k12, k21, ke0 (1/h) and input rate R (mg/h) on the depot, central,
// effect-compartment and peripheral amounts (mg).
derivative linearPk(double ka, double k10, double k12, double k21, double ke0, double R)
{
    // States in order depot, central, effect compartment, peripheral, all amounts; t is ignored
    // because every rate is constant. The effect compartment tracks the central amount itself, not
    // a concentration, so at steady state the two are equal.
    return [=](double, const std::vector<double> &x, std::vector<double> &dxdt) {
        dxdt[0] = -ka * x[0];
        dxdt[1] = ka * x[0] - (k10 + k12) * x[1] + k21 * x[3] + R;
        dxdt[2] = ke0 * (x[1] - x[2]);
        dxdt[3] = k12 * x[1] - k21 * x[3];
    };
}

} // namespace

class tst_closedformpk : public QObject
{
    Q_OBJECT

private slots:
    void matchesIntegration_data();
    void matchesIntegration();
    void approachesSteadyState_data();
    void approachesSteadyState();
    void plainDecayWithDefaultRates();
    void zeroStepReturnsInputWhole_data();
    void zeroStepReturnsInputWhole();
    void absentGroupsUseDefaultRates();
    void modelsWithoutClosedFormGiveZeros();
    void concentrationIsTimeAdvancesClock();
};

// Model 2 base: V1 = 10, V2 = 5, CL = 5, Q1 = 2.5 gives k10 = 0.5, k12 = 0.25, k21 = 0.5 and the exact eigenvalues
// α = 1, β = 0.25, so that ka or ke0 can coincide with them exactly.
void tst_closedformpk::matchesIntegration_data()
{
    // x0 gives the starting amounts in the order depot, central, effect compartment, peripheral; a
    // ka or ke0 of 0 leaves that group out of the parameter set.
    QTest::addColumn<int>("number");
    QTest::addColumn<QVector<double>>("pk");
    QTest::addColumn<double>("ka");
    QTest::addColumn<double>("ke0");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QVector<double>>("x0");

    const QVector<double> one = {10, 2};   // ke = 0.2
    const QVector<double> two = {10, 5, 5, 2.5};
    // Every compartment filled, so that depot, central, effect and peripheral amounts all start
    // nonzero in the rows where rate constants coincide.
    const QVector<double> full = {80, 30, 12, 9};
    const double near4 = 1.0 + 1e-4;    // the relative step of the finite-difference sensitivities
    // A relative gap of 1e-8, much closer to coincidence than near4, used for ka and ke0 at once.
    const double near8 = 1.0 + 1e-8;
    QTest::newRow("1: bolus") << 1 << one << 0.0 << 0.0 << 0.0 << QVector<double>{0, 100, 0, 0};
    QTest::newRow("1: oral") << 1 << one << 1.3 << 0.0 << 0.0 << QVector<double>{100, 0, 0, 0};
    QTest::newRow("1: infusion") << 1 << one << 0.0 << 0.0 << 25.0 << QVector<double>{0, 0, 0, 0};
    QTest::newRow("1: oral, effect compartment") << 1 << one << 1.3 << 0.7 << 0.0 << QVector<double>{100, 0, 0, 0};
    QTest::newRow("1: infusion, effect compartment") << 1 << one << 0.0 << 0.7 << 25.0 << QVector<double>{0, 0, 0, 0};
    QTest::newRow("1: every input at once") << 1 << one << 1.3 << 0.7 << 25.0 << QVector<double>{80, 30, 12, 0};
    // The reference integrates coinciding rate constants like any others, so the closed form must
    // give the same amounts in these rows as elsewhere.
    QTest::newRow("1: ka = ke") << 1 << one << 0.2 << 0.7 << 25.0 << full;
    QTest::newRow("1: ke0 = ke") << 1 << one << 1.3 << 0.2 << 25.0 << full;
    QTest::newRow("1: ke0 = ka") << 1 << one << 1.3 << 1.3 << 25.0 << full;
    QTest::newRow("1: ka = ke = ke0") << 1 << one << 0.2 << 0.2 << 25.0 << full;
    QTest::newRow("1: ka = ke (1 + 1e-4)") << 1 << one << 0.2 * near4 << 0.7 << 25.0 << full;
    QTest::newRow("1: ka = ke (1 + 1e-8)") << 1 << one << 0.2 * near8 << 0.2 / near8 << 25.0 << full;
    // CL = 0 makes ke = 0: nothing leaves the body, and the infusion builds up without bound.
    QTest::newRow("1: CL = 0") << 1 << QVector<double>{10, 0} << 1.3 << 0.7 << 25.0 << full;
    QTest::newRow("2: bolus") << 2 << two << 0.0 << 0.0 << 0.0 << QVector<double>{0, 100, 0, 0};
    QTest::newRow("2: oral") << 2 << two << 1.7 << 0.0 << 0.0 << QVector<double>{100, 0, 0, 0};
    QTest::newRow("2: infusion") << 2 << two << 0.0 << 0.0 << 25.0 << QVector<double>{0, 0, 0, 0};
    QTest::newRow("2: oral, effect compartment") << 2 << two << 1.7 << 0.6 << 0.0 << QVector<double>{100, 0, 0, 0};
    QTest::newRow("2: infusion, effect compartment") << 2 << two << 0.0 << 0.6 << 25.0 << QVector<double>{0, 0, 0, 0};
    QTest::newRow("2: every input at once") << 2 << two << 1.7 << 0.6 << 25.0 << full;
    QTest::newRow("2: other parameters") << 2 << QVector<double>{7, 31, 1.9, 4.4} << 0.9 << 2.2 << 3.0 << full;
    QTest::newRow("2: alpha = ka") << 2 << two << 1.0 << 0.6 << 25.0 << full;
    QTest::newRow("2: beta = ka") << 2 << two << 0.25 << 0.6 << 25.0 << full;
    QTest::newRow("2: ke0 = alpha") << 2 << two << 1.7 << 1.0 << 25.0 << full;
    QTest::newRow("2: ke0 = beta") << 2 << two << 1.7 << 0.25 << 25.0 << full;
    QTest::newRow("2: ke0 = ka") << 2 << two << 1.7 << 1.7 << 25.0 << full;
    QTest::newRow("2: ka = ke0 = alpha") << 2 << two << 1.0 << 1.0 << 25.0 << full;
    QTest::newRow("2: ka = ke0 = beta") << 2 << two << 0.25 << 0.25 << 25.0 << full;
    // With CL = Q1 = 0, k10, k12 and k21 are all 0, so both eigenvalues vanish.
    QTest::newRow("2: alpha = beta = 0 (CL = Q1 = 0)") << 2 << QVector<double>{10, 5, 0, 0} << 1.7 << 0.6 << 25.0
                                                       << full;
    QTest::newRow("2: alpha = ka (1 + 1e-4)") << 2 << two << near4 << 0.6 << 25.0 << full;
    QTest::newRow("2: ke0 = beta (1 - 1e-4)") << 2 << two << 1.7 << 0.25 / near4 << 25.0 << full;
    QTest::newRow("2: ka, ke0 near alpha (1e-8)") << 2 << two << near8 << 1.0 / near8 << 25.0 << full;
    // k10 = 0.3, k21 = 0.30003, k12 = 1e-6: α and β 3e-5 apart.
    QTest::newRow("2: nearly equal eigenvalues") << 2 << QVector<double>{10, 1e-5 / 0.30003, 3, 1e-5} << 0.3
                                                 << 0.3 * near4 << 25.0 << full;
}

void tst_closedformpk::matchesIntegration()
{
    QFETCH(int, number);
    QFETCH(QVector<double>, pk);
    QFETCH(double, ka);
    QFETCH(double, ke0);
    QFETCH(double, rate);
    QFETCH(QVector<double>, x0);

    const parameters p = parameterSet(ka, pk, ke0);
    const model m = pkModelOf(number);
    // pk holds V, CL for model 1 and V1, V2, CL, Q1 for model 2, as the indices below read them;
    // for two: k10 = 5/10 = 0.5, k12 = 2.5/10 = 0.25, k21 = 2.5/5 = 0.5.
    const bool second = number == pkTwoCompartment;
    const double k10 = pk[second ? 2 : 1] / pk[0];
    const double k12 = second ? pk[3] / pk[0] : 0.0;
    const double k21 = second ? pk[3] / pk[1] : 0.0;
    // Model 1 has no peripheral compartment, so the reference starts it empty even where x0 fills
    // it, and with k12 = k21 = 0 it never feeds the central amount.
    const std::vector<double> start = {x0[0], x0[1], x0[2], second ? x0[3] : 0.0};
    // Total mass plus rate sets the absolute part of the tolerance, so states that stay near zero
    // are not held to a relative bound alone.
    const double scale = x0[0] + x0[1] + x0[2] + x0[3] + rate;

    // Steps of at most 2e-4 h, independent of the closed form's algebra.
    const std::vector<double> times = {0.05, 0.7, 3.0, 11.0, 40.0};
    // An absent ka or ke0 enters the reference as 0.1, the default the closed form is checked
    // against; for i.v. rows the depot starts empty, so only ke0's default shows.
    const QVector<std::vector<double>> reference =
        rk4(linearPk(ka > 0 ? ka : 0.1, k10, k12, k21, ke0 > 0 ? ke0 : 0.1, rate), start, times, 2e-4);
    // From 11 to 40 h the 2e-4 h bound gives 145000 equal steps; rk4 returns one state per time,
    // indexed like times.
    for (int j = 0; j < int(times.size()); ++j) {
        const double t = times[std::size_t(j)];
        const std::vector<double> &expected = reference[j];
        double got[4];
        // The array form starts from x0 for each t, so every time is an independent jump of t
        // hours, matching the reference's state at that time.
        advanceLinearPk(t, rate, p, x0.constData(), m, got);
        // Only the model's own states are compared: 3 for model 1, 4 for model 2, as pkModelOf
        // sets them.
        for (int i = 0; i < m.pkStates; ++i) {
            // Tolerance 1e-10 relative plus 1e-13 of scale; for full with rate 25 the scale is 80
            // + 30 + 12 + 9 + 25 = 156, an absolute floor of 1.56e-11.
            if (std::abs(got[i] - expected[i]) > 1e-10 * std::abs(expected[i]) + 1e-13 * scale)
                QFAIL(qPrintable(QStringLiteral("state %1 at t = %2: %3, expected %4")
                                     .arg(i).arg(t).arg(got[i], 0, 'g', 17).arg(expected[i], 0, 'g', 17)));
        }
    }
}

// Under a constant rate R from an empty body: model 1 central R/ke; model 2 central R/k10, peripheral
// k12·R/(k21·k10); the effect compartment follows the central amount.
void tst_closedformpk::approachesSteadyState_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QVector<double>>("pk");
    QTest::addColumn<QVector<double>>("steadyState");
    // Model 1: ke = 2/10 = 0.2, so 10/0.2 = 50. Model 2: k10 = 0.5 gives 20 and peripheral
    // 0.25·10/(0.5·0.5) = 10; the depot stays empty.
    QTest::newRow("model 1") << 1 << QVector<double>{10, 2} << QVector<double>{0, 50, 50};
    QTest::newRow("model 2") << 2 << QVector<double>{10, 5, 5, 2.5} << QVector<double>{0, 20, 20, 10};
}

void tst_closedformpk::approachesSteadyState()
{
    QFETCH(int, number);
    QFETCH(QVector<double>, pk);
    QFETCH(QVector<double>, steadyState);
    // After 400 h even the slowest term, e^(-0.2·400) for model 1, is far below the tolerance; the
    // five-element start is longer than either model's states, yet the result has just pkStates
    // entries.
    const QVector<double> out =
        advanceLinearPk(400.0, 10.0, parameterSet(0.0, pk, 0.6), QVector<double>(5, 0.0), pkModelOf(number));
    QCOMPARE(out.size(), steadyState.size());
    for (int i = 0; i < out.size(); ++i)
        QVERIFY2(qAbs(out[i] - steadyState[i]) < 1e-12 * 50, qPrintable(QString::number(i)));
}

// An i.v. model 1 with CL/V = 0.1 has ka = ke = ke0 = 0.1 by default: the central amount is the plain
// exponential decay, the unused effect compartment the finite limit ke0·c0·t·e^(-0.1t).
void tst_closedformpk::plainDecayWithDefaultRates()
{
    // ka and ke0 of 0 leave both groups out; CL/V = 1/10 = 0.1.
    const parameters p = parameterSet(0.0, {10, 1}, 0.0);
    for (double t : {0.5, 4.0, 30.0}) {
        const QVector<double> out = advanceLinearPk(t, 0.0, p, {0, 100, 0}, pkModelOf(1));
        QCOMPARE(out[0], 0.0);
        QVERIFY(qFuzzyCompare(out[1], 100 * std::exp(-0.1 * t)));
        QVERIFY(qFuzzyCompare(out[2], 0.1 * 100 * t * std::exp(-0.1 * t)));
    }
}

void tst_closedformpk::zeroStepReturnsInputWhole_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("pkStates");
    // At t = 0 all five input values come back unchanged, even past pkStates and for models
    // without a closed form, and the rate of 5 adds nothing.
    QTest::newRow("model 1") << 1 << 3;
    QTest::newRow("model 2") << 2 << 4;
    QTest::newRow("model 5, an ODE model") << 5 << 4;
    QTest::newRow("model 7") << 7 << 3;
}

void tst_closedformpk::zeroStepReturnsInputWhole()
{
    QFETCH(int, number);
    QFETCH(int, pkStates);
    model m;
    m.pkModel = number;
    m.pkStates = pkStates;
    const QVector<double> x0 = {3, 100, 7, 9, 42};
    QCOMPARE(advanceLinearPk(0.0, 5.0, parameterSet(1.0, {10, 5, 5, 2.5}, 0.6), x0, m), x0);
}

void tst_closedformpk::absentGroupsUseDefaultRates()
{
    parameters absent = parameterSet(0.1, {10, 5, 5, 2.5}, 0.1);
    // count = 0 marks the group absent even though values still holds 3 and 4: the result must
    // match ka = ke0 = 0.1, so count, not values, decides.
    absent.administration.count = 0;
    absent.administration.values = {3.0};
    absent.effectCompartment.count = 0;
    absent.effectCompartment.values = {4.0};
    const parameters explicitDefaults = parameterSet(0.1, {10, 5, 5, 2.5}, 0.1);
    const QVector<double> x0 = {100, 20, 5, 1};
    QCOMPARE(advanceLinearPk(2.0, 3.0, absent, x0, pkModelOf(2)),
             advanceLinearPk(2.0, 3.0, explicitDefaults, x0, pkModelOf(2)));
}

void tst_closedformpk::modelsWithoutClosedFormGiveZeros()
{
    model m;
    // Model 3 has no closed form: the result is pkStates zeros whatever the input, here six values
    // against five states.
    m.pkModel = pkThreeCompartment;
    m.pkStates = 5;
    const QVector<double> out =
        advanceLinearPk(2.0, 1.0, parameterSet(0.0, {10, 5, 5, 2, 2, 1}, 0.0), {0, 100, 0, 0, 0, 3}, m);
    QCOMPARE(out, QVector<double>(5, 0.0));
}

// PK model 7 keeps the absolute time in its central and effect-compartment states; the rate does not move it.
void tst_closedformpk::concentrationIsTimeAdvancesClock()
{
    model m;
    m.pkModel = pkConcentrationIsTime;
    m.pkStates = 3;
    // Central and effect hold the clock: 10 + 2.5 = 12.5; the depot stays 0 and the fourth input
    // value is dropped down to pkStates = 3.
    QCOMPARE(advanceLinearPk(2.5, 40.0, parameters(), {0, 10, 10, 0}, m), (QVector<double>{0, 12.5, 12.5}));
}

QTEST_APPLESS_MAIN(tst_closedformpk)
#include "tst_closedformpk.moc"
