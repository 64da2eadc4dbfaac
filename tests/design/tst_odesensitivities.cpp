// Relative standard errors of ODE models on both solvers against exact ones: samples where the drug is gone, micro-
// doses beside large ones, a tiny additive error, a stiff receptor binding, and the same studies in other units; and
// studies whose FIM neither the unit of time nor the effect's assay error may make refused or costly.
#include "design/fimresult.h"
#include "model/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"
#include "tests/commontest.h"
#include "tests/design/exactsensitivities.h"
#include "tests/design/odeunitstudies.h"
#include "tests/fixtures.h"

#include <QHash>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const char *solverNames[] = {"dopri5", "rosenbrock4"};

// The additive floor of the residual standard deviations, 2^-13.
constexpr double additiveFloor = 0.0001220703125;

template <class T>
T zero()
{
    return T{};
}

// Oral dose into one compartment with Michaelis-Menten elimination; Km is an amount, as the model defines it.
// θ = ka (1/h), V (L), Vm (mg/h), Km (mg). With a third state, the turnover dE/dt = KIN·C − KOUT·E from 0 follows:
// θ then adds KIN (1/h per mg/L) and KOUT (1/h).
struct oralMichaelisMenten
{
    int states = 2;
    int dosedState = 0;
    std::vector<double> theta;

    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        dxdt[0] = -p[0] * x[0];
        dxdt[1] = p[0] * x[0] - p[2] / p[1] * x[1] / (p[3] + x[1]);
        if (states == 3)
            dxdt[2] = p[4] * x[1] / p[1] - p[5] * x[2];
    }
    template <class T>
    void initial(const T *, T *x) const
    {
        for (int i = 0; i < states; ++i)
            x[i] = zero<T>();
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        C = x[1] / p[1];
        E = states == 3 ? x[2] : zero<T>();
    }
};

// Oral dose into three linear compartments: θ = ka, V1, V2, V3 (L), CL, Q1, Q2 (L/h). States: depot, central,
// peripheral 1 and 2.
struct oralThreeCompartments
{
    int states = 4;
    int dosedState = 0;
    std::vector<double> theta;

    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        const T k10 = p[4] / p[1], k12 = p[5] / p[1], k21 = p[5] / p[2], k13 = p[6] / p[1], k31 = p[6] / p[3];
        dxdt[0] = -p[0] * x[0];
        dxdt[1] = p[0] * x[0] - (k10 + k12 + k13) * x[1] + k21 * x[2] + k31 * x[3];
        dxdt[2] = k12 * x[1] - k21 * x[2];
        dxdt[3] = k13 * x[1] - k31 * x[3];
    }
    template <class T>
    void initial(const T *, T *x) const
    {
        for (int i = 0; i < states; ++i)
            x[i] = zero<T>();
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        C = x[1] / p[1];
        E = zero<T>();
    }
};

// Oral dose into one linear compartment (ka, V, CL) with an effect E given by its rate: receptor occupancy in
// percent, dE/dt = KON·C·(100 − E) − KOFF·E from E 0 (θ = ka, V, CL, KON, KOFF), or the turnover
// dE/dt = KIN·(1 + EMAX·C/(EC50 + C)) − KOUT·E from E0 (θ = ka, V, CL, KIN, EMAX, EC50, KOUT).
struct oralEffectOde
{
    int states = 3;
    int dosedState = 0;
    std::vector<double> theta;
    bool turnover = false;
    double baseline = 0.0;

    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        dxdt[0] = -p[0] * x[0];
        dxdt[1] = p[0] * x[0] - p[2] / p[1] * x[1];
        const T C = x[1] / p[1];
        if (turnover)
            dxdt[2] = p[3] * (1.0 + p[4] * C / (p[5] + C)) - p[6] * x[2];
        else
            dxdt[2] = p[3] * C * (100.0 - x[2]) - p[4] * x[2];
    }
    template <class T>
    void initial(const T *, T *x) const
    {
        x[0] = x[1] = zero<T>();
        x[2] = zero<T>() + baseline;
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        C = x[1] / p[1];
        E = x[2];
    }
};

// The program's relative standard errors of a study on solver `solver`.
QVector<double> programRelativeErrors(model m, const parameters &p, const referenceSchedule &s, int solver)
{
    m.odeSolver = solver;
    setResidualError(m, s.pkProp, s.pkAdd, s.pdProp, s.pdAdd);
    QVector<double> durations(s.doseTimes.size(), 0.0);
    fimResult r;
    r.computeFim(m, p, scheduleOf(s.doseTimes, durations, s.doseAmounts, s.observationTimes));
    r.computeStandardErrors(p);
    return r.relativeErrors;
}

// The studies: their program model and parameters, their reference model, schedule and residual error.
enum class study {
    michaelisMentenTail,
    michaelisMentenMicroDoseFirst,
    threeCompartmentsAdditiveFloor,
    receptorOccupancy,
    receptorOccupancyFewSamples,
    turnover,
    turnoverOnMichaelisMentenSmallSd
};

struct studyCase
{
    model m;
    parameters p;
    referenceSchedule s;
};

// `amountScale` multiplies every amount (doses, Km, Vm, the PK additive SD; concentrations with it), `effectScale`
// the effect (the turnover's KIN and baseline, the PD additive SD). KON is per concentration, so it is divided.
studyCase caseOf(study which, double kon, double amountScale, double effectScale)
{
    studyCase c;
    referenceSchedule &s = c.s;
    s.doseTimes = {0.0};
    s.doseAmounts = {100.0 * amountScale};
    switch (which) {
    case study::michaelisMentenTail:
    case study::michaelisMentenMicroDoseFirst:
        c.m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pdNone);
        c.p = parameterSet(1.0, {10, 20 * amountScale, 1 * amountScale}, 0.0);
        s.observationTimes = {0.5, 1, 2, 4, 8, 24, 100};
        s.pkAdd = 0.01 * amountScale;
        s.pkProp = 0.1;
        if (which == study::michaelisMentenMicroDoseFirst) {
            // 1 µg by mouth, then 1 g two days later: far below Km at first, saturated later.
            c.p = parameterSet(1.0, {10, 20 * amountScale, 5 * amountScale}, 0.0);
            s.doseTimes = {0.0, 48.0};
            s.doseAmounts = {0.001 * amountScale, 1000 * amountScale};
            s.observationTimes = {0.5, 1, 2, 4, 8, 24, 49, 50, 52, 56, 72, 96};
            s.pkAdd = 1e-6 * amountScale;
        }
        break;
    case study::threeCompartmentsAdditiveFloor:
        c.m = pkPdModel(routeExtravascular, pkThreeCompartment, false, pdNone);
        c.p = parameterSet(1.0, {10, 20, 30, 2, 5, 2}, 0.0);
        s.doseAmounts = {1000.0 * amountScale};
        s.observationTimes = {0.25, 0.5, 1, 2, 4, 6, 8, 12, 24, 36, 48, 72, 96};
        s.pkAdd = additiveFloor * amountScale;
        s.pkProp = 0.1;
        break;
    case study::receptorOccupancy:
        c.m = pkModelOf(pkOneCompartment);
        c.m.route = routeExtravascular;
        makeReceptorOccupancy(c.m);
        c.p = parameterSet(1.0, {10, 2}, 0.0, {kon / amountScale, 0.1});
        s.observationTimes = {0.5, 1, 2, 4, 8, 12, 24, 48, 72};
        s.pkAdd = 0.01 * amountScale;
        s.pkProp = 0.1;
        s.pdAdd = 1;
        s.pdProp = 0.05;
        break;
    case study::receptorOccupancyFewSamples:
        // Six samples to 15 h with an effect error of 5: KON is known to within some 3e5 times itself.
        c.m = pkModelOf(pkOneCompartment);
        c.m.route = routeExtravascular;
        makeReceptorOccupancy(c.m);
        c.p = parameterSet(1.0, {10, 2}, 0.0, {kon / amountScale, 0.1});
        s.observationTimes = {0.2, 0.4, 2, 4, 11.8, 15.2};
        s.pkAdd = 0.05 * amountScale;
        s.pkProp = 0.15;
        s.pdAdd = 5;
        break;
    case study::turnover:
        c.m = pkModelOf(pkOneCompartment);
        c.m.route = routeExtravascular;
        setPd(c.m, nullptr, nullptr, true);
        c.m.userFormula = true;
        c.m.pdKind = "PD model given by an ODE with an Initial Condition";
        c.m.pdFormula = formulaParser("KIN*(1+EMAX*C/(EC50+C))-KOUT*E");
        c.m.pdFormula.parse();
        c.m.pdInitialFormula = formulaParser(QString::number(20 * effectScale, 'g', 17));
        c.m.pdInitialFormula.parse();
        c.p = parameterSet(1.0, {10, 2}, 0.0, {10 * effectScale, 2, 2 * amountScale, 0.5});
        s.observationTimes = {0.5, 1, 2, 4, 6, 8, 12, 24, 36, 48};
        s.pkAdd = 0.01 * amountScale;
        s.pkProp = 0.1;
        s.pdAdd = 1 * effectScale;
        s.pdProp = 0.05;
        break;
    case study::turnoverOnMichaelisMentenSmallSd: {
        // In hours, the effect's additive SD 0.001 (amounts and effect in their own units).
        const unitStudy u = unitStudy::turnoverOnMichaelisMenten;
        const unitStudyCase hours = unitStudyOf(u, smallEffectSd(u), 1.0);
        c.m = hours.m;
        c.p = hours.p;
        s.doseAmounts = hours.d.doseAmounts;
        s.observationTimes = hours.d.observationTimes;
        s.pkProp = hours.m.pkPropSd;
        s.pkAdd = hours.m.pkAddSd;
        s.pdProp = hours.m.pdPropSd;
        s.pdAdd = hours.m.pdAddSd;
        break;
    }
    }
    return c;
}

QVector<double> exactRelativeErrorsOf(study which, const studyCase &c, double effectScale)
{
    std::vector<double> theta;
    for (const parameterGroup *group : c.p.groups())
        theta.insert(theta.end(), group->values.cbegin(), group->values.cbegin() + group->count);
    referenceSchedule s = c.s;
    s.absoluteTolerance = 1e-14 * s.doseAmounts.constLast();
    switch (which) {
    case study::michaelisMentenTail:
    case study::michaelisMentenMicroDoseFirst:
        return exactRelativeErrors(oralMichaelisMenten{2, 0, theta}, s);
    case study::threeCompartmentsAdditiveFloor:
        return exactRelativeErrors(oralThreeCompartments{4, 0, theta}, s);
    case study::receptorOccupancy:
    case study::receptorOccupancyFewSamples:
        return exactRelativeErrors(oralEffectOde{3, 0, theta, false, 0.0}, s);
    case study::turnover:
        s.absoluteTolerance = 1e-14 * std::min(s.doseAmounts.constLast(), effectScale);
        return exactRelativeErrors(oralEffectOde{3, 0, theta, true, 20 * effectScale}, s);
    case study::turnoverOnMichaelisMentenSmallSd:
        s.absoluteTolerance = 1e-14 * s.pdAdd;
        return exactRelativeErrors(oralMichaelisMenten{3, 0, theta}, s);
    }
    return {};
}

// The relative errors of a study's FIM on `solver`.
QVector<double> relativeErrorsOn(const unitStudyCase &c, int solver)
{
    model m = c.m;
    m.odeSolver = solver;
    fimResult r;
    r.computeFim(m, c.p, c.d);
    r.computeStandardErrors(c.p);
    return r.relativeErrors;
}

// The steps that the FIM's nominal simulation on `solver` records, which the simulation of every parameter takes
// again.
std::size_t recordedSteps(const unitStudyCase &c, int solver)
{
    model m = c.m;
    m.odeSolver = solver;
    const int n = c.d.observationTimes.size();
    QVector<double> sigma(2 * n);
    odeStepLog log;
    fimResult::predictNominal(m, c.p, c.d, sigma.data(), log);
    return log.stepEnds.size();
}

// Empty when each of `actual` is within `allowed` of `expected` relative to it, else what differs.
QString relativeDifference(const QVector<double> &actual, const QVector<double> &expected, double allowed)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 values against %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i)
        if (!(std::abs(actual[i] / expected[i] - 1) < allowed))
            return QStringLiteral("parameter %1: %2 against %3").arg(i).arg(debugText(actual), debugText(expected));
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(study)
Q_DECLARE_METATYPE(unitStudy)

class tst_odesensitivities : public QObject
{
    Q_OBJECT

private slots:
    void relativeErrorsAgainstExactSensitivities_data();
    void relativeErrorsAgainstExactSensitivities();
    void neitherUnitsNorAssayErrorRefuseOrSlowTheFim_data();
    void neitherUnitsNorAssayErrorRefuseOrSlowTheFim();
    void unitOfTimeDoesNotChangeTheWork_data();
    void unitOfTimeDoesNotChangeTheWork();
};

// Within 1 % of the exact values, in the studies where the error of the integration shows most in the differences of
// the predictions: a sample after the drug is gone, a micro-dose beside a large dose, the additive floor, a parameter
// barely identifiable, and an effect known to within 0.001.
void tst_odesensitivities::relativeErrorsAgainstExactSensitivities_data()
{
    QTest::addColumn<study>("which");
    QTest::addColumn<double>("kon");
    QTest::addColumn<double>("amountScale");
    QTest::addColumn<double>("effectScale");
    QTest::addColumn<int>("solver");
    QTest::addColumn<double>("allowed");
    for (int solver : {0, 1}) {
        const char *name = solverNames[solver];
        QTest::addRow("%s, Michaelis-Menten, sample at 100 h", name)
            << study::michaelisMentenTail << 0.0 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, Michaelis-Menten in g", name)
            << study::michaelisMentenTail << 0.0 << 1e-3 << 1.0 << solver << 0.01;
        QTest::addRow("%s, micro-dose before a large dose", name)
            << study::michaelisMentenMicroDoseFirst << 0.0 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, micro-dose before a large dose, in g", name)
            << study::michaelisMentenMicroDoseFirst << 0.0 << 1e-6 << 1.0 << solver << 0.01;
        QTest::addRow("%s, three compartments, additive floor, 96 h", name)
            << study::threeCompartmentsAdditiveFloor << 0.0 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, receptor occupancy, KON 1e3", name)
            << study::receptorOccupancy << 1e3 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, receptor occupancy, KON 3e3", name)
            << study::receptorOccupancy << 3e3 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, receptor occupancy, KON 1e3, barely identifiable", name)
            << study::receptorOccupancyFewSamples << 1e3 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, turnover", name) << study::turnover << 0.0 << 1.0 << 1.0 << solver << 0.01;
        QTest::addRow("%s, turnover, effect in mol/L", name) << study::turnover << 0.0 << 1.0 << 1e-6 << solver << 0.01;
        QTest::addRow("%s, turnover, amounts in g", name) << study::turnover << 0.0 << 1e-6 << 1.0 << solver << 0.01;
        QTest::addRow("%s, turnover on Michaelis-Menten PK, effect's SD 0.001, samples at steps' ends", name)
            << study::turnoverOnMichaelisMentenSmallSd << 0.0 << 1.0 << 1.0 << solver << 0.01;
    }
}

void tst_odesensitivities::relativeErrorsAgainstExactSensitivities()
{
    QFETCH(study, which);
    QFETCH(double, kon);
    QFETCH(double, amountScale);
    QFETCH(double, effectScale);
    QFETCH(int, solver);
    QFETCH(double, allowed);
    const studyCase c = caseOf(which, kon, amountScale, effectScale);
    // Both solvers' rows of a study share its reference, the costly part under the sanitizers.
    static QHash<QString, QVector<double>> references;
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(int(which)).arg(kon).arg(amountScale).arg(effectScale);
    if (!references.contains(key))
        references.insert(key, exactRelativeErrorsOf(which, c, effectScale));
    const QVector<double> exact = references.value(key);
    const QVector<double> program = programRelativeErrors(c.m, c.p, c.s, solver);
    QCOMPARE(program.size(), exact.size());
    for (int i = 0; i < exact.size(); ++i)
        QVERIFY2(std::abs(program[i] / exact[i] - 1) < allowed,
                 qPrintable(QString("parameter %1: %2 against exact %3 (all: %4 against %5)")
                                .arg(i).arg(program[i], 0, 'g', 6).arg(exact[i], 0, 'g', 6)
                                .arg(debugText(program), debugText(exact))));
}

// What keeps runge_kutta_dopri5's recorded steps stable must follow the model's own rates only: neither the effect's
// unit (the larger of its start and its additive SD), nor an effect compartment that nothing reads, nor the unit of
// time. Each study is run in hours and in seconds, at the effect's additive SD 1 and a small one; none may be
// refused, runge_kutta_dopri5 must agree with rosenbrock4 and with the study in hours, and the small SD may cost it at
// most three times the work of SD 1. A sanitizer build runs the costliest studies over their first days only.
void tst_odesensitivities::neitherUnitsNorAssayErrorRefuseOrSlowTheFim_data()
{
    QTest::addColumn<unitStudy>("which");
    QTest::addColumn<double>("lastHour");
    const double all = std::numeric_limits<double>::infinity();
#ifdef VUVIZ_SANITIZED_BUILD
    const double shortened[] = {200, 200, 96, 168};
#else
    const double shortened[] = {all, all, all, all};
#endif
    QTest::newRow("turnover on Michaelis-Menten PK") << unitStudy::turnoverOnMichaelisMenten << all;
    QTest::newRow("receptor occupancy on Michaelis-Menten PK, KON 100") << unitStudy::receptorOnMichaelisMenten << all;
    QTest::newRow("receptor occupancy on three compartments, KON 1")
        << unitStudy::receptorOnThreeCompartmentsKon1 << shortened[0];
    QTest::newRow("receptor occupancy on three compartments, KON 10")
        << unitStudy::receptorOnThreeCompartmentsKon10 << shortened[1];
    QTest::newRow("receptor occupancy on three compartments, KON 1000")
        << unitStudy::receptorOnThreeCompartmentsKon1000 << shortened[2];
    QTest::newRow("Michaelis-Menten to 90 days") << unitStudy::michaelisMentenNinetyDays << all;
    QTest::newRow("three compartments, ka 1000 /h") << unitStudy::threeCompartmentsFastAbsorption << shortened[3];
}

void tst_odesensitivities::neitherUnitsNorAssayErrorRefuseOrSlowTheFim()
{
    QFETCH(unitStudy, which);
    QFETCH(double, lastHour);
    std::size_t workAtOne[2] = {0, 0};
    for (double sd : {1.0, smallEffectSd(which)}) {
        QVector<double> inHours;
        for (double hoursPerUnit : {1.0, 1.0 / 3600}) {
            const QString row = QStringLiteral("SD %1, %2").arg(sd).arg(hoursPerUnit == 1.0 ? "hours" : "seconds");
            const unitStudyCase c = unitStudyOf(which, sd, hoursPerUnit, lastHour);
            QVector<double> explicitErrors, stiff;
            std::size_t steps = 0;
            try {
                steps = recordedSteps(c, 0);
                explicitErrors = relativeErrorsOn(c, 0);
                stiff = relativeErrorsOn(c, 1);
            } catch (const std::exception &refusal) {
                QFAIL(qPrintable(row + ": " + refusal.what()));
            }
            const QString againstStiff = relativeDifference(explicitErrors, stiff, 0.01);
            QVERIFY2(againstStiff.isEmpty(), qPrintable(row + ", against rosenbrock4: " + againstStiff));
            if (hoursPerUnit == 1.0)
                inHours = explicitErrors;
            const QString againstHours = relativeDifference(explicitErrors, inHours, 0.01);
            QVERIFY2(againstHours.isEmpty(), qPrintable(row + ", against hours: " + againstHours));
            std::size_t &atOne = workAtOne[hoursPerUnit == 1.0 ? 0 : 1];
            if (sd == 1.0)
                atOne = steps;
            else
                QVERIFY2(steps <= 3 * atOne,
                         qPrintable(QStringLiteral("%1: %2 steps, %3 at SD 1").arg(row).arg(steps).arg(atOne)));
        }
        if (!hasEffect(which))
            break;
    }
}

// The states a model does not use (the empty depot of a bolus or an infusion, an effect compartment that nothing
// reads) and a depot that has emptied bound no step. In minutes or seconds their stand-in rate of 0.1 per time unit
// would be the fastest of the model: dopri5's recorded steps of one nominal simulation would grow from some 120 in
// hours to 24,000 in seconds (three boluses), from 250 to 620,000 (six months), from 480 to 190,000 (infusions); and
// the depot of absorption at 1000 /h would hold the 3000 h study past the step limit. Each unit's recorded steps lie
// within three times those in hours, on both solvers, and runge_kutta_dopri5 gives the FIM.
void tst_odesensitivities::unitOfTimeDoesNotChangeTheWork_data()
{
    QTest::addColumn<unitStudy>("which");
    QTest::addColumn<int>("solver");
    const struct
    {
        const char *name;
        unitStudy which;
    } studies[] = {
        {"three boluses to a week", unitStudy::bolusThreeCompartmentsThreeDoses},
        {"bolus, six months", unitStudy::bolusThreeCompartmentsSixMonths},
        {"infusions every two weeks", unitStudy::infusionThreeCompartmentsFortnightly},
        {"Michaelis-Menten by mouth to 90 days", unitStudy::michaelisMentenNinetyDays},
        {"turnover on Michaelis-Menten PK", unitStudy::turnoverOnMichaelisMenten},
        {"ka 1000 /h, sampled to 3000 h", unitStudy::threeCompartmentsFastAbsorptionToThreeThousandHours},
    };
    for (int solver : {0, 1})
        for (const auto &s : studies)
            QTest::addRow("%s, %s", solverNames[solver], s.name) << s.which << solver;
}

void tst_odesensitivities::unitOfTimeDoesNotChangeTheWork()
{
    QFETCH(unitStudy, which);
    QFETCH(int, solver);
    std::size_t inHours = 0;
    const struct
    {
        const char *name;
        double hoursPerUnit;
    } units[] = {{"hours", 1.0}, {"minutes", 1.0 / 60}, {"days", 24.0}, {"seconds", 1.0 / 3600}};
    for (const auto &unit : units) {
        const unitStudyCase c = unitStudyOf(which, smallEffectSd(which), unit.hoursPerUnit);
        std::size_t steps = 0;
        QVector<double> errors;
        try {
            steps = recordedSteps(c, solver);
            // The bound of runge_kutta_dopri5 is what could refuse a FIM; its parameters replay the recorded steps.
            if (solver == 0)
                errors = relativeErrorsOn(c, solver);
        } catch (const std::exception &refusal) {
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(unit.name).arg(refusal.what())));
        }
        QVERIFY2(std::all_of(errors.cbegin(), errors.cend(), [](double e) { return std::isfinite(e) && e > 0; }),
                 qPrintable(QStringLiteral("%1: %2").arg(unit.name).arg(debugText(errors))));
        if (unit.hoursPerUnit == 1.0)
            inHours = steps;
        QVERIFY2(steps <= 3 * inHours && inHours <= 3 * steps,
                 qPrintable(QStringLiteral("%1 steps in %2, %3 in hours").arg(steps).arg(unit.name).arg(inHours)));
    }
}

QTEST_APPLESS_MAIN(tst_odesensitivities)
#include "tst_odesensitivities.moc"
