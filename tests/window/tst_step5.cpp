// Tests of step 5 driven through the window: the design list, result tables, delete and rename, the report slots,
// and the PK/PD and scatter plots, with records whose designs the engine evaluated here.
#include "window/mainwindow.h"

#include "evaluatedrecords.h"
#include "filedialogs.h"
#include "modalboxes.h"
#include "results/reporthtml.h"
#include "results/resultvalues.h"
#include "tests/commontest.h"
#include "tests/results/countedsimulation.h"

#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

// Registers designRecord as a meta-type so data-driven tests can carry whole records in QTest
// columns, then checks step 5 of MainWindow through widgets found by object name. initTestCase
// evaluates the oral study with one to three parameter sets and the infusion study once; init and
// cleanup give each test a new window, so widget state never carries from one test to the next
// while the evaluated records do. Each test gives the window its records and current design as
// showResults does, acts on a list, table, button or plot, and reads the widgets back. The
// anonymous-namespace helpers turn table cells, headers and QCustomPlot graphs into lists of
// strings or numbers, so they can be compared with values computed from the same record: FIM and
// covariance rows, CVs in whole percent, simulated curves with their bands, marker positions and
// axis ranges. Tests that count simulations read countedSimulation's shared call counter before
// and after an action.
Q_DECLARE_METATYPE(designRecord)

namespace {

// Expected text of the one message box raised when a design flagged with invalid models or
// parameters is shown. It is compared whole, so any change to the window's wording fails
// invalidModelLeavesThePlotsEmpty.
const QString invalidModelText = "Model has not been selected/defined correctly.  Go back to Step1 and choose/correct "
                                 "the PK and PD models.";
// The ODE library's words, said where the plots would be.
const QString simulationFailedText = "The model could not be simulated with these values: Max number of iterations "
                                     "exceeded (500). A new step size was not found.  Check the model and its "
                                     "parameter values, or choose the other ODE solver in Step 4.";

// In the unit of the effect's tolerance, its additive SD of 10 (validRecord).
double unsteppableRate = 5e-6;

// dE/dt = K/t: no step from t = 0 meets the tolerance, so the ODE library gives up with an exception.
QVector<double> singularRate(double t, double, double, QVector<double>)
{
    // The rate at t = 0 is 0 so the function never divides by zero. For t > 0 the rate K/t grows
    // without bound as t falls toward 0, and that is what keeps the solver from finding a step.
    return {t > 0.0 ? unsteppableRate / t : 0.0};
}

// A cell without an item gives an empty string, so a blank table compares equal to repeated(n,
// QString()).
QStringList rowTexts(const QTableWidget *t, int row)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return texts;
}

// Counts columns for the horizontal header and rows for the vertical one, and reads each label
// through the model's headerData as the view shows it.
QStringList headerTexts(const QTableWidget *t, Qt::Orientation o)
{
    QStringList texts;
    const int n = o == Qt::Horizontal ? t->columnCount() : t->rowCount();
    for (int i = 0; i < n; ++i)
        texts << t->model()->headerData(i, o).toString();
    return texts;
}

// n copies of text. An n of zero or less gives an empty list.
QStringList repeated(int n, const QString &text)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << text;
    return texts;
}

// Six significant digits in 'g' format, the form the tables are expected to show. For example
// 0.123456789 gives "0.123457" and 1e-7 gives "1e-07".
QStringList numberTexts(const QVector<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'g', 6);
    return texts;
}

// A fraction becomes whole percent, rounded half away from zero. For example 0.1234 gives 12.34,
// then 12, then "12%", and 0.125 gives 12.5, then 13, then "13%".
QStringList cvTexts(const QVector<double> &fractions)
{
    QStringList texts;
    for (double f : fractions)
        texts << QString::number(std::round(f * 100.0), 'g', 6) + '%';
    return texts;
}

// A QCPGraph keeps its data sorted by key, so the keys come back in ascending order whatever order
// they were added in.
QVector<double> keys(const QCPGraph *g)
{
    QVector<double> k;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        k << it->key;
    return k;
}

// Values in the same key order as keys(), so index i of one pairs with index i of the other.
QVector<double> values(const QCPGraph *g)
{
    QVector<double> v;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        v << it->value;
    return v;
}

// Graphs that mark observation times: discs without lines.
int markerGraphs(const QCustomPlot *plot)
{
    // Adding the bool counts each graph drawn without lines.
    int n = 0;
    for (int i = 0; i < plot->graphCount(); ++i)
        n += plot->graph(i)->lineStyle() == QCPGraph::lsNone;
    return n;
}

// Smallest and largest of a set of numbers, as built by spanOf.
struct span
{
    double lower;
    double upper;
};

// The record is taken by value, so the caller's record, such as oral[3], keeps its own name.
designRecord named(designRecord r, const QString &name)
{
    r.name = name;
    return r;
}

// Keys and values of every graph of the PK and PD plots, in drawing order.
QVector<QVector<double>> drawnData(const QCustomPlot *pk, const QCustomPlot *pd)
{
    // PK graphs come first, then PD graphs, each adding its keys and then its values. Two results
    // are therefore equal only if every graph's count, order and data match.
    QVector<QVector<double>> data;
    for (const QCustomPlot *p : {pk, pd})
        for (int i = 0; i < p->graphCount(); ++i)
            data << keys(p->graph(i)) << values(p->graph(i));
    return data;
}

// The oral study whose integrated effect counts its simulations, with KOUT (1/h) as given and three sets.
designRecord countedRecord(const QString &name, double kout)
{
    // Only KOUT is kept as the PD value, so the PD group has one element.
    parameters guesses = countedSimulation::guesses();
    guesses.pd.values = {kout};
    // robustSets spreads the guesses into three parameter sets, so the plots get six graphs, as
    // with oral[3].
    return validRecord(name, countedSimulation::oralModel(), robustSets(guesses, 3),
                       singleDose(100, {0.5, 1, 2, 4, 8}));
}

span spanOf(const QVector<QVector<double>> &series)
{
    // Starting at +inf and -inf lets any first value replace both bounds. An empty input leaves
    // lower above upper.
    span s{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const QVector<double> &v : series)
        for (double x : v) {
            s.lower = std::min(s.lower, x);
            s.upper = std::max(s.upper, x);
        }
    return s;
}

} // namespace

// Each private slot is one QTest case, run in declaration order. Each has a new window from init,
// and the *_data slots supply the rows of the case that follows them.
class tst_step5 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheChosenDesign_data();
    void showsTheChosenDesign();
    void fimOrItsInverse();
    void summaryOfAllDesigns();
    void unevaluatedDesignShowsNoEarlierNumbers_data();
    void unevaluatedDesignShowsNoEarlierNumbers();
    void unusableDesignShowsInfiniteCvs();
    void nonFiniteCvsLookAlike_data();
    void nonFiniteCvsLookAlike();
    void outOfRangeChoicesAreIgnored();
    void deleteShowsThePreviousDesign_data();
    void deleteShowsThePreviousDesign();
    void deleteAndRenameActOnTheShownDesign();
    void summaryRowHeaderShowsItsDesign();
    void curvesBandsAndMarkers_data();
    void curvesBandsAndMarkers();
    void curvesSpanTheShownDesign();
    void designShownAgainIsNotSimulatedAgain_data();
    void designShownAgainIsNotSimulatedAgain();
    void stoppedCurvesLeaveThePlotsEmpty();
    void valueLabelsFitThePlots_data();
    void valueLabelsFitThePlots();
    void designWithoutObservationTimesShowsThePreview();
    void invalidModelLeavesThePlotsEmpty_data();
    void invalidModelLeavesThePlotsEmpty();
    void simulationFailureLeavesTheWindowUsable();
    void logarithmicAxisPersists_data();
    void logarithmicAxisPersists();
    void mouseSteersTheSelectedAxis_data();
    void mouseSteersTheSelectedAxis();
    void scatterOfSampledParameters();
    void reportFollowsTheUnits();

private:
    // Gives the window the records and fills the design list as the run driver does after a run.
    void showResults(const QVector<designRecord> &records, int current = 0);
    // Searches every descendant of the window for a child of type T with that object name, and
    // returns nullptr if none exists.
    template<typename T>
    T *widget(const char *name) const { return window->findChild<T *>(name); }

    // Created in init and deleted in cleanup, so each test starts from a newly constructed window.
    MainWindow *window = nullptr;
    // Evaluated once: the oral study with 1 to 3 parameter sets (index = sets) and the infusion study.
    QVector<designRecord> oral;
    // Evaluated once in initTestCase; each test uses it through named(), so no test changes it.
    designRecord infusion;
};

void tst_step5::initTestCase()
{
    // The preview writes every effect series to the debug log.
    dropDebugLines();
    // Index 0 holds an empty record, so oral[n] is the record with n parameter sets.
    oral = {designRecord()};
    for (int sets = 1; sets <= 3; ++sets)
        oral << evaluated(oralRecord(QString(), sets));
    // An empty name for every shared record; tests give one with named().
    infusion = evaluated(infusionRecord(QString()));
}

void tst_step5::init()
{
    // No parent; cleanup deletes it and resets the pointer.
    window = new MainWindow;
}

void tst_step5::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_step5::showResults(const QVector<designRecord> &records, int current)
{
    // designs and currentDesign are set before the list is filled, so any slot that the list's
    // index change triggers already finds the records in place.
    window->designs = records;
    window->currentDesign = current;
    fillDesignList(widget<QComboBox>("_5_cb_designNumber"), records.size(), current);
}

void tst_step5::showsTheChosenDesign_data()
{
    // Whole records travel through the data table, which is why designRecord is registered as a
    // meta-type.
    QTest::addColumn<designRecord>("record");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("doseRows");

    // Five parameters and a two-row dose table for the oral route; the infusion study has seven
    // parameters and three dose rows, with the duration row between times and amounts.
    QTest::newRow("oral, three parameter sets") << named(oral[3], "oral")
                                                << QStringList({"ka", "V", "CL", "EC50", "EMAX"})
                                                << QStringList({"Administration Time", "Administration Amount"});
    QTest::newRow("infusion") << named(infusion, "infusion")
                              << QStringList({"V1", "V2", "CL", "Q1", "ke0", "EC50", "EMAX"})
                              << QStringList({"Start Time of Infusion", "Infusion Duration", "Infusion Amount"});
}

void tst_step5::showsTheChosenDesign()
{
    QFETCH(designRecord, record);
    QFETCH(QStringList, names);
    QFETCH(QStringList, doseRows);

    // The record under test is design 1 after an unrelated design 0, so the check covers switching
    // designs from the list, not only the first display.
    showResults({named(oral[1], "other"), record}, 0);
    widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(1);

    QCOMPARE(window->currentDesign, 1);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), record.name);
    const experimentDesign &d = record.constraints.design;
    const auto *fim = widget<QTableWidget>("_5_2_tb_FIM");
    QCOMPARE(headerTexts(fim, Qt::Horizontal), names);
    QCOMPARE(headerTexts(fim, Qt::Vertical), names);
    // Row j of the table must match row j of the stored FIM, number for number.
    for (int j = 0; j < names.size(); ++j)
        QCOMPARE(rowTexts(fim, j), numberTexts(d.fim[j]));
    // The log determinant is shown in QString::number's default 'g' format with 6 digits.
    QCOMPARE(widget<QTextEdit>("_4_2_te_detFIM")->toPlainText(), QString::number(d.logDetFim));

    const auto *cv = widget<QTableWidget>("_4_1_tb_cv");
    QCOMPARE(headerTexts(cv, Qt::Horizontal), names);
    // One CV row per parameter set, labelled from 1 rather than 0.
    QCOMPARE(cv->rowCount(), record.parameterSets.size());
    QCOMPARE(cv->verticalHeaderItem(0)->text(), QString("Parameter set 1"));
    for (int s = 0; s < cv->rowCount(); ++s)
        QCOMPARE(rowTexts(cv, s), cvTexts(d.setRelativeErrors[s]));

    const auto *dose = widget<QTableWidget>("_4_0_tb_design_dose");
    QCOMPARE(headerTexts(dose, Qt::Vertical), doseRows);
    // Times are the first dose row and amounts the last, so for infusion the middle duration row
    // is not checked here.
    QCOMPARE(rowTexts(dose, 0), numberTexts(d.doseTimes));
    QCOMPARE(rowTexts(dose, doseRows.size() - 1), numberTexts(d.doseAmounts));
    QCOMPARE(rowTexts(widget<QTableWidget>("_4_0_tb_design_observation"), 0), numberTexts(d.observationTimes));
}

void tst_step5::fimOrItsInverse()
{
    const designRecord record = named(oral[3], "oral");
    showResults({record});
    const auto *fim = widget<QTableWidget>("_5_2_tb_FIM");
    auto *which = widget<QComboBox>("_5_3_cb_fim_invfim");

    // Index 1 of the chooser shows the covariance matrix in the same table.
    which->setCurrentIndex(1);
    for (int j = 0; j < fim->rowCount(); ++j)
        QCOMPARE(rowTexts(fim, j), numberTexts(record.constraints.design.covariance[j]));
    // Headers keep the parameter names when the covariance is shown.
    QCOMPARE(fim->model()->headerData(4, Qt::Horizontal).toString(), QString("EMAX"));
    QCOMPARE(widget<QTableWidget>("_4_1_tb_cv")->rowCount(), 3);

    // The choice holds for the next design shown.
    fillDesignList(widget<QComboBox>("_5_cb_designNumber"), 1, 0);
    QCOMPARE(rowTexts(fim, 2), numberTexts(record.constraints.design.covariance[2]));

    // Back to index 0: the FIM returns in every row.
    which->setCurrentIndex(0);
    for (int j = 0; j < fim->rowCount(); ++j)
        QCOMPARE(rowTexts(fim, j), numberTexts(record.constraints.design.fim[j]));
}

void tst_step5::summaryOfAllDesigns()
{
    // Design 1 is current, so the click below must switch to design 0.
    showResults({named(oral[2], "oral"), named(infusion, "infusion")}, 1);

    const auto *summary = widget<QTableWidget>("_4_3_tb_numSummary");
    // Each row header is "Design<i>: <name>", with the index counted from 0.
    QCOMPARE(headerTexts(summary, Qt::Vertical), QStringList({"Design0: oral", "Design1: infusion"}));
    // Parameter columns follow the order in which names first appear across the designs: oral ka,
    // V, CL, EC50, EMAX, then the infusion-only V1, V2, Q1, ke0. The three totals come last.
    QCOMPARE(headerTexts(summary, Qt::Horizontal),
             QStringList({"CV%( ka )", "CV%( V )", "CV%( CL )", "CV%( EC50 )", "CV%( EMAX )", "CV%( V1 )",
                          "CV%( V2 )", "CV%( Q1 )", "CV%( ke0 )", "Num. of Obs.", "Num. of Dose",
                          "Total Amount of Compound used"}));
    const QVector<double> &a = oral[2].constraints.design.relativeErrors;
    // b is in the infusion names' order V1, V2, CL, Q1, ke0, EC50, EMAX. So b[2], b[5] and b[6]
    // fill the CL, EC50 and EMAX columns, and b[0], b[1], b[3] and b[4] fill V1, V2, Q1 and ke0.
    const QVector<double> &b = infusion.constraints.design.relativeErrors;
    // The oral row has its five CVs, four blanks for the infusion-only parameters, then 5
    // observations, 1 dose and 100 units in total.
    QCOMPARE(rowTexts(summary, 0), cvTexts(a) + QStringList({"", "", "", ""}) + QStringList({"5", "1", "100"}));
    // The infusion design's CL, EC50 and EMAX share the oral design's columns.
    QCOMPARE(rowTexts(summary, 1), QStringList({"", ""}) + cvTexts({b[2], b[5], b[6], b[0], b[1], b[3], b[4]})
                                       + QStringList({"8", "2", "150"}));

    // A click on a row shows that design.
    emit widget<QTableWidget>("_4_3_tb_numSummary")->cellClicked(0, 3);
    QCOMPARE(widget<QComboBox>("_5_cb_designNumber")->currentIndex(), 0);
    QCOMPARE(window->currentDesign, 0);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("oral"));
}

void tst_step5::unevaluatedDesignShowsNoEarlierNumbers_data()
{
    QTest::addColumn<designRecord>("unevaluated");
    // Leaving step 5 appends a copy of the last design, flagged not evaluated, with that design's results; a run
    // refused or failed leaves it so, and the run driver may then list it.
    designRecord copy = named(oral[2], "copy");
    // Clearing only the flag keeps the earlier FIM, CVs and covariance in the record, so the test
    // shows whether the window hides them.
    copy.constraints.design.evaluated = false;
    QTest::newRow("working copy") << copy;
    // An oralRecord that never went through evaluate carries no results at all.
    QTest::newRow("never evaluated") << oralRecord("entered", 3);
}

void tst_step5::unevaluatedDesignShowsNoEarlierNumbers()
{
    QFETCH(designRecord, unevaluated);

    showResults({named(oral[3], "oral"), unevaluated}, 0);
    auto *fim = widget<QTableWidget>("_5_2_tb_FIM");
    // Picking a FIM cell draws its scatter, so the later check can see it cleared.
    fim->setCurrentCell(1, 2);
    QCOMPARE(widget<QCustomPlot>("_5_3_cp_FIM_visualize")->graphCount(), 1);

    widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(1);
    // Five parameters, so each FIM row has five blank cells.
    for (int j = 0; j < fim->rowCount(); ++j)
        QCOMPARE(rowTexts(fim, j), repeated(5, QString()));
    const auto *cv = widget<QTableWidget>("_4_1_tb_cv");
    for (int s = 0; s < cv->rowCount(); ++s)
        QCOMPARE(rowTexts(cv, s), repeated(5, QString()));
    QCOMPARE(widget<QTextEdit>("_4_2_te_detFIM")->toPlainText(), QString());
    // The scatter of the earlier design is removed rather than left in place.
    QCOMPARE(widget<QCustomPlot>("_5_3_cp_FIM_visualize")->graphCount(), 0);
    // Switching to the covariance view still shows nothing for the unevaluated design.
    widget<QComboBox>("_5_3_cb_fim_invfim")->setCurrentIndex(1);
    for (int j = 0; j < fim->rowCount(); ++j)
        QCOMPARE(rowTexts(fim, j), repeated(5, QString()));
    // The summary leaves the five CV cells blank but still counts observations, doses and total
    // amount from the design.
    QCOMPARE(rowTexts(widget<QTableWidget>("_4_3_tb_numSummary"), 1),
             repeated(5, QString()) + QStringList({"5", "1", "100"}));
    // The report's CV row is closed right after its label, with no cells in it.
    QVERIFY(widget<QTextEdit>("_5_4_te_report")->toPlainText().contains("<tr><td>Predicted CV</td>\n</tr></table>"));
    // Its schedule is its own.
    QCOMPARE(rowTexts(widget<QTableWidget>("_4_0_tb_design_observation"), 0),
             numberTexts(unevaluated.constraints.design.observationTimes));
}

// A parameter that no prediction depends on makes every set's FIM singular: no set is usable.
void tst_step5::unusableDesignShowsInfiniteCvs()
{
    designRecord record = oralRecord("ke0 without effect compartment", 2);
    // Every set gets ke0 in an effect-compartment group. Since nothing depends on it, the FIM of
    // each set is singular.
    for (parameters &p : record.parameterSets)
        p.effectCompartment = namedGroup({"ke0"}, {0.5});
    evaluate(record);
    const experimentDesign &d = record.constraints.design;
    // A premise of the test: evaluate must have made every relative error infinite before the
    // display is checked.
    QVERIFY(std::all_of(d.relativeErrors.cbegin(), d.relativeErrors.cend(), [](double e) { return std::isinf(e); }));
    showResults({record});

    // Six columns: the five oral parameters plus ke0.
    QCOMPARE(rowTexts(widget<QTableWidget>("_4_3_tb_numSummary"), 0).mid(0, 6), repeated(6, "inf% (?)"));
    QVERIFY(widget<QTextEdit>("_5_4_te_report")->toPlainText().contains(
            "<tr><td>Predicted CV</td>\n" + repeated(6, "<td bgcolor=\"pink\">inf% (?)</td>").join(QString())));
}

void tst_step5::nonFiniteCvsLookAlike_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "inf% (?)";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan% (?)";
}

// The summary, the CV table and the report show a CV that is no estimate alike: marked, on pink.
void tst_step5::nonFiniteCvsLookAlike()
{
    QFETCH(double, error);
    QFETCH(QString, text);

    designRecord record = named(oral[2], "oral");
    // Parameter 1 (V) is made non-finite in the overall errors, which feed the summary, and in set
    // 1's errors, which feed the CV table.
    record.constraints.design.relativeErrors[1] = error;
    record.constraints.design.setRelativeErrors[1][1] = error;
    showResults({record});

    // Summary row 0, column 1, and CV-table row 1 (set 1), column 1: the two cells just altered.
    const QTableWidgetItem *summary = widget<QTableWidget>("_4_3_tb_numSummary")->item(0, 1);
    const QTableWidgetItem *cv = widget<QTableWidget>("_4_1_tb_cv")->item(1, 1);
    for (const QTableWidgetItem *cell : {summary, cv}) {
        QVERIFY(cell);
        QCOMPARE(cell->text(), text);
        QCOMPARE(cell->background().color(), QColor("pink"));
    }
    // The finite neighbour in the same row has no brush, so the pink marks only the non-finite
    // cell.
    QCOMPARE(widget<QTableWidget>("_4_1_tb_cv")->item(1, 0)->background().style(), Qt::NoBrush);
    const QString report = widget<QTextEdit>("_5_4_te_report")->toPlainText();
    // The cell is bounded by "</td>" on the left and "<td>" on the right, so it sits between other
    // cells of the row, where V's position puts it.
    QVERIFY2(report.contains("</td><td bgcolor=\"pink\">" + text + "</td><td>"), qPrintable(report));
}

void tst_step5::outOfRangeChoicesAreIgnored()
{
    // The records are set directly, not through showResults, so the list can be filled with a
    // count that does not match them.
    window->designs = {named(oral[1], "oral"), named(infusion, "infusion")};
    auto *list = widget<QComboBox>("_5_cb_designNumber");
    // The list names one design more than the window holds.
    fillDesignList(list, 3, 0);
    const auto *fim = widget<QTableWidget>("_5_2_tb_FIM");
    const QStringList firstRow = rowTexts(fim, 0);

    // Index 2 has no record. The choice is ignored: design 0 stays current and its table is
    // unchanged.
    list->setCurrentIndex(2);
    QCOMPARE(window->currentDesign, 0);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("oral"));
    QCOMPARE(rowTexts(fim, 0), firstRow);

    // A list being cleared reports -1.
    list->clear();
    // The -1 from clearing neither changes the current design nor removes records.
    QCOMPARE(window->currentDesign, 0);
    QCOMPARE(rowTexts(fim, 0), firstRow);
    QCOMPARE(window->designs.size(), 2);
}

void tst_step5::deleteShowsThePreviousDesign_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("nowShown");

    // Deleting shown design i leaves design i-1 shown, or design 0 when i is 0. Deleting the only
    // design removes nothing.
    QTest::newRow("design 2 of 4") << 4 << 2 << QStringList({"A", "B", "D"}) << 1;
    QTest::newRow("design 0 of 3") << 3 << 0 << QStringList({"B", "C"}) << 0;
    QTest::newRow("last of 2") << 2 << 1 << QStringList({"A"}) << 0;
    QTest::newRow("the only design stays") << 1 << 0 << QStringList({"A"}) << 0;
}

void tst_step5::deleteShowsThePreviousDesign()
{
    QFETCH(int, records);
    QFETCH(int, shown);
    QFETCH(QStringList, left);
    QFETCH(int, nowShown);

    QVector<designRecord> list;
    for (int i = 0; i < records; ++i)
        list << named(oral[1], QString(QChar('A' + i)));
    showResults(list, shown);
    widget<QPushButton>("_5_pb_delete")->click();

    QStringList names;
    for (const designRecord &r : qAsConst(window->designs))
        names << r.name;
    QCOMPARE(names, left);
    QCOMPARE(window->currentDesign, nowShown);
    auto *designList = widget<QComboBox>("_5_cb_designNumber");
    QCOMPARE(designList->currentIndex(), nowShown);
    QStringList items;
    for (int i = 0; i < designList->count(); ++i)
        items << designList->itemText(i);
    QStringList expectedItems;
    // After a delete the list is rebuilt and numbered from 0 again, with no gap.
    for (int i = 0; i < left.size(); ++i)
        expectedItems << QString("Design %1:").arg(i);
    QCOMPARE(items, expectedItems);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), left[nowShown]);
    QCOMPARE(widget<QTableWidget>("_4_3_tb_numSummary")->rowCount(), left.size());
}

// Leaving step 5 makes an appended working copy current while the list still shows an earlier design.
void tst_step5::deleteAndRenameActOnTheShownDesign()
{
    // As after a run refused on entering step 5: the working copy of the last design is current, design 0 shown.
    showResults({named(oral[1], "A"), named(infusion, "B")}, 0);
    // Appends a copy of the last design and makes it current without refreshing the list, which
    // still shows design 0.
    window->designs.append(window->designs.last());
    window->currentDesign = 2;
    const auto *report = widget<QTextEdit>("_5_4_te_report");
    // The report belongs to the design shown, not the current one: no time unit and the default
    // "mg".
    QCOMPARE(report->toPlainText(), reportHtml(window->designs[0], timeUnitless, "mg"));

    // Renaming reaches design 0, the one the list shows; the current copy at index 2 keeps "B".
    widget<QTextEdit>("_5_te_designName")->setPlainText("renamed");
    QCOMPARE(window->designs[0].name, QString("renamed"));
    QCOMPARE(window->designs[2].name, QString("B"));
    // The summary keeps its two rows, and its header takes the new name.
    QCOMPARE(headerTexts(widget<QTableWidget>("_4_3_tb_numSummary"), Qt::Vertical),
             QStringList({"Design0: renamed", "Design1: B"}));

    // Delete also removes the shown design 0, leaving B and its copy; B is then shown, and the
    // report becomes the infusion's.
    widget<QPushButton>("_5_pb_delete")->click();
    QCOMPARE(window->designs.size(), 2);
    QCOMPARE(window->designs[0].name, QString("B"));
    QCOMPARE(window->designs[1].name, QString("B"));
    QCOMPARE(widget<QComboBox>("_5_cb_designNumber")->count(), 2);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("B"));
    QCOMPARE(report->toPlainText(), reportHtml(window->designs[0], timeUnitless, "mg"));
    QVERIFY(report->toPlainText().contains("iv infusion"));
}

// A row's header selects the whole row: the design shown, and so the one "Delete this Design" removes, follow it.
void tst_step5::summaryRowHeaderShowsItsDesign()
{
    showResults({named(oral[1], "A"), named(infusion, "B")}, 1);
    QHeaderView *rows = widget<QTableWidget>("_4_3_tb_numSummary")->verticalHeader();
    // The middle of the first section of the vertical header, in header viewport coordinates.
    const QPoint firstRow(rows->width() / 2, rows->sectionViewportPosition(0) + rows->sectionSize(0) / 2);
    // A click on a row header selects that row and shows its design, here design 0 while design 1
    // was current.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, firstRow);
    QCOMPARE(widget<QComboBox>("_5_cb_designNumber")->currentIndex(), 0);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("A"));

    // The delete follows the header click and removes A, not B.
    widget<QPushButton>("_5_pb_delete")->click();
    QCOMPARE(window->designs.size(), 1);
    QCOMPARE(window->designs[0].name, QString("B"));
}

void tst_step5::curvesBandsAndMarkers_data()
{
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("yLabel");
    QTest::addColumn<bool>("falling");   // EMAX negated, with a proportional PD SD
    QTest::newRow("PK") << "PK_plot" << "Plasma Concentration (PK)" << false;
    QTest::newRow("PD") << "PD_plot" << "Biomarker (PD)" << false;
    // Taken with its sign, the SD of a falling effect narrowed the band, and turned it inside out below 0.
    QTest::newRow("PD, falling effect") << "PD_plot" << "Biomarker (PD)" << true;
}

void tst_step5::curvesBandsAndMarkers()
{
    QFETCH(QString, plot);
    QFETCH(QString, yLabel);
    QFETCH(bool, falling);

    designRecord record = named(oral[3], "oral");
    // pd.values[1] is EMAX, negated in each set so the effect falls below 0. A proportional SD of
    // 0.2 makes the band depend on the effect's size.
    if (falling) {
        for (parameters &set : record.parameterSets)
            set.pd.values[1] = -set.pd.values[1];
        record.models[0].pdPropSd = 0.2;
    }
    showResults({record});
    const bool pk = plot == "PK_plot";
    const auto *p = widget<QCustomPlot>(qPrintable(plot));

    // The curves are those of the preview design with the record's doses, one per parameter set.
    experimentDesign preview = window->plotDesign;
    QCOMPARE(preview.doseAmounts, record.constraints.design.doseAmounts);
    QCOMPARE(preview.observationTimes.size(), 100);
    QVector<QVector<double>> curves;
    for (const parameters &set : record.parameterSets) {
        // Each set simulates its own copy of the model, so no output carries from one set to the
        // next.
        model m = record.models[0];
        m.simulate(preview, set);
        curves << (pk ? m.obsConcentration : m.obsEffect);
    }
    const model &m = record.models[0];
    const double proportional = pk ? m.pkPropSd : m.pdPropSd;
    const double additive = pk ? m.pkAddSd : m.pdAddSd;

    // Six graphs: the centre curve of set 0, its lower and upper band edges, thin curves for sets
    // 1 and 2, and the markers.
    QCOMPARE(p->graphCount(), 6);
    const QColor colour(153, 0, 0, 255);
    QColor band = colour;
    // The band edges and fill use the curve colour with alpha 100.
    band.setAlpha(100);

    const QCPGraph *centre = p->graph(0);
    QCOMPARE(keys(centre), preview.observationTimes);
    QVERIFY(sameValues(values(centre), curves[0], relative(1e-12)));
    QCOMPARE(centre->pen().color(), colour);
    QCOMPARE(centre->pen().width(), 2);

    const QCPGraph *lower = p->graph(1);
    const QCPGraph *upper = p->graph(2);
    QVector<double> expectedLower;
    QVector<double> expectedUpper;
    // The half-width is proportional*|y| + additive, so it never shrinks for negative values. For
    // y = -50, 0.2 and 10 give 20 and a band from -70 to -30, where the signed form 0.2*(-50) + 10
    // would give width 0.
    for (double y : curves[0]) {
        expectedLower << y - (proportional * std::fabs(y) + additive);
        expectedUpper << y + (proportional * std::fabs(y) + additive);
    }
    QVERIFY(sameValues(values(lower), expectedLower, relative(1e-12)));
    QVERIFY(sameValues(values(upper), expectedUpper, relative(1e-12)));
    if (!pk && !falling) {   // the PD band is the effect ± 10
        QCOMPARE(proportional, 0.0);
        QCOMPARE(additive, 10.0);
    }
    for (const QCPGraph *edge : {lower, upper}) {
        QCOMPARE(edge->pen().color(), band);
        QCOMPARE(edge->pen().width(), 1);
    }
    QCOMPARE(lower->brush().style(), Qt::NoBrush);
    QCOMPARE(upper->brush().style(), Qt::SolidPattern);
    QCOMPARE(upper->brush().color(), band);
    // Only the upper edge is filled, down to the lower edge through channelFillGraph, which shades
    // the band between them.
    QCOMPARE(upper->channelFillGraph(), lower);

    // Graphs 3 and 4 are the thin curves of sets 1 and 2, with no band.
    for (int i = 1; i < 3; ++i) {
        const QCPGraph *thin = p->graph(2 + i);
        QVERIFY(sameValues(values(thin), curves[i], relative(1e-12)));
        QCOMPARE(thin->pen().color(), colour);
        QCOMPARE(thin->pen().width(), 1);
        QCOMPARE(thin->brush().style(), Qt::NoBrush);
    }

    // Markers at the sorted observation times, a fortieth of the curves' span below the lowest.
    const span y = spanOf(curves);
    const QCPGraph *markers = p->graph(5);
    QCOMPARE(keys(markers), QVector<double>({0.5, 1, 2, 4, 8}));
    // All markers share one height: the lowest curve value minus a fortieth of the curves' span.
    // For curves from 0 to 80 that is 0 - 80/40 = -2.
    QVERIFY(sameValues(values(markers), QVector<double>(5, y.lower - (y.upper - y.lower) / 40), relative(1e-12)));
    QCOMPARE(markers->pen().color(), QColor(255, 0, 0));
    QCOMPARE(markers->pen().width(), 1);
    QCOMPARE(markers->lineStyle(), QCPGraph::lsNone);
    QCOMPARE(markers->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    QCOMPARE(markers->scatterStyle().size(), 4.0);

    // Ranges with a twentieth of the span on either side of everything drawn, the band edges included. The
    // preview grid runs from 8/100 to the last sample at 8 h.
    const double w = 7.92 / 20;
    QVERIFY(sameValue(p->xAxis->range().lower, 0.08 - w, relative(1e-12)));
    QVERIFY(sameValue(p->xAxis->range().upper, 8 + w, relative(1e-12)));
    // The y span includes the band edges and markers as well as the curves, so a band below the
    // lowest curve widens the range.
    const span drawn = spanOf(curves + QVector<QVector<double>>{expectedLower, expectedUpper, values(markers)});
    QVERIFY(sameValue(p->yAxis->range().lower, drawn.lower - (drawn.upper - drawn.lower) / 20, relative(1e-12)));
    QVERIFY(sameValue(p->yAxis->range().upper, drawn.upper + (drawn.upper - drawn.lower) / 20, relative(1e-12)));
    QCOMPARE(p->xAxis->label(), QString("Time"));
    QCOMPARE(p->yAxis->label(), yLabel);
}

// A design shown from the list after another gets the preview grid of its own samples.
void tst_step5::curvesSpanTheShownDesign()
{
    // Design 0 samples until 24 h, after a second infusion at 12 h; design 1 until 8 h.
    showResults({named(infusion, "long"), named(oral[1], "short")}, 1);
    // The switch is from design 1, already drawn, so the grid must be rebuilt for design 0.
    widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(0);

    for (const char *name : {"PK_plot", "PD_plot"}) {
        const auto *p = widget<QCustomPlot>(name);
        const QVector<double> times = keys(p->graph(0));
        // 100 samples ending at 24 h start at 24/100 = 0.24, as the 8 h design starts at 0.08.
        QCOMPARE(times.size(), 100);
        QCOMPARE(times.first(), 0.24);
        QCOMPARE(times.last(), 24.0);
        // The last graph holds the markers, at the design's own observation times.
        const QVector<double> markers = keys(p->graph(p->graphCount() - 1));
        QCOMPARE(markers, infusion.constraints.design.observationTimes);
        QVERIFY(p->xAxis->range().contains(markers.first()));
        QVERIFY(p->xAxis->range().contains(markers.last()));
    }
}

void tst_step5::designShownAgainIsNotSimulatedAgain_data()
{
    QTest::addColumn<QString>("between");
    QTest::newRow("another design chosen in the list") << "list";
    QTest::newRow("another design's summary row clicked") << "summary";
    QTest::newRow("renamed") << "rename";
    // The design moves up one place, and the list, rebuilt, passes over design 0, whose curves were never drawn.
    QTest::newRow("an earlier design deleted") << "delete";
}

// Design 3 integrates its effect: shown once, it is shown again from the curves it was drawn with.
void tst_step5::designShownAgainIsNotSimulatedAgain()
{
    QFETCH(QString, between);

    // Designs 0 and 3 use the counting model; designs 1 and 2 do not. Design 3 is current and
    // drawn first.
    showResults({countedRecord("never shown", 0.5), named(oral[1], "A"), named(oral[2], "B"),
                 countedRecord("integrated", 0.3)},
                3);
    const auto *pk = widget<QCustomPlot>("PK_plot");
    const auto *pd = widget<QCustomPlot>("PD_plot");
    // Design 3's three sets give six graphs, so its curves were drawn when shown.
    QCOMPARE(pd->graphCount(), 6);
    const QVector<QVector<double>> drawn = drawnData(pk, pd);
    // The count after the first drawing is the baseline; any later simulation of a counting design
    // raises it.
    const long simulated = countedSimulation::calls.load();

    auto *list = widget<QComboBox>("_5_cb_designNumber");
    auto *summary = widget<QTableWidget>("_4_3_tb_numSummary");
    // Clicks the centre of the row's first cell in viewport coordinates, as a user would.
    const auto clickRow = [summary](int row) {
        const QRect cell = summary->visualRect(summary->model()->index(row, 0));
        QTest::mouseClick(summary->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // Design 3 is shown again at index 3, except after the delete, where it has moved to index 2.
    int index = 3;
    if (between == "list") {
        list->setCurrentIndex(1);
    } else if (between == "summary") {
        clickRow(2);
        QCOMPARE(list->currentIndex(), 2);
    } else if (between == "rename") {
        widget<QTextEdit>("_5_te_designName")->setPlainText("renamed");
        list->setCurrentIndex(1);
    } else {
        // Design 2 is shown, then deleted; the list falls back to design 1, so design 0 is never
        // shown.
        list->setCurrentIndex(2);
        widget<QPushButton>("_5_pb_delete")->click();
        QCOMPARE(list->currentIndex(), 1);
        index = 2;
    }
    // The detour shows only designs 1 and 2, so no count is added.
    QCOMPARE(countedSimulation::calls.load(), simulated);

    if (between == "summary")
        clickRow(index);
    else
        list->setCurrentIndex(index);
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), between == "rename" ? "renamed" : "integrated");
    QCOMPARE(countedSimulation::calls.load(), simulated);
    // Shown again, design 3 has the same graphs, point for point, with no new simulation.
    QCOMPARE(drawnData(pk, pd), drawn);
}

// Cancel in the progress of a simulation: the plots stay empty without a word, a report is not saved without the
// curves, and the next request simulates them.
void tst_step5::stoppedCurvesLeaveThePlotsEmpty()
{
    // The window is shown and exposed so that window-modal progress dialogs have a visible parent.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    showResults({named(oral[1], "oral"), countedRecord("integrated", 0.3)}, 0);
    const auto *pk = widget<QCustomPlot>("PK_plot");
    const auto *pd = widget<QCustomPlot>("PD_plot");
    // Captures the message boxes, so the test can assert that none appeared.
    modalBoxes boxes;
    const QTemporaryDir scratch;
    const QString pdf = scratch.filePath("report.pdf");
    {
        const countedSimulation::progressCanceller canceller;
        {
            const countedSimulation::hold held;
            // The switch to design 1 happens while the simulation is held under the canceller,
            // which stops it from its progress dialog.
            widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(1);
        }
        // The name follows the switch even though the curves were stopped.
        QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("integrated"));
        QCOMPARE(pk->graphCount(), 0);
        QCOMPARE(pd->graphCount(), 0);

        const countedSimulation::hold held;
        const fileDialogs dialogs(pdf);
        widget<QPushButton>("_5_4_save_PDF")->click();
        // Two progress dialogs were cancelled, one for the switch and one for the save, each
        // window-modal on the main window.
        QCOMPARE(canceller.dialogs, 2);
        QCOMPARE(canceller.parent, window);
        QCOMPARE(canceller.modality, Qt::WindowModal);
    }
    // A cancelled save writes no file.
    QVERIFY(!QFileInfo::exists(pdf));
    QCOMPARE(boxes.texts, QStringList());

    const long simulated = countedSimulation::calls.load();
    {
        const fileDialogs dialogs(pdf);
        // Without the canceller the save simulates the curves, writes the PDF and draws the PD
        // plot's six graphs.
        widget<QPushButton>("_5_4_save_PDF")->click();
    }
    QVERIFY(countedSimulation::calls.load() > simulated);
    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(pd->graphCount(), 6);
}

void tst_step5::valueLabelsFitThePlots_data()
{
    QTest::addColumn<QSize>("drawnAt");
    QTest::addColumn<QSize>("shownAt");
    QTest::addColumn<bool>("plotFont");

    // 1024 x 762 is the size the window opens with; 1280 x 1000 stands for a larger screen.
    QTest::newRow("1024 x 762") << QSize(1024, 762) << QSize(1024, 762) << false;
    QTest::newRow("drawn at 1024 x 762, enlarged") << QSize(1024, 762) << QSize(1280, 1000) << true;
    QTest::newRow("drawn at 1280 x 1000, reduced") << QSize(1280, 1000) << QSize(1024, 762) << false;
}

// The value labels are centred on the axis rect and stay whole within the plot, in the plot's own font where it
// fits; the two sizes are what the window opens with and a larger screen.
void tst_step5::valueLabelsFitThePlots()
{
    QFETCH(QSize, drawnAt);
    QFETCH(QSize, shownAt);
    QFETCH(bool, plotFont);

    window->resize(drawnAt);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    showResults({named(oral[1], "oral")});
    window->resize(shownAt);
    // Gives the layout time to apply the new size before the labels are measured.
    QTest::qWait(50);

    for (const char *name : {"PK_plot", "PD_plot"}) {
        const auto *p = widget<QCustomPlot>(name);
        const int centre = p->axisRect()->rect().center().y();
        // The label runs along the y axis centred on the axis rect, so it has twice the distance
        // to the nearer plot edge. A plot 300 high with centre 120 leaves 240.
        const int room = 2 * std::min(centre, p->height() - centre);
        const QFont font = p->yAxis->labelFont();
        QVERIFY2(QFontMetrics(font).horizontalAdvance(p->yAxis->label()) <= room, name);
        if (plotFont)
            QCOMPARE(font, p->font());
    }
}

void tst_step5::designWithoutObservationTimesShowsThePreview()
{
    designRecord record = oralRecord("doses only", 3);
    // The doses stay; only the sampling schedule is removed.
    record.constraints.design.observationTimes.clear();
    showResults({record});

    for (const char *name : {"PK_plot", "PD_plot"}) {
        const auto *p = widget<QCustomPlot>(name);
        // Three curves, one per set, with no bands and no markers; each still has the 100 preview
        // points.
        QCOMPARE(p->graphCount(), 3);
        QCOMPARE(markerGraphs(p), 0);
        QCOMPARE(p->graph(0)->data()->size(), 100);
    }
}

void tst_step5::invalidModelLeavesThePlotsEmpty_data()
{
    QTest::addColumn<bool>("modelsValid");
    QTest::addColumn<bool>("parametersValid");
    QTest::newRow("model not valid") << false << true;
    QTest::newRow("parameters not valid") << true << false;
}

void tst_step5::invalidModelLeavesThePlotsEmpty()
{
    QFETCH(bool, modelsValid);
    QFETCH(bool, parametersValid);

    designRecord good = named(oral[1], "good");
    // The copy differs from good only in the one flag the row turns off.
    designRecord bad = good;
    bad.modelsValid = modelsValid;
    bad.parametersValid = parametersValid;
    showResults({good, bad}, 0);
    // One parameter set gives four graphs: the curve, two band edges and the markers.
    QCOMPARE(widget<QCustomPlot>("PK_plot")->graphCount(), 4);

    modalBoxes boxes;
    widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(1);
    // Exactly one box is raised, with the invalid-model text and an empty title.
    QCOMPARE(boxes.texts, QStringList({invalidModelText}));
    QCOMPARE(boxes.titles, QStringList({QString()}));
    QCOMPARE(widget<QCustomPlot>("PK_plot")->graphCount(), 0);
    QCOMPARE(widget<QCustomPlot>("PD_plot")->graphCount(), 0);
}

void tst_step5::simulationFailureLeavesTheWindowUsable()
{
    // The PK model is a bolus three-compartment model with the singular PD rate. pdOde makes the
    // effect integrated, so the solver meets the rate near t = 0.
    model failing = pkPdModel(routeBolus, pkThreeCompartmentMm, false, singularRate);
    failing.pdOde = true;
    parameters p;
    p.pk = namedGroup({"V1", "V2", "V3", "Vm", "Km", "Q1", "Q2"}, {10, 20, 5, 40, 50, 3, 4});
    // One set, one dose of 100, and samples at 1, 5 and 24.
    const designRecord bad = validRecord("unsteppable", failing, {p}, singleDose(100, {1, 5, 24}));
    const designRecord good = named(oral[1], "good");

    modalBoxes boxes;
    showResults({good, bad}, 1);
    // The failure is reported once, as soon as the bad design is shown as current.
    QCOMPARE(boxes.texts, QStringList({simulationFailedText}));
    QCOMPARE(widget<QCustomPlot>("PK_plot")->graphCount(), 0);
    QCOMPARE(widget<QCustomPlot>("PD_plot")->graphCount(), 0);
    // The name still follows the failed design; only the plots stay empty.
    QCOMPARE(widget<QTextEdit>("_5_te_designName")->toPlainText(), QString("unsteppable"));

    widget<QComboBox>("_5_cb_designNumber")->setCurrentIndex(0);
    // Showing the good design raises no further box and draws both plots in full.
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(widget<QCustomPlot>("PK_plot")->graphCount(), 4);
    QCOMPARE(widget<QCustomPlot>("PD_plot")->graphCount(), 4);
}

void tst_step5::logarithmicAxisPersists_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("other");
    QTest::newRow("PK") << "_4_7_cb_PKlogPlot" << "PK_plot" << "PD_plot";
    QTest::newRow("PD") << "_4_7_cb_PDlogPlot" << "PD_plot" << "PK_plot";
}

void tst_step5::logarithmicAxisPersists()
{
    QFETCH(QString, box);
    QFETCH(QString, plot);
    QFETCH(QString, other);

    const auto isLogarithmic = [](const QCPAxis *axis) {
        // A logarithmic axis needs both the scale type and a log ticker; either alone counts as
        // linear here.
        const bool ticker = !axis->ticker().dynamicCast<QCPAxisTickerLog>().isNull();
        return axis->scaleType() == QCPAxis::stLogarithmic && ticker;
    };
    // Sampled until the drug has gone, the curves come down to 0: their ranges reach below zero.
    designRecord washout = oralRecord("wash-out", 1);
    // The two late samples extend the curves to where they reach 0, so the linear margin dips
    // below 0.
    washout.constraints.design.observationTimes << 24 << 48;
    showResults({washout, named(oral[1], "second")}, 0);
    const auto *p = widget<QCustomPlot>(qPrintable(plot));
    auto *check = widget<QCheckBox>(qPrintable(box));
    auto *list = widget<QComboBox>("_5_cb_designNumber");
    const QCPRange linear = p->yAxis->range();
    QVERIFY(linear.lower < 0);

    check->setChecked(true);
    QVERIFY(isLogarithmic(p->yAxis));
    // Each check box affects only its own plot.
    QVERIFY(!isLogarithmic(widget<QCustomPlot>(qPrintable(other))->yAxis));
    QCOMPARE(p->xAxis->scaleType(), QCPAxis::stLinear);
    // The log range must be positive, which the linear range was not.
    QVERIFY(p->yAxis->range().lower > 0);

    check->setChecked(false);
    QCOMPARE(p->yAxis->scaleType(), QCPAxis::stLinear);
    QVERIFY(p->yAxis->ticker().dynamicCast<QCPAxisTickerLog>().isNull());
    // Unchecking restores exactly the linear range from before.
    QCOMPARE(p->yAxis->range(), linear);

    // Redrawn on the logarithmic axis, and back: the range is the curves' again, with the markers inside.
    check->setChecked(true);
    // Showing another design while checked redraws its four graphs on the log axis.
    list->setCurrentIndex(1);
    QCOMPARE(p->graphCount(), 4);
    QVERIFY(isLogarithmic(p->yAxis));
    list->setCurrentIndex(0);
    check->setChecked(false);
    // After coming back and unchecking, the range is design 0's linear range again.
    QCOMPARE(p->yAxis->range(), linear);
}

void tst_step5::mouseSteersTheSelectedAxis_data()
{
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<Qt::Orientations>("orientations");

    const Qt::Orientations both = Qt::Horizontal | Qt::Vertical;
    for (const char *plot : {"PK_plot", "PD_plot"}) {
        QTest::addRow("%s, x axis", plot) << plot << "x" << Qt::Orientations(Qt::Horizontal);
        QTest::addRow("%s, y axis", plot) << plot << "y" << Qt::Orientations(Qt::Vertical);
        // With both axes selected, only horizontal drag and zoom are expected.
        QTest::addRow("%s, x and y axis", plot) << plot << "xy" << Qt::Orientations(Qt::Horizontal);
        // Selecting only the tick labels does not count as selecting the axis, so both directions
        // stay enabled.
        QTest::addRow("%s, x tick labels only", plot) << plot << "labels" << both;
        QTest::addRow("%s, nothing", plot) << plot << "" << both;
    }
}

void tst_step5::mouseSteersTheSelectedAxis()
{
    QFETCH(QString, plot);
    QFETCH(QString, selected);
    QFETCH(Qt::Orientations, orientations);

    auto *p = widget<QCustomPlot>(qPrintable(plot));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A click on empty plot area clears the selection as it is released, so it is selected anew before each use.
    const auto select = [&] {
        // contains('x') matches both "x" and "xy"; "labels" selects just the x tick labels.
        p->xAxis->setSelectedParts(selected.contains('x') ? QCPAxis::spAxis
                                   : selected == "labels" ? QCPAxis::spTickLabels
                                                          : QCPAxis::spNone);
        p->yAxis->setSelectedParts(selected.contains('y') ? QCPAxis::spAxis : QCPAxis::spNone);
    };
    // The centre of the axis rect, in plot coordinates, is inside the plot area for both press and
    // wheel.
    const QPoint centre = p->axisRect()->rect().center();

    select();
    // The drag directions are checked at the press, before the release clears the selection.
    QTest::mousePress(p, Qt::LeftButton, {}, centre);
    QCOMPARE(p->axisRect()->rangeDrag(), orientations);
    QTest::mouseRelease(p, Qt::LeftButton, {}, centre);

    select();
    // A delta of 120 is one wheel notch. The event goes straight to the plot, and the zoom
    // directions are checked after it.
    QWheelEvent wheel(centre, p->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(p, &wheel);
    QCOMPARE(p->axisRect()->rangeZoom(), orientations);
}

void tst_step5::scatterOfSampledParameters()
{
    const designRecord record = named(oral[2], "oral");
    showResults({record});
    const experimentDesign &d = record.constraints.design;
    // Each sample is a deviation vector, one entry per parameter.
    QCOMPARE(d.parameterSamples.size(), 1000);
    // The guesses in parameter order ka, V, CL, EC50, EMAX; each point is a guess plus a sample's
    // deviation.
    const QVector<double> guesses = {1.2, 10, 2, 4, 80};
    auto *fim = widget<QTableWidget>("_5_2_tb_FIM");
    const auto *scatter = widget<QCustomPlot>("_5_3_cp_FIM_visualize");
    const auto expectedPoints = [&](int x, int y) {
        QVector<QPair<double, double>> points;
        for (const QVector<double> &s : d.parameterSamples)
            points << qMakePair(guesses[x] + s[x], guesses[y] + s[y]);
        // Sorted so the comparison ignores order, since the graph returns its points in key order.
        std::sort(points.begin(), points.end());
        return points;
    };
    const auto shownPoints = [&] {
        QVector<QPair<double, double>> points;
        const QCPGraph *g = scatter->graph(0);
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            points << qMakePair(it->key, it->value);
        std::sort(points.begin(), points.end());
        return points;
    };

    // Shown before any cell was picked: the first two parameters, their cell current.
    QCOMPARE(fim->currentRow(), 0);
    QCOMPARE(fim->currentColumn(), 1);
    QCOMPARE(scatter->graphCount(), 1);
    QCOMPARE(shownPoints(), expectedPoints(0, 1));
    QCOMPARE(scatter->xAxis->label(), QString("ka"));
    QCOMPARE(scatter->yAxis->label(), QString("V"));

    fim->setCurrentCell(1, 2);
    QCOMPARE(scatter->graphCount(), 1);
    const QVector<QPair<double, double>> vAndCl = expectedPoints(1, 2);
    QCOMPARE(shownPoints(), vAndCl);
    QCOMPARE(scatter->graph(0)->lineStyle(), QCPGraph::lsNone);
    QCOMPARE(scatter->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    QCOMPARE(scatter->graph(0)->scatterStyle().size(), 4.0);
    QCOMPARE(scatter->xAxis->label(), QString("V"));
    QCOMPARE(scatter->yAxis->label(), QString("CL"));
    // The points with a twentieth of their span on either side, off the plot's borders.
    const auto ys = std::minmax_element(vAndCl.cbegin(), vAndCl.cend(),
                                        [](const auto &a, const auto &b) { return a.second < b.second; });
    const double xMargin = (vAndCl.last().first - vAndCl.first().first) / 20;
    const double yMargin = (ys.second->second - ys.first->second) / 20;
    QVERIFY(sameValue(scatter->xAxis->range().lower, vAndCl.first().first - xMargin, relative(1e-12)));
    QVERIFY(sameValue(scatter->xAxis->range().upper, vAndCl.last().first + xMargin, relative(1e-12)));
    QVERIFY(sameValue(scatter->yAxis->range().lower, ys.first->second - yMargin, relative(1e-12)));
    QVERIFY(sameValue(scatter->yAxis->range().upper, ys.second->second + yMargin, relative(1e-12)));

    // Locked: other parameters, same ranges.
    const QCPRange x = scatter->xAxis->range();
    const QCPRange y = scatter->yAxis->range();
    // The lock check box is clicked on.
    widget<QCheckBox>("_5_3_cb_lockGR")->click();
    // ka against EMAX while locked: the labels and points change, but the ranges stay those of V
    // and CL.
    fim->setCurrentCell(0, 4);
    QCOMPARE(shownPoints(), expectedPoints(0, 4));
    QCOMPARE(scatter->xAxis->label(), QString("ka"));
    QCOMPARE(scatter->yAxis->label(), QString("EMAX"));
    QCOMPARE(scatter->xAxis->range(), x);
    QCOMPARE(scatter->yAxis->range(), y);

    // Unlocked by a click: the ranges follow the points shown.
    widget<QCheckBox>("_5_3_cb_lockGR")->click();
    const QVector<QPair<double, double>> kaAndEmax = expectedPoints(0, 4);
    QVERIFY(scatter->xAxis->range().upper > kaAndEmax.last().first);
    QVERIFY(scatter->xAxis->range().lower < kaAndEmax.first().first);
    QVERIFY(scatter->xAxis->range() != x);

    // Where the guesses' FIM had no usable inverse, the FIM shown and the covariance are another set's: its estimates
    // scatter about that set's values.
    designRecord second = record;
    // fimSet = 1 marks set 1's FIM and covariance as the ones in use, so the scatter centres on
    // set 1's values.
    second.constraints.design.fimSet = 1;
    showResults({second});
    fim->setCurrentCell(1, 2);
    const QVector<double> centre = flatValues(record.parameterSets[1]);
    // A premise: set 1 differs from the guesses, so a scatter left about the guesses would fail
    // the comparison.
    QVERIFY(centre != guesses);
    QVector<QPair<double, double>> aboutSecond;
    for (const QVector<double> &s : d.parameterSamples)
        aboutSecond << qMakePair(centre[1] + s[1], centre[2] + s[2]);
    std::sort(aboutSecond.begin(), aboutSecond.end());
    QCOMPARE(shownPoints(), aboutSecond);
}

void tst_step5::reportFollowsTheUnits()
{
    const designRecord record = named(oral[1], "oral");
    showResults({record});
    auto *report = widget<QTextEdit>("_5_4_te_report");
    auto *dosageUnit = widget<QPlainTextEdit>("_5_4_te_dosage_unit");
    auto *timeUnit = widget<QComboBox>("_4_1_timeUnit");

    // With tab 4 of the design tab widget current, the report matches reportHtml with no time unit
    // and "mg".
    widget<QTabWidget>("_6_tb_design")->setCurrentIndex(4);
    QCOMPARE(report->toPlainText(), reportHtml(record, timeUnitless, "mg"));

    // The hand edit is replaced when a unit changes.
    report->setPlainText("edited");
    timeUnit->setCurrentIndex(timeHours);
    QCOMPARE(report->toPlainText(), reportHtml(record, timeHours, "mg"));
    // For example, the dose line reads "100mg at 0hr" once hours are chosen.
    QVERIFY(report->toPlainText().contains("100mg at 0hr <br>\n"));

    // A dosage unit typed in the box is used in the report as given.
    dosageUnit->setPlainText("µg");
    QCOMPARE(report->toPlainText(), reportHtml(record, timeHours, "µg"));

    auto *edit = widget<QPushButton>("_5_4_pb_edit_report");
    // The report starts hidden, and each click on the edit button toggles it.
    QVERIFY(report->isHidden());
    edit->click();
    QVERIFY(!report->isHidden());
    edit->click();
    QVERIFY(report->isHidden());
}

// Creates the QApplication that the widgets need and runs every private slot of tst_step5 in
// order.
QTEST_MAIN(tst_step5)
#include "tst_step5.moc"
