// Tests of step 1 of the main window, driven through its widgets: route, PK model, effect compartment, the PD
// catalogue with its cascade into step 2, and the user PD editors.
#include "window/mainwindow.h"
#include "window/modelcatalogue.h"
#include "window/parametergroups.h"
#include "window/rundriver.h"

#include "design/random.h"
#include "evaluatedstudy.h"
#include "studyinput.h"
#include "tests/design/exactsensitivities.h"
#include "window/checkmessage.h"

#include <QtTest>
#include <QtWidgets>

using namespace studyInput;

namespace {

// Item texts of the two user PD models, as the step-1 PD combo box lists them; tests pass them to
// choosePdModel and look them up with pdCatalogueEntryOf.
const QString userFunctionItem = QStringLiteral("PD model given by a function");
const QString userOdeItem = QStringLiteral("PD model given by an ODE with an Initial Condition");

// Reads the vertical header of every row, in order. A row without a header item adds an empty
// string, so the list is always as long as rowCount and a comparison with a group's names catches
// extra rows as well as wrong names.
QStringList headersOf(const QTableWidget *table)
{
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r)
        names << (table->verticalHeaderItem(r) ? table->verticalHeaderItem(r)->text() : QString());
    return names;
}

// Builds the default guesses for n names, counting from formulaGuess(1) up to formulaGuess(n); n =
// 0 gives an empty vector, which the "empty" formula row relies on.
QVector<double> formulaGuesses(int n)
{
    QVector<double> guesses;
    for (int k = 1; k <= n; ++k)
        guesses << formulaGuess(k);
    return guesses;
}

// Collects column 0 from firstRow to the last row, with an empty string for an empty cell. Callers
// pass 3 to skip the Ka, V and CL rows of the extra-vascular one-compartment model and read only
// the PD guesses.
QStringList guessTexts(const QTableWidget *table, int firstRow)
{
    QStringList texts;
    for (int r = firstRow; r < table->rowCount(); ++r)
        texts << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
    return texts;
}

// Extra-vascular doses, one compartment, a PD model chosen in step 1 (a user one with its formulas typed, E(t=0)
// when `initial` is given), guesses typed in step 2 from row `firstRow` on, and step 1 open again. Going back from
// step 2 says that its errors are not yet entered, which goes unread.
void enterGuesses(MainWindow *window, const QString &pdItem, const QString &formula, const QString &initial,
                  int firstRow, const QStringList &typed)
{
    // The lambda holds `unread` by reference, so the handler in force before must be put back
    // before this function returns; otherwise a later message would write to a list that no longer
    // exists.
    QStringList unread;
    const checkMessageFunction previous = setCheckMessageFunction([&](const QString &text) { unread << text; });
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    choosePdModel(window, pdItem);
    // Empty strings mean "leave as chosen", so built-in models are entered with QString() for both
    // formula and E(t=0).
    if (!formula.isEmpty())
        typePdFormula(window, formula);
    if (!initial.isEmpty())
        typeInitialEffect(window, initial);
    // Page 1 of the tool box is step 2, where the guess table lives; typed[i] goes to row firstRow
    // + i.
    auto *steps = widget<QToolBox>(window, "toolBox");
    steps->setCurrentIndex(1);
    for (int i = 0; i < typed.size(); ++i)
        typeGuess(window, firstRow + i, typed[i]);
    steps->setCurrentIndex(0);
    setCheckMessageFunction(previous);
}

// What the next runs of the window hand to the optimizer, which then runs as the window would.
struct capturedRun
{
    // Installs a hook that replaces the optimizer call for as long as this object lives; the hook
    // captures `this`, so the object must outlive every run started while it exists.
    capturedRun()
    {
        setOptimizerRunFunction([this](designOptimizer &o, const model &m, const QVector<parameters> &sets,
                                       const opt_constrains &c) {
            usedModel = m;
            // value(0) gives a default-constructed parameter set when no sets are passed, instead
            // of indexing out of range.
            usedGuesses = sets.value(0);
            ++runs;
            // The real run still follows, so the window sees the same results it would without the
            // hook.
            o.run(m, sets, c);
        });
    }
    // Clearing the hook on destruction keeps a dangling `this` out of later tests; a test declares
    // the object in a scope that ends before cleanup.
    ~capturedRun() { setOptimizerRunFunction(nullptr); }

    // Written by the run's worker; read once the page change that ran it has returned.
    model usedModel;
    parameters usedGuesses;
    int runs = 0;
};

// Fails with the group's content when it differs from the names and values given, every flag `flag`.
void verifyGroup(const parameterGroup &g, const QStringList &names, const QVector<double> &values, bool flag = true)
{
    // Count is compared first, then names in order, then values, then one flag per name; an empty
    // names list expects an empty group with no flags.
    QCOMPARE(g.count, names.size());
    QCOMPARE(g.names, names);
    QCOMPARE(g.values, values);
    QCOMPARE(g.interested, QVector<bool>(names.size(), flag));
}

// The indirect response at its steady state before the dose, for exact sensitivities: an oral dose into one linear
// compartment, dE/dt = KIN·(1 + SMAX·C/(SC50 + C)) − KOUT·E from E = KIN/KOUT. θ = ka (1/h), V (L), CL (L/h), KIN
// (effect units/h), SMAX, SC50 (mg/L), KOUT (1/h); states: depot and central (mg), effect.
struct steadyStateTurnover
{
    // Three states with the dose going into state 0, the depot; theta holds the seven values in
    // the order listed above.
    int states = 3;
    int dosedState = 0;
    std::vector<double> theta;

    // Templated on the number type, so the same equations serve every numeric type the
    // exact-sensitivity code evaluates them with.
    template <class T>
    void rhs(const T *p, const T *x, T *dxdt) const
    {
        // Depot drains at ka; the central amount gains what the depot loses and is cleared at
        // CL/V, with C = amount/V.
        dxdt[0] = -p[0] * x[0];
        dxdt[1] = p[0] * x[0] - p[2] / p[1] * x[1];
        const T C = x[1] / p[1];
        dxdt[2] = p[3] * (1.0 + p[4] * C / (p[5] + C)) - p[6] * x[2];
    }
    template <class T>
    void initial(const T *p, T *x) const
    {
        // Depot and central start empty; E starts at KIN/KOUT, where dE/dt is zero at C = 0:
        // KIN·(1 + 0) − KOUT·KIN/KOUT = 0. With KIN 10 and KOUT 0.5 that is 20.
        x[0] = x[1] = T{};
        x[2] = p[3] / p[6];
    }
    template <class T>
    void observe(const T *p, const T *x, T &C, T &E) const
    {
        C = x[1] / p[1];
        E = x[2];
    }
};

} // namespace

// Each test slot gets a fresh MainWindow from init and loses it in cleanup, so no state crosses
// from one test or data row to the next.
class tst_mainwindowstep1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routes_data();
    void routes();
    void pkModels_data();
    void pkModels();
    void effectCompartment();
    void interestRuleOfStepOne_data();
    void interestRuleOfStepOne();
    void builtInPdModels_data();
    void builtInPdModels();
    void userPdModelsKeepTheEditorText_data();
    void userPdModelsKeepTheEditorText();
    void promptKeepsTheModel();
    void onlyPkHidesAndFillsThePdInputs();
    void pdChoiceSwitchesPkOnlyInterestToPd();
    void modifyPdModel_data();
    void modifyPdModel();
    void modifyPdModelKeepsGuesses_data();
    void modifyPdModelKeepsGuesses();
    void formulaEdits_data();
    void formulaEdits();
    void formulaEditsKeepGuesses_data();
    void formulaEditsKeepGuesses();
    void odeEditsKeepGuesses();
    void sharedNamesAreOneParameter_data();
    void sharedNamesAreOneParameter();
    void initialEffect_data();
    void initialEffect();

private:
    // Both return references into window->designs, valid only while the window lives and its
    // designs are not reallocated.
    model &firstModel() { return window->designs[window->currentDesign].models[0]; }
    parameters &guesses() { return window->designs[window->currentDesign].parameterSets[0]; }

    MainWindow *window = nullptr;
};

void tst_mainwindowstep1::init()
{
    window = new MainWindow;
}

void tst_mainwindowstep1::cleanup()
{
    delete window;
    window = nullptr;
}

// One data row per entry of routeChoices, by index.
void tst_mainwindowstep1::routes_data()
{
    QTest::addColumn<int>("route");
    for (int r = 0; r < routeChoices().size(); ++r)
        QTest::newRow(qPrintable(QString("route %1").arg(r))) << r;
}

void tst_mainwindowstep1::routes()
{
    QFETCH(int, route);
    const routeChoice &choice = routeChoices()[route];

    // Come from another route, so that the prompt has a group to leave in place.
    chooseRoute(window, route == 2 ? 1 : 2);
    // Snapshots taken before the switch, for routes that leave the group or the preview alone.
    const parameterGroup before = guesses().administration;
    const experimentDesign previewBefore = window->plotDesign;
    chooseRoute(window, route);

    QCOMPARE(firstModel().route, route);
    QVERIFY(!widget<QWidget>(window, "_1_frame_2")->isHidden());
    const parameterGroup &g = guesses().administration;
    // A route either sets the administration group from its own names and guesses, every flag set,
    // or keeps the group the previous route left.
    if (choice.administration.setsGroup)
        verifyGroup(g, choice.administration.names, choice.administration.guesses);
    else
        verifyGroup(g, before.names, before.values);
    // The guess table in step 2 must list exactly the names of the group.
    QCOMPARE(headersOf(widget<QTableWidget>(window, "_2_0_tw_paraGuess")), g.names);

    const experimentDesign &preview = window->plotDesign;
    if (choice.resetsPreview) {
        // One dose of 10 at 0 over 1 h; observed from 0 to 9.9 h, each time a product, not a running sum.
        QVERIFY(preview.prepared);
        QCOMPARE(preview.doseTimes, QVector<double>{0.0});
        QCOMPARE(preview.doseAmounts, QVector<double>{10.0});
        QCOMPARE(preview.infusionDurations, QVector<double>{1.0});
        QCOMPARE(preview.observationTimes.size(), 100);
        // Exact equality checks that every time is i·0.1: at i = 10 adding 0.1 ten times gives
        // 0.9999999999999999, while 10·0.1 gives 1.0.
        for (int i = 0; i < 100; ++i)
            QVERIFY(preview.observationTimes[i] == i * 0.1);
    } else {
        // A route that keeps the preview must leave its times and doses as they were.
        QCOMPARE(preview.observationTimes, previewBefore.observationTimes);
        QCOMPARE(preview.doseAmounts, previewBefore.doseAmounts);
    }
}

// One data row per PK model index from pkModelChoices.
void tst_mainwindowstep1::pkModels_data()
{
    QTest::addColumn<int>("pkModel");
    for (int k = 0; k < pkModelChoices().size(); ++k)
        QTest::newRow(qPrintable(QString("PK model %1").arg(k))) << k;
}

void tst_mainwindowstep1::pkModels()
{
    QFETCH(int, pkModel);
    const pkModelChoice &choice = pkModelChoices()[pkModel];

    chooseRoute(window, 1);
    // The previous PK model always differs from the one under test, so the switch is a real
    // change.
    choosePkModel(window, pkModel == 1 ? 2 : 1);
    const parameterGroup before = guesses().pk;
    choosePkModel(window, pkModel);

    const model &m = firstModel();
    QCOMPARE(m.pkModel, pkModel);
    // States and ODE flag come from the choice table, not from the number of names.
    QCOMPARE(m.pkStates, choice.states);
    QCOMPARE(m.pkOde, choice.ode);
    QVERIFY(!widget<QWidget>(window, "_1_frame_3")->isHidden());
    const parameterGroup &g = guesses().pk;
    if (choice.pk.setsGroup)
        verifyGroup(g, choice.pk.names, choice.pk.guesses);
    else
        verifyGroup(g, before.names, before.values);
    QCOMPARE(headersOf(widget<QTableWidget>(window, "_2_0_tw_paraGuess")), g.names);
}

void tst_mainwindowstep1::effectCompartment()
{
    // Ticking the box adds KE0 with guess 0.5, of interest; with no route or PK model chosen the
    // guess table holds that row alone.
    useEffectCompartment(window, true);
    QVERIFY(firstModel().effectCompartment);
    verifyGroup(guesses().effectCompartment, {"KE0"}, {0.5});
    QCOMPARE(headersOf(widget<QTableWidget>(window, "_2_0_tw_paraGuess")), QStringList{"KE0"});

    // Unticking empties the group entirely, and the table goes with it.
    useEffectCompartment(window, false);
    QVERIFY(!firstModel().effectCompartment);
    verifyGroup(guesses().effectCompartment, {}, {});
    QCOMPARE(widget<QTableWidget>(window, "_2_0_tw_paraGuess")->rowCount(), 0);
}

namespace {
// Actions applied after the interest choice; stored in the data table as int, and each value
// selects one case of the switch below.
enum stepOneAction { extravascularRoute, onePkModel, tickEffectCompartment, typeFormula, chooseEmax };
}

void tst_mainwindowstep1::interestRuleOfStepOne_data()
{
    // interest and interestAfter are indices of the interest combo box; group indexes
    // guesses().groups(), which these rows use as 0 for Ka, 1 for the PK group, 2 for KE0 and 3
    // for the PD group; flag is the expected interest of every parameter of that group.
    QTest::addColumn<int>("interest");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("interestAfter");

    // Ka is a PK parameter, so under "PD only" it is added not of interest, and the choice stays.
    QTest::newRow("Ka under PD only") << int(interestPdOnly) << int(extravascularRoute) << 0 << false
                                      << int(interestPdOnly);
    QTest::newRow("Ka under PK only") << int(interestPkOnly) << int(extravascularRoute) << 0 << true
                                      << int(interestPkOnly);
    QTest::newRow("PK under PD only") << int(interestPdOnly) << int(onePkModel) << 1 << false << int(interestPdOnly);
    QTest::newRow("KE0 under PK only") << int(interestPkOnly) << int(tickEffectCompartment) << 2 << false
                                       << int(interestPkOnly);
    QTest::newRow("KE0 under PD only") << int(interestPdOnly) << int(tickEffectCompartment) << 2 << true
                                       << int(interestPdOnly);
    // A formula rebuilds the PD group with the choice in force, not with every flag set.
    QTest::newRow("formula under PK only") << int(interestPkOnly) << int(typeFormula) << 3 << false
                                           << int(interestPkOnly);
    QTest::newRow("formula under all") << int(interestAll) << int(typeFormula) << 3 << true << int(interestAll);
    // A PD model is chosen to be of use: "PK parameters only" gives way to "PD parameters only".
    QTest::newRow("Emax under PK only") << int(interestPkOnly) << int(chooseEmax) << 3 << true
                                        << int(interestPdOnly);
    QTest::newRow("Emax under PK only, PK side") << int(interestPkOnly) << int(chooseEmax) << 1 << false
                                                 << int(interestPdOnly);
}

// Starts from route 1, PK model 2 and a user function, so each action changes something already
// set and the rule is tested on a rebuild.
void tst_mainwindowstep1::interestRuleOfStepOne()
{
    QFETCH(int, interest);
    QFETCH(int, action);
    QFETCH(int, group);
    QFETCH(bool, flag);
    QFETCH(int, interestAfter);

    chooseRoute(window, 1);
    choosePkModel(window, 2);
    QVERIFY(choosePdModel(window, userFunctionItem));
    chooseParametersOfInterest(window, interest);
    switch (action) {
    case extravascularRoute:
        chooseRoute(window, 2);
        break;
    case onePkModel:
        choosePkModel(window, 1);
        break;
    case tickEffectCompartment:
        useEffectCompartment(window, true);
        break;
    case typeFormula:
        typePdFormula(window, "EMAX*C/(EC50+C)");
        break;
    case chooseEmax:
        QVERIFY(choosePdModel(window, "Emax"));
        break;
    }
    // The combo index is compared with the enum value directly, so the enum values must match the
    // order of the combo's items.
    QCOMPARE(widget<QComboBox>(window, "_2_0_cb_paraInterests")->currentIndex(), interestAfter);
    const parameterGroup &g = *guesses().groups()[group];
    // Guards against an empty group, whose empty flag vector would match any expected flag.
    QVERIFY(g.count > 0);
    QCOMPARE(g.interested, QVector<bool>(g.count, flag));
}

void tst_mainwindowstep1::builtInPdModels_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("baseline");

    // The effect before any dose, from the function at concentration 0 with the first guesses 0.766, 1.532,
    // 2.298. A baseline that is not a number (the log of 0) is stored as 0.
    const QHash<QString, double> baselines = {
        {onlyPkItemText, 0.0},
        {"IC50 with hill coefficient with IMAX=100", 100.0},
        {"IC50 with IMAX=100", 100.0},
        {"IC50 with hill coefficient", formulaGuess(3)},
        {"IC50", formulaGuess(2)},
        {"Emax", 0.0},
        {"Sigmoid Emax (Emax with a hill coefficient)", 0.0},
        {"Linear", 0.0},
        {"Linear with baseline", formulaGuess(2)},
        {"Log Linear", 0.0},
        {"Log Linear with baseline", 0.0},
        {"Receptor Occupancy model", 0.0},
        {"Emax with Emax=1", 0.0},
    };
    // Only built-in entries get rows; the user models are tested further down.
    for (const pdCatalogueEntry &e : pdCatalogue()) {
        if (e.kind == pdChoiceKind::builtIn)
            QTest::newRow(qPrintable(e.itemText)) << e.itemText << baselines.value(e.itemText, -1.0);
    }
}

void tst_mainwindowstep1::builtInPdModels()
{
    QFETCH(QString, item);
    QFETCH(double, baseline);
    // The catalogue must hold the item, or the dereference fails.
    const pdCatalogueEntry &entry = *pdCatalogueEntryOf(item);
    const bool onlyPk = item == onlyPkItemText;

    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, item));

    const model &m = firstModel();
    QCOMPARE(m.pdModel, entry.code);
    QCOMPARE(m.pdKind, entry.pdKind);
    QCOMPARE(m.pdStates, 1);
    QCOMPARE(m.pdOde, entry.ode);
    QVERIFY(!m.userFormula);
    QCOMPARE(m.pdFormulaText, entry.formula);
    // "Modify PD model" makes it the user's formula, which leaving step 1 checks.
    if (!onlyPk)
        QCOMPARE(formulaParser::wellFormednessProblem(entry.formula), QString());
    // Function pointers are compared for identity with the catalogue entry.
    QVERIFY(m.pdFunction == entry.function);
    QVERIFY(m.pdDerivative == entry.derivative);
    verifyGroup(guesses().pd, entry.pdNames, formulaGuesses(entry.pdNames.size()));
    // The first three formula variables are skipped; the PD parameters follow them in the order of
    // the catalogue's names.
    QCOMPARE(m.pdFormula.variables.mid(3), entry.pdNames);
    QCOMPARE(m.pdInitial, QVector<double>{baseline});

    QCOMPARE(widget<QTextEdit>(window, "textEdit_2")->toPlainText(), entry.formula);
    // Built-in models show "0" as E(t=0).
    QCOMPARE(widget<QTextEdit>(window, "textEdit_3")->toPlainText(), QStringLiteral("0"));
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), entry.pdNames.join(' '));
    QCOMPARE(widget<QLabel>(window, "label_2")->text(), entry.ode ? QStringLiteral("dE/dt=") : QStringLiteral("E="));
    // Built-in formulas cannot be edited in place; the editors and labels are disabled.
    for (const char *name : {"textEdit_2", "textEdit_3", "label_2", "label_3"})
        QVERIFY2(!widget<QWidget>(window, name)->isEnabled(), name);
    // The E(t=0) editor and its label are shown only for ODE models.
    QCOMPARE(widget<QWidget>(window, "textEdit_3")->isHidden(), !entry.ode);
    QCOMPARE(widget<QWidget>(window, "label_3")->isHidden(), !entry.ode);
    // The modify button is shown for every built-in item, only-PK included, while the PD frame and
    // plot are hidden for only-PK alone.
    QVERIFY(!widget<QWidget>(window, "_1_modifyPDModel")->isHidden());
    QCOMPARE(widget<QWidget>(window, "_1_frame_4")->isHidden(), onlyPk);
    QCOMPARE(widget<QWidget>(window, "PD_plot")->isHidden(), onlyPk);
}

void tst_mainwindowstep1::userPdModelsKeepTheEditorText_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("ode");
    QTest::newRow("function") << userFunctionItem << false;
    QTest::newRow("ODE") << userOdeItem << true;
}

void tst_mainwindowstep1::userPdModelsKeepTheEditorText()
{
    QFETCH(QString, item);
    QFETCH(bool, ode);
    const pdCatalogueEntry &entry = *pdCatalogueEntryOf(item);

    chooseRoute(window, 2);
    choosePkModel(window, 1);
    // Emax first, so the editor already holds Emax's formula when the user item takes it over.
    QVERIFY(choosePdModel(window, "Emax"));
    QVERIFY(choosePdModel(window, item));

    const model &m = firstModel();
    QCOMPARE(m.pdModel, entry.code);
    QCOMPARE(m.pdKind, entry.pdKind);
    QCOMPARE(m.pdStates, 1);
    QCOMPARE(m.pdOde, ode);
    QVERIFY(m.userFormula);
    // The editor's formula names the parameters, which keep what they held.
    verifyGroup(guesses().pd, {"EC50", "EMAX"}, formulaGuesses(2));
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), QStringLiteral("EC50 EMAX"));

    QCOMPARE(widget<QTextEdit>(window, "textEdit_2")->toPlainText(), QStringLiteral("(C/(EC50+C))*EMAX"));
    QCOMPARE(widget<QLabel>(window, "label_2")->text(), ode ? QStringLiteral("dE/dt=") : QStringLiteral("E="));
    for (const char *name : {"textEdit_2", "textEdit_3", "label_2", "label_3"})
        QVERIFY2(widget<QWidget>(window, name)->isEnabled(), name);
    QCOMPARE(widget<QWidget>(window, "textEdit_3")->isHidden(), !ode);
    QCOMPARE(widget<QWidget>(window, "label_3")->isHidden(), !ode);
    // The modify button only makes sense for a built-in model and is hidden for user ones.
    QVERIFY(widget<QWidget>(window, "_1_modifyPDModel")->isHidden());
    QVERIFY(!widget<QWidget>(window, "_1_frame_4")->isHidden());
}

void tst_mainwindowstep1::promptKeepsTheModel()
{
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, "Emax"));
    // Choosing the prompt item changes the model code and nothing else: kind, function, PD group,
    // frame and button stay as Emax left them.
    QVERIFY(choosePdModel(window, "Select Pharmacodynamics Model"));

    // Only the code says that nothing is chosen, so that leaving step 1 is refused.
    const model &m = firstModel();
    QCOMPARE(m.pdModel, 0);
    QCOMPARE(m.pdKind, QStringLiteral("Emax"));
    QVERIFY(m.pdFunction == pdEmax);
    verifyGroup(guesses().pd, {"EC50", "EMAX"}, formulaGuesses(2));
    QVERIFY(!widget<QWidget>(window, "_1_frame_4")->isHidden());
    QVERIFY(!widget<QWidget>(window, "_1_modifyPDModel")->isHidden());
}

void tst_mainwindowstep1::onlyPkHidesAndFillsThePdInputs()
{
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    // The box is ticked first, so that the only-PK choice is seen to untick it and remove KE0.
    useEffectCompartment(window, true);
    QVERIFY(choosePdModel(window, onlyPkItemText));

    const QStringList pdInputs = {"checkBox", "label_29", "_2_0_cb_confGuess_PD", "label_31", "label_30",
                                  "_2_0_cb_paraInterests", "label_20", "label_26", "_2_0_te_PD_LOQ",
                                  "_2_0_te_PD_merror", "_2_0_cb_PD_merror_kind"};
    for (const QString &name : pdInputs)
        QVERIFY2(widget<QWidget>(window, qPrintable(name))->isHidden(), qPrintable(name));

    // A hidden KE0 would act on nothing: the box is unticked and its parameter gone.
    QVERIFY(!widget<QCheckBox>(window, "checkBox")->isChecked());
    QVERIFY(!firstModel().effectCompartment);
    QCOMPARE(guesses().effectCompartment.count, 0);
    QCOMPARE(headersOf(widget<QTableWidget>(window, "_2_0_tw_paraGuess")), (QStringList{"Ka", "V", "CL"}));

    auto *pdLevel = widget<QComboBox>(window, "_2_0_cb_confGuess_PD");
    auto *interest = widget<QComboBox>(window, "_2_0_cb_paraInterests");
    QCOMPARE(pdLevel->currentText(), QStringLiteral("certain"));
    QCOMPARE(interest->currentText(), QStringLiteral("all parameters"));
    // Choices made from code count as real ones: their prompts are gone.
    QCOMPARE(pdLevel->count(), 11);
    QCOMPARE(interest->count(), 3);
    QCOMPARE(widget<QLineEdit>(window, "_2_0_te_PD_LOQ")->text(), QStringLiteral("1"));
    QCOMPARE(widget<QLineEdit>(window, "_2_0_te_PD_merror")->text(), QStringLiteral("10"));
    // With PD LOQ hidden, the focus chain goes from PK LOQ straight to PK merror; once a PD model
    // is chosen PD LOQ comes back between them.
    QCOMPARE(widget<QWidget>(window, "_2_0_te_PK_LOQ")->nextInFocusChain(), widget<QWidget>(window, "_2_0_te_PK_merror"));
    QCOMPARE(widget<QWidget>(window, "_2_0_te_PK_merror")->nextInFocusChain(),
             widget<QWidget>(window, "_2_0_te_PD_merror"));

    // The PK level is the last choice missing for the residual-error frame, and the PK inputs all that the
    // residual errors need.
    QVERIFY(widget<QWidget>(window, "_2_frame_3")->isHidden());
    chooseConfidence(window, 3, 0);
    QVERIFY(!widget<QWidget>(window, "_2_frame_3")->isHidden());
    // nullptr leaves the hidden PD inputs as filled in above; their defaults give the PD SDs
    // checked below, and an empty problem text means step 2 accepts the entries.
    enterResidualErrors(window, {"0.05", "10", true}, nullptr);
    const model &m = firstModel();
    QCOMPARE(m.pkPropSd, 0.1);
    QCOMPARE(m.pkAddSd, 0.05);
    QCOMPARE(m.pdPropSd, 0.0);
    QCOMPARE(m.pdAddSd, 10.0);
    QCOMPARE(window->stepTwoInputProblem().text, QString());

    // Any PD model brings the inputs back, the effect compartment box unticked still.
    QVERIFY(choosePdModel(window, "Emax"));
    for (const QString &name : pdInputs)
        QVERIFY2(!widget<QWidget>(window, qPrintable(name))->isHidden(), qPrintable(name));
    QVERIFY(!widget<QCheckBox>(window, "checkBox")->isChecked());
    QCOMPARE(widget<QWidget>(window, "_2_0_te_PK_LOQ")->nextInFocusChain(), widget<QWidget>(window, "_2_0_te_PD_LOQ"));
    QCOMPARE(widget<QWidget>(window, "_2_0_te_PD_LOQ")->nextInFocusChain(), widget<QWidget>(window, "_2_0_te_PK_merror"));
    QCOMPARE(widget<QWidget>(window, "_2_0_te_PK_merror")->nextInFocusChain(),
             widget<QWidget>(window, "_2_0_te_PD_merror"));
    QVERIFY(!widget<QWidget>(window, "PD_plot")->isHidden());
}

void tst_mainwindowstep1::pdChoiceSwitchesPkOnlyInterestToPd()
{
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, "Emax"));
    chooseParametersOfInterest(window, interestPkOnly);
    // Choosing another PD model while "PK parameters only" is in force switches the choice to "PD
    // parameters only"; the PK group holds V and CL here, Ka being in the administration group,
    // and both lose their interest.
    QVERIFY(choosePdModel(window, "Linear"));
    QCOMPARE(widget<QComboBox>(window, "_2_0_cb_paraInterests")->currentText(), QStringLiteral("PD parameters only"));
    QCOMPARE(guesses().pk.interested, (QVector<bool>{false, false}));
}

void tst_mainwindowstep1::modifyPdModel_data()
{
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("userItem");
    // Each built-in model pairs with the user item of its own kind: Emax, a function, and Receptor
    // Occupancy, an ODE.
    QTest::newRow("function") << "Emax" << userFunctionItem;
    QTest::newRow("ODE") << "Receptor Occupancy model" << userOdeItem;
}

void tst_mainwindowstep1::modifyPdModel()
{
    QFETCH(QString, builtIn);
    QFETCH(QString, userItem);

    chooseRoute(window, 1);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, builtIn));
    const QString formula = pdCatalogueEntryOf(builtIn)->formula;
    // The button must switch the combo box to the user item, keep the kind from the catalogue and
    // enable the editor with the built-in formula.
    widget<QPushButton>(window, "_1_modifyPDModel")->click();

    QCOMPARE(widget<QComboBox>(window, "comboBox_3")->currentText(), userItem);
    QCOMPARE(firstModel().pdKind, pdCatalogueEntryOf(userItem)->pdKind);
    QVERIFY(firstModel().userFormula);
    // The built-in formula is the start of the user's own model.
    auto *editor = widget<QTextEdit>(window, "textEdit_2");
    QCOMPARE(editor->toPlainText(), formula);
    QVERIFY(editor->isEnabled());
    QVERIFY(widget<QWidget>(window, "_1_modifyPDModel")->isHidden());
}

void tst_mainwindowstep1::modifyPdModelKeepsGuesses_data()
{
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QStringList>("typed");        // the PD guesses typed for the built-in model
    QTest::addColumn<QString>("formulaEdit");      // the user's formula afterwards; empty for none
    QTest::addColumn<QString>("initialEdit");      // the user's E(t=0) afterwards; empty for none
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("effectAtC2");        // E, or dE/dt, at C = 2 and E = 0 with these values
    QTest::addColumn<double>("initial");           // the effect at time 0

    const QStringList emax = {"EC50", "EMAX"};
    // Emax at C = 2 with EC50 2 and EMAX 100: C/(EC50 + C)·EMAX = 2/4·100 = 50.
    QTest::newRow("Emax, nothing edited") << "Emax" << QStringList{"2", "100"} << "" << "" << emax
                                          << QVector<double>{2, 100} << 50.0 << 0.0;
    // BASE is new, so it gets the default for the third name, and the effect at C = 2 becomes 50 +
    // formulaGuess(3).
    QTest::newRow("Emax, a term added") << "Emax" << QStringList{"2", "100"} << "(C/(EC50+C))*EMAX+BASE" << ""
                                        << QStringList{"EC50", "EMAX", "BASE"}
                                        << QVector<double>{2, 100, formulaGuess(3)} << 50 + formulaGuess(3)
                                        << formulaGuess(3);
    // Reordering changes the order of names and values together; each name keeps its own guess.
    QTest::newRow("Emax, reordered") << "Emax" << QStringList{"2", "100"} << "EMAX*C/(EC50+C)" << ""
                                     << QStringList{"EMAX", "EC50"} << QVector<double>{100, 2} << 50.0 << 0.0;
    const QStringList ro = {"KON", "KOFF"};
    QTest::newRow("receptor occupancy, nothing edited") << "Receptor Occupancy model" << QStringList{"3", "0.5"}
                                                        << "" << "" << ro << QVector<double>{3, 0.5} << 600.0
                                                        << 0.0;
    QTest::newRow("receptor occupancy, E(t=0) with a parameter")
        << "Receptor Occupancy model" << QStringList{"3", "0.5"} << "" << "BASE" << QStringList{"KON", "KOFF", "BASE"}
        << QVector<double>{3, 0.5, formulaGuess(3)} << 600.0 << formulaGuess(3);
}

// "Modify PD model" turns the built-in model into the user's own; the guesses typed for it stay in step 2 and are
// those a run uses, with or without an edit of the formulas.
void tst_mainwindowstep1::modifyPdModelKeepsGuesses()
{
    QFETCH(QString, builtIn);
    QFETCH(QStringList, typed);
    QFETCH(QString, formulaEdit);
    QFETCH(QString, initialEdit);
    QFETCH(QStringList, names);
    QFETCH(QVector<double>, values);
    QFETCH(double, effectAtC2);
    QFETCH(double, initial);

    // The first three typed values go to Ka, V and CL in rows 0 to 2; the PD guesses follow from
    // row 3.
    enterGuesses(window, builtIn, QString(), QString(), 0, QStringList{"1", "10", "2"} + typed);
    widget<QPushButton>(window, "_1_modifyPDModel")->click();
    if (!formulaEdit.isEmpty())
        typePdFormula(window, formulaEdit);
    if (!initialEdit.isEmpty())
        typeInitialEffect(window, initialEdit);
    // Leaving step 1 must succeed with the user model, which the check of the page index below
    // confirms.
    evaluatedStudy::goToStep(window, 2);

    QCOMPARE(widget<QToolBox>(window, "toolBox")->currentIndex(), 1);
    verifyGroup(guesses().pd, names, values);
    QStringList shown;
    // Guesses are shown with six significant digits, so 0.5 reads "0.5" and 100 reads "100".
    for (double v : values)
        shown << QString::number(v, 'g', 6);
    QCOMPARE(guessTexts(widget<QTableWidget>(window, "_2_0_tw_paraGuess"), 3), shown);

    // Scoped to this test, so the hook is removed when the test returns.
    const capturedRun run;
    chooseConfidence(window, 2, 2);
    chooseParametersOfInterest(window, interestAll);
    const measurementError pd{"1", "2", false};
    enterResidualErrors(window, {"0.05", "10", true}, &pd);
    runAnswers answers;
    // One dose of 100 at time 0 starts a single run through the hook.
    evaluatedStudy::evaluate(window, answers, {{"0", "100"}});

    QCOMPARE(run.runs, 1);
    QVERIFY(run.usedModel.userFormula);
    verifyGroup(run.usedGuesses.pd, names, values);
    // Evaluated at t = 0, C = 2 and E = 0 with the guesses the run received.
    QCOMPARE(run.usedModel.pdFormula.evaluateModel(0.0, 2.0, {0.0}, run.usedGuesses), effectAtC2);
    QCOMPARE(run.usedModel.pdInitial, QVector<double>{initial});
}

void tst_mainwindowstep1::formulaEdits_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("effectAtC2");   // E = 0, the guesses k × 0.766

    // Names are upper-cased and listed in order of first appearance, so EMAX takes formulaGuess(1)
    // and EC50 formulaGuess(2): E = g1·2/(g2 + 2).
    QTest::newRow("lower case, first appearance")
        << "emax*c/(ec50+c)" << QStringList{"EMAX", "EC50"} << formulaGuess(1) * 2 / (formulaGuess(2) + 2);
    // With E = 0 the rate is KIN alone, formulaGuess(1).
    QTest::newRow("rate with the effect") << "Kin - Kout*E" << QStringList{"KIN", "KOUT"} << formulaGuess(1);
    // An empty formula has no names and evaluates to 0.
    QTest::newRow("empty") << "" << QStringList{} << 0.0;
}

void tst_mainwindowstep1::formulaEdits()
{
    QFETCH(QString, formula);
    QFETCH(QStringList, names);
    QFETCH(double, effectAtC2);

    chooseRoute(window, 1);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, userFunctionItem));
    // A formula with other names comes first, so none of its guesses can carry over to the names
    // under test.
    typePdFormula(window, "SLOPE*C+BASE+EXTRA");
    // Seeding with 7 and drawing once moves the generator away from seed 0; the check at the end
    // can only pass if the edit itself reset it.
    vuvizSrand(7);
    vuvizRand();
    typePdFormula(window, formula);

    const model &m = firstModel();
    QCOMPARE(m.pdFormulaText, formula);
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), names.join(' '));
    verifyGroup(guesses().pd, names, formulaGuesses(names.size()));
    QCOMPARE(m.pdInitial, QVector<double>{0.0});
    QCOMPARE(m.pdFormula.evaluateModel(0.0, 2.0, {0.0}, guesses()), effectAtC2);

    // Each edit restarts the generator at seed 0.
    const int drawn = vuvizRand();
    vuvizSrand(0);
    QCOMPARE(drawn, vuvizRand());
}

void tst_mainwindowstep1::formulaEditsKeepGuesses_data()
{
    // Each string is the whole editor text after one change, applied in order.
    QTest::addColumn<QStringList>("edits");  // the editor's text after each key or paste
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVector<double>>("values");

    // The guesses typed for (C/(EC50+C))*EMAX are EC50 2 and EMAX 100.
    const QStringList kept = {"EC50", "EMAX"};
    QTest::newRow("blank added") << QStringList{"(C/(EC50+C))*EMAX "} << kept << QVector<double>{2, 100};
    // EC5 is a new name in first place and gets formulaGuess(1); EMAX keeps 100.
    QTest::newRow("renamed") << QStringList{"(C/(EC5+C))*EMAX"} << QStringList{"EC5", "EMAX"}
                             << QVector<double>{formulaGuess(1), 100};
    QTest::newRow("reordered") << QStringList{"EMAX*C/(EC50+C)"} << QStringList{"EMAX", "EC50"}
                               << QVector<double>{100, 2};
    QTest::newRow("term added") << QStringList{"(C/(EC50+C))*EMAX+BASE"} << QStringList{"EC50", "EMAX", "BASE"}
                                << QVector<double>{2, 100, formulaGuess(3)};
    QTest::newRow("name dropped") << QStringList{"C*EMAX"} << QStringList{"EMAX"} << QVector<double>{100};
    // The first edit drops EMAX, yet its guess of 100 comes back when the name returns, so a guess
    // outlives edits that drop its name for a while.
    QTest::newRow("last letter typed again") << QStringList{"(C/(EC50+C))*EMA", "(C/(EC50+C))*EMAX"} << kept
                                             << QVector<double>{2, 100};
    // Same for EC50 through three intermediate names: its guess of 2 is found again at the end.
    QTest::newRow("selection typed over")
        << QStringList{"(C/(E+C))*EMAX", "(C/(EC+C))*EMAX", "(C/(EC5+C))*EMAX", "(C/(EC50+C))*EMAX"} << kept
        << QVector<double>{2, 100};
}

// The user's guesses outlive edits of the formula that keep their names, in the record and in step 2.
void tst_mainwindowstep1::formulaEditsKeepGuesses()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, names);
    QFETCH(QVector<double>, values);

    // The PD guesses 2 and 100 go to rows 3 and 4, after Ka, V and CL.
    enterGuesses(window, userFunctionItem, "(C/(EC50+C))*EMAX", QString(), 3, {"2", "100"});
    for (const QString &edit : edits)
        typePdFormula(window, edit);
    verifyGroup(guesses().pd, names, values);
    auto *steps = widget<QToolBox>(window, "toolBox");
    // Step 2 is opened again to check the table as well as the record.
    steps->setCurrentIndex(1);

    QCOMPARE(steps->currentIndex(), 1);
    verifyGroup(guesses().pd, names, values);
    QStringList shown;
    for (double v : values)
        shown << QString::number(v, 'g', 6);
    QCOMPARE(guessTexts(widget<QTableWidget>(window, "_2_0_tw_paraGuess"), 3), shown);
}

// A user ODE lists the parameters of E(t=0) after those of dE/dt; an edit of either keeps every guess whose name
// stays, and E(t=0) reads its own.
void tst_mainwindowstep1::odeEditsKeepGuesses()
{
    // KIN 3, KOUT 40 and BASE 7, typed in the order the table lists them.
    enterGuesses(window, userOdeItem, "KIN-KOUT*E", "BASE", 3, {"3", "40", "7"});
    // Only blanks change, so all three guesses stay.
    typePdFormula(window, "KIN - KOUT*E");
    verifyGroup(guesses().pd, {"KIN", "KOUT", "BASE"}, {3, 40, 7});
    // E(t=0) reads BASE's guess: 7·2 = 14.
    typeInitialEffect(window, "BASE*2");
    verifyGroup(guesses().pd, {"KIN", "KOUT", "BASE"}, {3, 40, 7});
    QCOMPARE(firstModel().pdInitial, QVector<double>{14.0});
    // BASE is gone and B0 is new, third in the list, so it takes formulaGuess(3) and E(t=0) equals
    // that guess.
    typeInitialEffect(window, "B0");
    verifyGroup(guesses().pd, {"KIN", "KOUT", "B0"}, {3, 40, formulaGuess(3)});
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), QStringLiteral("KIN KOUT B0"));
    QCOMPARE(firstModel().pdInitial, QVector<double>{formulaGuess(3)});
}

void tst_mainwindowstep1::sharedNamesAreOneParameter_data()
{
    QTest::addColumn<int>("solver");
    // The value is the index chosen in the step-4 ODE solver combo box; the row name gives the
    // solver.
    QTest::newRow("runge_kutta_dopri5") << 0;
    QTest::newRow("rosenbrock4") << 1;
}

// An indirect response whose baseline is its steady state names KIN and KOUT in both formulas: each is one parameter,
// listed, guessed and estimated once, and both formulas read its guess. The evaluation's relative standard errors
// match exact ones to 1 %.
void tst_mainwindowstep1::sharedNamesAreOneParameter()
{
    QFETCH(int, solver);
    using namespace evaluatedStudy;
    using namespace scheduleInput;
    runAnswers answers;
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, userOdeItem));
    // KIN and KOUT appear in both formulas, yet each must become one parameter.
    typePdFormula(window, "KIN*(1+SMAX*C/(SC50+C))-KOUT*E");
    typeInitialEffect(window, "KIN/KOUT");
    goToStep(window, 2);
    QCOMPARE(widget<QToolBox>(window, "toolBox")->currentIndex(), 1);

    // Seven names, each once, in the order of the guess table.
    const QStringList names = {"Ka", "V", "CL", "KIN", "SMAX", "SC50", "KOUT"};
    QCOMPARE(headersOf(widget<QTableWidget>(window, "_2_0_tw_paraGuess")), names);
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), QStringLiteral("KIN SMAX SC50 KOUT"));
    typeGuesses(window, {"1", "10", "2", "10", "2", "2", "0.5"});
    // E(t=0) = KIN/KOUT = 10/0.5 = 20; raising KIN to 12 gives 24, showing that the initial
    // formula reads the table's guess. KIN is then set back to 10 to match the exact reference.
    QCOMPARE(firstModel().pdInitialValue(guesses()), 20.0);
    typeGuess(window, 3, "12");
    QCOMPARE(firstModel().pdInitialValue(guesses()), 24.0);
    typeGuess(window, 3, "10");
    chooseConfidence(window, 0, 0);
    chooseParametersOfInterest(window, 0);
    const measurementError pd{"0.01", "1", false};
    enterResidualErrors(window, {"0.01", "10", true}, &pd);

    goToStep(window, 3);
    // Evaluation only, at ten observation times after one dose of 100 at time 0.
    choose(window, evaluateOnly);
    const QVector<double> times = {0.5, 1, 2, 4, 6, 8, 12, 24, 36, 48};
    QVector<QStringList> rows;
    for (double t : times)
        rows << QStringList{QString::number(t)};
    typeRows(observationTable(window), rows);
    typeRows(doseTable(window), {{"0", "100"}});
    goToStep(window, 4);
    widget<QComboBox>(window, "_4_6_cb_odeSolver")->setCurrentIndex(solver);
    goToStep(window, 5);
    const experimentDesign &design = window->designs[window->currentDesign].constraints.design;
    // The collected answer texts become the failure message, to show why evaluation failed.
    QVERIFY2(design.evaluated && !design.illConditioned, qPrintable(answers.texts.join('\n')));

    // One column per name in the step-5 tables.
    QCOMPARE(widget<QTableWidget>(window, "_4_1_tb_cv")->columnCount(), names.size());
    QCOMPARE(widget<QTableWidget>(window, "_5_2_tb_FIM")->columnCount(), names.size());
    // The summary table has three columns besides one per parameter.
    QCOMPARE(widget<QTableWidget>(window, "_4_3_tb_numSummary")->columnCount(), names.size() + 3);

    const model &m = firstModel();
    // The reference uses the same doses and times and the SDs the window stored, with a tight
    // solver tolerance.
    referenceSchedule s;
    s.doseTimes = {0};
    s.doseAmounts = {100};
    s.observationTimes = times;
    s.pkAdd = m.pkAddSd;
    s.pkProp = m.pkPropSd;
    s.pdAdd = m.pdAddSd;
    s.pdProp = m.pdPropSd;
    s.absoluteTolerance = 1e-12;
    // Three states, dose into state 0, and theta in the order of the names: ka 1, V 10, CL 2, KIN
    // 10, SMAX 2, SC50 2, KOUT 0.5, the guesses typed above.
    const QVector<double> exact = exactRelativeErrors(steadyStateTurnover{3, 0, {1, 10, 2, 10, 2, 2, 0.5}}, s);
    QCOMPARE(design.relativeErrors.size(), exact.size());
    // The ratio must lie strictly within 1 %: 0.101 against an exact 0.100 gives 0.01 and fails.
    for (int i = 0; i < exact.size(); ++i)
        QVERIFY2(std::abs(design.relativeErrors[i] / exact[i] - 1) < 0.01,
                 qPrintable(QStringLiteral("%1: %2 against exact %3")
                                .arg(names[i])
                                .arg(design.relativeErrors[i], 0, 'g', 6)
                                .arg(exact[i], 0, 'g', 6)));
}

void tst_mainwindowstep1::initialEffect_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");

    // Values that are not finite are stored as 0: 1/0, 0/0 and 1e999, which overflows, as well as
    // an empty text.
    QTest::newRow("number") << "2.5" << 2.5;
    QTest::newRow("arithmetic") << "3*(1+1)" << 6.0;
    QTest::newRow("division by zero") << "1/0" << 0.0;
    QTest::newRow("zero over zero") << "0/0" << 0.0;
    QTest::newRow("overflowing number") << "1e999" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void tst_mainwindowstep1::initialEffect()
{
    QFETCH(QString, text);
    QFETCH(double, stored);

    chooseRoute(window, 1);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, userOdeItem));
    typePdFormula(window, "KIN-KOUT*E");
    // "7" first, so a stored 0 after the next edit can only come from that edit.
    typeInitialEffect(window, "7");
    typeInitialEffect(window, text);

    const model &m = firstModel();
    QCOMPARE(m.pdInitial, QVector<double>{stored});
    // The text is kept upper-cased.
    QCOMPARE(m.pdInitialFormula.text, text.toUpper());
    // Every non-empty text here, 1/0 included, still parses to a postfix form; only its value is
    // replaced.
    QVERIFY(!m.pdInitialFormula.postfix.isEmpty() || text.isEmpty());
}

// Builds the application object and runs every private slot with its data rows; the moc file is
// included because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(tst_mainwindowstep1)
#include "tst_mainwindowstep1.moc"
