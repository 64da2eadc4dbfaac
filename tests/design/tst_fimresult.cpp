// Tests of the Fisher information: FIM from sensitivities, standard errors, samples, and a closed-form check.
#include "design/fimresult.h"
#include "design/random.h"
#include "model/experimentdesign.h"
#include "model/model.h"
#include "tests/commontest.h"
#include "tests/design/exactsensitivities.h"
#include "tests/fixtures.h"
#include "tests/scheduleorders.h"

#include <QHash>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using Matrix = QVector<QVector<double>>;

Q_DECLARE_METATYPE(parameters)
Q_DECLARE_METATYPE(pdModelFunction)

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

parameters set(const parameterGroup &administration, const parameterGroup &pk, const parameterGroup &effect,
               const parameterGroup &pd)
{
    parameters p;
    p.administration = administration;
    p.pk = pk;
    p.effectCompartment = effect;
    p.pd = pd;
    return p;
}

QVector<double> ones(int n)
{
    return QVector<double>(n, 1.0);
}

// The largest |actual / expected − 1| over the entries, and where.
QString relativeMismatch(const QVector<double> &actual, const QVector<double> &expected, double allowed)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 entries, expected %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i)
        if (!(std::fabs(actual[i] / expected[i] - 1) <= allowed))
            return QStringLiteral("parameter %1: %2 against %3 (all: %4 against %5)")
                    .arg(i)
                    .arg(actual[i], 0, 'g', 10)
                    .arg(expected[i], 0, 'g', 10)
                    .arg(debugText(actual), debugText(expected));
    return QString();
}

fimResult standardErrorsOf(::model m, const parameters &theta, const experimentDesign &d)
{
    fimResult r;
    r.computeFim(m, theta, d);
    r.computeStandardErrors(theta);
    return r;
}

// The exact-sensitivity reference of the studies in other units: one compartment (V, CL) dosed by mouth (ka first)
// or as a bolus into the central state, with receptor occupancy in percent by its rate (KON, KOFF) or the direct
// effect EMAX·C/(EC50 + C) (EC50, EMAX). States: depot, central, occupancy.
struct oneCompartmentEffect
{
    int states = 3;
    int dosedState = 0;
    std::vector<double> theta;
    bool occupancy = true;

    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        const int o = dosedState == 0 ? 1 : 0;
        const T absorbed = o ? p[0] * x[0] : x[0] * 0.0;
        dxdt[0] = -absorbed;
        dxdt[1] = absorbed - p[o + 1] / p[o] * x[1];
        dxdt[2] = occupancy ? p[o + 2] * (x[1] / p[o]) * (100.0 - x[2]) - p[o + 3] * x[2] : x[2] * 0.0;
    }
    template <class T>
    void initial(const T *, T *x) const
    {
        for (int i = 0; i < states; ++i)
            x[i] = T{};
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        const int o = dosedState == 0 ? 1 : 0;
        C = x[1] / p[o];
        E = occupancy ? x[2] : p[o + 3] * C / (p[o + 2] + C);
    }
};

enum class scaledStudy { receptorOccupancy, emax };

// The studies of the ill-conditioned verdict, with every amount in a unit `amountScale` times that of mg (the dose,
// the concentrations and the PK additive SD divided by it, KON and EC50 following) and the effect in a unit
// `effectScale` times its own. Receptor occupancy: oral ka 1 /h, V 10 L, CL 2 L/h, KON 3000 L/mg/h, KOFF 0.1 /h, 100
// mg at 0, nine samples to 72 h, SD 0.05 + 0.15·C and 1 %. Emax: a bolus of 100 mg into V 10 L, CL 2 L/h, EC50 1e4
// mg/L, EMAX 1e5, seven samples to 24 h, SD 0.05 + 0.1·C and 0.1 + 0.05·E; EC50 and EMAX are almost confounded.
struct scaledStudyCase
{
    ::model m;
    parameters theta;
    experimentDesign design;
    referenceSchedule reference;
    oneCompartmentEffect exact;
};

scaledStudyCase scaledStudyOf(scaledStudy which, double amountScale, double effectScale)
{
    scaledStudyCase c;
    referenceSchedule &s = c.reference;
    s.doseTimes = {0.0};
    s.doseAmounts = {100.0 / amountScale};
    if (which == scaledStudy::receptorOccupancy) {
        c.m = pkModelOf(pkOneCompartment);
        c.m.route = routeExtravascular;
        makeReceptorOccupancy(c.m);
        c.theta = parameterSet(1.0, {10, 2}, 0.0, {3000 * amountScale, 0.1});
        s.observationTimes = {0.5, 1, 2, 4, 8, 12, 24, 48, 72};
        s.pkProp = 0.15;
        s.pkAdd = 0.05 / amountScale;
        s.pdAdd = 1;
    } else {
        c.m = pkPdModel(routeBolus, pkOneCompartment, false, pdEmax);
        c.theta = parameterSet(0.0, {10, 2}, 0.0, {1e4 / amountScale, 1e5 * effectScale});
        s.observationTimes = {0.5, 1, 2, 4, 8, 12, 24};
        s.pkProp = 0.1;
        s.pkAdd = 0.05 / amountScale;
        s.pdProp = 0.05;
        s.pdAdd = 0.1 * effectScale;
        c.exact.dosedState = 1;
        c.exact.occupancy = false;
    }
    setResidualError(c.m, s.pkProp, s.pkAdd, s.pdProp, s.pdAdd);
    c.design = singleDose(s.doseAmounts[0], s.observationTimes);
    for (const parameterGroup *group : c.theta.groups())
        c.exact.theta.insert(c.exact.theta.end(), group->values.cbegin(), group->values.cbegin() + group->count);
    s.absoluteTolerance = 1e-14 * s.doseAmounts[0];
    return c;
}

// The exact-sensitivity reference of the designs that may inform a parameter barely or not at all: an oral dose into
// one compartment (ka, V, CL), alone or with an effect KIN − KOUT·E from 0 that does not read C (KIN, KOUT), or a
// bolus into two compartments (V1, V2, CL, Q1). States: depot or central, central or peripheral, effect.
struct barelyInformed : startingEmpty
{
    bool twoCompartments = false;

    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        if (twoCompartments) {
            dxdt[0] = -(p[2] + p[3]) / p[0] * x[0] + p[3] / p[1] * x[1];
            dxdt[1] = p[3] / p[0] * x[0] - p[3] / p[1] * x[1];
            dxdt[2] = x[2] * 0.0;
            return;
        }
        dxdt[0] = -p[0] * x[0];
        dxdt[1] = p[0] * x[0] - p[2] / p[1] * x[1];
        dxdt[2] = theta.size() > 3 ? p[3] - p[4] * x[2] : x[2] * 0.0;
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        C = twoCompartments ? x[0] / p[0] : x[1] / p[1];
        E = x[2];
    }
};

// The studies of the designs above: the program's model and parameters, and the reference with its schedule.
enum class informedStudy { oralPk, oralPkBesideRate, twoCompartmentsLate, ratioInEffect, ratioInTurnover };

struct informedStudyCase
{
    ::model m;
    parameters theta;
    referenceSchedule reference;
    barelyInformed exact;
};

// A user PD formula, the rate of an ODE from E 0 when `ode`; its parameters in the order the formula names them.
void setUserEffect(::model &m, const QString &formula, bool ode)
{
    setPd(m, nullptr, nullptr, ode);
    m.userFormula = true;
    m.pdKind = ode ? QStringLiteral("PD model given by an ODE with an Initial Condition")
                   : QStringLiteral("UserDefined_function");
    m.pdFormula = formulaParser(formula);
    m.pdFormula.parse();
    if (ode) {
        m.pdInitialFormula = formulaParser(QStringLiteral("0"));
        m.pdInitialFormula.parse();
    }
}

// 100 mg at 0 h. Oral PK: V 10 L, CL 2 L/h, samples 2 to 24 h, SD 0.05 + 0.1·C; beside it (integrated) KIN 5, KOUT
// 0.5 /h, effect SD 1 + 0.05·E. Two compartments: V1 10, V2 20 L, CL 2, Q1 5 L/h, sampled from 12 h on. The ratios:
// E0 + EMAX·C/(A/B + C), or the rate KIN·(1 + EMAX·C/(A/B + C)) − KOUT·E, on oral PK with ka 1 /h sampled from
// 0.5 h, with E0 10, KIN 5, EMAX 100, A 4, B 2, KOUT 0.5 /h.
informedStudyCase informedStudyOf(informedStudy which, double ka)
{
    informedStudyCase c;
    referenceSchedule &s = c.reference;
    s.doseTimes = {0.0};
    s.doseAmounts = {100.0};
    s.observationTimes = {2, 4, 6, 8, 12, 24};
    s.pkAdd = 0.05;
    s.pkProp = 0.1;
    s.pdAdd = 1;
    s.pdProp = 0.05;
    s.absoluteTolerance = 1e-12;
    c.exact.states = 3;
    c.m = oralOneCompartmentModel();
    c.theta = parameterSet(ka, {10, 2}, 0.0);
    switch (which) {
    case informedStudy::oralPk:
        break;
    case informedStudy::oralPkBesideRate:
        setUserEffect(c.m, QStringLiteral("KIN-KOUT*E"), true);
        c.theta.pd = group({5, 0.5});
        break;
    case informedStudy::twoCompartmentsLate:
        c.m = pkPdModel(routeBolus, pkTwoCompartment, false, pdNone);
        c.theta = parameterSet(0.0, {10, 20, 2, 5}, 0.0);
        s.observationTimes = {12, 16, 24, 36, 48};
        s.absoluteTolerance = 1e-14;
        c.exact.twoCompartments = true;
        break;
    case informedStudy::ratioInEffect:
        setUserEffect(c.m, QStringLiteral("E0+EMAX*C/(A/B+C)"), false);
        c.theta.pd = group({10, 100, 4, 2});
        s.observationTimes = {0.5, 1, 2, 4, 8, 12, 24};
        break;
    case informedStudy::ratioInTurnover:
        setUserEffect(c.m, QStringLiteral("KIN*(1+EMAX*C/(A/B+C))-KOUT*E"), true);
        c.theta.pd = group({5, 100, 4, 2, 0.5});
        s.observationTimes = {0.5, 1, 2, 4, 8, 12, 24};
        break;
    }
    setResidualError(c.m, s.pkProp, s.pkAdd, s.pdProp, s.pdAdd);
    for (const parameterGroup *group : c.theta.groups())
        c.exact.theta.insert(c.exact.theta.end(), group->values.cbegin(), group->values.cbegin() + group->count);
    return c;
}

} // namespace

Q_DECLARE_METATYPE(scaledStudy)
Q_DECLARE_METATYPE(informedStudy)

class tst_fimresult : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void standardErrors_data();
    void standardErrors();
    void standardErrorsWithoutFim();
    void illConditionedIsNeverClearedByFullInverse();
    void samples();
    void oneCompartmentOralAgainstAnalyticSensitivities_data();
    void oneCompartmentOralAgainstAnalyticSensitivities();
    void relativeErrorsDoNotDependOnUnits_data();
    void relativeErrorsDoNotDependOnUnits();
    void relativeErrorsDoNotDependOnScheduleOrder_data();
    void relativeErrorsDoNotDependOnScheduleOrder();
    void inverseVerdictDoesNotDependOnUnits_data();
    void inverseVerdictDoesNotDependOnUnits();
    void mirrorImageHasTheSameErrors_data();
    void mirrorImageHasTheSameErrors();
    void designTheDataCannotInformIsFlagged_data();
    void designTheDataCannotInformIsFlagged();
};

void tst_fimresult::evaluate_data()
{
    QTest::addColumn<Matrix>("J");
    QTest::addColumn<QVector<double>>("sigma");
    QTest::addColumn<Matrix>("fim");
    QTest::addColumn<double>("logDet");

    // A concentration with sensitivity 2 at σ = 1 contributes 4; the effect's sensitivity 0 adds nothing.
    QTest::newRow("one parameter, one time") << Matrix{{2, 0}} << QVector<double>{1, 3} << Matrix{{4}}
                                             << std::log10(4.0);
    // PK-only model: the effect columns are 0 and add nothing even with a tiny σ.
    QTest::newRow("zero effect columns") << Matrix{{3, 1, 0, 0}, {1, 2, 0, 0}} << QVector<double>{1, 2, 1e-8, 1e-8}
                                         << Matrix{{9.25, 3.5}, {3.5, 2}} << std::log10(6.25);
    QTest::newRow("no observation times") << Matrix{{}, {}} << QVector<double>{} << Matrix{{0, 0}, {0, 0}} << -inf;
    // Each division by σ is applied on its own: 1 · 1 / 3 / 3.
    QTest::newRow("two divisions by sigma") << Matrix{{1}} << QVector<double>{3} << Matrix{{1.0 / 3 / 3}}
                                            << std::log(1.0 / 3 / 3) / 2.302585092994046;
}

void tst_fimresult::evaluate()
{
    QFETCH(Matrix, J);
    QFETCH(QVector<double>, sigma);
    QFETCH(Matrix, fim);
    QFETCH(double, logDet);

    fimResult r;
    r.evaluate(J, sigma);
    QVERIFY2(sameMatrix(r.fim, fim, relative(1e-15)), qPrintable(debugText(r.fim)));
    QVERIFY2(sameValue(r.logDetFim, logDet, relative(1e-15)), qPrintable(QString::number(r.logDetFim)));
    QCOMPARE(r.fimSize, J.size());
    QCOMPARE(r.relativeErrors, QVector<double>(J.size(), 0.0));
    QVERIFY(r.computed && !r.hasStandardErrors && !r.samplesDrawn);
}

void tst_fimresult::standardErrors_data()
{
    QTest::addColumn<Matrix>("J");
    QTest::addColumn<parameters>("theta");
    QTest::addColumn<bool>("fixUninterested");
    QTest::addColumn<Matrix>("covariance");
    QTest::addColumn<QVector<double>>("relativeErrors");
    QTest::addColumn<bool>("illConditioned");

    const parameterGroup none;

    // FIM 6.25, covariance 0.16, standard error 0.4 on a value of −2: 0.2 of its magnitude.
    QTest::newRow("negative parameter value") << Matrix{{2.5}} << set(none, group({-2}), none, none) << false
                                              << Matrix{{0.16}} << QVector<double>{0.2} << false;

    // Parameters 1 and 2 of interest; their FIM block [[5, 1], [1, 17]] has the inverse [[17, −1], [−1, 5]] / 84.
    const Matrix fiveParameters{{1, 0, 0, 0, 0}, {0, 2, 0, 0, 1}, {0, 0, 4, 0, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
    QTest::newRow("fixed, two of five of interest")
            << fiveParameters
            << set(group({1}, {false}), group({2, 4}, {true, true}), none, group({5, 10}, {false, false})) << true
            << Matrix{{0, 0, 0, 0, 0},
                      {0, 17.0 / 84, -1.0 / 84, 0, 0},
                      {0, -1.0 / 84, 5.0 / 84, 0, 0},
                      {0, 0, 0, 0, 0},
                      {0, 0, 0, 0, 0}}
            << QVector<double>{notANumber, std::sqrt(17.0 / 84) / 2, std::sqrt(5.0 / 84) / 4, notANumber, notANumber} << false;

    // Row 3 repeats row 0: the full FIM is singular, but the administration + PK block (rows 0-2) and the
    // effect-compartment + PD block (rows 3-4, FIM [[1, 0], [0, 2]]) each invert.
    QTest::newRow("full inverse fails: block-diagonal")
            << Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 1}}
            << set(group({2}), group({4, 5}), group({1}), group({2})) << false
            << Matrix{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0.5}}
            << QVector<double>{0.5, 0.25, 0.2, 1, std::sqrt(0.5) / 2} << true;

    QTest::newRow("no observation times") << Matrix{{}} << set(none, group({3}), none, none) << false
                                          << Matrix{{inf}} << QVector<double>{inf} << true;

    // A fixed block that does not invert flags the result; the zero pivot's NaN and infinity pass through.
    QTest::newRow("fixed, singular block")
            << Matrix{{1, 0}, {0, 0}} << set(none, group({1, 2}, {true, true}), none, none) << true
            << Matrix{{notANumber, notANumber}, {notANumber, inf}} << QVector<double>{notANumber, inf} << true;
}

void tst_fimresult::standardErrors()
{
    QFETCH(Matrix, J);
    QFETCH(parameters, theta);
    QFETCH(bool, fixUninterested);
    QFETCH(Matrix, covariance);
    QFETCH(QVector<double>, relativeErrors);
    QFETCH(bool, illConditioned);

    fimResult r;
    r.fixUninterested = fixUninterested;
    r.evaluate(J, ones(J[0].size()));
    r.computeStandardErrors(theta);
    QVERIFY2(sameMatrix(r.covariance, covariance, relative(1e-12)), qPrintable(debugText(r.covariance)));
    QVERIFY2(sameValues(r.relativeErrors, relativeErrors, relative(1e-12)), qPrintable(debugText(r.relativeErrors)));
    QCOMPARE(r.illConditioned, illConditioned);
    QVERIFY(r.hasStandardErrors && !r.noFim && !r.samplesDrawn);
    QCOMPARE(r.parameterCount, J.size());
}

void tst_fimresult::standardErrorsWithoutFim()
{
    fimResult r;
    r.fim = Matrix{{1, 0}, {0, 1}};
    r.computeStandardErrors(set(parameterGroup(), group({1, 2}), parameterGroup(), parameterGroup()));
    QVERIFY(sameMatrix(r.covariance, Matrix{{inf, inf}, {inf, inf}}));
    QVERIFY(sameValues(r.relativeErrors, {inf, inf}));
    QVERIFY(r.noFim && !r.hasStandardErrors && !r.samplesDrawn && !r.illConditioned);
}

void tst_fimresult::illConditionedIsNeverClearedByFullInverse()
{
    const parameters theta = set(parameterGroup(), group({1, 2}), parameterGroup(), parameterGroup());
    fimResult r;
    r.evaluate(Matrix{{1, 1}, {1, 1}}, ones(2));
    r.computeStandardErrors(theta);
    QVERIFY(r.illConditioned);
    r.evaluate(Matrix{{1, 0}, {0, 1}}, ones(2));
    QVERIFY(r.illConditioned);
    r.computeStandardErrors(theta);
    QVERIFY(r.illConditioned);
    // The fixed mode sets the flag from its own inverse, clearing it too.
    r.fixUninterested = true;
    r.computeStandardErrors(theta);
    QVERIFY(!r.illConditioned);
}

void tst_fimresult::samples()
{
    fimResult r;
    r.drawParameterSamples();
    QVERIFY(r.samples.isEmpty() && !r.samplesDrawn);

    // Parameter 0 held fixed; 1 and 2 have variances 1/4 and 1/16.
    r.fixUninterested = true;
    r.evaluate(Matrix{{1, 0, 0}, {0, 2, 0}, {0, 0, 4}}, ones(3));
    r.computeStandardErrors(set(group({1}, {false}), group({1, 1}, {true, true}), parameterGroup(), parameterGroup()));
    vuvizSrand(0);
    r.drawParameterSamples();
    QVERIFY(r.samplesDrawn);
    QCOMPARE(r.samples.size(), 1000);

    double sumSquares1 = 0;
    double sumSquares2 = 0;
    for (const QVector<double> &draw : r.samples) {
        QCOMPARE(draw.size(), 3);
        QCOMPARE(draw[0], 0.0);
        sumSquares1 += draw[1] * draw[1];
        sumSquares2 += draw[2] * draw[2];
    }
    // 1000 draws estimate a variance to about 4.5 %.
    QVERIFY(std::fabs(sumSquares1 / 1000 / 0.25 - 1) < 0.15);
    QVERIFY(std::fabs(sumSquares2 / 1000 / 0.0625 - 1) < 0.15);

    const Matrix first = r.samples;
    vuvizSrand(0);
    r.drawParameterSamples();
    QCOMPARE(r.samples, first);
}

// One-compartment model with first-order absorption after a single oral dose D, with a linear effect E = SLOPE · C
// or without PD: C(t) = D ka / (V (ka − ke)) (e^(−ke t) − e^(−ka t)), ke = CL / V. The sensitivities below are its
// exact derivatives; the FIM takes central differences of step 2⁻¹⁷·θ, which err by some 1e-9 of the scale of its
// row and column, where a first-order difference of step 2⁻¹³·θ errs by 1e-4.
void tst_fimresult::oneCompartmentOralAgainstAnalyticSensitivities_data()
{
    QTest::addColumn<double>("ka");
    QTest::addColumn<double>("V");
    QTest::addColumn<double>("CL");
    QTest::addColumn<double>("slope");   // 0: no PD part
    QTest::addColumn<QVector<double>>("times");

    QTest::newRow("linear effect") << 1.2 << 20.0 << 3.0 << 0.5 << QVector<double>{0.5, 1, 2, 4, 8, 12};
    QTest::newRow("falling linear effect") << 1.2 << 20.0 << 3.0 << -0.5 << QVector<double>{0.5, 1, 2, 4, 8, 12};
    // A step of 2⁻¹³ not scaled with θ puts the CL entry of this study 4.6e-4 off.
    const parameters study = oralOneCompartmentGuesses();
    QTest::newRow("PK only, three samples") << study.administration.values[0] << study.pk.values[0]
                                            << study.pk.values[1] << 0.0 << QVector<double>{0.2288, 1.3886, 18.417};
}

void tst_fimresult::oneCompartmentOralAgainstAnalyticSensitivities()
{
    QFETCH(double, ka);
    QFETCH(double, V);
    QFETCH(double, CL);
    QFETCH(double, slope);
    QFETCH(QVector<double>, times);
    const double D = 100;
    const int n = times.size();
    const bool effect = slope != 0;
    const int p = effect ? 4 : 3;

    ::model m = effect ? oralLinearModel() : oralOneCompartmentModel();
    const double pkProp = m.pkPropSd, pkAdd = m.pkAddSd, pdProp = m.pdPropSd, pdAdd = m.pdAddSd;
    const parameters theta = parameterSet(ka, {V, CL}, 0.0, effect ? QVector<double>{slope} : QVector<double>{});
    const experimentDesign design = singleDose(D, times);

    const double ke = CL / V;
    Matrix J(p, QVector<double>(2 * n, 0.0));
    QVector<double> sigma(2 * n), concentration(n);
    for (int k = 0; k < n; ++k) {
        const double t = times[k];
        const double A = D / V, f = ka / (ka - ke), g = std::exp(-ke * t) - std::exp(-ka * t);
        const double C = A * f * g;
        const double dC_dka = A * (-ke / ((ka - ke) * (ka - ke)) * g + f * t * std::exp(-ka * t));
        const double dC_dke = A * (ka / ((ka - ke) * (ka - ke)) * g - f * t * std::exp(-ke * t));
        const double dC[3] = {dC_dka, -C / V - dC_dke * ke / V, dC_dke / V};
        for (int r = 0; r < 3; ++r) {
            J[r][k] = dC[r];
            J[r][n + k] = slope * dC[r];
        }
        if (effect)
            J[3][n + k] = C;
        concentration[k] = C;
        sigma[k] = pkProp * C + pkAdd;
        sigma[n + k] = pdProp * std::fabs(slope * C) + pdAdd;
    }
    Matrix fim(p, QVector<double>(p, 0.0));
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            for (int k = 0; k < 2 * n; ++k)
                fim[i][j] += J[i][k] * J[j][k] / (sigma[k] * sigma[k]);
    bool ok = false;
    const Matrix covariance = fimResult::invertCholesky(fim, ok);
    QVERIFY(ok);
    // Determinant by Gaussian elimination, independent of the Cholesky routines.
    double det = 1;
    Matrix a = fim;
    for (int c = 0; c < p; ++c) {
        det *= a[c][c];
        for (int r = c + 1; r < p; ++r)
            for (int k = p - 1; k >= c; --k)
                a[r][k] -= a[r][c] / a[c][c] * a[c][k];
    }
    const QVector<double> values = QVector<double>{ka, V, CL, slope}.mid(0, p);

    fimResult r;
    r.computeFim(m, theta, design);
    r.computeStandardErrors(theta);

    QVERIFY2(sameValues(m.obsConcentration, concentration, relative(1e-12)), "the model keeps the nominal prediction");
    QVERIFY2(sameValues(r.sigma, sigma, relative(1e-12)), qPrintable(debugText(r.sigma)));
    QCOMPARE(r.theta, values);
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < p; ++j) {
            const double scale = std::sqrt(fim[i][i] * fim[j][j]);
            QVERIFY2(std::fabs(r.fim[i][j] - fim[i][j]) <= 1e-8 * scale,
                     qPrintable(QString("FIM(%1, %2): %3 against %4").arg(i).arg(j).arg(r.fim[i][j]).arg(fim[i][j])));
        }
    }
    QVERIFY2(std::fabs(r.logDetFim - std::log10(det)) < 1e-8, qPrintable(QString::number(r.logDetFim)));
    for (int i = 0; i < p; ++i) {
        const double expected = std::sqrt(covariance[i][i]) / std::fabs(values[i]);
        QVERIFY2(sameValue(r.relativeErrors[i], expected, relative(1e-8)),
                 qPrintable(QString("RSE %1: %2 against %3").arg(i).arg(r.relativeErrors[i]).arg(expected)));
    }
    QVERIFY(!r.illConditioned && r.hasStandardErrors);
}

// The same study typed in mg and L, in µg and mL, and in g and m³ (the dose scaled with the volumes and clearances,
// so that every concentration stays the same) has the same relative standard errors. A step of 2⁻¹³ not scaled with θ gives
// RSE(CL) 10.0 % in mg and L and 7.8 % in g and m³, where CL = 0.00027 m³/h is hardly larger than the step.
void tst_fimresult::relativeErrorsDoNotDependOnUnits_data()
{
    QTest::addColumn<double>("unitScale");
    QTest::newRow("µg and mL") << 1e3;
    QTest::newRow("g and m³") << 1e-3;
}

void tst_fimresult::relativeErrorsDoNotDependOnUnits()
{
    QFETCH(double, unitScale);
    const QVector<double> times{0.2288, 1.3886, 18.417};
    const auto relativeErrors = [&](double scale) {
        ::model m = oralOneCompartmentModel();
        const parameters theta = oralOneCompartmentGuesses(scale);
        fimResult r;
        r.computeFim(m, theta, singleDose(100.0 * scale, times));
        r.computeStandardErrors(theta);
        return r.relativeErrors;
    };
    const QVector<double> milligrams = relativeErrors(1.0);
    QCOMPARE(milligrams.size(), 3);
    const QVector<double> scaled = relativeErrors(unitScale);
    QVERIFY2(sameValues(scaled, milligrams, relative(1e-9)),
             qPrintable(debugText(scaled) + " against " + debugText(milligrams)));
}

void tst_fimresult::relativeErrorsDoNotDependOnScheduleOrder_data()
{
    addScheduleOrderRows();
}

// The FIM sums the observations in the order given, so the relative errors agree to rounding, not to the bit. A
// simulation in typed order would give the oral study an RSE(ka) of 35 % with the 4 h sample typed last and 27 % with
// the 12 h dose typed first, against 14 % in time order, and reversed times no relative error at all.
void tst_fimresult::relativeErrorsDoNotDependOnScheduleOrder()
{
    QFETCH(QString, study);
    QFETCH(QVector<int>, observationOrder);
    QFETCH(QVector<int>, doseOrder);
    const auto relativeErrors = [&study](const experimentDesign &d) {
        parameters theta;
        ::model m = orderStudyModel(study, theta);
        fimResult r;
        r.computeFim(m, theta, d);
        r.computeStandardErrors(theta);
        return r.relativeErrors;
    };
    const QVector<double> sorted = relativeErrors(orderStudySchedule(samplesInTimeOrder, dosesInTimeOrder));
    QVERIFY2(std::all_of(sorted.cbegin(), sorted.cend(), [](double e) { return std::isfinite(e) && e > 0; }),
             qPrintable(debugText(sorted)));
    const QVector<double> typed = relativeErrors(orderStudySchedule(observationOrder, doseOrder));
    QVERIFY2(sameValues(typed, sorted, relative(1e-12)), qPrintable(vectorMismatch(typed, sorted, relative(1e-12))));
}

// Neither study is ill-conditioned in any unit of amount or effect, and its errors are the exact ones. Judged on the
// unscaled FIM, receptor occupancy would be ill-conditioned with amounts in units 1e6 or 1e9 times larger than mg,
// and Emax in every unit, and the block-diagonal stand-in would give V 2.7 % and CL 2.0 % for the exact 5.6 % and
// 4.8 %.
void tst_fimresult::inverseVerdictDoesNotDependOnUnits_data()
{
    QTest::addColumn<scaledStudy>("which");
    QTest::addColumn<double>("amountScale");
    QTest::addColumn<double>("effectScale");
    for (double scale : {1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9}) {
        QTest::addRow("receptor occupancy, amounts in %g mg", scale) << scaledStudy::receptorOccupancy << scale << 1.0;
        QTest::addRow("Emax, amounts in %g mg", scale) << scaledStudy::emax << scale << 1.0;
    }
    QTest::newRow("Emax, effect in 1e-6 of its unit") << scaledStudy::emax << 1.0 << 1e6;
    QTest::newRow("Emax, effect in 1e6 of its unit") << scaledStudy::emax << 1.0 << 1e-6;
}

void tst_fimresult::inverseVerdictDoesNotDependOnUnits()
{
    QFETCH(scaledStudy, which);
    QFETCH(double, amountScale);
    QFETCH(double, effectScale);
    const scaledStudyCase c = scaledStudyOf(which, amountScale, effectScale);
    // The exact errors are the same in every unit: one reference per study, in mg.
    static QHash<int, QVector<double>> references;
    if (!references.contains(int(which))) {
        const scaledStudyCase mg = scaledStudyOf(which, 1.0, 1.0);
        references.insert(int(which), exactRelativeErrors(mg.exact, mg.reference));
    }
    const QVector<double> exact = references.value(int(which));

    const fimResult r = standardErrorsOf(c.m, c.theta, c.design);
    QVERIFY(!r.illConditioned);
    const QString mismatch = relativeMismatch(r.relativeErrors, exact, 0.01);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// A falling effect carries the information of its mirror image: the SD of a prediction is proportional to its
// magnitude and a relative error is SE / |θ|. Taken with their signs, the SDs of E = −2·C at 1, 2 and 4 h were
// −0.13, −0.34 and −0.08, and the RSEs 5.4, 7.2, 4.9 and −5.1 % for the 17.9, 10.6, 5.2 and 10.4 % of SLOPE +2.
void tst_fimresult::mirrorImageHasTheSameErrors_data()
{
    QTest::addColumn<pdModelFunction>("pd");
    QTest::addColumn<QVector<double>>("rising");
    QTest::addColumn<QVector<double>>("falling");
    QTest::addColumn<double>("pdAdd");

    QTest::newRow("E = SLOPE·C, SLOPE −2") << pdModelFunction(pdLinear) << QVector<double>{2} << QVector<double>{-2}
                                          << 1.0;
    QTest::newRow("baseline and slope, 80 − 2·C") << pdModelFunction(pdLinearBaseline) << QVector<double>{2, -80}
                                                  << QVector<double>{-2, 80} << 2.0;
    QTest::newRow("inhibition, EMAX −60") << pdModelFunction(pdEmax) << QVector<double>{4, 60}
                                          << QVector<double>{4, -60} << 1.0;
}

void tst_fimresult::mirrorImageHasTheSameErrors()
{
    QFETCH(pdModelFunction, pd);
    QFETCH(QVector<double>, rising);
    QFETCH(QVector<double>, falling);
    QFETCH(double, pdAdd);
    ::model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pd);
    setResidualError(m, 0.1, 0.05, 0.1, pdAdd);
    const experimentDesign d = singleDose(100, {0.5, 1, 2, 4, 8, 12, 24});

    const fimResult up = standardErrorsOf(m, parameterSet(1.0, {10, 2}, 0.0, rising), d);
    const fimResult down = standardErrorsOf(m, parameterSet(1.0, {10, 2}, 0.0, falling), d);
    QVERIFY(!up.illConditioned && !down.illConditioned);
    QVERIFY2(std::all_of(down.sigma.cbegin(), down.sigma.cend(), [](double sd) { return sd > 0; }),
             qPrintable(debugText(down.sigma)));
    QVERIFY2(sameValues(down.sigma, up.sigma, relative(1e-12)), qPrintable(debugText(down.sigma)));
    QVERIFY2(std::all_of(up.relativeErrors.cbegin(), up.relativeErrors.cend(), [](double e) { return e > 0; }),
             qPrintable(debugText(up.relativeErrors)));
    const QString mismatch = relativeMismatch(down.relativeErrors, up.relativeErrors, 1e-6);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// A FIM singular in exact arithmetic must fail the inverse's check, and one that merely is near-singular must give its
// exact errors. A first-order difference of step 2⁻¹³ errs by 1e-4, enough to break an exact collinearity: ka 20 then
// passes with CVs of 4.8 million % and 48,450 %, the ratio A/B with 919,300 %, and ka 5 comes out 1.3 % off.
void tst_fimresult::designTheDataCannotInformIsFlagged_data()
{
    QTest::addColumn<informedStudy>("which");
    QTest::addColumn<double>("ka");
    QTest::addColumn<int>("solver");
    QTest::addColumn<bool>("flagged");

    // Absorption is over before the first sample: ka and V enter only through the height of the curve.
    QTest::newRow("ka 20, absorbed before the first sample") << informedStudy::oralPk << 20.0 << 0 << true;
    // Scaled condition numbers 2.3e5 and 516; the RSEs of ka 5 are 233.2, 9.609 and 9.670.
    QTest::newRow("ka 5, barely informed") << informedStudy::oralPk << 5.0 << 0 << false;
    QTest::newRow("ka 3") << informedStudy::oralPk << 3.0 << 0 << false;
    // Exact scaled condition number 8.9e11, whose inverse double precision still holds to some 2e-4: V1's RSE is
    // 1.4e5, not a verdict.
    QTest::newRow("two compartments sampled from 12 h") << informedStudy::twoCompartmentsLate << 0.0 << 0 << false;
    QTest::newRow("A and B only as A/B") << informedStudy::ratioInEffect << 1.0 << 0 << true;
    for (int solver : {0, 1}) {
        const char *name = solver == 0 ? "dopri5" : "rosenbrock4";
        QTest::addRow("%s, ka 20 integrated beside an effect", name)
                << informedStudy::oralPkBesideRate << 20.0 << solver << true;
        QTest::addRow("%s, ka 5 integrated beside an effect", name)
                << informedStudy::oralPkBesideRate << 5.0 << solver << false;
        QTest::addRow("%s, A and B only as A/B in a turnover", name)
                << informedStudy::ratioInTurnover << 1.0 << solver << true;
    }
}

void tst_fimresult::designTheDataCannotInformIsFlagged()
{
    QFETCH(informedStudy, which);
    QFETCH(double, ka);
    QFETCH(int, solver);
    QFETCH(bool, flagged);
    informedStudyCase c = informedStudyOf(which, ka);
    c.m.odeSolver = solver;
    const referenceSchedule &s = c.reference;
    const fimResult r = standardErrorsOf(c.m, c.theta, singleDose(s.doseAmounts[0], s.observationTimes));
    QVERIFY2(r.illConditioned == flagged, qPrintable(debugText(r.relativeErrors)));
    if (flagged)
        return;
    const QString mismatch = relativeMismatch(r.relativeErrors, exactRelativeErrors(c.exact, s), 0.01);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QTEST_GUILESS_MAIN(tst_fimresult)
#include "tst_fimresult.moc"
