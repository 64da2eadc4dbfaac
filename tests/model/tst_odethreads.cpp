// Tests of ODE models simulated on several threads at once: every thread integrates on its own context, so each
// result is exactly that of the same simulation run alone, and a step-size failure on one thread touches no other.
#include "model/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"
#include "tests/fixtures.h"

#include <boost/numeric/odeint/util/odeint_error.hpp>

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// dE/dt = 5e-7 / t: no step from t = 0 meets the tolerance, so runge_kutta_dopri5 gives up.
QVector<double> unsteppableRate(double t, double, double, QVector<double>)
{
    return {t > 0.0 ? 5e-7 / t : 0.0};
}

struct odeCase
{
    model m;
    parameters p;
    bool fails = false;
};

// One of each integrated part and stepper: PK and PD integrated together, the PD alone on a closed-form PK, the PK
// alone under a direct effect, a user ODE, and a model whose integration fails.
QVector<odeCase> odeCases()
{
    QVector<odeCase> cases;
    const QVector<double> receptorRates{0.05, 0.3};   // KON, KOFF (1/h)

    model mm = pkModelOf(pkOneCompartmentMm);   // V (L), Vm (mg/h), Km (mg)
    mm.route = routeExtravascular;
    makeReceptorOccupancy(mm);
    cases.append({mm, parameterSet(1.2, {10, 40, 50}, 0.0, receptorRates)});

    model mm3 = pkModelOf(pkThreeCompartmentMm);   // V1, V2, V3 (L), Vm (mg/h), Km (mg), Q1, Q2 (L/h)
    mm3.route = routeExtravascular;
    makeReceptorOccupancy(mm3);
    mm3.odeSolver = 1;
    cases.append({mm3, parameterSet(1.0, {10, 20, 30, 20, 50, 5, 2}, 0.0, receptorRates)});

    model closedForm = pkModelOf(pkOneCompartment);   // V (L), CL (L/h)
    closedForm.route = routeExtravascular;
    closedForm.effectCompartment = true;
    makeReceptorOccupancy(closedForm);
    closedForm.odeSolver = 1;
    cases.append({closedForm, parameterSet(1.2, {10, 2}, 0.7, receptorRates)});

    model direct = pkPdModel(routeBolus, pkTwoCompartmentMm, false, pdEmax);   // V1, V2, Vm, Km, Q1; EC50, EMAX
    direct.odeSolver = 1;
    cases.append({direct, parameterSet(0.0, {10, 20, 40, 50, 3}, 0.0, {2, 100})});

    model user = pkModelOf(pkTwoCompartmentMm);
    user.route = routeExtravascular;
    makeReceptorOccupancy(user);
    user.userFormula = true;
    user.pdKind = QStringLiteral("UserDefined_ODE");
    user.pdFormula = formulaParser(QStringLiteral("KON*C*(100-E)-KOFF*E*EXP(0-T)"));
    user.pdFormula.parse();
    user.pdInitialFormula = formulaParser(QStringLiteral("E0"));
    user.pdInitialFormula.parse();
    cases.append({user, parameterSet(1.5, {10, 20, 40, 50, 3}, 0.0, {0.05, 0.3, 20})});   // KON, KOFF, E0

    model failing = pkModelOf(pkOneCompartmentMm);
    failing.route = routeExtravascular;
    setPd(failing, unsteppableRate, nullptr, true);
    cases.append({failing, parameterSet(1.2, {10, 40, 50}, 0.0), true});
    return cases;
}

} // namespace

class tst_odeThreads : public QObject
{
    Q_OBJECT

private slots:
    void differentModelsOnSeveralThreadsMatchSerialRuns();
};

// Eight threads each simulate every case four times, each thread starting at another case, so that different models,
// parts and steppers integrate at the same moment; a thread checks every trajectory against the serial one.
void tst_odeThreads::differentModelsOnSeveralThreadsMatchSerialRuns()
{
    const QVector<odeCase> cases = odeCases();
    // Oral or bolus doses of 100 mg at 0 and 12 h, observed every 0.5 h up to 24 h.
    const experimentDesign design = scheduleOf({0.0, 12.0}, {0.0, 0.0}, {100.0, 100.0}, evenTimes(48, 0.5));

    QVector<QVector<double>> serial(cases.size());
    for (int c = 0; c < cases.size(); ++c) {
        model m = cases[c].m;
        if (cases[c].fails) {
            QVERIFY_EXCEPTION_THROWN(m.simulate(design, cases[c].p), boost::numeric::odeint::step_adjustment_error);
            continue;
        }
        m.simulate(design, cases[c].p);
        serial[c] = m.trajectory;
        QCOMPARE(serial[c].size(), 48 * (m.pkStates + m.pdStates));
    }

    const int threads = 8;
    const int rounds = 4;
    std::atomic<int> mismatches{0};
    std::atomic<int> missedFailures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
            for (int k = 0; k < rounds * cases.size(); ++k) {
                const odeCase &c = cases[(w + k) % cases.size()];
                model m = c.m;
                try {
                    m.simulate(design, c.p);
                    if (c.fails)
                        ++missedFailures;
                    else if (m.trajectory != serial[(w + k) % cases.size()])
                        ++mismatches;
                } catch (const boost::numeric::odeint::step_adjustment_error &) {
                    if (!c.fails)
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QCOMPARE(mismatches.load(), 0);
    QCOMPARE(missedFailures.load(), 0);
}

QTEST_APPLESS_MAIN(tst_odeThreads)
#include "tst_odethreads.moc"
