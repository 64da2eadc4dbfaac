// Tests of the page change driven as a user drives the window: the leaving blocks of steps 1 to 3 with their returns
// and messages, entering steps 3 and 5, the question and its refusals, runs of every kind with their results, Cancel,
// worker failures, the working copies of the design list, and the re-run button.
#include "window/mainwindow.h"

#include "tests/commontest.h"
#include "tests/fixtures.h"
#include "tests/window/filedialogs.h"
#include "tests/window/runanswers.h"
#include "tests/window/scheduleinput.h"
#include "tests/window/studyinput.h"
#include "window/rundriver.h"

#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

using scheduleInput::choice;
using scheduleInput::choose;
using scheduleInput::doseTable;
using scheduleInput::evaluateOnly;
using scheduleInput::observationTable;
using scheduleInput::optimiseBoth;
using scheduleInput::optimiseDoses;
using scheduleInput::optimiseTimes;
using scheduleInput::typeCell;
using scheduleInput::typeRow;
using scheduleInput::typeRows;
using studyInput::widget;

namespace {

const QString observationScheduleText = QStringLiteral("The observation schedule has not been set properly.");
const QString dosingScheduleText = QStringLiteral("The dosing schedule has not been set properly.");
const QString timeBinText = QStringLiteral("The observation time bin has not been set properly.");
const QString illConditionedText = QStringLiteral(
        "The coefficient of Variations may not be accurate; however, the experimental design was reliably optimized."
        "  The FIM is illconditioned hence the inverse of FIM was not able to be calculated accurately.");
const QString singularText =
        QStringLiteral("Some of the parameters may not be identifiable.  The FIM appears to be numerically singular.");
const QString identifiabilityText = QStringLiteral(
        "There are not enough number of observations so the parameters cannot be identified.  We can run the "
        "optimization by fixing the uninterested parameters.  Go to Step 4 => Parameters of Interest : change [Use "
        "Ds criterion] to [Fix Uninterested Parameters].");

QToolBox *toolBox(MainWindow *window)
{
    return widget<QToolBox>(window, "toolBox");
}

void goToPage(MainWindow *window, int page)
{
    toolBox(window)->setCurrentIndex(page);
}

void setSpin(MainWindow *window, const char *name, int value)
{
    widget<QSpinBox>(window, name)->setValue(value);
}

void setCombo(MainWindow *window, const char *name, int index)
{
    widget<QComboBox>(window, name)->setCurrentIndex(index);
}

const designRecord &current(MainWindow *window)
{
    return window->designs[window->currentDesign];
}

QStringList comboItems(MainWindow *window, const char *name)
{
    auto *combo = widget<QComboBox>(window, name);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Steps 1 and 2 of the example study (extra-vascular doses, one compartment, Emax: Ka, V, CL, EC50, EMAX), drawn
// over `sets` parameter sets, left for step 3.
void enterStepsOneAndTwo(MainWindow *window, int sets)
{
    studyInput::enterExampleStudy(window);
    setSpin(window, "_4_0_sb_numPara", sets);
    goToPage(window, 1);
    goToPage(window, 2);
}

// Steps 1 and 2 of the example study with V typed as 0, on step 2; the answers so far forgotten.
void enterInvalidGuess(MainWindow *window, runAnswers &answers)
{
    studyInput::enterExampleStudy(window);
    goToPage(window, 1);
    studyInput::typeGuess(window, 1, "0");
    answers.texts.clear();
}

// Steps 1 and 2 of a study of oral doses into one compartment with the PD model `pdModel`, the guesses typed in the
// order Ka, V, CL and the PD parameters, all of them certain and of interest, PK error 10% with LOQ 0.05, PD error 2
// (absolute) with LOQ 1; left for step 3.
void enterCertainOralStudy(MainWindow *window, const QString &pdModel, const QStringList &guesses)
{
    studyInput::chooseRoute(window, 2);
    studyInput::choosePkModel(window, 1);
    studyInput::choosePdModel(window, pdModel);
    goToPage(window, 1);
    studyInput::typeGuesses(window, guesses);
    studyInput::chooseConfidence(window, 0, 0);
    studyInput::chooseParametersOfInterest(window, 0);
    const studyInput::measurementError pd{"1", "2", false};
    studyInput::enterResidualErrors(window, {"0.05", "10", true}, &pd);
    goToPage(window, 2);
}

// Steps 1 and 2 of a study of PK alone by `route` into PK model `pkModel` with the guesses typed in the order of the
// table, all of them certain and of interest, PK error 10% with LOQ 0.05; left for step 3.
void enterCertainPkStudy(MainWindow *window, int route, int pkModel, const QStringList &guesses)
{
    studyInput::chooseRoute(window, route);
    studyInput::choosePkModel(window, pkModel);
    studyInput::choosePdModel(window, QStringLiteral("Only PK (no PD model)"));
    goToPage(window, 1);
    studyInput::typeGuesses(window, guesses);
    studyInput::chooseConfidence(window, 0, 0);
    studyInput::chooseParametersOfInterest(window, 0);
    studyInput::enterResidualErrors(window, {"0.05", "10", true}, nullptr);
    goToPage(window, 2);
}

// A schedule of one dose at 0 h: 100 mg, or bounds 10 to 100 mg; six samples from 0.5 to 12 h, or `numObs`
// samples in the window 0 to 24 h.
void enterSchedule(MainWindow *window, choice mode, int numObs = 4)
{
    choose(window, mode);
    const bool times = mode == optimiseTimes || mode == optimiseBoth;
    const bool doses = mode == optimiseDoses || mode == optimiseBoth;
    if (times) {
        typeRows(observationTable(window), {{"0", "24"}});
        setSpin(window, "_3_0_sb_numObs", numObs);
    } else {
        typeRows(observationTable(window), {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    }
    typeRows(doseTable(window), {doses ? QStringList{"0", "10", "100"} : QStringList{"0", "100"}});
}

// Short searches, so that every kind of run ends quickly.
void shortSearches(MainWindow *window)
{
    setSpin(window, "_4_5_sb_numMaxIter", 4);
    setSpin(window, "_4_5_sb_numInIter", 20);
    setSpin(window, "_4_5_sb_numMaxDosePattern", 5);
    setSpin(window, "_4_4_sb_numDoseDisc", 4);
}

// A whole study evaluated or optimised by entering step 5 and answering the question.
void runStudy(MainWindow *window, choice mode, runAnswers &answers)
{
    enterStepsOneAndTwo(window, 3);
    shortSearches(window);
    enterSchedule(window, mode);
    goToPage(window, 3);
    answers.go = true;
    goToPage(window, 4);
}

// Counts the runs that reach the optimizer and gives a result made of the constraints' own design.
class countedRun
{
public:
    explicit countedRun(int sleepMs = 0)
    {
        setOptimizerRunFunction([this, sleepMs](designOptimizer &o, const model &, const QVector<parameters> &,
                                                const opt_constrains &c) {
            runs.fetch_add(1);
            QThread::msleep(sleepMs);
            o.constraints = c;
            o.result = c.design;
            o.result.criterion = 42.0;
            o.finished.store(true, std::memory_order_release);
        });
    }
    ~countedRun() { setOptimizerRunFunction(nullptr); }

    std::atomic<int> runs{0};
};

// Runs the optimizer as the window would and keeps the steps it counted.
class countingRealRun
{
public:
    countingRealRun()
    {
        setOptimizerRunFunction([this](designOptimizer &o, const model &m, const QVector<parameters> &sets,
                                       const opt_constrains &c) {
            o.run(m, sets, c);
            steps = o.progressCount.load();
        });
    }
    ~countingRealRun() { setOptimizerRunFunction(nullptr); }

    std::atomic<int> steps{-1};
};

} // namespace

class tst_pagechange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusalSpeaksOverTheStepAtFault_data();
    void refusalSpeaksOverTheStepAtFault();
    void formulasCheckedOnLeavingStepOne_data();
    void formulasCheckedOnLeavingStepOne();
    void loadedFormulaNotWellFormed();
    void leavingStepTwoRefused_data();
    void leavingStepTwoRefused();
    void stepFiveFromStepTwoWithInvalidParameters();
    void backToStepOneWithInvalidParameters();
    void goingBackSaysNothingOfALaterStep_data();
    void goingBackSaysNothingOfALaterStep();
    void leavingStepThreeRefused_data();
    void leavingStepThreeRefused();
    void leavingStepThreeWithInvalidParameters();
    void unstoredEntriesSurviveAVisitOfStepTwo();
    void userPdModelCompiledOnLeavingStepOne();
    void userPdOdeCompiledOnLeavingStepOne();
    void previewAfterStepThree();

    void questionOrIdentifiabilityMessage_data();
    void questionOrIdentifiabilityMessage();
    void runWithoutObservationsRefused();
    void searchPastTheMemoryRefused_data();
    void searchPastTheMemoryRefused();

    void runsThroughTheWindow_data();
    void runsThroughTheWindow();
    void doseSearchOnAnIntegratedModel_data();
    void doseSearchOnAnIntegratedModel();
    void warningsFollowTheStoredResult();
    void evaluationMatchesTheEngine();
    void cancelEndsALongOptimisation();
    void workerFailureKeepsTheRecord();
    void modelThatCannotBeSimulated_data();
    void modelThatCannotBeSimulated();
    void stiffModelNamesTheStiffSolver();
    void searchThatFindsNothingAddsNoDesign_data();
    void searchThatFindsNothingAddsNoDesign();
    void windowBlockedAndNoSecondRun();
    void workingCopiesAndDecline();
    void refusedAndFailedRunsLeaveNoRecord();
    void enteringStepThreeFollowsTheRecord();
    void routeChangedPastStepTwoLaysOutTheDoses();
    void stepThreeFromAnotherSelectedDesign();
    void workingCopyShownAfterDeclineOrDelete_data();
    void workingCopyShownAfterDeclineOrDelete();
    void rerunUsesTheStepFourSettings();
    void finishedRunLeavesNoTables();

private:
    MainWindow *window = nullptr;
};

void tst_pagechange::init()
{
    window = new MainWindow;
    window->show();
}

void tst_pagechange::cleanup()
{
    delete window;
    window = nullptr;
}

namespace {
// Where the user stands when choosing a page: the example study's steps stop short at what each refusal is about.
enum refusedStudy {
    nothingChosen,
    noPdModel,
    formulaNotWellFormed,
    windowWithoutEnd,
    noObservations,
    spacingLaysNoTime,
    tooFewForDs
};
}

void tst_pagechange::refusalSpeaksOverTheStepAtFault_data()
{
    QTest::addColumn<int>("study");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("page");        // behind the message, and where the user is left
    QTest::addColumn<QString>("focused"); // the input that takes the keyboard

    QTest::newRow("no route, step 2 chosen")
        << int(nothingChosen) << 1 << "Administration Route has not been selected." << 0 << "comboBox";
    QTest::newRow("no PD model, step 4 chosen")
        << int(noPdModel) << 3 << "PD Model has not been selected." << 0 << "comboBox_3";
    QTest::newRow("formula not well formed, step 3 chosen")
        << int(formulaNotWellFormed) << 2
        << "The PD formula \"C*/EMAX\" is not well formed: \"/\" has no left operand." << 0 << "textEdit_2";
    QTest::newRow("window without its end, step 4 chosen")
        << int(windowWithoutEnd) << 3 << timeBinText + " Observation Time Bin 1: End Time is empty." << 2
        << "_3_0_tb_obs_time";
    // Step 5 is not entered: its checks do not say it again.
    QTest::newRow("window without its end, step 5 chosen")
        << int(windowWithoutEnd) << 4 << timeBinText + " Observation Time Bin 1: End Time is empty." << 2
        << "_3_0_tb_obs_time";
    QTest::newRow("no observations, step 5 chosen")
        << int(noObservations) << 4
        << "The observation schedule cannot be optimized with 0 observations.  Go to Step 3 and set the Total Number "
           "of Observations."
        << 2 << "_3_0_sb_numObs";
    QTest::newRow("spacing that lays no time in the window, step 5 chosen")
        << int(spacingLaysNoTime) << 4
        << "There is no candidate observation time to choose from.  Go to Step 4 => Time Discretization and set the "
           "Number of Discrete Time or the Discrete Time Scale."
        << 3 << "_4_te_discreteTimeScale";
    QTest::newRow("too few observations for the Ds criterion, step 5 chosen")
        << int(tooFewForDs) << 4 << identifiabilityText << 3 << "_4_1_cb_focusCriterion";
}

// The step at fault is on screen when its message comes up, the user is left there, and the input at fault takes the
// keyboard; no run is asked for and no record is added.
void tst_pagechange::refusalSpeaksOverTheStepAtFault()
{
    QFETCH(int, study);
    QFETCH(int, chosen);
    QFETCH(QString, message);
    QFETCH(int, page);
    QFETCH(QString, focused);

    countedRun run;
    runAnswers answers;
    switch (study) {
    case nothingChosen:
        break;
    case noPdModel:
        studyInput::chooseRoute(window, 2);
        studyInput::choosePkModel(window, 1);
        break;
    case formulaNotWellFormed:
        studyInput::chooseRoute(window, 2);
        studyInput::choosePkModel(window, 1);
        studyInput::choosePdModel(window, QStringLiteral("PD model given by a function"));
        studyInput::typePdFormula(window, QStringLiteral("C*/EMAX"));
        break;
    case windowWithoutEnd:
        enterStepsOneAndTwo(window, 1);
        choose(window, optimiseTimes);
        typeRow(observationTable(window), 0, {"0"});
        setSpin(window, "_3_0_sb_numObs", 4);
        typeRows(doseTable(window), {{"0", "100"}});
        break;
    case noObservations:
    case tooFewForDs:
        enterStepsOneAndTwo(window, 1);
        setCombo(window, "_4_1_cb_focusCriterion", study == noObservations ? focusFixUninterested : focusDs);
        enterSchedule(window, optimiseTimes, study == noObservations ? 0 : 2);
        goToPage(window, 3);
        break;
    case spacingLaysNoTime:
        enterStepsOneAndTwo(window, 1);
        enterSchedule(window, optimiseTimes, 4);
        goToPage(window, 3);
        widget<QPlainTextEdit>(window, "_4_te_discreteTimeScale")->setPlainText("100");
        break;
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    answers.texts.clear();

    QList<int> pagesBehind;
    answers.look = [&] { pagesBehind << toolBox(window)->currentIndex(); };
    goToPage(window, chosen);
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(pagesBehind, QList<int>{page});
    QCOMPARE(toolBox(window)->currentIndex(), page);
    QCOMPARE(run.runs.load(), 0);
    QCOMPARE(window->designs.size(), 1);
    QVERIFY(!current(window).constraints.design.evaluated);
    // The window comes back to the front when the box has closed, as a window manager brings it.
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, qPrintable(focused)));
}

void tst_pagechange::formulasCheckedOnLeavingStepOne_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<bool>("effectCompartment");
    QTest::addColumn<QString>("formula");  // E=, or dE/dt= when an E(t=0) is given
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("message");  // none when step 1 may be left
    QTest::addColumn<QString>("focused");

    // Extra-vascular doses into one compartment: Ka, V and CL.
    const auto oral = [](const char *name) -> QTestData & { return QTest::newRow(name) << 2 << 1 << false; };
    const auto refusal = [](const char *kind, const char *formula, const char *problem) {
        return QStringLiteral("The %1 formula \"%2\" is not well formed: %3.").arg(kind, formula, problem);
    };
    oral("operator for an operand") << "C*/EMAX" << "" << refusal("PD", "C*/EMAX", "\"/\" has no left operand")
                                    << "textEdit_2";
    oral("parenthesis not closed")
        << "(C/(EC50+C)*EMAX" << "" << refusal("PD", "(C/(EC50+C)*EMAX", "\"(\" at character 1 has no \")\"")
        << "textEdit_2";
    oral("parenthesis not opened")
        << "EMAX*C/(EC50+C))" << "" << refusal("PD", "EMAX*C/(EC50+C))", "\")\" at character 16 has no \"(\"")
        << "textEdit_2";
    oral("term lost") << "EMAX*C+" << "" << refusal("PD", "EMAX*C+", "\"+\" has no right operand") << "textEdit_2";
    oral("function without argument")
        << "EMAX*EXP()" << "" << refusal("PD", "EMAX*EXP()", "\"EXP(\" has no argument") << "textEdit_2";
    oral("character outside the language")
        << "EMAX\u00d7C" << "" << refusal("PD", "EMAX\u00d7C", "\"\u00d7\" is not part of the formula language")
        << "textEdit_2";
    oral("operator missing") << "EMAX(C)" << ""
                             << refusal("PD", "EMAX(C)", "\"EMAX\" is followed by \"(\" without an operator")
                             << "textEdit_2";
    oral("empty") << "" << "" << refusal("PD", "", "it is empty") << "textEdit_2";
    oral("rate not well formed") << "KIN-*E" << "BASE" << refusal("dE/dt", "KIN-*E", "\"*\" has no left operand")
                                 << "textEdit_2";
    oral("initial effect not well formed")
        << "KIN-KOUT*E" << "BASE*" << refusal("E(t=0)", "BASE*", "\"*\" has no right operand") << "textEdit_3";
    oral("signs") << "-EMAX*-C/(EC50+C)+EXP(-K*C)" << "" << QString() << QString();
    oral("signs in an ODE") << "-KOUT*E+KIN" << "-1+BASE" << QString() << QString();

    const auto shared = [](const char *kind, const char *formula, const char *name, const char *group) {
        return QStringLiteral("The %1 formula \"%2\" names %3, which is already a parameter of the %4 group: give the "
                              "PD parameter a name of its own.")
                .arg(kind, formula, name, group);
    };
    oral("the volume of an oral one-compartment model")
        << "EMAX*C/(EC50+C)+V" << "" << shared("PD", "EMAX*C/(EC50+C)+V", "V", "PK") << "textEdit_2";
    oral("the absorption rate, typed in lower case")
        << "emax*c/(ec50+c)*ka" << "" << shared("PD", "emax*c/(ec50+c)*ka", "Ka", "administration") << "textEdit_2";
    oral("a clearance in the initial effect")
        << "KIN-KOUT*E" << "CL" << shared("E(t=0)", "CL", "CL", "PK") << "textEdit_3";
    oral("KE0 without the effect compartment") << "KE0*C" << "" << QString() << QString();
    oral("a name that begins with V") << "VMAX*C" << "" << QString() << QString();
    QTest::newRow("the effect-compartment rate")
        << 1 << 1 << true << "EMAX*C/(EC50+KE0)" << ""
        << shared("PD", "EMAX*C/(EC50+KE0)", "KE0", "effect-compartment") << "textEdit_2";
    QTest::newRow("a Michaelis-Menten parameter in another case")
        << 1 << 4 << false << "VM*C" << "" << shared("PD", "VM*C", "Vm", "PK") << "textEdit_2";
    QTest::newRow("an intercompartmental clearance in the rate of an ODE")
        << 1 << 2 << false << "KIN-Q1*E" << "BASE" << shared("dE/dt", "KIN-Q1*E", "Q1", "PK") << "textEdit_2";
    QTest::newRow("KA without oral doses") << 1 << 1 << false << "KA*C" << "" << QString() << QString();
}

// A formula that would compile into another model keeps the user on step 1 with its editor, told what and where; so
// does one that names a parameter of the administration, PK or effect-compartment group, which would give step 2 two
// rows of one name. Entering step 5 straight from step 1 refuses it the same way.
void tst_pagechange::formulasCheckedOnLeavingStepOne()
{
    QFETCH(int, route);
    QFETCH(int, pkModel);
    QFETCH(bool, effectCompartment);
    QFETCH(QString, formula);
    QFETCH(QString, initial);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    runAnswers answers;
    studyInput::chooseRoute(window, route);
    studyInput::choosePkModel(window, pkModel);
    studyInput::useEffectCompartment(window, effectCompartment);
    studyInput::choosePdModel(window, initial.isEmpty() ? QStringLiteral("PD model given by a function")
                                                        : QStringLiteral("PD model given by an ODE with an Initial Condition"));
    studyInput::typePdFormula(window, formula);
    if (!initial.isEmpty())
        studyInput::typeInitialEffect(window, initial);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    goToPage(window, 1);
    if (message.isEmpty()) {
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(toolBox(window)->currentIndex(), 1);
        QVERIFY(current(window).modelsValid);
        return;
    }
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(toolBox(window)->currentIndex(), 0);
    QVERIFY(!current(window).modelsValid);
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, qPrintable(focused)));

    answers.texts.clear();
    goToPage(window, 4);
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(toolBox(window)->currentIndex(), 0);
}

// A project file holding a formula that is not well formed still loads; entering step 5 refuses it over step 1, as
// leaving step 1 refuses a typed one.
void tst_pagechange::loadedFormulaNotWellFormed()
{
    const QString malformed = QStringLiteral("(C/(EC50+C)*EMAX");
    QTemporaryDir scratch;
    const QString path = scratch.filePath("slip.vuviz");
    {
        MainWindow other;
        studyInput::chooseRoute(&other, 2);
        studyInput::choosePkModel(&other, 1);
        studyInput::choosePdModel(&other, QStringLiteral("PD model given by a function"));
        studyInput::typePdFormula(&other, malformed);
        fileDialogs dialogs(path);
        other.findChild<QAction *>("actionSave")->trigger();
    }

    countedRun run;
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 3);
    {
        fileDialogs dialogs(path);
        window->findChild<QAction *>("actionOpen")->trigger();
    }
    QCOMPARE(widget<QTextEdit>(window, "textEdit_2")->toPlainText(), malformed);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    answers.texts.clear();

    QList<int> pagesBehind;
    answers.look = [&] { pagesBehind << toolBox(window)->currentIndex(); };
    goToPage(window, 4);
    QCOMPARE(answers.texts, QStringList{"The PD formula \"(C/(EC50+C)*EMAX\" is not well formed: \"(\" at character 1 "
                                        "has no \")\"."});
    QCOMPARE(pagesBehind, QList<int>{0});
    QCOMPARE(toolBox(window)->currentIndex(), 0);
    QCOMPARE(run.runs.load(), 0);
    QVERIFY(!current(window).modelsValid);
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, "textEdit_2"));
}

void tst_pagechange::leavingStepTwoRefused_data()
{
    QTest::addColumn<bool>("choicesMade");   // both confidence levels and the parameters of interest
    QTest::addColumn<QStringList>("typed");  // input name, text, ...
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");    // the input given the keyboard, if any

    const QString residuals = QStringLiteral("The residual errors are not set properly.\n");
    QTest::newRow("guess of 0") << true << QStringList{"V", "0"} << "Vparameter has a problem" << QString();
    QTest::newRow("guess not a finite number") << true << QStringList{"V", "nan"} << "Vparameter has a problem"
                                               << QString();
    QTest::newRow("errors not yet asked for")
        << false << QStringList()
        << residuals + "Choose the confidence of the PK and PD guesses and the parameters to optimize for; then "
                       "enter the limits of quantification and the measurement errors."
        << QString();
    QTest::newRow("measurement error emptied") << true << QStringList{"_2_0_te_PK_merror", ""}
                                               << residuals + "Enter a number for: PK measurement error."
                                               << "_2_0_te_PK_merror";
    QTest::newRow("error emptied and LOQ not a number")
        << true << QStringList{"_2_0_te_PK_merror", "", "_2_0_te_PD_LOQ", "one"}
        << residuals + "Enter a number for: PD limit of quantification, PK measurement error."
        << "_2_0_te_PD_LOQ";
}

// The record keeps older values for what is typed here; step 2 may still not be left. The message names what is
// missing and comes with the window back on step 2, step 3 never shown behind it; the first input it names takes
// the keyboard.
void tst_pagechange::leavingStepTwoRefused()
{
    QFETCH(bool, choicesMade);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QString, focused);

    runAnswers answers;
    if (choicesMade) {
        enterStepsOneAndTwo(window, 1);
        QCOMPARE(toolBox(window)->currentIndex(), 2);
        goToPage(window, 1);
    } else {
        studyInput::chooseRoute(window, 2);
        studyInput::choosePkModel(window, 1);
        studyInput::choosePdModel(window, QStringLiteral("Emax"));
        goToPage(window, 1);
        studyInput::typeGuesses(window, {"1", "10", "2", "5", "100"});
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    answers.texts.clear();

    for (int i = 0; i + 1 < typed.size(); i += 2) {
        if (typed[i] == "V")
            studyInput::typeGuess(window, 1, typed[i + 1]);
        else
            widget<QLineEdit>(window, qPrintable(typed[i]))->setText(typed[i + 1]);
    }
    QList<int> pagesBehindTheMessage;
    answers.look = [&] { pagesBehindTheMessage << toolBox(window)->currentIndex(); };
    goToPage(window, 2);
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(pagesBehindTheMessage, QList<int>{1});
    QCOMPARE(toolBox(window)->currentIndex(), 1);
    QVERIFY(!current(window).parametersValid);
    if (focused.isEmpty())
        return;
    // The window comes back to the front when the box has closed, as a window manager brings it.
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, qPrintable(focused)));
}

void tst_pagechange::stepFiveFromStepTwoWithInvalidParameters()
{
    runAnswers answers;
    enterInvalidGuess(window, answers);
    goToPage(window, 4);
    // Leaving step 2 refuses, and step 5 is not entered: its checks say nothing more.
    QCOMPARE(answers.texts, QStringList{"Vparameter has a problem"});
    QCOMPARE(toolBox(window)->currentIndex(), 1);
    QCOMPARE(answers.questions(), 0);
}

void tst_pagechange::backToStepOneWithInvalidParameters()
{
    runAnswers answers;
    enterInvalidGuess(window, answers);
    goToPage(window, 0);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox(window)->currentIndex(), 0);

    // The next change away from step 1 does the work of leaving step 1.
    studyInput::choosePdModel(window, QStringLiteral("Select Pharmacodynamics Model"));
    goToPage(window, 1);
    QCOMPARE(answers.texts.last(), QStringLiteral("PD Model has not been selected."));
    QCOMPARE(toolBox(window)->currentIndex(), 0);
}

namespace {
// What holds a later step back when the user goes to an earlier one.
enum laterFault { errorsNotAskedFor, guessOfZero, timeNotANumber };
}

void tst_pagechange::goingBackSaysNothingOfALaterStep_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("chosen");       // the earlier page chosen
    QTest::addColumn<int>("faultyPage");   // the page of the input at fault
    QTest::addColumn<QString>("message");  // what choosing the page after it says

    const QString residuals = QStringLiteral(
            "The residual errors are not set properly.\nChoose the confidence of the PK and PD guesses and the "
            "parameters to optimize for; then enter the limits of quantification and the measurement errors.");
    const QString time = observationScheduleText + " Observation 2: Time \"4..5\" is not a number.";
    QTest::newRow("step 2 without its errors, step 1 chosen") << int(errorsNotAskedFor) << 0 << 1 << residuals;
    QTest::newRow("a guess of 0, step 1 chosen") << int(guessOfZero) << 0 << 1 << "Vparameter has a problem";
    QTest::newRow("a time not a number, step 2 chosen") << int(timeNotANumber) << 1 << 2 << time;
    QTest::newRow("a time not a number, step 1 chosen") << int(timeNotANumber) << 0 << 2 << time;
}

// The user goes back to change what a later step builds on: the earlier step opens without a message about the later
// one, and the later one is refused, with its message, when the page after it is chosen.
void tst_pagechange::goingBackSaysNothingOfALaterStep()
{
    QFETCH(int, fault);
    QFETCH(int, chosen);
    QFETCH(int, faultyPage);
    QFETCH(QString, message);

    runAnswers answers(false);
    switch (fault) {
    case errorsNotAskedFor:
        studyInput::chooseRoute(window, 2);
        studyInput::choosePkModel(window, 1);
        studyInput::choosePdModel(window, QStringLiteral("Emax"));
        goToPage(window, 1);
        break;
    case guessOfZero:
        enterInvalidGuess(window, answers);
        break;
    case timeNotANumber:
        enterStepsOneAndTwo(window, 1);
        enterSchedule(window, evaluateOnly);
        typeCell(observationTable(window), 1, 0, "4..5");
        break;
    }
    answers.texts.clear();

    goToPage(window, chosen);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox(window)->currentIndex(), chosen);

    for (int page = chosen + 1; page <= faultyPage + 1; ++page)
        goToPage(window, page);
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(toolBox(window)->currentIndex(), faultyPage);
    QCOMPARE(answers.questions(), 0);
}

void tst_pagechange::leavingStepThreeRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("dose");
    QTest::addColumn<QString>("windowEnd");
    QTest::addColumn<QString>("message");

    QTest::newRow("dose amount not a number") << int(evaluateOnly) << "abc" << ""
                                              << dosingScheduleText + " Dose 1: Amount \"abc\" is not a number.";
    QTest::newRow("time bin end not a number")
        << int(optimiseTimes) << "100" << "x" << timeBinText + " Observation Time Bin 1: End Time \"x\" is not a number.";
    QTest::newRow("negative dose time")
        << int(evaluateOnly) << "-" << ""
        << "The dosing time has not been set properly. Dose 1: Time is -1; it must be 0 or more.";
}

// A table that cannot be stored keeps the user on step 3, whatever the record held before; so does a schedule that
// the check refuses. Choosing step 5 from there asks nothing.
void tst_pagechange::leavingStepThreeRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, dose);
    QFETCH(QString, windowEnd);
    QFETCH(QString, message);

    runAnswers answers(false);
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, choice(mode));
    goToPage(window, 3);
    QVERIFY(current(window).scheduleValid);
    goToPage(window, 2);
    answers.texts.clear();

    if (dose == "-")
        typeCell(doseTable(window), 0, 0, "-1");
    else
        typeCell(doseTable(window), 0, 1, dose);
    if (!windowEnd.isEmpty())
        typeCell(observationTable(window), 0, 1, windowEnd);
    goToPage(window, 4);

    QCOMPARE(answers.texts.value(0), message);
    QCOMPARE(toolBox(window)->currentIndex(), 2);
    QCOMPARE(answers.questions(), 0);
    QVERIFY(!current(window).constraints.design.evaluated);
}

// Going back from step 3 with a time that is not a number loses nothing typed there, and step 5 reached from step 2
// runs nothing on the older schedule that the tables no longer show.
void tst_pagechange::unstoredEntriesSurviveAVisitOfStepTwo()
{
    runAnswers answers(true);
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    typeCell(doseTable(window), 0, 1, "150");
    typeCell(observationTable(window), 1, 0, "4..5");

    goToPage(window, 1);
    QCOMPARE(answers.texts, QStringList());
    goToPage(window, 2);
    const QStringList typedTimes = {"0.5", "4..5", "2", "4", "8", "12", ""};
    QCOMPARE(scheduleInput::cells(doseTable(window)), (QStringList{"0|150", "|"}));
    QCOMPARE(scheduleInput::cells(observationTable(window)), typedTimes);
    QCOMPARE(observationTable(window)->item(1, 0)->foreground().color(), QColor("red"));

    goToPage(window, 1);
    answers.texts.clear();
    goToPage(window, 4);
    QCOMPARE(answers.texts, QStringList{observationScheduleText + " Observation 2: Time \"4..5\" is not a number."});
    QCOMPARE(answers.questions(), 0);
    QVERIFY(!current(window).constraints.design.evaluated);
    QCOMPARE(scheduleInput::cells(observationTable(window)), typedTimes);
}

// Reached from step 1 straight to step 3 after step 2 was refused: the user goes back to step 2, told what is wrong
// there, and stays there.
void tst_pagechange::leavingStepThreeWithInvalidParameters()
{
    runAnswers answers;
    enterInvalidGuess(window, answers);
    goToPage(window, 0);
    goToPage(window, 2);
    QCOMPARE(toolBox(window)->currentIndex(), 2);
    answers.texts.clear();

    QList<int> pagesBehind;
    answers.look = [&] { pagesBehind << toolBox(window)->currentIndex(); };
    goToPage(window, 3);
    QCOMPARE(toolBox(window)->currentIndex(), 1);
    QCOMPARE(answers.texts, QStringList{"Vparameter has a problem"});
    QCOMPARE(pagesBehind, QList<int>{1});
    QCOMPARE(answers.questions(), 0);
}

void tst_pagechange::userPdModelCompiledOnLeavingStepOne()
{
    runAnswers answers;
    studyInput::chooseRoute(window, 2);
    studyInput::choosePkModel(window, 1);
    studyInput::choosePdModel(window, QStringLiteral("PD model given by a function"));
    studyInput::typePdFormula(window, QStringLiteral("Emax*C/(EC50+C)"));
    studyInput::chooseParametersOfInterest(window, 1);
    goToPage(window, 1);

    const parameterGroup &pd = current(window).parameterSets[0].pd;
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), QStringLiteral("EMAX EC50"));
    QCOMPARE(pd.names, (QStringList{"EMAX", "EC50"}));
    QCOMPARE(pd.values, (QVector<double>{0.766, 1.532}));
    // "PK parameters only": the PD parameters are not of interest.
    QCOMPARE(pd.interested, (QVector<bool>{false, false}));
    QCOMPARE(widget<QTableWidget>(window, "_2_0_tw_paraGuess")->rowCount(), 5);

    // A guess typed in step 2 stays when step 1 is left again.
    studyInput::typeGuess(window, 3, "50");
    goToPage(window, 0);
    goToPage(window, 1);
    QCOMPARE(current(window).parameterSets[0].pd.values, (QVector<double>{50.0, 1.532}));
    QCOMPARE(toolBox(window)->currentIndex(), 1);
}

void tst_pagechange::userPdOdeCompiledOnLeavingStepOne()
{
    runAnswers answers;
    studyInput::chooseRoute(window, 1);
    studyInput::choosePkModel(window, 1);
    studyInput::choosePdModel(window, QStringLiteral("PD model given by an ODE with an Initial Condition"));
    studyInput::typePdFormula(window, QStringLiteral("KIN - KOUT*E"));
    studyInput::typeInitialEffect(window, QStringLiteral("BASE*2"));
    goToPage(window, 1);

    const model &m = current(window).models[0];
    const parameterGroup &pd = current(window).parameterSets[0].pd;
    QCOMPARE(widget<QTextEdit>(window, "textEdit_4")->toPlainText(), QStringLiteral("KIN KOUT BASE"));
    QCOMPARE(pd.names, (QStringList{"KIN", "KOUT", "BASE"}));
    QCOMPARE(pd.count, 3);
    QCOMPARE(pd.values.size(), 3);
    // E(t=0) reads the initial formula's own parameter, BASE.
    QVERIFY(sameValue(m.pdInitial.value(0), 2 * pd.values[2], relative(1e-15)));
    QCOMPARE(widget<QTableWidget>(window, "_2_0_tw_paraGuess")->rowCount(), 5);
}

void tst_pagechange::previewAfterStepThree()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    choose(window, optimiseBoth);
    typeRows(observationTable(window), {{"0", "2"}, {"4", "8"}, {"10", "24"}});
    setSpin(window, "_3_0_sb_numObs", 3);
    typeRows(doseTable(window), {{"0", "10", "100"}});
    goToPage(window, 3);

    const QVector<double> &times = window->plotDesign.observationTimes;
    QCOMPARE(times.size(), 100);
    for (int i = 0; i < 100; ++i)
        QVERIFY(sameValue(times[i], 0.24 * (i + 1), relative(1e-14)));
    QCOMPARE(window->plotDesign.doseAmounts, QVector<double>{55.0});
    QVERIFY(window->plotDesign.prepared);
    QVERIFY(widget<QCustomPlot>(window, "PK_plot")->graphCount() > 0);
    QVERIFY(!current(window).constraints.timeGrid.isEmpty());
    QVERIFY(!current(window).constraints.doseLevels.isEmpty());
}

void tst_pagechange::questionOrIdentifiabilityMessage_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("numObs");
    QTest::addColumn<int>("ownTimes");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("shown");

    const QString optimize = QStringLiteral("Now Vuviz eror is ready to optimize the design!");
    const QString evaluate = QStringLiteral("Now Vuviz eror is ready to evaluate the design!");
    // Five parameters: the question needs at least three observations under the Ds criterion.
    QTest::newRow("times, 3 observations") << int(optimiseTimes) << 3 << 0 << 0 << optimize;
    QTest::newRow("times, 2 observations") << int(optimiseTimes) << 2 << 0 << 0 << identifiabilityText;
    QTest::newRow("evaluation, 3 own times") << int(evaluateOnly) << 0 << 3 << 0 << evaluate;
    QTest::newRow("evaluation, 2 own times") << int(evaluateOnly) << 0 << 2 << 0 << identifiabilityText;
    QTest::newRow("doses, 3 own times") << int(optimiseDoses) << 0 << 3 << 0 << optimize;
    QTest::newRow("fixed uninterested, 1 observation") << int(optimiseTimes) << 1 << 0 << 1 << optimize;
}

void tst_pagechange::questionOrIdentifiabilityMessage()
{
    QFETCH(int, mode);
    QFETCH(int, numObs);
    QFETCH(int, ownTimes);
    QFETCH(int, focus);
    QFETCH(QString, shown);

    countedRun run;
    runAnswers answers(false);
    enterStepsOneAndTwo(window, 1);
    setCombo(window, "_4_1_cb_focusCriterion", focus);
    choose(window, choice(mode));
    if (ownTimes > 0) {
        for (int i = 0; i < ownTimes; ++i)
            typeRow(observationTable(window), i, {QString::number(i + 1)});
    } else {
        typeRows(observationTable(window), {{"0", "24"}});
        setSpin(window, "_3_0_sb_numObs", numObs);
    }
    typeRows(doseTable(window), {mode == optimiseDoses ? QStringList{"0", "10", "100"} : QStringList{"0", "100"}});
    goToPage(window, 3);
    answers.texts.clear();
    goToPage(window, 4);

    QCOMPARE(answers.texts, QStringList{shown});
    QCOMPARE(run.runs.load(), 0);
    QCOMPARE(window->designs.size(), 1);
}

void tst_pagechange::runWithoutObservationsRefused()
{
    countedRun run;
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    setCombo(window, "_4_1_cb_focusCriterion", focusFixUninterested);
    enterSchedule(window, optimiseTimes, 0);
    goToPage(window, 3);
    answers.texts.clear();
    goToPage(window, 4);

    QCOMPARE(answers.texts.size(), 1);
    QVERIFY(answers.texts[0].contains(QStringLiteral("0 observations")));
    QCOMPARE(run.runs.load(), 0);
    QVERIFY(!current(window).constraints.design.evaluated);
}

void tst_pagechange::searchPastTheMemoryRefused_data()
{
    QTest::addColumn<bool>("integrated");
    QTest::newRow("closed form, times searched") << false;
    QTest::newRow("oral Michaelis-Menten, times and doses searched") << true;
}

// 100 observations placed by a weighted walk of 1000 iterations on a grid of 0.0003 h over 24 h (80,000 points) could
// reinforce every point: the run is refused with the largest grid that fits, over the grid's field in step 4, and
// nothing starts. The estimate is the run's own, step logs included; an integrated model simulates its schedule for
// them, each searched dose at its largest level, and is told nothing of its solver.
void tst_pagechange::searchPastTheMemoryRefused()
{
    QFETCH(bool, integrated);
    countedRun run;
    runAnswers answers;
    if (integrated) {
        enterCertainPkStudy(window, 2, pkOneCompartmentMm, {"0.8", "20", "200", "10"});
        enterSchedule(window, optimiseBoth, 100);
    } else {
        enterStepsOneAndTwo(window, 1);
        enterSchedule(window, optimiseTimes, 100);
    }
    setSpin(window, "_4_5_sb_numMaxIter", 1000);
    widget<QPlainTextEdit>(window, "_4_te_discreteTimeScale")->setPlainText(QStringLiteral("0.0003"));
    goToPage(window, 3);
    QCOMPARE(current(window).constraints.timeGrid.size(), 80000);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    answers.texts.clear();
    QList<int> pagesBehind;
    answers.look = [&] { pagesBehind << toolBox(window)->currentIndex(); };
    goToPage(window, 4);

    if (answers.texts.size() == 1 && answers.questions() == 1)
        QSKIP("this computer has the memory for the search");
    QCOMPARE(answers.texts.size(), 2);
    const QRegularExpression refusal(QStringLiteral(
            "^The candidate time grid has 80000 points; a search over it needs [0-9.]+ GB of memory, more than this "
            "computer can give it\\. Use at most ([0-9]+) points: Step 4 => Time Discretization\\.$"));
    const QRegularExpressionMatch match = refusal.match(answers.texts[1]);
    QVERIFY2(match.hasMatch(), qPrintable(answers.texts[1]));
    QVERIFY(match.captured(1).toInt() < 80000);
    QCOMPARE(pagesBehind, (QList<int>{4, 3}));
    QCOMPARE(toolBox(window)->currentIndex(), 3);
    QCOMPARE(run.runs.load(), 0);
    QVERIFY(!current(window).constraints.design.evaluated);
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, "_4_te_discreteTimeScale"));
}

void tst_pagechange::runsThroughTheWindow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("timeAlgorithm");
    QTest::addColumn<int>("doseAlgorithm");

    QTest::newRow("evaluation") << int(evaluateOnly) << int(weightedRandomWalk) << int(randomDoseSearch);
    QTest::newRow("times, random sampling") << int(optimiseTimes) << int(randomSampling) << int(randomDoseSearch);
    QTest::newRow("times, weighted walk") << int(optimiseTimes) << int(weightedRandomWalk) << int(randomDoseSearch);
    QTest::newRow("doses, sequential") << int(optimiseDoses) << int(weightedRandomWalk) << int(sequentialDoseSearch);
    QTest::newRow("doses, random") << int(optimiseDoses) << int(weightedRandomWalk) << int(randomDoseSearch);
    QTest::newRow("times and doses") << int(optimiseBoth) << int(weightedRandomWalk) << int(randomDoseSearch);
}

void tst_pagechange::runsThroughTheWindow()
{
    QFETCH(int, mode);
    QFETCH(int, timeAlgorithm);
    QFETCH(int, doseAlgorithm);

    runAnswers answers;
    setCombo(window, "_4_5_cb_timeOptAlg", timeAlgorithm);
    setCombo(window, "_4_5_cb_doseOptAlg", doseAlgorithm);
    runStudy(window, choice(mode), answers);

    QCOMPARE(answers.questions(), 1);
    QCOMPARE(window->designs.size(), 1);
    const designRecord &record = window->designs[0];
    const experimentDesign &design = record.constraints.design;
    QVERIFY(design.evaluated);
    QCOMPARE(design.relativeErrors.size(), 5);
    QCOMPARE(design.setRelativeErrors.size(), 3);

    const opt_constrains &c = record.constraints;
    if (c.optimizeTimes) {
        QCOMPARE(design.observationTimes.size(), 4);
        for (double t : design.observationTimes)
            QVERIFY(c.timeGrid.contains(t));
    } else {
        QCOMPARE(design.observationTimes, (QVector<double>{0.5, 1, 2, 4, 8, 12}));
    }
    if (c.optimizeDoses)
        QVERIFY(c.doseLevels[0].contains(design.doseAmounts.value(0)));
    else
        QCOMPARE(design.doseAmounts, QVector<double>{100.0});

    // The list, the tables, the plots and the report of the design.
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList{"Design 0:"});
    auto *cv = widget<QTableWidget>(window, "_4_1_tb_cv");
    QCOMPARE(cv->rowCount(), 3);
    QCOMPARE(cv->columnCount(), 5);
    for (int column = 0; column < 5; ++column)
        QVERIFY(cv->item(0, column) && cv->item(0, column)->text().endsWith('%'));
    auto *fim = widget<QTableWidget>(window, "_5_2_tb_FIM");
    QCOMPARE(fim->rowCount(), 5);
    QVERIFY(fim->item(4, 4) && !fim->item(4, 4)->text().isEmpty());
    QCOMPARE(widget<QTableWidget>(window, "_4_0_tb_design_observation")->columnCount(),
             design.observationTimes.size());
    // Band (three graphs), one curve for each further set and the markers.
    QCOMPARE(widget<QCustomPlot>(window, "PK_plot")->graphCount(), 6);
    QVERIFY(widget<QTextEdit>(window, "_5_4_te_report")->toPlainText().contains(QStringLiteral("Predicted CV")));
    QCOMPARE(toolBox(window)->currentIndex(), 4);
}

// One sample for five parameters gives a FIM without a usable inverse; the run still stores its design.
void tst_pagechange::doseSearchOnAnIntegratedModel_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("doseAlgorithm");
    QTest::newRow("oral, sequential") << 2 << int(sequentialDoseSearch);
    QTest::newRow("infusion, random") << 3 << int(randomDoseSearch);
}

// Michaelis-Menten elimination (ka 0.8 /h, V 20 L, Vm 200 mg/h, Km 10 mg), doses at 0 and 12 h searched between 10 and
// 100 mg on four levels, samples at 1, 4, 12 and 24 h: the window's memory check and the run simulate the schedule
// before any pattern has set the amounts. The design found gives each dose one of its levels.
void tst_pagechange::doseSearchOnAnIntegratedModel()
{
    QFETCH(int, route);
    QFETCH(int, doseAlgorithm);
    runAnswers answers;
    const bool infusion = route == 3;
    enterCertainPkStudy(window, route, pkOneCompartmentMm,
                        infusion ? QStringList{"20", "200", "10"} : QStringList{"0.8", "20", "200", "10"});
    shortSearches(window);
    setCombo(window, "_4_5_cb_doseOptAlg", doseAlgorithm);
    choose(window, optimiseDoses);
    typeRows(observationTable(window), {{"1"}, {"4"}, {"12"}, {"24"}});
    typeRows(doseTable(window), infusion ? QVector<QStringList>{{"0", "1", "10", "100"}, {"12", "1", "10", "100"}}
                                         : QVector<QStringList>{{"0", "10", "100"}, {"12", "10", "100"}});
    goToPage(window, 3);
    answers.texts.clear();
    goToPage(window, 4);

    QCOMPARE(answers.texts.size(), 1);
    QCOMPARE(answers.questions(), 1);
    const opt_constrains &c = current(window).constraints;
    QVERIFY(c.design.evaluated);
    QCOMPARE(c.doseLevels.size(), 2);
    QCOMPARE(c.design.doseAmounts.size(), 2);
    for (int k = 0; k < 2; ++k)
        QVERIFY2(c.doseLevels[k].contains(c.design.doseAmounts[k]), qPrintable(debugText(c.design.doseAmounts)));
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList{"Design 0:"});
}

void tst_pagechange::warningsFollowTheStoredResult()
{
    runAnswers answers;
    bool storedWhenWarned = true;
    QTimer watcher;
    watcher.setInterval(2);
    connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && (box->text() == illConditionedText || box->text() == singularText))
            storedWhenWarned = storedWhenWarned && window->designs[0].constraints.design.evaluated;
    });
    watcher.start();

    enterStepsOneAndTwo(window, 1);
    setCombo(window, "_4_1_cb_focusCriterion", focusFixUninterested);
    choose(window, evaluateOnly);
    typeRows(observationTable(window), {{"2"}});
    typeRows(doseTable(window), {{"0", "100"}});
    goToPage(window, 3);
    goToPage(window, 4);

    QVERIFY2(answers.texts.contains(illConditionedText) || answers.texts.contains(singularText),
             qPrintable(answers.texts.join('\n')));
    QVERIFY(storedWhenWarned);
    QVERIFY(window->designs[0].constraints.design.evaluated);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList{"Design 0:"});
}

// A whole study typed into steps 1 to 4 and evaluated: every CV shown is the engine's own for the same study.
void tst_pagechange::evaluationMatchesTheEngine()
{
    runAnswers answers;
    enterCertainOralStudy(window, QStringLiteral("Emax"), {"1.2", "10", "2", "5", "100"});
    enterSchedule(window, evaluateOnly);
    goToPage(window, 3);
    widget<QPushButton>(window, "pushButton")->click();
    setCombo(window, "_4_0_cb_robustCriterion", robustMean);
    goToPage(window, 4);
    QCOMPARE(answers.questions(), 1);

    // The same study built directly: Ka 1/h, V L, CL L/h, EC50 mg/L, EMAX; 10 % and 0.05 mg/L, 2 effect units.
    model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax);
    m.pdKind = QStringLiteral("Emax");
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    const parameters guesses = parameterSet(1.2, {10.0, 2.0}, 0.0, {5.0, 100.0});
    fimResult engine;
    engine.computeFim(m, guesses, singleDose(100.0, {0.5, 1, 2, 4, 8, 12}));
    engine.computeStandardErrors(guesses);
    QCOMPARE(engine.relativeErrors.size(), 5);

    auto *cv = widget<QTableWidget>(window, "_4_1_tb_cv");
    QCOMPARE(cv->rowCount(), 1);
    for (int k = 0; k < 5; ++k) {
        const QString expected = QString::number(std::round(engine.relativeErrors[k] * 100), 'g', 6) + '%';
        QVERIFY(cv->item(0, k));
        QCOMPARE(cv->item(0, k)->text(), expected);
        QVERIFY(sameValue(current(window).constraints.design.relativeErrors[k], engine.relativeErrors[k],
                          relative(1e-12)));
    }
}

void tst_pagechange::cancelEndsALongOptimisation()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 3);
    setSpin(window, "_4_5_sb_numMaxIter", 1000);
    setSpin(window, "_4_5_sb_numInIter", 5000);
    enterSchedule(window, optimiseTimes);
    goToPage(window, 3);

    QTimer user;
    user.setInterval(5);
    connect(&user, &QTimer::timeout, [&] {
        // The grid tables fill the first half of the bar: the click waits for the iterations, so that a design has
        // been scored when the stop comes.
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->value() <= dialog->maximum() / 2 + 1)
            return;
        if (QPushButton *cancel = dialog->findChild<QPushButton *>())
            cancel->click();
    });
    user.start();
    const countingRealRun run;
    goToPage(window, 4);

    // Stopped within the thousand iterations it was set to make.
    QVERIFY2(run.steps.load() >= 1 && run.steps.load() < 1000, qPrintable(QString::number(run.steps.load())));
    const experimentDesign &design = window->designs[0].constraints.design;
    QVERIFY(design.evaluated);
    QCOMPARE(design.observationTimes.size(), 4);
    for (double t : design.observationTimes)
        QVERIFY(window->designs[0].constraints.timeGrid.contains(t));
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList{"Design 0:"});
}

void tst_pagechange::workerFailureKeepsTheRecord()
{
    runAnswers answers;
    runStudy(window, evaluateOnly, answers);
    const experimentDesign before = window->designs[0].constraints.design;
    goToPage(window, 3);
    QCOMPARE(window->designs.size(), 2);

    setOptimizerRunFunction([](designOptimizer &, const model &, const QVector<parameters> &, const opt_constrains &) {
        throw std::runtime_error("Max number of iterations exceeded (500). A new step size was not found.");
    });
    goToPage(window, 4);
    setOptimizerRunFunction(nullptr);

    QVERIFY(answers.texts.last().contains(
            QStringLiteral("Max number of iterations exceeded (500). A new step size was not found.")));
    const experimentDesign &copy = window->designs[1].constraints.design;
    QVERIFY(!copy.evaluated);
    QCOMPARE(copy.relativeErrors, before.relativeErrors);
    QCOMPARE(copy.observationTimes, before.observationTimes);
    QVERIFY(window->designs[0].constraints.design.evaluated);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList{"Design 0:"});
}

// A user ODE whose solution has a pole (dE/dt = K·E², E(0) = 1: at t = 1 h for K 1 /h) or whose rate is not a number,
// in a study sampled to 12 h: leaving step 3 draws no preview but says why, and the evaluation on entering step 5
// fails with its message and stores nothing; each within seconds, on either solver.
void tst_pagechange::modelThatCannotBeSimulated_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("solver");
    QTest::addColumn<QString>("previewMessage");
    QTest::addColumn<QString>("runMessage");

    const QString stalled = QStringLiteral("the ODE solver could not advance beyond");
    const QString previewStalled = QStringLiteral("The model could not be simulated with these values: ") + stalled;
    const QString runStalled = QStringLiteral("The design could not be evaluated: ") + stalled;
    QTest::newRow("pole, dopri5") << "K*E*E" << 0 << previewStalled << runStalled;
    QTest::newRow("pole, rosenbrock4") << "K*E*E" << 1 << previewStalled << runStalled;
    const QString notFinite = QStringLiteral("The model could not be simulated with these values.  Check the model and "
                                             "its parameter values, or choose the other ODE solver in Step 4.");
    QTest::newRow("rate not a number, dopri5")
            << "SQRT(0-K)" << 0 << notFinite << notFinite + "\nIt keeps its previous schedule and results.";
}

void tst_pagechange::modelThatCannotBeSimulated()
{
    QFETCH(QString, rate);
    QFETCH(int, solver);
    QFETCH(QString, previewMessage);
    QFETCH(QString, runMessage);

    runAnswers answers;
    studyInput::chooseRoute(window, 2);
    studyInput::choosePkModel(window, 1);
    studyInput::choosePdModel(window, QStringLiteral("PD model given by an ODE with an Initial Condition"));
    studyInput::typePdFormula(window, rate);
    studyInput::typeInitialEffect(window, QStringLiteral("1"));
    setCombo(window, "_4_6_cb_odeSolver", solver);
    goToPage(window, 1);
    studyInput::typeGuesses(window, {"1", "10", "2", "1"});
    studyInput::chooseConfidence(window, 0, 0);
    studyInput::chooseParametersOfInterest(window, 0);
    const studyInput::measurementError pd{"1", "2", false};
    studyInput::enterResidualErrors(window, {"0.05", "10", true}, &pd);
    QElapsedTimer clock;
    clock.start();
    // Leaving step 2 draws the preview of the design the window started with, leaving step 3 that of the schedule.
    goToPage(window, 2);
    enterSchedule(window, evaluateOnly);
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts[0].startsWith(previewMessage), qPrintable(answers.texts[0]));
    answers.texts.clear();
    goToPage(window, 3);
    QVERIFY2(clock.elapsed() < optimisedBuildLimit(5000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts[0].startsWith(previewMessage), qPrintable(answers.texts[0]));
    QCOMPARE(widget<QCustomPlot>(window, "PK_plot")->graphCount(), 0);
    QCOMPARE(widget<QCustomPlot>(window, "PD_plot")->graphCount(), 0);

    clock.restart();
    goToPage(window, 4);
    QVERIFY2(clock.elapsed() < optimisedBuildLimit(5000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(answers.questions(), 1);
    QVERIFY2(answers.texts.last().startsWith(runMessage), qPrintable(answers.texts.last()));
    QVERIFY(!current(window).constraints.design.evaluated);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList());
}

// Receptor occupancy with KON 3e8 L/mg/h and KOFF 0.1 /h after 100 mg by mouth (Ka 1, V 10, CL 2), sampled at 1, 4,
// 12 and 24 h, on the default solver: the preview after step 3 and the evaluation on entering step 5 each end within
// moments, say that the model is too stiff for runge_kutta_dopri5 and advise to try rosenbrock4 (Step 4,
// Computation), and store nothing: the explicit solver would hold the window for minutes where the stiff one needs
// a fraction of a second. With rosenbrock4 chosen the same study is drawn and evaluated.
void tst_pagechange::stiffModelNamesTheStiffSolver()
{
    runAnswers answers;
    enterCertainOralStudy(window, QStringLiteral("Receptor Occupancy model"), {"1", "10", "2", "300000000", "0.1"});
    choose(window, evaluateOnly);
    typeRows(observationTable(window), {{"1"}, {"4"}, {"12"}, {"24"}});
    typeRows(doseTable(window), {{"0", "100"}});
    answers.texts.clear();

    const QString tooStiff = QStringLiteral("the model is too stiff for runge_kutta_dopri5");
    const QString advice =
            QStringLiteral("Try rosenbrock4: Go to Step 4 => Computation and choose it as the ODE solver.");
    QElapsedTimer clock;
    clock.start();
    goToPage(window, 3);
    QVERIFY2(clock.elapsed() < optimisedBuildLimit(5000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts[0].startsWith("The model could not be simulated with these values: " + tooStiff)
                     && answers.texts[0].endsWith(advice),
             qPrintable(answers.texts[0]));
    QCOMPARE(widget<QCustomPlot>(window, "PK_plot")->graphCount(), 0);

    clock.restart();
    goToPage(window, 4);
    QVERIFY2(clock.elapsed() < optimisedBuildLimit(5000), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(answers.questions(), 1);
    QVERIFY2(answers.texts.last().startsWith("The design could not be evaluated: " + tooStiff)
                     && answers.texts.last().endsWith(advice + "\nIt keeps its previous schedule and results."),
             qPrintable(answers.texts.last()));
    QVERIFY(!current(window).constraints.design.evaluated);

    setCombo(window, "_4_6_cb_odeSolver", 1);
    goToPage(window, 2);
    answers.texts.clear();
    goToPage(window, 3);
    QCOMPARE(answers.texts, QStringList());
    QVERIFY(widget<QCustomPlot>(window, "PK_plot")->graphCount() > 0);
    goToPage(window, 4);
    QCOMPARE(answers.questions(), 1);
    const experimentDesign &design = current(window).constraints.design;
    QVERIFY(design.evaluated);
    QCOMPARE(design.relativeErrors.size(), 5);
    // Binding this fast holds the effect at its equilibrium, which KON and KOFF set only through their ratio: the
    // design cannot tell them apart, and their errors say so.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(i < 3 ? design.relativeErrors[i] > 0 && design.relativeErrors[i] < 1
                       : !(design.relativeErrors[i] < 100),
                 qPrintable(debugText(design.relativeErrors)));
}

void tst_pagechange::searchThatFindsNothingAddsNoDesign_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("times searched") << int(optimiseTimes);
    QTest::newRow("doses searched") << int(optimiseDoses);
    QTest::newRow("times and doses searched") << int(optimiseBoth);
}

// Two-compartment infusions with the guesses V1 -10 L and CL 1e300 L/h: no candidate's FIM can be inverted. The
// search finds no design, and the run says so and why, in place of the singular warning over a design with every
// time at 0: the record keeps its schedule, unevaluated, and the list gets no design.
void tst_pagechange::searchThatFindsNothingAddsNoDesign()
{
    QFETCH(int, mode);
    runAnswers answers;
    enterCertainPkStudy(window, 3, pkTwoCompartment, {"-10", "20", "1e300", "5"});
    shortSearches(window);
    choose(window, choice(mode));
    if (mode != optimiseDoses) {
        typeRows(observationTable(window), {{"0", "24"}});
        setSpin(window, "_3_0_sb_numObs", 6);
    } else {
        typeRows(observationTable(window), {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    }
    typeRows(doseTable(window), {mode != optimiseTimes ? QStringList{"0", "1", "10", "100"}
                                                       : QStringList{"0", "1", "100"}});
    goToPage(window, 3);
    const opt_constrains before = current(window).constraints;
    answers.texts.clear();
    goToPage(window, 4);

    QCOMPARE(answers.questions(), 1);
    QCOMPARE(answers.texts.size(), 2);
    QCOMPARE(answers.texts.last(),
             QStringLiteral("No design was found: the Fisher information matrix of every candidate the search tried "
                            "is singular or not a number.  The parameter guesses are the likely cause: check them in "
                            "Step 2.\nIt keeps its previous schedule and results."));
    const opt_constrains &after = current(window).constraints;
    QVERIFY(!after.design.evaluated);
    QCOMPARE(after.design.observationTimes, before.design.observationTimes);
    QCOMPARE(after.design.doseAmounts, before.design.doseAmounts);
    QCOMPARE(window->designs.size(), 1);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), QStringList());
}

// While the worker runs, the dialog is modal to the window; page changes and the re-run button start nothing.
void tst_pagechange::windowBlockedAndNoSecondRun()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 3);

    countedRun run(400);
    bool blocked = false;
    bool tried = false;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!dialog || tried)
            return;
        blocked = dialog->parentWidget() == window && dialog->windowModality() == Qt::WindowModal
                && dialog->isVisible();
        tried = true;
        goToPage(window, 3);
        goToPage(window, 4);
        widget<QPushButton>(window, "_5_pb_reopt")->click();
    });
    user.start();
    goToPage(window, 4);

    QVERIFY(tried);
    QVERIFY(blocked);
    QCOMPARE(run.runs.load(), 1);
    QCOMPARE(window->designs.size(), 1);
    QVERIFY(window->designs[0].constraints.design.evaluated);
    QCOMPARE(window->designs[0].constraints.design.criterion, 42.0);
}

void tst_pagechange::workingCopiesAndDecline()
{
    countedRun run;
    runAnswers answers;
    // Leaving step 5 with the one design unevaluated opens no copy.
    goToPage(window, 4);
    goToPage(window, 3);
    QCOMPARE(window->designs.size(), 1);

    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 3);
    goToPage(window, 4);
    QVERIFY(window->designs[0].constraints.design.evaluated);

    // Each visit of step 5 that is left opens a copy of the last design; declining drops it again.
    goToPage(window, 3);
    QCOMPARE(window->designs.size(), 2);
    QCOMPARE(window->currentDesign, 1);
    QVERIFY(!window->designs[1].constraints.design.evaluated);
    answers.go = false;
    goToPage(window, 4);
    QCOMPARE(window->designs.size(), 1);
    QCOMPARE(window->currentDesign, 0);
    QCOMPARE(widget<QComboBox>(window, "_5_cb_designNumber")->currentIndex(), 0);

    goToPage(window, 3);
    answers.go = true;
    goToPage(window, 4);
    goToPage(window, 3);
    QCOMPARE(window->designs.size(), 3);
    QCOMPARE(window->currentDesign, 2);
    answers.go = false;
    goToPage(window, 4);
    QCOMPARE(window->designs.size(), 2);
    QCOMPARE(window->currentDesign, 1);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), (QStringList{"Design 0:", "Design 1:"}));
    QCOMPARE(widget<QComboBox>(window, "_5_cb_designNumber")->currentIndex(), 1);
    QCOMPARE(run.runs.load(), 2);
}

// One evaluation, two runs refused on entering step 5, one that fails, and one optimisation: the refusals and the
// failure leave the user editing the same copy, so the list ends with the two designs evaluated, each summary row
// with its CVs.
void tst_pagechange::refusedAndFailedRunsLeaveNoRecord()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    shortSearches(window);
    setCombo(window, "_4_1_cb_focusCriterion", focusFixUninterested);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 4);
    QVERIFY(window->designs[0].constraints.design.evaluated);

    goToPage(window, 2);
    enterSchedule(window, optimiseTimes, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        goToPage(window, 4);
        QCOMPARE(toolBox(window)->currentIndex(), 2);
        QCOMPARE(window->designs.size(), 2);
        QCOMPARE(window->currentDesign, 1);
    }

    setSpin(window, "_3_0_sb_numObs", 4);
    setOptimizerRunFunction([](designOptimizer &, const model &, const QVector<parameters> &, const opt_constrains &) {
        throw std::runtime_error("no step");
    });
    goToPage(window, 4);
    setOptimizerRunFunction(nullptr);
    QCOMPARE(toolBox(window)->currentIndex(), 4);
    goToPage(window, 2);
    QCOMPARE(window->designs.size(), 2);
    QCOMPARE(window->currentDesign, 1);
    QCOMPARE(widget<QSpinBox>(window, "_3_0_sb_numObs")->value(), 4);

    answers.texts.clear();
    goToPage(window, 4);
    QCOMPARE(answers.questions(), 1);
    QCOMPARE(window->designs.size(), 2);
    QVERIFY(window->designs[0].constraints.design.evaluated);
    QVERIFY(window->designs[1].constraints.design.evaluated);
    QCOMPARE(window->designs[1].constraints.design.observationTimes.size(), 4);
    QCOMPARE(comboItems(window, "_5_cb_designNumber"), (QStringList{"Design 0:", "Design 1:"}));
    auto *summary = widget<QTableWidget>(window, "_4_3_tb_numSummary");
    QCOMPARE(summary->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            QVERIFY2(summary->item(row, column) && summary->item(row, column)->text().contains('%'),
                     qPrintable(QString("row %1, column %2").arg(row).arg(column)));
    }
}

void tst_pagechange::enteringStepThreeFollowsTheRecord()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    shortSearches(window);
    enterSchedule(window, optimiseTimes, 3);
    goToPage(window, 3);
    goToPage(window, 4);

    // The copy is changed to an evaluation, then declined: the record shown again optimises times.
    goToPage(window, 2);
    choose(window, evaluateOnly);
    setSpin(window, "_3_0_sb_numObs", 7);
    answers.go = false;
    goToPage(window, 4);
    QCOMPARE(window->designs.size(), 1);

    goToPage(window, 2);
    QCOMPARE(widget<QComboBox>(window, "_3_cb_whatToOptimize")->currentIndex(), int(optimiseTimes));
    QCOMPARE(widget<QSpinBox>(window, "_3_0_sb_numObs")->value(), 3);
    QCOMPARE(current(window).constraints.numObs, 3);
}

// The route changed to infusions in step 1 and step 3 chosen straight from there: the dose table has the duration
// column to type into, each dose keeps its time and amount, and the schedule typed is accepted.
void tst_pagechange::routeChangedPastStepTwoLaysOutTheDoses()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 3);
    QVERIFY(current(window).scheduleValid);

    goToPage(window, 0);
    studyInput::chooseRoute(window, 3);
    goToPage(window, 2);
    QCOMPARE(toolBox(window)->currentIndex(), 2);
    QCOMPARE(scheduleInput::headers(doseTable(window)), (QStringList{"Start Time", "Infusion Duration", "Amount"}));
    QCOMPARE(scheduleInput::cells(doseTable(window)), (QStringList{"0||100", "||"}));

    typeCell(doseTable(window), 0, 1, "1");
    answers.texts.clear();
    goToPage(window, 3);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox(window)->currentIndex(), 3);
    QCOMPARE(current(window).constraints.design.infusionDurations, QVector<double>{1.0});
}

// Step 3 chosen while step 5 shows an older design of another mode: step 3 shows the working copy of the last
// design, and the design shown in step 5 keeps its results.
void tst_pagechange::stepThreeFromAnotherSelectedDesign()
{
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    shortSearches(window);
    enterSchedule(window, optimiseBoth);
    goToPage(window, 4);
    goToPage(window, 2);
    choose(window, optimiseTimes);
    typeRows(doseTable(window), {{"0", "100"}});
    goToPage(window, 4);
    QCOMPARE(answers.questions(), 2);

    setCombo(window, "_5_cb_designNumber", 0);
    goToPage(window, 2);
    QCOMPARE(window->designs.size(), 3);
    QCOMPARE(window->currentDesign, 2);
    QVERIFY(window->designs[0].constraints.design.evaluated);
    QCOMPARE(widget<QComboBox>(window, "_3_cb_whatToOptimize")->currentIndex(), int(optimiseTimes));

    answers.texts.clear();
    goToPage(window, 3);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox(window)->currentIndex(), 3);
    QVERIFY(current(window).scheduleValid);
}

void tst_pagechange::workingCopyShownAfterDeclineOrDelete_data()
{
    QTest::addColumn<bool>("decline");
    QTest::newRow("declined run") << true;
    QTest::newRow("deleted design") << false;
}

// Design 0 evaluates six samples with V 10; a working copy gets V 20 and a sampling-time search, then is dropped: by
// declining its run, or by running it and deleting the result. The next working copy is a copy of design 0, and
// steps 2 and 3 must show its V and its mode, the ones the next run uses.
void tst_pagechange::workingCopyShownAfterDeclineOrDelete()
{
    QFETCH(bool, decline);

    countedRun run;
    runAnswers answers;
    enterStepsOneAndTwo(window, 1);
    enterSchedule(window, evaluateOnly);
    goToPage(window, 4);
    goToPage(window, 1);
    studyInput::typeGuess(window, 1, "20");
    goToPage(window, 2);
    enterSchedule(window, optimiseTimes, 3);
    answers.go = !decline;
    goToPage(window, 4);
    if (!decline)
        widget<QPushButton>(window, "_5_pb_delete")->click();
    QCOMPARE(window->designs.size(), 1);

    answers.go = true;
    goToPage(window, 1);
    QCOMPARE(current(window).parameterSets[0].pk.values.value(0), 10.0);
    QCOMPARE(widget<QTableWidget>(window, "_2_0_tw_paraGuess")->item(1, 0)->text(), QStringLiteral("10"));
    QCOMPARE(widget<QComboBox>(window, "_3_cb_whatToOptimize")->currentIndex(), int(evaluateOnly));

    answers.texts.clear();
    goToPage(window, 4);
    QCOMPARE(answers.texts.value(0), QStringLiteral("Now Vuviz eror is ready to evaluate the design!"));
    QCOMPARE(current(window).constraints.design.observationTimes, (QVector<double>{0.5, 1, 2, 4, 8, 12}));
}

void tst_pagechange::rerunUsesTheStepFourSettings()
{
    runAnswers answers;
    runStudy(window, optimiseTimes, answers);
    setSpin(window, "_4_5_sb_numMaxIter", 7);
    setCombo(window, "_4_5_cb_timeOptAlg", randomSampling);

    widget<QPushButton>(window, "_5_pb_reopt")->click();
    QCOMPARE(window->optimizer.maxIterations, 7);
    QCOMPARE(window->optimizer.samplingAlgorithm, int(randomSampling));
    QCOMPARE(window->optimizer.progressCount.load(), 7);
    QCOMPARE(current(window).constraints.design.observationTimes, window->optimizer.result.observationTimes);
    QVERIFY(current(window).constraints.design.evaluated);
    // The member stays for the next re-run; the tables of this one do not.
    QVERIFY(window->optimizer.gridSensitivities.isEmpty());
    QVERIFY(window->optimizer.gridSigma.isEmpty());
    QVERIFY(window->optimizer.transitionWeights.isEmpty());
}

// The grid tables of a run (gigabytes on a grid of 100,000 times) go with its optimizer as soon as the result is
// taken: the window holds none of them while the box after the run waits for the user, nor after it. The test
// shares the tables: once the optimizer has let go of them, its copy is their only owner.
void tst_pagechange::finishedRunLeavesNoTables()
{
    QVector<QVector<QVector<double>>> tables;
    setOptimizerRunFunction([&tables](designOptimizer &o, const model &m, const QVector<parameters> &sets,
                                      const opt_constrains &c) {
        o.run(m, sets, c);
        tables = o.gridSensitivities;
    });
    runAnswers answers;
    bool sharedWhileAsked = true;
    answers.look = [&] {
        if (answers.texts.last().startsWith(QStringLiteral("The optimisation took ")))
            sharedWhileAsked = !tables.isDetached();
    };
    widget<QCheckBox>(window, "_4_6_cb_showCompTime")->setChecked(true);
    runStudy(window, optimiseTimes, answers);
    setOptimizerRunFunction(nullptr);

    QVERIFY(current(window).constraints.design.evaluated);
    QVERIFY(!tables.isEmpty());
    QVERIFY(answers.texts.filter(QStringLiteral("The optimisation took ")).size() == 1);
    QVERIFY(!sharedWhileAsked);
    QVERIFY(tables.isDetached());
}

QTEST_MAIN(tst_pagechange)
#include "tst_pagechange.moc"
