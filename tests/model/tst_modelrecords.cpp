// Tests of the model and parameter records: defaults, resetDefaults, independent copies, default rate constants, the
// names of user PD parameters.
#include "model/model.h"

#include <QtTest>

#include <cmath>

class tst_modelrecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void resetDefaults();
    void copiesAreIndependent();
    void absentGroupsUseDefaultRates();
    void userFormulasNameEachParameterOnce_data();
    void userFormulasNameEachParameterOnce();
};

void tst_modelrecords::defaults()
{
    // A default model has every SD at 0 and volume 1, which differ from the values resetDefaults
    // sets below.
    const model m;
    QCOMPARE(m.volume, 1.0);
    QCOMPARE(m.pkPropSd, 0.0);
    QCOMPARE(m.pkAddSd, 0.0);
    QCOMPARE(m.pdPropSd, 0.0);
    QCOMPARE(m.pdAddSd, 0.0);
    QCOMPARE(m.route, 0);
    QCOMPARE(m.pkModel, 0);
    QCOMPARE(m.pkStates, 0);
    QCOMPARE(m.pdStates, 0);
    QCOMPARE(m.odeSolver, 0);
    QVERIFY(!m.pkOde && !m.pdOde && !m.effectCompartment && !m.userFormula);
    QVERIFY(m.pdFunction == nullptr && m.pdDerivative == nullptr);
    QVERIFY(m.state.isEmpty() && m.trajectory.isEmpty() && m.times.isEmpty() && m.pdInitial.isEmpty());
    QVERIFY(m.pdFormula.postfix.isEmpty() && m.pdFormula.text.isEmpty());
    // Both formula parsers carry their 20-row operator tables even without text.
    QCOMPARE(m.pdFormula.operatorStrings.size(), 20);
    QCOMPARE(m.pdInitialFormula.operatorStrings.size(), 20);

    const parameters p;
    QVERIFY(!p.flag);
    for (const parameterGroup *group : {&p.administration, &p.pk, &p.effectCompartment, &p.pd}) {
        QCOMPARE(group->count, 0);
        QVERIFY(group->names.isEmpty() && group->values.isEmpty() && group->interested.isEmpty());
    }
}

void tst_modelrecords::resetDefaults()
{
    model m;
    m.route = 2;
    m.pkModel = 4;
    m.pdModel = 7;
    m.effectCompartment = true;
    m.pdAddSd = 3.0;
    m.name = QStringLiteral("study");
    m.volume = 12.0;
    m.pkStates = 3;
    m.odeSolver = 1;
    m.pdFunction = &pdEmax;

    // Only the route, the PK and PD model numbers, the effect-compartment flag and the four SDs
    // are reset; pkAddSd becomes 2^-26, about 1.5e-8.
    m.resetDefaults();
    QCOMPARE(m.route, 0);
    QCOMPARE(m.pkModel, 0);
    QCOMPARE(m.pdModel, 0);
    QVERIFY(!m.effectCompartment);
    QCOMPARE(m.pkPropSd, 0.1);
    QCOMPARE(m.pkAddSd, std::ldexp(1.0, -26));
    QCOMPARE(m.pdPropSd, 0.0);
    QCOMPARE(m.pdAddSd, 10.0);
    // Everything else stays as it was.
    QCOMPARE(m.name, QStringLiteral("study"));
    QCOMPARE(m.volume, 12.0);
    QCOMPARE(m.pkStates, 3);
    QCOMPARE(m.odeSolver, 1);
    QVERIFY(m.pdFunction == &pdEmax);
}

// The copy shares Qt's implicitly shared data with its source until one side is written.
void tst_modelrecords::copiesAreIndependent()
{
    model source;
    source.state = {0, 10, 0};
    source.trajectory = {0, 10, 0, 0, 8, 1};
    source.times = {0, 1};
    source.obsConcentration = {10, 8};
    source.pdFormulaText = QStringLiteral("C*2");
    source.pdFormula = formulaParser(source.pdFormulaText);
    source.pdFormula.parse();

    model copy = source;
    QCOMPARE(copy.trajectory, source.trajectory);
    // Each write goes to the copy; the checks below prove the source kept its own values, the
    // parsed formula included.
    copy.state[1] = 99;
    copy.trajectory[4] = 99;
    copy.times.append(2);
    copy.obsConcentration[0] = -1;
    copy.pdFormula.text = QStringLiteral("C*3");
    copy.pdFormula.parse();
    // Changing a postfix token of the copy must leave the source's first token as "C".
    copy.pdFormula.postfix[0].text = QStringLiteral("changed");

    QCOMPARE(source.state, (QVector<double>{0, 10, 0}));
    QCOMPARE(source.trajectory, (QVector<double>{0, 10, 0, 0, 8, 1}));
    QCOMPARE(source.times, (QVector<double>{0, 1}));
    QCOMPARE(source.obsConcentration, (QVector<double>{10, 8}));
    QCOMPARE(source.pdFormula.postfix.at(0).text, QStringLiteral("C"));
    // Arguments follow the variable slots Time, C, E, so C = 5 gives 5·2 = 10 for the source and
    // 5·3 = 15 for the copy.
    QCOMPARE(source.pdFormula.evaluate({0, 5, 0}), 10.0);
    QCOMPARE(copy.pdFormula.evaluate({0, 5, 0}), 15.0);

    parameters set;
    set.pd.count = 1;
    set.pd.names = QStringList{"EC50"};
    set.pd.values = {2.0};
    set.pd.interested = {true};
    parameters other = set;
    other.pd.values[0] = 5.0;
    other.pd.interested[0] = false;
    other.pd.names[0] = QStringLiteral("EMAX");
    QCOMPARE(set.pd.values.at(0), 2.0);
    QVERIFY(set.pd.interested.at(0));
    QCOMPARE(set.pd.names.at(0), QStringLiteral("EC50"));
}

void tst_modelrecords::absentGroupsUseDefaultRates()
{
    parameters p;
    p.administration.values = {1.7};
    p.effectCompartment.values = {0.4};
    // A group with count 0 is treated as absent, so both rates are 0.1 although values are set;
    // with count 1 the first value is used.
    QCOMPARE(absorptionRate(p), 0.1);
    QCOMPARE(effectCompartmentRate(p), 0.1);

    p.administration.count = 1;
    p.effectCompartment.count = 1;
    QCOMPARE(absorptionRate(p), 1.7);
    QCOMPARE(effectCompartmentRate(p), 0.4);
}

// Names leave out the time, concentration and effect slots, as T and E are left out here. Without
// an ODE the initial formula is not read. With one, the names of dE/dt come first, then new names
// from E(t=0), and repeats are dropped, so "kin/kout" adds nothing.
void tst_modelrecords::userFormulasNameEachParameterOnce_data()
{
    QTest::addColumn<bool>("ode");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("effect formula: E(t=0) text not read")
        << false << "emax*c/(ec50+c)" << "b0" << QStringList{"EMAX", "EC50"};
    QTest::newRow("ODE: own names after those of dE/dt")
        << true << "KIN-KOUT*E" << "B0*2" << QStringList{"KIN", "KOUT", "B0"};
    QTest::newRow("ODE: steady-state baseline shares both names")
        << true << "KIN*(1+SMAX*C/(SC50+C))-KOUT*E" << "kin/kout" << QStringList{"KIN", "SMAX", "SC50", "KOUT"};
    QTest::newRow("ODE: shared and own names mixed")
        << true << "KIN-KOUT*E" << "B0+KOUT*T/KIN" << QStringList{"KIN", "KOUT", "B0"};
    QTest::newRow("ODE: number as E(t=0)") << true << "KIN-KOUT*E" << "20" << QStringList{"KIN", "KOUT"};
}

// Each name is one parameter of the PD group, whichever formulas of a user model name it.
void tst_modelrecords::userFormulasNameEachParameterOnce()
{
    QFETCH(bool, ode);
    QFETCH(QString, formula);
    QFETCH(QString, initial);
    QFETCH(QStringList, names);

    model m;
    m.userFormula = true;
    m.pdOde = ode;
    m.pdFormula = formulaParser(formula);
    m.pdFormula.parse();
    m.pdInitialFormula = formulaParser(initial);
    m.pdInitialFormula.parse();
    // formulaParameterNames reads the parsed variable lists, which is why both parsers are parsed
    // before the call.
    QCOMPARE(m.formulaParameterNames(), names);
}

QTEST_APPLESS_MAIN(tst_modelrecords)
#include "tst_modelrecords.moc"
