// Tests of the ODE module: PK models 3 to 6 against closed forms, Michaelis-Menten against the Lambert W solution,
// the receptor-occupancy PD ODE, the Jacobians, dense output, recovery after a step-size failure, the integrations
// that cannot go on, and results that do not depend on the unit of amount.
#include "design/fimresult.h"
#include "model/closedformpk.h"
#include "model/experimentdesign.h"
#include "model/model.h"
#include "model/odeintegration.h"
#include "model/pdfunctions.h"
#include "tests/commontest.h"
#include "tests/fixtures.h"
#include "tests/model/rungekutta.h"

#include <boost/numeric/odeint/util/odeint_error.hpp>

#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

const char *solverNames[] = {"dopri5", "rosenbrock4"};

// One row per stepper.
void addSolverRows()
{
    QTest::addColumn<int>("solver");
    for (int solver : {0, 1})
        QTest::newRow(solverNames[solver]) << solver;
}

// PK model `number` with the volume simulate would give it: the first PK value (V or V1, L).
model modelFor(int number, const parameters &p)
{
    model m = pkModelOf(number);
    m.volume = p.pk.values.value(0, 1.0);
    return m;
}

QVector<QVector<double>> integrate(int solver, const parameters &p, const model &m, double rate,
                                   const QVector<double> &x0, const std::vector<double> &times)
{
    setOdeContext(p, m, rate, m.volume, x0);
    return integrateModel(solver, times);
}

const std::vector<double> sampleTimes = {0.0, 0.1, 0.5, 1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0};

// Principal branch of the Lambert W function for x >= 0, by Halley's iteration (cubic convergence).
double lambertW(double x)
{
    double w = std::log1p(x);
    for (int i = 0; i < 100; ++i) {
        const double e = std::exp(w);
        const double f = w * e - x;
        const double step = f / (e * (w + 1.0) - (w + 2.0) * f / (2.0 * w + 2.0));
        w -= step;
        if (std::abs(step) <= 1e-15 * (1.0 + std::abs(w)))
            break;
    }
    return w;
}

// Test PD functions: a direct effect that would show a non-zero effect argument, an analytic derivative
// that marks its use, and a rate K/t whose error estimate does not shrink with the step, so no step succeeds.
QVector<double> concentrationPlusEffect(double, double C, double E, QVector<double>)
{
    return {C + 1000.0 * E};
}

int markerCalls = 0;

QVector<double> markerDerivative(double, double, double, QVector<double>)
{
    ++markerCalls;
    return {123.0};
}

double unsteppableK = 0.0;

QVector<double> unsteppableRate(double t, double, double, QVector<double>)
{
    return {t > 0.0 ? unsteppableK / t : 0.0};
}

int rateCalls = 0;

QVector<double> countedReceptorOccupancy(double t, double C, double E, QVector<double> values)
{
    ++rateCalls;
    return pdReceptorOccupancy(t, C, E, values);
}

const QVector<double> receptorRates = {0.05, 0.3}; // KON (per concentration unit and h), KOFF (1/h)

// Where the receptor-occupancy rate and its derivative by E come from. The user formula in time lets the
// dissociation fade as e^(−t): its rate reads t itself.
enum class receptorPd { builtIn, markedDerivative, noDerivative, userFormula, userFormulaInTime };

void addReceptorPd(model &m, receptorPd source)
{
    const pdDerivativeFunction derivatives[] = {pdReceptorOccupancyDerivative, markerDerivative, nullptr, nullptr,
                                                nullptr};
    setPd(m, pdReceptorOccupancy, derivatives[int(source)], true);
    if (source == receptorPd::userFormula || source == receptorPd::userFormulaInTime) {
        m.userFormula = true;
        m.pdKind = "UserDefined_ODE";
        m.pdFormula = formulaParser(source == receptorPd::userFormula ? "KON*C*(100-E)-KOFF*E"
                                                                      : "KON*C*(100-E)-KOFF*E*EXP(0-T)");
        m.pdFormula.parse();
    }
}

// Three-compartment Michaelis-Menten PK (model 6) with receptor occupancy, oral route.
const QVector<double> mmThreeCompartment = {10, 20, 30, 20, 50, 5, 2}; // V1, V2, V3, Vm, Km, Q1, Q2

model mmReceptorModel(const parameters &p, int solver)
{
    model m = modelFor(6, p);
    m.route = routeExtravascular;
    m.odeSolver = solver;
    addReceptorPd(m, receptorPd::builtIn);
    return m;
}

// Oral doses of 100 at 0, 24 and 48 h, observed every 1.5 h up to 72 h.
const experimentDesign threeOralDoses = scheduleOf({0.0, 24.0, 48.0}, {0.0, 0.0, 0.0}, {100.0, 100.0, 100.0},
                                                   evenTimes(48, 1.5));

// dE/dt given by a user formula of the PD parameters, on a one-compartment PK in closed form.
model userOdeModel(const char *rate)
{
    model m = pkModelOf(pkOneCompartment);
    setPd(m, nullptr, nullptr, true);
    m.userFormula = true;
    m.pdKind = "UserDefined_ODE";
    m.pdFormula = formulaParser(rate);
    m.pdFormula.parse();
    return m;
}

// Receptor occupancy with KON 3e8 L/mg/h and KOFF 0.1 /h after 100 mg by mouth (ka 1 /h) into V 10 L with CL 2 L/h:
// the effect settles within 1e-9 h of every change of the concentration. The PK in closed form, or integrated as
// PK model 3 without peripheral flow.
const QVector<double> stiffReceptorRates = {3e8, 0.1};

model stiffReceptorModel(bool pkIntegrated, parameters &p)
{
    p = parameterSet(1.0, pkIntegrated ? QVector<double>{10, 1, 1, 2, 0, 0} : QVector<double>{10, 2}, 0.0,
                     stiffReceptorRates);
    model m = modelFor(pkIntegrated ? pkThreeCompartment : pkOneCompartment, p);
    makeReceptorOccupancy(m);
    return m;
}

// What an integration that cannot go on ends with.
enum class ending { stalled, tooStiff, tooFast };

// Models no solver can follow to their last time, or not the explicit one.
enum class hardModel { pole, stiffReceptor, stiffReceptorIntegratedPk, fastDecay, negativeKm };

// A study whose amounts (doses, EC50, Vm, Km, the additive SD of the concentration) are `scale` times those typed in
// mg, with KON converted to match, and its relative standard errors.
enum class amountUnitStudy { threeCompartmentEmax, michaelisMentenEmax, receptorOccupancy };

QVector<double> relativeErrorsOf(amountUnitStudy study, int solver, double scale)
{
    model m;
    parameters p;
    switch (study) {
    case amountUnitStudy::threeCompartmentEmax: // ka; V1, V2, V3, CL, Q1, Q2; EC50, EMAX
        m = pkPdModel(routeExtravascular, pkThreeCompartment, false, pdEmax);
        p = parameterSet(1.0, {10, 20, 30, 2, 5, 2}, 0.0, {2 * scale, 80});
        break;
    case amountUnitStudy::michaelisMentenEmax: // ka; V, Vm, Km; EC50, EMAX
        m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pdEmax);
        p = parameterSet(1.0, {10, 20 * scale, 50 * scale}, 0.0, {2 * scale, 80});
        break;
    case amountUnitStudy::receptorOccupancy: // ka; V1, V2, Vm, Km, Q1; KON, KOFF
        m = pkModelOf(pkTwoCompartmentMm);
        m.route = routeExtravascular;
        makeReceptorOccupancy(m);
        p = parameterSet(1.0, {10, 20, 20 * scale, 50 * scale, 5}, 0.0, {0.05 / scale, 0.3});
        break;
    }
    setResidualError(m, 0.1, 0.05 * scale, 0.1, 1.0);
    m.odeSolver = solver;
    fimResult r;
    r.computeFim(m, p, singleDose(100 * scale, {0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 24, 48, 72}));
    r.computeStandardErrors(p);
    return r.relativeErrors;
}

} // namespace

Q_DECLARE_METATYPE(receptorPd)
Q_DECLARE_METATYPE(ending)
Q_DECLARE_METATYPE(hardModel)
Q_DECLARE_METATYPE(amountUnitStudy)

class tst_odeintegration : public QObject
{
    Q_OBJECT

private slots:
    void linearLimits_data();
    void linearLimits();
    void michaelisMentenLambertW_data();
    void michaelisMentenLambertW();
    void receptorOccupancy_data();
    void receptorOccupancy();
    void stiffSolverStepsOnExactJacobians_data();
    void stiffSolverStepsOnExactJacobians();
    void directEffectSeesZeroEffect_data();
    void directEffectSeesZeroEffect();
    void timeZeroAndNoTimes_data();
    void timeZeroAndNoTimes();
    void infiniteTimeEndsIntegration_data();
    void infiniteTimeEndsIntegration();
    void denseOutputServesAllTimesInOneIntegration_data();
    void denseOutputServesAllTimesInOneIntegration();
    void recoversAfterStepSizeFailure_data();
    void recoversAfterStepSizeFailure();
    void integrationThatCannotGoOn_data();
    void integrationThatCannotGoOn();
    void explicitSolverEndsWhatFitsItsBound_data();
    void explicitSolverEndsWhatFitsItsBound();
    void stiffSolverFollowsTheStiffModel_data();
    void stiffSolverFollowsTheStiffModel();
    void fastAbsorptionOverALongInterval_data();
    void fastAbsorptionOverALongInterval();
    void negativeAbsorptionRateAsTyped();
    void stopRequestEndsTheIntegration();
    void dosingScheduleThroughSimulate_data();
    void dosingScheduleThroughSimulate();
    void relativeErrorsDoNotDependOnTheAmountUnit_data();
    void relativeErrorsDoNotDependOnTheAmountUnit();
    void replayThatDoesNotFitItsLogFails_data();
    void replayThatDoesNotFitItsLogFails();
};

// Linear model 3 and Michaelis-Menten models with Km far above the amounts, where Vm/(V*Km) acts as
// CL/V (so CL = Vm/Km), against the closed form of model 1 or 2; a zero Q1 or Q2 removes one peripheral. A model
// given ke0 has its effect compartment; one without keeps that compartment, which nothing reads, at its start.
void tst_odeintegration::linearLimits_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<int>("odeModel");
    QTest::addColumn<QVector<double>>("odePk");
    QTest::addColumn<int>("closedModel");
    QTest::addColumn<QVector<double>>("closedPk");
    QTest::addColumn<QVector<int>>("stateMap"); // closed-form state of each ODE state, -1 for one that stays 0
    QTest::addColumn<double>("ka");
    QTest::addColumn<double>("ke0");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QVector<double>>("x0");

    for (int solver : {0, 1}) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", solverNames[solver], name) << solver;
        };
        row("model 3, Q2 = 0, oral") << 3 << QVector<double>{10, 20, 5, 2, 3, 0} << 2
                                      << QVector<double>{10, 20, 2, 3} << QVector<int>{0, 1, 2, 3, -1} << 1.2
                                      << 0.7 << 0.0 << QVector<double>{100, 0, 0, 0, 0};
        row("model 3, Q1 = 0, infusion") << 3 << QVector<double>{10, 20, 5, 2, 0, 3} << 2
                                          << QVector<double>{10, 5, 2, 3} << QVector<int>{0, 1, 2, -1, 3}
                                          << 0.0 << 0.7 << 50.0 << QVector<double>{0, 0, 0, 0, 0};
        row("model 4, large Km, bolus") << 4 << QVector<double>{10, 2e8, 1e8} << 1 << QVector<double>{10, 2}
                                         << QVector<int>{0, 1, 2} << 0.0 << 0.7 << 0.0
                                         << QVector<double>{0, 100, 0};
        row("model 4, large Km, oral, no effect compartment") << 4 << QVector<double>{10, 2e8, 1e8} << 1
                                                               << QVector<double>{10, 2} << QVector<int>{0, 1, -1}
                                                               << 1.2 << 0.0 << 0.0 << QVector<double>{100, 0, 0};
        row("model 5, large Km, oral from a filled body")
            << 5 << QVector<double>{10, 20, 2e8, 1e8, 3} << 2 << QVector<double>{10, 20, 2, 3}
            << QVector<int>{0, 1, 2, 3} << 1.2 << 0.7 << 0.0 << QVector<double>{100, 20, 5, 30};
        row("model 6, large Km, Q2 = 0, infusion")
            << 6 << QVector<double>{10, 20, 5, 2e8, 1e8, 3, 0} << 2 << QVector<double>{10, 20, 2, 3}
            << QVector<int>{0, 1, 2, 3, -1} << 0.0 << 0.7 << 50.0 << QVector<double>{0, 10, 0, 0, 0};
        row("model 6, large Km, Q1 = 0, bolus")
            << 6 << QVector<double>{10, 20, 5, 2e8, 1e8, 0, 3} << 2 << QVector<double>{10, 5, 2, 3}
            << QVector<int>{0, 1, 2, -1, 3} << 0.0 << 0.7 << 0.0 << QVector<double>{0, 100, 0, 0, 0};
    }
}

void tst_odeintegration::linearLimits()
{
    QFETCH(int, solver);
    QFETCH(int, odeModel);
    QFETCH(QVector<double>, odePk);
    QFETCH(int, closedModel);
    QFETCH(QVector<double>, closedPk);
    QFETCH(QVector<int>, stateMap);
    QFETCH(double, ka);
    QFETCH(double, ke0);
    QFETCH(double, rate);
    QFETCH(QVector<double>, x0);

    const parameters odeSet = parameterSet(ka, odePk, ke0);
    const parameters closedSet = parameterSet(ka, closedPk, ke0);
    model odeM = modelFor(odeModel, odeSet);
    odeM.effectCompartment = ke0 > 0;
    const model closedM = modelFor(closedModel, closedSet);
    QVector<double> closedX0(closedM.pkStates, 0.0);
    for (int i = 0; i < x0.size(); ++i)
        if (stateMap[i] >= 0)
            closedX0[stateMap[i]] = x0[i];

    const QVector<QVector<double>> series = integrate(solver, odeSet, odeM, rate, x0, sampleTimes);
    QCOMPARE(series.size(), odeM.pkStates);
    for (std::size_t k = 0; k < sampleTimes.size(); ++k) {
        const double t = sampleTimes[k];
        const QVector<double> closed = advanceLinearPk(t, rate, closedSet, closedX0, closedM);
        for (int i = 0; i < odeM.pkStates; ++i) {
            const double expected = stateMap[i] >= 0 ? closed[stateMap[i]] : 0.0;
            if (std::abs(series[i][int(k)] - expected) > 1e-5 * (1.0 + std::abs(expected)))
                QFAIL(qPrintable(QString("state %1 at t = %2: %3, closed form %4")
                                     .arg(i).arg(t).arg(series[i][int(k)], 0, 'g', 12).arg(expected, 0, 'g', 12)));
        }
    }
}

// One compartment, i.v. bolus A0, x1' = -(Vm/V) x1 / (Km + x1) with x1 in amounts:
// x1(t) = Km W((A0/Km) exp((A0 - (Vm/V) t) / Km)).
void tst_odeintegration::michaelisMentenLambertW_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<double>("a0");
    for (int solver : {0, 1}) {
        QTest::addRow("%s, A0 = Km", solverNames[solver]) << solver << 100.0;
        QTest::addRow("%s, A0 = 20 Km, saturated", solverNames[solver]) << solver << 2000.0;
        QTest::addRow("%s, A0 = Km / 20, nearly linear", solverNames[solver]) << solver << 5.0;
    }
}

void tst_odeintegration::michaelisMentenLambertW()
{
    QFETCH(int, solver);
    QFETCH(double, a0);
    const double V = 5.0, Vm = 50.0, Km = 100.0;
    const parameters p = parameterSet(0.0, {V, Vm, Km}, 0.0);
    const std::vector<double> times = {0.5, 1.0, 5.0, 10.0, 50.0, 100.0, 150.0, 200.0, 250.0};

    const QVector<QVector<double>> series = integrate(solver, p, modelFor(4, p), 0.0, {0.0, a0, 0.0}, times);
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double expected = Km * lambertW(a0 / Km * std::exp((a0 - Vm / V * times[k]) / Km));
        const double actual = series[1][int(k)];
        if (std::abs(actual - expected) > 1e-6 * a0)
            QFAIL(qPrintable(QString("t = %1: %2, Lambert W solution %3")
                                 .arg(times[k]).arg(actual, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    }
}

// dE/dt = KON C (100 - E) - KOFF E on a one-compartment model integrated with it (Michaelis-Menten, model 4)
// or in closed form (model 1), against a fine fixed-step reference of the whole system, within twice the steppers'
// relative tolerance of 1e-6 per step. The rosenbrock4 rows with integrated PK fail (errors near 4e-5) when the
// Jacobian leaves out the coupling of dE/dt to the concentration; those whose rate reads t, through the closed form
// or the formula, fail (errors up to 1e-4) where rosenbrock4 sees t as time rather than as a state of its own.
void tst_odeintegration::receptorOccupancy_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<bool>("effectCompartment");
    QTest::addColumn<double>("ka");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QVector<double>>("x0");
    QTest::addColumn<receptorPd>("source");
    const QVector<double> oral{100, 0, 0, 10};
    for (int solver : {0, 1}) {
        QTest::addRow("%s, MM PK, oral", solverNames[solver])
            << solver << 4 << false << 1.2 << 0.0 << oral << receptorPd::builtIn;
        QTest::addRow("%s, MM PK, bolus, effect compartment", solverNames[solver])
            << solver << 4 << true << 0.0 << 0.0 << QVector<double>{0, 100, 0, 10} << receptorPd::builtIn;
        QTest::addRow("%s, MM PK, oral, user ODE", solverNames[solver])
            << solver << 4 << false << 1.2 << 0.0 << oral << receptorPd::userFormula;
        QTest::addRow("%s, MM PK, oral, user ODE in time", solverNames[solver])
            << solver << 4 << false << 1.2 << 0.0 << oral << receptorPd::userFormulaInTime;
        QTest::addRow("%s, closed-form PK, oral", solverNames[solver])
            << solver << 1 << false << 1.2 << 0.0 << oral << receptorPd::builtIn;
        QTest::addRow("%s, closed-form PK, infusion, effect compartment, user ODE", solverNames[solver])
            << solver << 1 << true << 0.0 << 20.0 << QVector<double>{0, 30, 10, 10} << receptorPd::userFormula;
        QTest::addRow("%s, closed-form PK, oral, user ODE in time", solverNames[solver])
            << solver << 1 << false << 1.2 << 0.0 << oral << receptorPd::userFormulaInTime;
    }
}

void tst_odeintegration::receptorOccupancy()
{
    QFETCH(int, solver);
    QFETCH(int, pkModel);
    QFETCH(bool, effectCompartment);
    QFETCH(double, ka);
    QFETCH(double, rate);
    QFETCH(QVector<double>, x0);
    QFETCH(receptorPd, source);

    const double V = 10.0, ke0 = 0.7, ke = 0.2, Vm = 40.0, Km = 50.0;
    const parameters p = parameterSet(ka, pkModel == 4 ? QVector<double>{V, Vm, Km} : QVector<double>{V, ke * V},
                                      effectCompartment ? ke0 : 0.0, receptorRates);
    model m = modelFor(pkModel, p);
    m.effectCompartment = effectCompartment;
    addReceptorPd(m, source);

    const double kaUsed = ka > 0 ? ka : defaultRateConstant;
    // An integrated effect compartment that nothing reads keeps its start; the closed form carries its stand-in.
    const double ke0Used = effectCompartment ? ke0 : pkModel == 4 ? 0.0 : defaultRateConstant;
    const bool inTime = source == receptorPd::userFormulaInTime;
    const derivative reference = [&](double t, const std::vector<double> &x, std::vector<double> &dxdt) {
        const double elimination = pkModel == 4 ? Vm / V * x[1] / (Km + x[1]) : ke * x[1];
        const double C = (effectCompartment ? x[2] : x[1]) / V;
        dxdt[0] = -kaUsed * x[0];
        dxdt[1] = kaUsed * x[0] - elimination + rate;
        dxdt[2] = ke0Used * (x[1] - x[2]);
        dxdt[3] = receptorRates[0] * C * (100.0 - x[3]) - receptorRates[1] * x[3] * (inTime ? std::exp(-t) : 1.0);
    };
    const std::vector<double> times = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 12.0, 24.0};
    const QVector<std::vector<double>> expected = rk4(reference, std::vector<double>(x0.begin(), x0.end()), times, 1e-3);

    const QVector<QVector<double>> series = integrate(solver, p, m, rate, x0, times);
    QCOMPARE(series.size(), 4);
    for (std::size_t k = 0; k < times.size(); ++k)
        for (int i = 0; i < 4; ++i) {
            const double e = expected[int(k)][std::size_t(i)];
            if (std::abs(series[i][int(k)] - e) > 2e-6 * (1.0 + std::abs(e)))
                QFAIL(qPrintable(QString("state %1 at t = %2: %3, reference %4")
                                     .arg(i).arg(times[k]).arg(series[i][int(k)], 0, 'g', 12).arg(e, 0, 'g', 12)));
        }
}

// rosenbrock4 keeps its order only with the exact Jacobian: with the PK columns, the PD row's coupling to the
// concentration, the built-in derivative of the rate or a central difference of it (no derivative, user ODE), it
// follows receptor occupancy on PK models 2 to 6 in some 300 steps at the tolerances of a recording, as close as
// runge_kutta_dopri5 within 1e-5. A wrong derivative (a marker value) shows that the built-in one is used: at the
// tolerances of a plot, its Jacobians (one per attempted step) run into the tens of thousands.
void tst_odeintegration::stiffSolverStepsOnExactJacobians_data()
{
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<QVector<double>>("pk");
    QTest::addColumn<receptorPd>("source");
    const QVector<double> model6 = {10, 20, 5, 40, 50, 3, 4};
    const QVector<double> model2 = {10, 20, 2, 3};
    QTest::newRow("model 3") << 3 << QVector<double>{10, 20, 5, 2, 3, 4} << receptorPd::builtIn;
    QTest::newRow("model 4") << 4 << QVector<double>{10, 40, 50} << receptorPd::builtIn;
    QTest::newRow("model 5") << 5 << QVector<double>{10, 20, 40, 50, 3} << receptorPd::builtIn;
    QTest::newRow("model 6") << 6 << model6 << receptorPd::builtIn;
    QTest::newRow("model 6, PD without derivative") << 6 << model6 << receptorPd::noDerivative;
    QTest::newRow("model 6, user ODE") << 6 << model6 << receptorPd::userFormula;
    QTest::newRow("model 6, wrong derivative") << 6 << model6 << receptorPd::markedDerivative;
    QTest::newRow("closed-form PK") << 2 << model2 << receptorPd::builtIn;
    QTest::newRow("closed-form PK, PD without derivative") << 2 << model2 << receptorPd::noDerivative;
    QTest::newRow("closed-form PK, user ODE") << 2 << model2 << receptorPd::userFormula;
    QTest::newRow("closed-form PK, wrong derivative") << 2 << model2 << receptorPd::markedDerivative;
}

void tst_odeintegration::stiffSolverStepsOnExactJacobians()
{
    QFETCH(int, pkModel);
    QFETCH(QVector<double>, pk);
    QFETCH(receptorPd, source);
    const parameters p = parameterSet(1.2, pk, 0.7, receptorRates);
    model m = modelFor(pkModel, p);
    m.route = routeExtravascular;
    m.effectCompartment = true;
    addReceptorPd(m, source);
    const experimentDesign design = singleDose(100, {1, 2, 4, 8, 12, 24, 48});

    m.odeSolver = 0;
    m.simulate(design, p);
    const QVector<double> explicitEffect = m.obsEffect;
    m.odeSolver = 1;
    if (source == receptorPd::markedDerivative) {
        markerCalls = 0;
        m.simulate(design, p);
        QVERIFY2(markerCalls > 10000, qPrintable(QString::number(markerCalls)));
        return;
    }
    odeStepLog steps;
    {
        const odeStepRecording recording(steps);
        m.simulate(design, p);
    }
    const std::size_t taken = steps.stepEnds.size();
    QVERIFY2(taken < 500, qPrintable(QString::number(taken)));
    for (int i = 0; i < explicitEffect.size(); ++i)
        QVERIFY2(std::abs(m.obsEffect[i] / explicitEffect[i] - 1) < 1e-5,
                 qPrintable(QString("t = %1: %2, runge_kutta_dopri5 %3")
                                .arg(design.observationTimes[i]).arg(m.obsEffect[i], 0, 'g', 12)
                                .arg(explicitEffect[i], 0, 'g', 12)));
}

// An ODE PK part with a direct-effect PD function: the effect at each time is the function at the
// interpolated concentration with effect argument 0.
void tst_odeintegration::directEffectSeesZeroEffect_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<bool>("effectCompartment");
    for (int solver : {0, 1}) {
        QTest::addRow("%s, central", solverNames[solver]) << solver << false;
        QTest::addRow("%s, effect compartment", solverNames[solver]) << solver << true;
    }
}

void tst_odeintegration::directEffectSeesZeroEffect()
{
    QFETCH(int, solver);
    QFETCH(bool, effectCompartment);
    const parameters p = parameterSet(1.2, {10, 20, 40, 50, 3}, 0.7);
    model m = modelFor(5, p);
    m.effectCompartment = effectCompartment;
    setPd(m, concentrationPlusEffect);

    const QVector<QVector<double>> series = integrate(solver, p, m, 0.0, {100, 0, 0, 0, 7}, sampleTimes);
    QCOMPARE(series.size(), 5);
    for (int k = 0; k < int(sampleTimes.size()); ++k)
        QCOMPARE(series[4][k], series[effectCompartment ? 2 : 1][k] / 10.0);
}

// Every integrated part: no requested time gives one empty series per state; repeated time-0 requests
// each get the start state.
void tst_odeintegration::timeZeroAndNoTimes_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<bool>("pdOde");
    for (int solver : {0, 1}) {
        QTest::addRow("%s, PK and PD integrated", solverNames[solver]) << solver << 4 << true;
        QTest::addRow("%s, PK integrated, direct PD", solverNames[solver]) << solver << 4 << false;
        QTest::addRow("%s, closed-form PK, PD integrated", solverNames[solver]) << solver << 1 << true;
    }
}

void tst_odeintegration::timeZeroAndNoTimes()
{
    QFETCH(int, solver);
    QFETCH(int, pkModel);
    QFETCH(bool, pdOde);
    const parameters p = parameterSet(1.2, pkModel == 4 ? QVector<double>{10, 40, 50} : QVector<double>{10, 2},
                                      0.7, receptorRates);
    model m = modelFor(pkModel, p);
    setPd(m, pdOde ? pdReceptorOccupancy : concentrationPlusEffect, nullptr, pdOde);
    const QVector<double> x0 = {100, 20, 5, pdOde ? 10.0 : 2.0};

    const QVector<QVector<double>> none = integrate(solver, p, m, 0.0, x0, {});
    QCOMPARE(none.size(), 4);
    for (const QVector<double> &s : none)
        QVERIFY(s.isEmpty());

    const QVector<QVector<double>> series = integrate(solver, p, m, 0.0, x0, {0.0, 0.0, 1.0});
    QCOMPARE(series.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(series[i].size(), 3);
        const double start = i < 3 || pdOde ? x0[i] : x0[1] / 10.0;
        QVERIFY2(std::abs(series[i][0] - start) < 1e-12 && series[i][1] == series[i][0],
                 qPrintable(QString("state %1: %2, start %3").arg(i).arg(series[i][0]).arg(start)));
    }
}

// An observation time typed as "inf" reaches the module as an infinite requested time: it gets values that are
// not finite, and the integration returns instead of stepping on for ever; finite times keep their values.
void tst_odeintegration::infiniteTimeEndsIntegration_data()
{
    addSolverRows();
}

void tst_odeintegration::infiniteTimeEndsIntegration()
{
    QFETCH(int, solver);
    const double infinity = std::numeric_limits<double>::infinity();
    const parameters p = parameterSet(1.2, {10, 40, 50}, 0.7, receptorRates);
    model m = modelFor(4, p);
    makeReceptorOccupancy(m);
    const QVector<double> x0 = {100, 0, 0, 10};

    const QVector<QVector<double>> finite = integrate(solver, p, m, 0.0, x0, {1.0, 5.0});
    const QVector<QVector<double>> series = integrate(solver, p, m, 0.0, x0, {1.0, 5.0, infinity, infinity});
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(series[i].mid(0, 2), finite[i]);
        QCOMPARE(series[i].size(), 4);
    }
    QVERIFY(!std::isfinite(series[3][2]));
}

// Requested times never restart or shorten the steps: 3000 times cost no more right-hand-side evaluations than
// three, over 500 of them share a step, and the values at the common times are the same.
void tst_odeintegration::denseOutputServesAllTimesInOneIntegration_data()
{
    addSolverRows();
}

void tst_odeintegration::denseOutputServesAllTimesInOneIntegration()
{
    QFETCH(int, solver);
    const parameters p = parameterSet(1.2, {10, 40, 50}, 0.7, receptorRates);
    model m = modelFor(4, p);
    setPd(m, countedReceptorOccupancy, pdReceptorOccupancyDerivative, true);
    const QVector<double> x0 = {100, 0, 0, 10};

    const std::vector<double> sparse = {1.0, 5.0, 24.0};
    std::vector<double> dense = sparse;
    for (int i = 0; i < 3000; ++i)
        dense.push_back(i * 0.008);
    std::sort(dense.begin(), dense.end());

    rateCalls = 0;
    const QVector<QVector<double>> few = integrate(solver, p, m, 0.0, x0, sparse);
    const int fewCalls = rateCalls;
    rateCalls = 0;
    const QVector<QVector<double>> many = integrate(solver, p, m, 0.0, x0, dense);
    QCOMPARE(rateCalls, fewCalls);
    QCOMPARE(many[0].size(), int(dense.size()));
    for (int k = 0; k < int(sparse.size()); ++k) {
        const int at = int(std::lower_bound(dense.begin(), dense.end(), sparse[std::size_t(k)]) - dense.begin());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(many[i][at], few[i][k]);
    }
}

// A step-size failure of odeint leaves the simulation as its exception; the next simulation, of another model,
// gives exactly what it gives without the failure before it.
// K puts each stepper's error estimate above 1 for every step, yet low enough that the 500 rejected attempts
// shrink the step without underflow (found by trial for each stepper).
void tst_odeintegration::recoversAfterStepSizeFailure_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<double>("k");
    QTest::newRow("dopri5") << 0 << 5e-7;
    QTest::newRow("rosenbrock4") << 1 << 1e-8;
}

void tst_odeintegration::recoversAfterStepSizeFailure()
{
    QFETCH(int, solver);
    QFETCH(double, k);
    const experimentDesign &design = threeOralDoses;
    const parameters good = parameterSet(1.2, {10, 40, 50}, 0.7, receptorRates);
    model goodModel = modelFor(4, good);
    goodModel.route = routeExtravascular;
    goodModel.odeSolver = solver;
    addReceptorPd(goodModel, receptorPd::builtIn);
    goodModel.simulate(design, good);
    const QVector<double> before = goodModel.trajectory;

    const parameters bad = parameterSet(1.2, mmThreeCompartment, 0.7);
    model badModel = mmReceptorModel(bad, solver);
    setPd(badModel, unsteppableRate, nullptr, true);
    unsteppableK = k;
    QVERIFY_EXCEPTION_THROWN(badModel.simulate(design, bad), boost::numeric::odeint::step_adjustment_error);

    goodModel.simulate(design, good);
    QCOMPARE(goodModel.trajectory, before);
}

// Each ends within a tenth of rosenbrock4's step limit, saying why. dE/dt = K·E² with E(0) = 1 is 1/(1 − K·t), infinite
// at t = 1/K: near the pole both steppers' steps shrink below the resolution of t (1e-16 h at t = 1) and the time
// stops moving, where rosenbrock4 would step for ever and dopri5 would go on into NaN. A model as stiff as receptor
// occupancy at KON 3e8 L/mg/h, or dE/dt = −K·E at K 1e8 /h, keeps dopri5 to steps of some 1e-8 h: it would need
// billions of them, and says it is too stiff rather than that it could not advance. Michaelis-Menten with Km −1 (a
// sign typed wrong) has a singular point at a central amount of 1 mg that rosenbrock4 would creep along for 16 s.
void tst_odeintegration::integrationThatCannotGoOn_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<hardModel>("hard");
    QTest::addColumn<double>("k");
    QTest::addColumn<ending>("expected");
    for (int solver : {0, 1}) {
        QTest::addRow("%s, pole at 1 h", solverNames[solver]) << solver << hardModel::pole << 1.0 << ending::stalled;
        QTest::addRow("%s, pole at 4 h", solverNames[solver]) << solver << hardModel::pole << 0.25 << ending::stalled;
    }
    QTest::newRow("dopri5, receptor occupancy, KON 3e8")
        << 0 << hardModel::stiffReceptor << 0.0 << ending::tooStiff;
    QTest::newRow("dopri5, receptor occupancy on integrated PK, KON 3e8")
        << 0 << hardModel::stiffReceptorIntegratedPk << 0.0 << ending::tooStiff;
    QTest::newRow("dopri5, dE/dt = -K E, K 1e8 /h") << 0 << hardModel::fastDecay << 1e8 << ending::tooStiff;
    QTest::newRow("dopri5, Km -1") << 0 << hardModel::negativeKm << -1.0 << ending::tooStiff;
    QTest::newRow("rosenbrock4, Km -1") << 1 << hardModel::negativeKm << -1.0 << ending::tooFast;
}

void tst_odeintegration::integrationThatCannotGoOn()
{
    QFETCH(int, solver);
    QFETCH(hardModel, hard);
    QFETCH(double, k);
    QFETCH(ending, expected);
    parameters p;
    model m;
    QVector<double> x0 = {100, 0, 0, 1};
    switch (hard) {
    case hardModel::pole:
    case hardModel::fastDecay:
        p = parameterSet(1.0, {10, 2}, 0.0, {k});
        m = userOdeModel(hard == hardModel::pole ? "K*E*E" : "0-K*E");
        m.volume = 10;
        break;
    case hardModel::stiffReceptor:
    case hardModel::stiffReceptorIntegratedPk:
        m = stiffReceptorModel(hard == hardModel::stiffReceptorIntegratedPk, p);
        x0 = QVector<double>(m.pkStates + 1, 0.0);
        x0[0] = 100;
        break;
    case hardModel::negativeKm: // V, Vm, Km
        p = parameterSet(1.0, {10, 20, k}, 0.0);
        m = modelFor(pkOneCompartmentMm, p);
        x0 = {100, 0, 0};
        break;
    }

    const char *endings[] = {"stalled", "too stiff", "too fast"};
    ending actual = ending::stalled;
    double time = 0.0;
    QString message;
    odeStepLog steps;
    try {
        const odeStepRecording recording(steps);
        integrate(solver, p, m, 0.0, x0, {1, 4, 12, 24});
        QFAIL("the integration reached its last time");
    } catch (const odeStalled &stall) {
        time = stall.time;
        message = stall.what();
    } catch (const odeStepLimit &limit) {
        QCOMPARE(limit.solver, solver);
        actual = solver == 0 ? ending::tooStiff : ending::tooFast;
        time = limit.time;
        message = limit.what();
    }
    QVERIFY2(actual == expected, qPrintable(QString(endings[int(actual)]) + ": " + message));
    const char *openings[] = {"the ODE solver could not advance beyond",
                              "the model is too stiff for runge_kutta_dopri5", "rosenbrock4 gave up"};
    QVERIFY2(message.startsWith(openings[int(expected)]), qPrintable(message));
    QVERIFY2(message.contains(QString::number(time, 'g', 9)), qPrintable(message));
    if (hard == hardModel::pole)
        QVERIFY2(std::abs(time - 1 / k) < 1e-3 / k, qPrintable(QString::number(time, 'g', 17)));
    // Long before either solver's step limit: the budget judges the pace, the checks a time that stops.
    QVERIFY2(steps.stepEnds.size() < std::size_t(stiffStepLimit / 10),
             qPrintable(QString::number(steps.stepEnds.size())));
}

// Stiffness that falls with the concentration is not held against runge_kutta_dopri5 for the whole interval: receptor
// occupancy after an oral dose at KON 7,300 L/mg/h (some 110,000 steps to 72 h), and after a bolus at KON 5,000
// L/mg/h sampled to 500 h (some 76,000), end within its bound; at the stiffness of their peak, the whole interval
// would have taken ten to a hundred times as many steps.
void tst_odeintegration::explicitSolverEndsWhatFitsItsBound_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<double>("kon");
    QTest::addColumn<double>("lastSample");
    QTest::newRow("oral, KON 7300, to 72 h") << int(routeExtravascular) << 7300.0 << 72.0;
    QTest::newRow("bolus, KON 5000, to 500 h") << int(routeBolus) << 5000.0 << 500.0;
}

void tst_odeintegration::explicitSolverEndsWhatFitsItsBound()
{
    QFETCH(int, route);
    QFETCH(double, kon);
    QFETCH(double, lastSample);
    const parameters p = parameterSet(route == routeExtravascular ? 1.0 : 0.0, {10, 2}, 0.0, {kon, 0.1});
    model m = pkModelOf(pkOneCompartment);
    m.route = route;
    makeReceptorOccupancy(m);
    m.simulate(singleDose(100, {1, 4, 12, 24, lastSample}), p);
    // Long after the bolus the effect is 0 within the tolerance, 1e-9 of its unit.
    for (double E : m.obsEffect)
        QVERIFY2(E > -1e-8 && E < 100, qPrintable(debugText(m.obsEffect)));
}

// What runge_kutta_dopri5 gives up, rosenbrock4 solves: the effect stays at the equilibrium of the concentration,
// E = 100·KON·C / (KON·C + KOFF), as it follows it within 1e-9 h; within the tolerance of 1e-6 of E.
void tst_odeintegration::stiffSolverFollowsTheStiffModel_data()
{
    QTest::addColumn<bool>("pkIntegrated");
    QTest::newRow("closed-form PK") << false;
    QTest::newRow("integrated PK") << true;
}

void tst_odeintegration::stiffSolverFollowsTheStiffModel()
{
    QFETCH(bool, pkIntegrated);
    parameters p;
    const model m = stiffReceptorModel(pkIntegrated, p);
    QVector<double> x0(m.pkStates + 1, 0.0);
    x0[0] = 100;
    const std::vector<double> times = {1, 4, 12, 24};

    const QVector<QVector<double>> series = integrate(1, p, m, 0.0, x0, times);
    for (int k = 0; k < int(times.size()); ++k) {
        const double KC = stiffReceptorRates[0] * series[1][k] / m.volume;
        const double equilibrium = 100 * KC / (KC + stiffReceptorRates[1]);
        QVERIFY2(std::abs(series[m.pkStates][k] - equilibrium) < 1e-6 * equilibrium,
                 qPrintable(QString("t = %1: %2, equilibrium %3")
                                .arg(times[std::size_t(k)]).arg(series[m.pkStates][k], 0, 'g', 12)
                                .arg(equilibrium, 0, 'g', 12)));
    }
}

// The depot of a fast absorption bounds runge_kutta_dopri5's steps only while it holds drug. Recorded, absorption at
// 1000 /h would hold them to 2.5e-3 h, 800,000 steps over 2000 h; unrecorded, at 100 /h, to 0.03 h, 1e5 steps over
// 3000 h. The depot is empty within the first hours, and the rest of the interval takes the steps of the
// compartments. The amounts are the closed form's, within the tolerances (1e-9 of the dose plus some 1e-6 of
// themselves).
void tst_odeintegration::fastAbsorptionOverALongInterval_data()
{
    QTest::addColumn<double>("ka");
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("ka 100 /h to 3000 h") << 100.0 << 3000.0 << false;
    QTest::newRow("ka 1000 /h to 2000 h, recorded") << 1000.0 << 2000.0 << true;
}

void tst_odeintegration::fastAbsorptionOverALongInterval()
{
    QFETCH(double, ka);
    QFETCH(double, end);
    QFETCH(bool, recorded);
    const parameters odeSet = parameterSet(ka, {10, 1, 1, 2, 0, 0}, 0.0);
    const parameters closedSet = parameterSet(ka, {10, 2}, 0.0);
    const QVector<double> x0 = {100, 0, 0, 0, 0};
    const std::vector<double> times = {0.001, 0.01, 1, 10, 100, end};
    const model m = modelFor(pkThreeCompartment, odeSet);
    QVector<QVector<double>> series;
    if (recorded) {
        odeStepLog steps;
        {
            const odeStepRecording recording(steps);
            series = integrate(0, odeSet, m, 0.0, x0, times);
        }
        QVERIFY2(steps.stepEnds.size() < 800, qPrintable(QString::number(steps.stepEnds.size())));
    } else {
        series = integrate(0, odeSet, m, 0.0, x0, times);
    }
    const model closed = modelFor(pkOneCompartment, closedSet);
    for (int k = 0; k < int(times.size()); ++k) {
        const QVector<double> expected = advanceLinearPk(times[std::size_t(k)], 0.0, closedSet, x0.mid(0, 3), closed);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(std::abs(series[i][k] - expected[i]) <= 1e-5 * expected[i] + 1e-9 * x0[0],
                     qPrintable(QString("state %1 at t = %2: %3, closed form %4")
                                    .arg(i)
                                    .arg(times[std::size_t(k)])
                                    .arg(series[i][k], 0, 'g', 12)
                                    .arg(expected[i], 0, 'g', 12)));
    }
}

// A negative guess of ka (a sign typed wrong) is simulated as typed: the depot grows, and its rate bounds no step of
// runge_kutta_dopri5, which would otherwise be sent backwards in time. Both solvers agree within their tolerances.
void tst_odeintegration::negativeAbsorptionRateAsTyped()
{
    const parameters p = parameterSet(-0.1, {20, 200, 10}, 0.0);
    const experimentDesign d = singleDose(100, {1, 2, 4, 8, 12, 24});
    QVector<QVector<double>> concentrations;
    for (int solver : {0, 1}) {
        model m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, nullptr);
        m.pdStates = 0;
        m.volume = 20;
        m.odeSolver = solver;
        m.simulate(d, p);
        concentrations.append(m.obsConcentration);
    }
    QCOMPARE(concentrations[0].size(), d.observationTimes.size());
    for (int k = 0; k < d.observationTimes.size(); ++k)
        QVERIFY2(std::abs(concentrations[0][k] / concentrations[1][k] - 1) < 1e-5,
                 qPrintable(QString("t = %1: %2 against %3")
                                .arg(d.observationTimes[k])
                                .arg(concentrations[0][k], 0, 'g', 9)
                                .arg(concentrations[1][k], 0, 'g', 9)));
}

// Within a stop scope whose request is set, an integration gives up at its first step; a nested scope without a
// request lifts it, and leaving each scope restores the request that was in force before.
void tst_odeintegration::stopRequestEndsTheIntegration()
{
    const parameters p = parameterSet(1.2, {10, 40, 50}, 0.7, receptorRates);
    model m = modelFor(4, p);
    makeReceptorOccupancy(m);
    const QVector<double> x0 = {100, 0, 0, 10};
    const QVector<QVector<double>> free = integrate(0, p, m, 0.0, x0, {1.0, 5.0});

    std::atomic<bool> stop{true};
    {
        const odeStopScope stopped(&stop);
        QVERIFY_EXCEPTION_THROWN(integrate(0, p, m, 0.0, x0, {1.0, 5.0}), odeStopped);
        {
            const odeStopScope lifted(nullptr);
            QCOMPARE(integrate(0, p, m, 0.0, x0, {1.0, 5.0}), free);
        }
        QVERIFY_EXCEPTION_THROWN(integrate(1, p, m, 0.0, x0, {1.0, 5.0}), odeStopped);
        stop = false;
        QCOMPARE(integrate(0, p, m, 0.0, x0, {1.0, 5.0}), free);
        stop = true;
    }
    QCOMPARE(integrate(0, p, m, 0.0, x0, {1.0, 5.0}), free);
}

// Several doses through model::simulate: every interval starts from the state the previous one reached.
void tst_odeintegration::dosingScheduleThroughSimulate_data()
{
    addSolverRows();
}

void tst_odeintegration::dosingScheduleThroughSimulate()
{
    QFETCH(int, solver);
    const experimentDesign &design = threeOralDoses;
    const parameters p = parameterSet(1.0, mmThreeCompartment, 0.0, receptorRates);
    model m = mmReceptorModel(p, solver);
    m.simulate(design, p);

    const double ka = 1.0, ke0 = defaultRateConstant, V1 = 10, V2 = 20, V3 = 30, Vm = 20, Km = 50, Q1 = 5, Q2 = 2;
    const derivative reference = [&](double, const std::vector<double> &x, std::vector<double> &dxdt) {
        dxdt[0] = -ka * x[0];
        dxdt[1] = ka * x[0] - Vm / V1 * x[1] / (Km + x[1]) - (Q1 + Q2) / V1 * x[1] + Q1 / V2 * x[3] + Q2 / V3 * x[4];
        dxdt[2] = ke0 * (x[1] - x[2]);
        dxdt[3] = Q1 / V1 * x[1] - Q1 / V2 * x[3];
        dxdt[4] = Q2 / V1 * x[1] - Q2 / V3 * x[4];
        dxdt[5] = receptorRates[0] * x[1] / V1 * (100.0 - x[5]) - receptorRates[1] * x[5];
    };
    std::vector<double> x(6, 0.0);
    QVector<std::vector<double>> expected;
    const QVector<double> &observations = design.observationTimes;
    for (int k = 0, next = 0; k < design.doseTimes.size(); ++k) {
        const double start = design.doseTimes[k];
        const double end = k + 1 < design.doseTimes.size() ? design.doseTimes[k + 1] : observations.last() + 1.0;
        std::vector<double> relative;
        for (; next < observations.size() && observations[next] < end; ++next)
            relative.push_back(observations[next] - start);
        relative.push_back(end - start);
        x[0] += design.doseAmounts[k];
        const QVector<std::vector<double>> states = rk4(reference, x, relative, 1e-3);
        expected += states.mid(0, states.size() - 1);
        x = states.last();
    }

    QCOMPARE(m.obsConcentration.size(), observations.size());
    for (int i = 0; i < observations.size(); ++i) {
        const double C = expected[i][1] / V1, E = expected[i][5];
        QVERIFY2(std::abs(m.obsConcentration[i] - C) <= 5e-6 * (1.0 + C)
                     && std::abs(m.obsEffect[i] - E) <= 5e-6 * (1.0 + E),
                 qPrintable(QString("t = %1: C %2 (reference %3), E %4 (reference %5)")
                                .arg(observations[i]).arg(m.obsConcentration[i], 0, 'g', 12).arg(C, 0, 'g', 12)
                                .arg(m.obsEffect[i], 0, 'g', 12).arg(E, 0, 'g', 12)));
    }
}

// The same study typed with amounts 1e-5 times as large (mg typed as 100 g, say) has the relative standard errors it
// has in mg. An absolute tolerance of 1e-6 in the typed unit would move them by up to 96 % (three compartments,
// dopri5), 9 % (three compartments, rosenbrock4) and 2.4 % (Michaelis-Menten, dopri5).
void tst_odeintegration::relativeErrorsDoNotDependOnTheAmountUnit_data()
{
    QTest::addColumn<amountUnitStudy>("study");
    QTest::addColumn<int>("solver");
    for (int solver : {0, 1}) {
        QTest::addRow("%s, three compartments, Emax", solverNames[solver])
            << amountUnitStudy::threeCompartmentEmax << solver;
        QTest::addRow("%s, Michaelis-Menten, Emax", solverNames[solver])
            << amountUnitStudy::michaelisMentenEmax << solver;
        QTest::addRow("%s, receptor occupancy on Michaelis-Menten", solverNames[solver])
            << amountUnitStudy::receptorOccupancy << solver;
    }
}

void tst_odeintegration::relativeErrorsDoNotDependOnTheAmountUnit()
{
    QFETCH(amountUnitStudy, study);
    QFETCH(int, solver);
    const QVector<double> milligrams = relativeErrorsOf(study, solver, 1.0);
    const QVector<double> scaled = relativeErrorsOf(study, solver, 1e-5);
    QCOMPARE(scaled.size(), milligrams.size());
    for (int i = 0; i < milligrams.size(); ++i)
        QVERIFY2(std::abs(scaled[i] / milligrams[i] - 1) < 1e-3,
                 qPrintable(debugText(scaled) + " against " + debugText(milligrams)));
}

// A replay on a log that does not hold its intervals or its steps would step on with no error control and no budget,
// silently bringing back the errors the replay removes: it fails, and the stepped-back parameter is restored.
void tst_odeintegration::replayThatDoesNotFitItsLogFails_data()
{
    QTest::addColumn<int>("solver");
    QTest::addColumn<int>("loggedIntervals"); // of the two, -1 for both with the second's steps cut short
    for (int solver : {0, 1}) {
        QTest::addRow("%s, empty log", solverNames[solver]) << solver << 0;
        QTest::addRow("%s, more intervals than logged", solverNames[solver]) << solver << 1;
        QTest::addRow("%s, steps run out", solverNames[solver]) << solver << -1;
    }
}

void tst_odeintegration::replayThatDoesNotFitItsLogFails()
{
    QFETCH(int, solver);
    QFETCH(int, loggedIntervals);
    parameters p = parameterSet(0.8, {20, 200, 10}, 0.0);
    model m = modelFor(pkOneCompartmentMm, p);
    m.route = routeExtravascular;
    m.odeSolver = solver;
    const experimentDesign twoDoses = scheduleOf({0, 12}, {0, 0}, {300, 300}, {1, 4, 12.5, 24});
    odeStepLog steps;
    {
        const odeStepRecording recording(steps);
        m.simulate(twoDoses, p);
    }
    QCOMPARE(steps.intervalEnds.size(), std::size_t(2));
    if (loggedIntervals >= 0) {
        steps.intervalEnds.resize(std::size_t(loggedIntervals));
    } else {
        steps.intervalEnds.back() = (steps.intervalEnds[0] + steps.intervalEnds[1]) / 2;
        steps.stepEnds.resize(steps.intervalEnds.back());
    }
    const parameters given = p;
    QVector<double> h(8);
    QVERIFY_EXCEPTION_THROWN(fimResult::sensitivityRow(m, p, 1, twoDoses, steps, h.data()), odeReplayMismatch);
    QCOMPARE(p.pk.values, given.pk.values);
}

QTEST_APPLESS_MAIN(tst_odeintegration)
#include "tst_odeintegration.moc"
