// Tests of the main window's form: every widget's class, caption or items, start value, range and grouping, and
// combo boxes that show their items whole.
#include "window/mainwindow.h"
#include "window/tablewidgets.h"

#include "tests/window/modalboxes.h"
#include "tests/window/scheduleinput.h"
#include "tests/window/studyinput.h"

#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <algorithm>

namespace {

// The items of both confidence combos in order, joined with | as describe joins them. The last
// one, the prompt at index 11, is the start item.
const QString confidence = "certain|within plus or minus 5%|within plus or minus 30%|within plus or minus 50%|"
                           "within plus or minus 100%|within 1 order of magnitude|within 3 orders of magnitude|"
                           "coefficient of variation = 10%|coefficient of variation = 30%|"
                           "coefficient of variation = 50%|coefficient of variation = 100%|"
                           "Select the level of confidence of your guesstimates";
// The items of both parameter-of-interest combos; the prompt at index 3 is their start item.
const QString interests = "all parameters|PK parameters only|PD parameters only|Select what to be optimized for";

QString className(const QWidget *w)
{
    // The two table classes carry no meta-object of their own.
    if (dynamic_cast<const QTableWidgetWithColDelete *>(w))
        return "QTableWidgetWithColDelete";
    if (dynamic_cast<const QTableWidgetWithCopyPaste *>(w))
        return "QTableWidgetWithCopyPaste";
    return w->metaObject()->className();
}

// Header texts in order, joined with |. A section without an item gives an empty text: two columns
// with only the first titled Time give "Time|". A table with no sections gives an empty string.
QString headers(const QTableWidget *t, Qt::Orientation o)
{
    QStringList texts;
    const int n = o == Qt::Horizontal ? t->columnCount() : t->rowCount();
    for (int i = 0; i < n; ++i) {
        const QTableWidgetItem *item = o == Qt::Horizontal ? t->horizontalHeaderItem(i) : t->verticalHeaderItem(i);
        texts << (item ? item->text() : QString());
    }
    return texts.join('|');
}

// Caption or items, start index or value, range and ticked state in one line.
QString describe(const QWidget *w)
{
    QString d;
    // QCheckBox is tested before QAbstractButton, which a check box also is; otherwise its " [x]"
    // ticked marker would be lost.
    if (auto *c = qobject_cast<const QCheckBox *>(w))
        d = c->text() + (c->isChecked() ? " [x]" : "");
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        d = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        d = l->text();
    else if (auto *c = qobject_cast<const QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        // For example, the items FIM and Inverse of FIM with the first current give "FIM|Inverse
        // of FIM @0". An empty combo with no current item gives " @-1".
        d = items.join('|') + QString(" @%1").arg(c->currentIndex());
    } else if (auto *s = qobject_cast<const QSpinBox *>(w))
        d = QString("%1..%2=%3").arg(s->minimum()).arg(s->maximum()).arg(s->value());
    else if (auto *s = qobject_cast<const QDoubleSpinBox *>(w))
        d = QString("%1..%2=%3 (%4 decimals)").arg(s->minimum()).arg(s->maximum()).arg(s->value()).arg(s->decimals());
    else if (auto *t = qobject_cast<const QTableWidget *>(w))
        d = "cols[" + headers(t, Qt::Horizontal) + "] rows[" + headers(t, Qt::Vertical) + "]";
    else if (auto *t = qobject_cast<const QTabWidget *>(w)) {
        QStringList tabs;
        for (int i = 0; i < t->count(); ++i)
            tabs << t->widget(i)->objectName() + ":" + t->tabText(i);
        d = tabs.join('|') + QString(" @%1").arg(t->currentIndex());
    } else if (auto *t = qobject_cast<const QToolBox *>(w)) {
        QStringList pages;
        for (int i = 0; i < t->count(); ++i)
            pages << t->widget(i)->objectName() + ":" + t->itemText(i);
        d = pages.join('|') + QString(" @%1").arg(t->currentIndex());
    } else if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        d = e->toPlainText();
    else if (auto *e = qobject_cast<const QTextEdit *>(w))
        d = e->toPlainText();
    else if (auto *e = qobject_cast<const QLineEdit *>(w))
        d = e->text();
    // Added to every kind of widget. An empty, disabled editor therefore reads " (disabled)", and
    // a labelled one "PD Parameters (disabled)".
    if (!w->isEnabled())
        d += " (disabled)";
    return d;
}

// The containing widget and the place in its layout: "r,c", "r,c RxC" with spans, "#i" in a box, "free".
QString place(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    const QLayout *layout = parent->layout();
    // A widget is placed only by its parent's own layout. With no layout, or when the widget is
    // not an item of that layout, it is reported as free.
    const int index = layout ? layout->indexOf(const_cast<QWidget *>(w)) : -1;
    QString where = "free";
    // For a grid, the result is row,col with a span added only when it is not 1x1. Row 1, column
    // 0, spanning two rows gives "1,0 2x1".
    if (auto *grid = qobject_cast<const QGridLayout *>(layout); grid && index >= 0) {
        int r, c, rs, cs;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        where = QString("%1,%2").arg(r).arg(c);
        if (rs != 1 || cs != 1)
            where += QString(" %1x%2").arg(rs).arg(cs);
    } else if (index >= 0) {
        where = QString("#%1").arg(index);
    }
    // The parent's object name comes first, for example "frame_7 2,1".
    return parent->objectName() + " " + where;
}

// How far the text of the combo's current item may reach: the style draws it one pixel inside the edit field on
// either side and cuts it there.
int textRoom(const QComboBox *combo)
{
    // Filled as the combo would fill it for painting, so the style returns the same edit field it
    // draws the text into.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    // For example, an edit field 120 px wide leaves 118 px for the text.
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width()
           - 2;
}

int widestItem(const QComboBox *combo)
{
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().boundingRect(combo->itemText(i)).right() + 1);
    return widest;
}

// The scroll area in which the tool box shows the combo's step.
const QScrollArea *stepArea(const QWidget *w)
{
    // Starts at the widget itself and climbs parents until it reaches a scroll area.
    while (w && !qobject_cast<const QScrollArea *>(w))
        w = w->parentWidget();
    return static_cast<const QScrollArea *>(w);
}

// The states in which combos are shown with other items or become visible.
enum studyState { nothingEntered, choicesPrompting, stepsOneAndTwoEntered, scheduleEntered };

void enterStudy(MainWindow *window, studyState state)
{
    // nothingEntered leaves the window as constructed.
    if (state == nothingEntered)
        return;
    // Stops after the guesses, while the step-2 combos still show their prompt items.
    if (state == choicesPrompting) {
        studyInput::chooseRoute(window, 2);
        studyInput::choosePkModel(window, 1);
        studyInput::choosePdModel(window, QStringLiteral("Emax"));
        // Ka, V and CL; the PD parameters are listed when step 1 is left.
        studyInput::typeGuesses(window, {"1", "10", "2"});
        return;
    }
    // Both remaining states enter the whole example study; only scheduleEntered goes on to step 3.
    studyInput::enterExampleStudy(window);
    if (state == stepsOneAndTwoEntered)
        return;
    // Evaluation only, with three observation times and one dose of 100 at time 0.
    scheduleInput::choose(window, scheduleInput::evaluateOnly);
    scheduleInput::typeRows(scheduleInput::observationTable(window), {{"0.5"}, {"2"}, {"8"}});
    scheduleInput::typeRows(scheduleInput::doseTable(window), {{"0", "100"}});
}

} // namespace

class tst_mainwindowform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void widgets_data();
    void widgets();
    void grouping_data();
    void grouping();
    void frame();
    void fieldSettings();
    void menusAndActionsShowNothing();
    void combosShowTheirWidestItem_data();
    void combosShowTheirWidestItem();

private:
    // Shared by the tests except combosShowTheirWidestItem, which builds its own window. It is
    // shown only in menusAndActionsShowNothing, which hides it again.
    MainWindow *window = nullptr;
};

void tst_mainwindowform::initTestCase()
{
    window = new MainWindow;
}

void tst_mainwindowform::cleanupTestCase()
{
    delete window;
}

void tst_mainwindowform::widgets_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("hidden");

    // Each row is named by the widget's object name. hidden means hidden explicitly, as isHidden
    // reports it, so the check holds on a window that was never shown.
    auto row = [](const char *name, const char *cls, const QString &description, bool hidden = false) {
        QTest::newRow(name) << QString(cls) << description << hidden;
    };

    // Frame
    row("toolBox", "QToolBox",
        "page:Step1 : Select a Structure of the Model|page_2:Step2: Provide the Best Guess of the Model Parameters|"
        "page_3:Step3: Specify the Experimental Design or Experimental Constraints|"
        "page_5:Step4(Optional): Specify the Optimization Options|page_6:Step5: Inspect the Experimental Designs @0");
    row("frame", "QFrame", "");
    row("PK_plot", "QCustomPlot", "");
    row("PD_plot", "QCustomPlot", "");

    // Step 1
    row("_1_frame_1", "QFrame", "");
    row("label_34", "QLabel", "Administration Route");
    row("comboBox", "QComboBox", "Select Administration Route|i.v. bolus administration(s)|"
                                 "Extra-vascular administration(s)|i.v. infusion administration(s) @0");
    row("_1_frame_3", "QFrame", "", true);
    row("label_38", "QLabel", "PD model");
    row("comboBox_3", "QComboBox",
        "Select Pharmacodynamics Model|PD model given by a function|PD model given by an ODE with an Initial Condition|"
        "Only PK (no PD model)|IC50 with hill coefficient with IMAX=100|IC50 with IMAX=100|IC50 with hill coefficient|"
        "IC50|Emax|Sigmoid Emax (Emax with a hill coefficient)|Linear|Linear with baseline|Log Linear|"
        "Log Linear with baseline|Receptor Occupancy model|Emax with Emax=1 @0");
    row("checkBox", "QCheckBox", "Use Effect Compartment");
    row("_1_frame_2", "QFrame", "", true);
    row("label_37", "QLabel", "PK model");
    row("comboBox_2", "QComboBox",
        "Select Pharmacokinetics Model|one compartment with linear elimination|two compartment with linear elimination|"
        "three compartment with linear elimination|one compartment with Michaelis-Menten elimination|"
        "two compartment with Michaelis-Menten elimination|three compartment with Michaelis-Menten elimination|"
        "concentration=time @0");
    row("_1_frame_4", "QFrame", "", true);
    // The step-1 ODE fields start disabled. The empty editors read as just the disabled marker.
    row("label_2", "QLabel", "dE/dt= (disabled)");
    row("textEdit_2", "QTextEdit", " (disabled)");
    row("label_3", "QLabel", "E(t=0)= (disabled)");
    row("textEdit_3", "QTextEdit", " (disabled)");
    row("_1_modifyPDModel", "QPushButton", "Modify PD model");
    row("label", "QLabel", "PD Parameters (disabled)");
    row("textEdit_4", "QTextEdit", " (disabled)");

    // Step 2
    row("_2_0_tw_data", "QTabWidget", "tab_1:Parameters @0");
    row("_2_frame_1", "QFrame", "");
    row("_2_0_tw_paraGuess", "QTableWidget", "cols[Guesstimated Parameter Value] rows[]");
    row("_2_frame_2", "QFrame", "", true);
    row("label_27", "QLabel", "Confidence of Guesstimation");
    row("label_28", "QLabel", "PK parameters");
    row("_2_0_cb_confGuess_PK", "QComboBox", confidence + " @11");
    row("label_29", "QLabel", "PD parameters");
    row("_2_0_cb_confGuess_PD", "QComboBox", confidence + " @11");
    row("label_31", "QLabel", "Optimize the Design");
    row("label_30", "QLabel", "for the parameter estimation accuracy of");
    row("_2_0_cb_paraInterests", "QComboBox", interests + " @3");
    row("_2_frame_3", "QFrame", "", true);
    row("label_17", "QLabel", "Limit of Quantification");
    row("label_19", "QLabel", "PK measurements");
    row("_2_0_te_PK_LOQ", "QLineEdit", "");
    row("label_20", "QLabel", "PD measurements");
    row("_2_0_te_PD_LOQ", "QLineEdit", "");
    row("label_18", "QLabel", "Measurement Error");
    row("label_25", "QLabel", "PK measurements");
    row("_2_0_te_PK_merror", "QLineEdit", "");
    // Both measurement-error kind combos have an empty item and "%". PK starts on "%" and PD on
    // the empty item.
    row("_2_0_cb_PK_merror_kind", "QComboBox", "|% @1");
    row("label_26", "QLabel", "PD measurements");
    row("_2_0_te_PD_merror", "QLineEdit", "");
    row("_2_0_cb_PD_merror_kind", "QComboBox", "|% @0");
    row("_2_1_tw_paraEst", "QTableWidget", "cols[Parameter Initial Estimate] rows[]");
    row("label_43", "QLabel", "Dosage");
    row("_2_1_tb_doseAmount", "QTableWidgetWithColDelete", "cols[Time|Amount] rows[Dose 1]");
    row("_2_1_tw_data", "QTableWidget", "cols[1] rows[Observation Time|PK Measurement|PD Measurement]");
    row("label_42", "QLabel", "Optimize the Design for the parameter estimation accuracy of");
    row("_2_1_cb_paraInterests", "QComboBox", interests + " @3");

    // Step 3
    row("_3_0_cb_optObs", "QCheckBox", "Optimize observation schedule", true);
    row("_3_0_cb_doseOpt", "QCheckBox", "Optimize dosage", true);
    row("_3_cb_whatToOptimize", "QComboBox",
        "Optimize Observation Schedule (Sampling Time)|Optimize Dose Amount|"
        "Optimize BOTH Observation Schedule and Dose Amount|Evaluate the Experimental Design (no optimization)|"
        "Select which design parameters (sampling time, dosage) to be optimized. @4");
    row("_3_frame_1", "QFrame", "", true);
    row("label_39", "QLabel", "Sampling Time");
    row("_3_0_lb_numObs", "QLabel", "Total Number of Observations", true);
    row("_3_0_sb_numObs", "QSpinBox", "0..100=0", true);
    row("_3_0_tb_obs_time", "QTableWidget", "cols[Time] rows[Observation 1]");
    row("_3_frame_2", "QFrame", "", true);
    row("label_40", "QLabel", "Dosage");
    row("_3_0_tb_doseAmount", "QTableWidgetWithColDelete", "cols[Time|Amount] rows[Dose 1]");

    // Step 4
    row("pushButton", "QPushButton", "Suggested for Advanced User Use only (requires knowledge in optimal design)");
    row("tabWidget_2", "QTabWidget",
        "tab_3:Robust Optimization Criteria|tab_11:Parameters of Interest|tab_5:Residual Error|"
        "tab_9:Time Discretization|tab_12:Dose Discretization|tab_10:Optimization Algorithm|tab_13:Computation|"
        "tab_14:Graphics @0",
        true);
    row("label_33", "QLabel", "Robust Design Criterion");
    row("_4_0_cb_robustCriterion", "QComboBox", "mean|min|median @0");
    row("label_32", "QLabel", "Number of Parameters for ED optimal design");
    row("_4_0_sb_numPara", "QSpinBox", "1..1000=25");
    row("label_12", "QLabel", "Sets of Parameters used for the robust Optimal Design (given in csv format)", true);
    row("_4_0_cb_autoNumPara", "QCheckBox", "automatically choose number of parameters [x]");
    row("_4_0_cb_fixRandSeed", "QCheckBox", "fix random seed [x]");
    row("_4_0_te_ED_paras", "QTextBrowser", "", true);
    row("_4_1_cb_focusCriterion", "QComboBox", "Use Ds Criterion|Fix Uninterested Parameters @0");
    row("frame_7", "QFrame", "");
    row("label_4", "QLabel", "Residual Error");
    row("label_24", "QLabel", "PK");
    row("label_21", "QLabel", "PD");
    row("label_23", "QLabel", "Additive Error");
    row("PTE_PKadd", "QPlainTextEdit", "1.49012e-08");
    row("PTE_PDadd", "QPlainTextEdit", "10");
    row("label_22", "QLabel", "Proportional Error");
    row("PTE_PKprop", "QPlainTextEdit", "0.1");
    row("PTE_PDprop", "QPlainTextEdit", "0");
    row("label_5", "QLabel", "Discrete Time Scale");
    row("label_7", "QLabel", "Discretized Time");
    row("_4_te_discreteTimeScale", "QPlainTextEdit", "", true);
    row("_4_te_discreteTime", "QPlainTextEdit", "", true);
    row("label_6", "QLabel", "Number of Discrete Time");
    row("_4_sb_numDiscreteTime", "QSpinBox", "-1..1000=120", true);
    row("_4_lb_timeGridProblem", "QLabel", "", true);
    row("_4_3_simSampling", "QCheckBox", "Allow Simultaneous Multiple Sampling");
    row("label_11", "QLabel", "Number Dose Discretization");
    row("_4_4_te_discreteDose", "QTextEdit", "");
    row("_4_4_sb_numDoseDisc", "QSpinBox", "3..1000=30");
    row("label_41", "QLabel", "Number of Significant Digits");
    row("_4_4_sb_discDose_num_sigDigits", "QSpinBox", "1..99=3");
    row("_4_4_cb_linearDoseDisc", "QCheckBox", "Linear Discretization");
    row("label_15", "QLabel", "Sampling Time Optimization");
    row("label_16", "QLabel", "Dosage Optimization");
    row("_4_5_cb_timeOptAlg", "QComboBox", "Random Sampling|Weighted Random Walk @1");
    row("_4_5_cb_doseOptAlg", "QComboBox",
        "Sequencial Optimization (later dose -> earlier dose)|Random Search Algorithm @1");
    row("label_35", "QLabel", "Number of Maximum Iterations");
    row("_4_5_sb_numMaxIter", "QSpinBox", "1..1000=25");
    row("label_44", "QLabel", "Number of Maximum Dose Pattern");
    row("_4_5_sb_numMaxDosePattern", "QSpinBox", "0..9999=100");
    row("label_36", "QLabel", "Number of Samples in an Iteration");
    row("_4_5_sb_numInIter", "QSpinBox", "10..10000=100");
    row("_4_5_cb_simultaneous", "QCheckBox", "Simultaneous optimization", true);
    row("_4_5_cb_roughOpt", "QCheckBox", "preference towards shorter and less compound experiment [x]", true);
    row("_4_5_sb_roughOptSize", "QDoubleSpinBox", "0..99.99=0.02 (2 decimals)", true);
    row("_4_6_cb_parallel", "QCheckBox", "parallelComputation (for linear algebra) [x]");
    row("label_45", "QLabel", "ODE solver");
    row("_4_6_cb_odeSolver", "QComboBox",
        "runge_kutta_dopri5 (a lot faster but unstable in rare cases)|"
        "rosenbrock4 (much slower but more stable, optimisation will take 5min+) @0");
    row("_4_6_cb_showCompTime", "QCheckBox", "show computation time for the optimisation");
    row("_4_7_cb_PKlogPlot", "QCheckBox", "PK log plot");
    row("_4_7_cb_PDlogPlot", "QCheckBox", "PD log plot");

    // Step 5
    row("_5_cb_designNumber", "QComboBox", " @-1");
    row("_5_te_designName", "QTextEdit", "");
    row("_5_pb_reopt", "QPushButton", "Rerun the Optimization", true);
    row("_5_pb_delete", "QPushButton", "Delete this Design");
    row("_6_tb_design", "QTabWidget",
        "tab_8:Design Summary|tab_7:Design|tab:Coefficients of Variations|tab_6:Fisher Information Matrix|"
        "tab_4:Report @0");
    // The result tables start without header sections, except the CV table's single row.
    row("_4_3_tb_numSummary", "QTableWidget", "cols[] rows[]");
    row("label_9", "QLabel", "Dosing Scheme");
    row("_4_0_tb_design_dose", "QTableWidget", "cols[] rows[]");
    row("label_8", "QLabel", "Observation Time");
    row("_4_0_tb_design_observation", "QTableWidget", "cols[] rows[]");
    row("_4_1_tb_cv", "QTableWidget", "cols[] rows[Parameter set 1]");
    row("_5_2_tb_paraEstUn", "QCustomPlot", "", true);
    row("_5_3_cb_fim_invfim", "QComboBox", "FIM|Inverse of FIM @0");
    row("_5_3_writeCSV", "QPushButton", "write as CSV file");
    row("_5_3_cp_FIM_visualize", "QCustomPlot", "");
    row("_5_2_tb_FIM", "QTableWidget", "cols[] rows[]");
    row("label_10", "QLabel", "Determinant of Fisher Information Matrix");
    row("_4_2_te_detFIM", "QTextEdit", "");
    row("_5_3_cb_lockGR", "QCheckBox", "Lock Graph Range");
    row("_5_4_te_report", "QTextEdit", "", true);
    row("label_13", "QLabel", "Time unit");
    row("_4_1_timeUnit", "QComboBox", "Unitless|Hours|Days|Minutes @0");
    row("label_14", "QLabel", "Dosage unit");
    row("_5_4_te_dosage_unit", "QPlainTextEdit", "mg");
    row("_5_4_pb_edit_report", "QPushButton", "Edit Report");
    row("_5_4_save_PDF", "QPushButton", "Save as PDF");
}

void tst_mainwindowform::widgets()
{
    QFETCH(QString, className);
    QFETCH(QString, description);
    QFETCH(bool, hidden);

    const QString name = QTest::currentDataTag();
    // All children with the name are collected, so a name used twice fails here rather than
    // checking whichever comes first.
    const QList<QWidget *> found = window->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    // The global helper is named with :: because the fetched className variable hides it.
    QCOMPARE(::className(found[0]), className);
    QCOMPARE(describe(found[0]), description);
    QCOMPARE(found[0]->isHidden(), hidden);
}

void tst_mainwindowform::grouping_data()
{
    QTest::addColumn<QString>("where");

    // Each entry pairs an object name with place()'s reading of where it sits, and the name
    // becomes the data tag. Containers that have no row in the widgets table, such as the step
    // frames and tabs, are placed here too.
    const char *places[][2] = {
        {"frame", "centralWidget 0,0"}, {"toolBox", "centralWidget 1,0 2x1"},
        {"PK_plot", "frame #0"}, {"PD_plot", "frame #1"},
        // Step 1: each choice in its own frame, shown step by step.
        {"frame_2", "page 0,0"}, {"frame_4", "page 0,1"}, {"frame_3", "page 1,0"}, {"frame_5", "page 1,1 2x1"},
        {"_1_frame_1", "frame_2 #0"}, {"_1_frame_3", "frame_4 #0"}, {"_1_frame_2", "frame_3 #0"},
        {"_1_frame_4", "frame_5 #0"},
        {"label_34", "_1_frame_1 #1"}, {"comboBox", "_1_frame_1 #2"},
        {"label_38", "_1_frame_3 #1"}, {"comboBox_3", "_1_frame_3 #2"}, {"checkBox", "_1_frame_3 #3"},
        {"label_37", "_1_frame_2 #1"}, {"comboBox_2", "_1_frame_2 #2"},
        {"label_2", "_1_frame_4 0,1"}, {"textEdit_2", "_1_frame_4 0,2"}, {"label_3", "_1_frame_4 1,1"},
        {"textEdit_3", "_1_frame_4 1,2"}, {"_1_modifyPDModel", "_1_frame_4 4,2 1x2"}, {"label", "_1_frame_4 5,1"},
        {"textEdit_4", "_1_frame_4 6,1 1x3"},
        // Step 2
        {"_2_0_tw_data", "page_2 #0"},
        {"frame_6", "tab_1 0,0"}, {"frame_9", "tab_1 0,1"}, {"frame_10", "tab_1 0,2"},
        {"_2_frame_1", "frame_6 #0"}, {"_2_frame_2", "frame_9 #0"}, {"_2_frame_3", "frame_10 #0"},
        {"_2_0_tw_paraGuess", "_2_frame_1 #0"},
        {"label_27", "_2_frame_2 0,0 1x2"}, {"label_28", "_2_frame_2 1,0"}, {"_2_0_cb_confGuess_PK", "_2_frame_2 1,1"},
        {"label_29", "_2_frame_2 2,0"}, {"_2_0_cb_confGuess_PD", "_2_frame_2 2,1"}, {"label_31", "_2_frame_2 5,0 1x2"},
        {"label_30", "_2_frame_2 6,0 1x2"}, {"_2_0_cb_paraInterests", "_2_frame_2 7,0 1x2"},
        {"label_17", "_2_frame_3 0,0 1x3"}, {"label_19", "_2_frame_3 1,0"}, {"_2_0_te_PK_LOQ", "_2_frame_3 1,1"},
        {"label_20", "_2_frame_3 2,0"}, {"_2_0_te_PD_LOQ", "_2_frame_3 2,1"}, {"label_18", "_2_frame_3 3,0 1x3"},
        {"label_25", "_2_frame_3 5,0"}, {"_2_0_te_PK_merror", "_2_frame_3 5,1"},
        {"_2_0_cb_PK_merror_kind", "_2_frame_3 5,2"}, {"label_26", "_2_frame_3 7,0"},
        {"_2_0_te_PD_merror", "_2_frame_3 7,1"}, {"_2_0_cb_PD_merror_kind", "_2_frame_3 7,2"},
        {"_2_1_tw_paraEst", "tab_2 0,0 3x1"}, {"_3_frame_3", "tab_2 0,1 3x1"}, {"label_43", "_3_frame_3 1,0"},
        {"_2_1_tb_doseAmount", "_3_frame_3 3,0 1x3"}, {"_2_1_tw_data", "tab_2 0,2"}, {"label_42", "tab_2 1,2"},
        {"_2_1_cb_paraInterests", "tab_2 2,2"},
        // Step 3
        {"_3_0_cb_optObs", "page_3 0,0"}, {"_3_0_cb_doseOpt", "page_3 0,1"}, {"_3_cb_whatToOptimize", "page_3 1,0 1x3"},
        {"frame_8", "page_3 2,0 1x2"}, {"frame_11", "page_3 2,2"}, {"_3_frame_1", "frame_8 #0"},
        {"_3_frame_2", "frame_11 #0"}, {"label_39", "_3_frame_1 0,0"}, {"_3_0_lb_numObs", "_3_frame_1 0,1"},
        {"_3_0_sb_numObs", "_3_frame_1 0,2"}, {"_3_0_tb_obs_time", "_3_frame_1 4,0 1x3"},
        {"label_40", "_3_frame_2 1,0"}, {"_3_0_tb_doseAmount", "_3_frame_2 3,0 1x3"},
        // Step 4
        {"pushButton", "page_5 0,0"}, {"tabWidget_2", "page_5 1,0"},
        {"label_33", "tab_3 2,0"}, {"_4_0_cb_robustCriterion", "tab_3 2,2"}, {"label_32", "tab_3 4,0"},
        {"_4_0_sb_numPara", "tab_3 4,2"}, {"label_12", "tab_3 4,4"}, {"_4_0_cb_autoNumPara", "tab_3 5,0"},
        {"_4_0_cb_fixRandSeed", "tab_3 6,0"}, {"_4_0_te_ED_paras", "tab_3 7,4"},
        {"_4_1_cb_focusCriterion", "tab_11 free"},
        {"frame_7", "tab_5 #0"}, {"label_4", "frame_7 0,0 1x3"}, {"label_24", "frame_7 1,1"}, {"label_21", "frame_7 1,2"},
        {"label_23", "frame_7 2,0"}, {"PTE_PKadd", "frame_7 2,1"}, {"PTE_PDadd", "frame_7 2,2"},
        {"label_22", "frame_7 3,0"}, {"PTE_PKprop", "frame_7 3,1"}, {"PTE_PDprop", "frame_7 3,2"},
        {"label_5", "tab_9 0,0"}, {"label_7", "tab_9 0,1"}, {"_4_te_discreteTimeScale", "tab_9 1,0"},
        {"_4_te_discreteTime", "tab_9 1,1 7x1"}, {"label_6", "tab_9 2,0"}, {"_4_sb_numDiscreteTime", "tab_9 3,0"},
        {"_4_lb_timeGridProblem", "tab_9 4,0"}, {"_4_3_simSampling", "tab_9 5,0"},
        {"label_11", "tab_12 0,0"}, {"_4_4_te_discreteDose", "tab_12 0,1 6x1"}, {"_4_4_sb_numDoseDisc", "tab_12 1,0"},
        {"label_41", "tab_12 2,0"}, {"_4_4_sb_discDose_num_sigDigits", "tab_12 3,0"},
        {"_4_4_cb_linearDoseDisc", "tab_12 4,0"},
        {"label_15", "tab_10 0,0"}, {"label_16", "tab_10 0,3"}, {"_4_5_cb_timeOptAlg", "tab_10 1,0 1x2"},
        {"_4_5_cb_doseOptAlg", "tab_10 1,3 1x2"}, {"label_35", "tab_10 3,0"}, {"_4_5_sb_numMaxIter", "tab_10 3,1"},
        {"label_44", "tab_10 3,3"}, {"_4_5_sb_numMaxDosePattern", "tab_10 3,4"}, {"label_36", "tab_10 5,0"},
        {"_4_5_sb_numInIter", "tab_10 5,1"}, {"_4_5_cb_simultaneous", "tab_10 7,0"},
        {"_4_5_cb_roughOpt", "tab_10 7,3"}, {"_4_5_sb_roughOptSize", "tab_10 7,4"},
        {"_4_6_cb_parallel", "tab_13 #0"}, {"label_45", "tab_13 #1"}, {"_4_6_cb_odeSolver", "tab_13 #2"},
        {"_4_6_cb_showCompTime", "tab_13 #3"}, {"_4_7_cb_PKlogPlot", "tab_14 #0"}, {"_4_7_cb_PDlogPlot", "tab_14 #1"},
        // Step 5
        {"_5_cb_designNumber", "page_6 0,0"}, {"_5_te_designName", "page_6 0,1"}, {"_5_pb_reopt", "page_6 0,2"},
        {"_5_pb_delete", "page_6 0,3"}, {"_6_tb_design", "page_6 1,0 1x4"},
        {"_4_3_tb_numSummary", "tab_8 0,0"}, {"label_9", "tab_7 0,0"}, {"_4_0_tb_design_dose", "tab_7 1,0"},
        {"label_8", "tab_7 2,0"}, {"_4_0_tb_design_observation", "tab_7 3,0"},
        {"_4_1_tb_cv", "tab 1,0"}, {"_5_2_tb_paraEstUn", "tab 1,1"},
        {"_5_3_cb_fim_invfim", "tab_6 0,0"}, {"_5_3_writeCSV", "tab_6 0,1"}, {"_5_3_cp_FIM_visualize", "tab_6 0,2 5x1"},
        {"_5_2_tb_FIM", "tab_6 1,0 3x2"}, {"label_10", "tab_6 4,0"}, {"_4_2_te_detFIM", "tab_6 4,1"},
        {"_5_3_cb_lockGR", "tab_6 5,2"},
        {"_5_4_te_report", "tab_4 0,0 5x1"}, {"label_13", "tab_4 0,2"}, {"_4_1_timeUnit", "tab_4 0,3"},
        {"label_14", "tab_4 1,2"}, {"_5_4_te_dosage_unit", "tab_4 1,3"}, {"_5_4_pb_edit_report", "tab_4 3,2"},
        {"_5_4_save_PDF", "tab_4 3,3"},
    };
    // The data tag is the name grouping looks up.
    for (const auto &p : places)
        QTest::newRow(p[0]) << QString(p[1]);
}

void tst_mainwindowform::grouping()
{
    QFETCH(QString, where);
    // Takes the first widget of that name, which must exist.
    auto *w = window->findChild<QWidget *>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(place(w), where);
}

void tst_mainwindowform::frame()
{
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vuviz eror"));
    QCOMPARE(window->size(), QSize(1024, 762));
    QCOMPARE(window->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // The central widget's layout has no margins.
    QCOMPARE(window->centralWidget()->layout()->contentsMargins(), QMargins());

    auto *toolBox = window->findChild<QToolBox *>("toolBox");
    QCOMPARE(toolBox->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(toolBox->focusPolicy(), Qt::NoFocus);
    QCOMPARE(toolBox->contextMenuPolicy(), Qt::NoContextMenu);
    // The tool box has an arrow cursor, no focus, no context menu and no frame line.
    QCOMPARE(toolBox->lineWidth(), 0);

    QStringList toolBars;
    // Every tool bar sits in the top area and holds no actions. Names and titles are compared in
    // the order findChildren returns them.
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);
        QVERIFY(bar->actions().isEmpty());
        toolBars << bar->objectName() + ":" + bar->windowTitle();
    }
    QCOMPARE(toolBars, (QStringList{"mainToolBar:", "toolBar:toolBar", "toolBar_2:toolBar_2"}));
    QCOMPARE(window->statusBar()->objectName(), QStringLiteral("statusBar"));
    // The status bar starts without a message.
    QVERIFY(window->statusBar()->currentMessage().isEmpty());
}

void tst_mainwindowform::fieldSettings()
{
    for (const char *name : {"_2_0_tw_paraGuess", "_2_1_tw_paraEst"})
        QCOMPARE(window->findChild<QTableWidget *>(name)->horizontalHeader()->defaultSectionSize(), 200);
    auto *dose = window->findChild<QTableWidget *>("_4_0_tb_design_dose");
    // The design dose table keeps only its row header; the observation table shows neither header.
    QVERIFY(dose->horizontalHeader()->isHidden());
    QVERIFY(!dose->verticalHeader()->isHidden());
    auto *observation = window->findChild<QTableWidget *>("_4_0_tb_design_observation");
    QVERIFY(observation->horizontalHeader()->isHidden());
    QVERIFY(observation->verticalHeader()->isHidden());

    for (const char *name : {"_2_0_cb_confGuess_PK", "_2_0_cb_confGuess_PD"})
        QCOMPARE(window->findChild<QComboBox *>(name)->maxVisibleItems(), 11);
    QVERIFY(!window->findChild<QTabWidget *>("_2_0_tw_data")->tabsClosable());

    auto *pkAdd = window->findChild<QPlainTextEdit *>("PTE_PKadd");
    QCOMPARE(pkAdd->inputMethodHints(), Qt::ImhFormattedNumbersOnly);
    QCOMPARE(pkAdd->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Right to left puts the check box's indicator after its text.
    QCOMPARE(window->findChild<QCheckBox *>("_5_3_cb_lockGR")->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(window->findChild<QSpinBox *>("_4_5_sb_numMaxDosePattern")->displayIntegerBase(), 10);
    // The two ODE labels are buddies of the editors beside them.
    QCOMPARE(window->findChild<QLabel *>("label_2")->buddy(), window->findChild<QWidget *>("textEdit_2"));
    QCOMPARE(window->findChild<QLabel *>("label_3")->buddy(), window->findChild<QWidget *>("textEdit_3"));
}

void tst_mainwindowform::menusAndActionsShowNothing()
{
    QStringList menus;
    // Every menu-bar entry is a menu's action. The list fixes both menus, their titles and their
    // order.
    for (QAction *a : window->menuBar()->actions())
        menus << a->menu()->objectName() + ":" + a->text();
    QCOMPARE(menus, (QStringList{"menuVuviz_eror:Vuviz eror", "menuFile:File"}));
    QVERIFY(window->findChild<QMenu *>("menuVuviz_eror")->actions().isEmpty());

    auto *open = window->findChild<QAction *>("actionOpen");
    auto *save = window->findChild<QAction *>("actionSave");
    // The File menu holds exactly Open and Save, in that order.
    QCOMPARE(window->findChild<QMenu *>("menuFile")->actions(), (QList<QAction *>{open, save}));
    for (QAction *a : {open, save}) {
        // Neither action shows in its menu, and neither shows an icon there.
        QVERIFY(!a->isVisible());
        QVERIFY(!a->isIconVisibleInMenu());
    }
    QCOMPARE(open->text(), QStringLiteral("Open..."));
    QCOMPARE(open->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(save->text(), QStringLiteral("Save..."));
    QCOMPARE(save->shortcut(), QKeySequence("Ctrl+S"));

    window->show();
    window->activateWindow();
    // The window must be active so that the key clicks reach it and its shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QSignalSpy opened(open, &QAction::triggered);
    QSignalSpy saved(save, &QAction::triggered);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    // Neither shortcut triggers its action while the action is invisible.
    QCOMPARE(opened.count() + saved.count(), 0);
    // Hidden again, leaving the shared window as the other tests found it.
    window->hide();
}

void tst_mainwindowform::combosShowTheirWidestItem_data()
{
    QTest::addColumn<int>("state");

    QTest::newRow("nothing entered") << int(nothingEntered);
    QTest::newRow("step-2 choices still prompting") << int(choicesPrompting);
    QTest::newRow("steps 1 and 2 entered") << int(stepsOneAndTwoEntered);
    QTest::newRow("schedule entered") << int(scheduleEntered);
}

// Every step is visited as a user clicks through the tool box, each tab of a step in turn, and every combo shown
// must hold its widest item: at the window's minimum size no layout may squeeze it, and with the window at
// 1024 x 738 (a 1024 x 768 screen less a title bar) no step may hide part of it beyond its right edge.
void tst_mainwindowform::combosShowTheirWidestItem()
{
    QFETCH(int, state);

    // A window of its own per row. The box helper lives for the whole test, so boxes raised while
    // entering the study or changing steps are answered.
    MainWindow study;
    modalBoxes boxes;
    study.show();
    QVERIFY(QTest::qWaitForWindowExposed(&study));
    enterStudy(&study, studyState(state));
    // Clicked once before the tour, so its effect on step 4 is part of what gets checked.
    studyInput::widget<QPushButton>(&study, "pushButton")->click();
    const QSize screen(1024, 738);
    // The minimum bounded to the screen equals itself only if it fits in both directions. A
    // minimum of 1030 x 700 bounds to 1024 x 700 and fails.
    QVERIFY2(study.minimumSize().boundedTo(screen) == study.minimumSize(),
             qPrintable(QString("minimum size %1 x %2").arg(study.minimumWidth()).arg(study.minimumHeight())));

    QStringList cut;
    QSet<QString> seen;
    // Checks every combo of the step that is visible in the window at two sizes. A 1 x 1 request
    // is raised by resize to the window's minimum size; the other size is the screen.
    auto checkShownCombos = [&](const QWidget *step) {
        for (const QSize size : {QSize(1, 1), screen}) {
            study.resize(size);
            // Lets the layouts apply the new size before any geometry is measured.
            QApplication::processEvents();
            const QList<QComboBox *> combos = step->findChildren<QComboBox *>();
            for (const QComboBox *combo : combos) {
                // Skips combos on tabs that are not current, or in hidden frames.
                if (!combo->isVisibleTo(&study))
                    continue;
                // Records each checked combo, so an empty tour cannot pass.
                seen << combo->objectName();
                // For example, 118 px of room for a 130 px item is reported as "name at 1024 x
                // 738: 118 px for 130 px".
                if (textRoom(combo) < widestItem(combo))
                    cut << QString("%1 at %2 x %3: %4 px for %5 px").arg(combo->objectName()).arg(size.width())
                                   .arg(size.height()).arg(textRoom(combo)).arg(widestItem(combo));
            }
            const QScrollBar *sideways = stepArea(step)->horizontalScrollBar();
            // Checked only at screen size: a horizontal scroll range there means part of the step
            // lies beyond its right edge. At the minimum size, scrolling is accepted.
            if (size == screen && sideways->maximum() > 0)
                cut << QString("%1 scrolls %2 px sideways").arg(step->objectName()).arg(sideways->maximum());
        }
    };
    auto *toolBox = studyInput::widget<QToolBox>(&study, "toolBox");
    // Pages in order, as a user would open them.
    for (int page = 0; page < toolBox->count(); ++page) {
        toolBox->setCurrentIndex(page);
        // A step the window refused to leave is checked again.
        const QWidget *step = toolBox->currentWidget();
        checkShownCombos(step);
        const QList<QTabWidget *> tabWidgets = step->findChildren<QTabWidget *>();
        // Every tab of each tab widget in the step is made current in turn and the step checked
        // again, because combos on other tabs are not visible until their tab is current.
        for (QTabWidget *tabs : tabWidgets) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                checkShownCombos(step);
            }
        }
    }
    // At least one combo was checked in some page or tab.
    QVERIFY(!seen.isEmpty());
    // The same shortfall found on several pages or tabs is reported once.
    cut.removeDuplicates();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

QTEST_MAIN(tst_mainwindowform)
#include "tst_mainwindowform.moc"
