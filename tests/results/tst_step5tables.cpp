// Tests of the step-5 tables written from records with set values: summary texts and colours, columns and totals,
// schedule per route, CV rows per parameter set, FIM or inverse.
#include "results/step5tables.h"

#include "reportrecords.h"
#include "tests/commontest.h"
#include "tests/results/wholetexts.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QtTest>

#include <limits>

using wholeTexts::cutTexts;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Header texts as shown: the items' texts, or the table's own numbering where there is no item.
QStringList headerTexts(const QTableWidget &t, Qt::Orientation o)
{
    QStringList texts;
    // The orientation picks whether columns or rows are counted.
    const int n = o == Qt::Horizontal ? t.columnCount() : t.rowCount();
    for (int i = 0; i < n; ++i)
        texts << t.model()->headerData(i, o).toString();
    return texts;
}

QStringList rowTexts(const QTableWidget &t, int row)
{
    QStringList texts;
    // A missing item gives an empty string, so each list has one entry per column and compares by
    // position.
    for (int c = 0; c < t.columnCount(); ++c)
        texts << (t.item(row, c) ? t.item(row, c)->text() : QString());
    return texts;
}

// A study of one PK parameter CL with the given relative error.
designRecord oneParameter(double error, bool interested, bool illConditioned)
{
    // One default model and one parameter set whose PK group is CL = 2, with the interested flag
    // as given.
    designRecord r;
    r.models = {model()};
    parameters p;
    p.pk = namedGroup({"CL"}, {2}, {interested});
    r.parameterSets = {p};
    r.constraints.design.relativeErrors = {error};
    r.constraints.design.illConditioned = illConditioned;
    // Evaluated is set so the summary shows the CVs. The copy design below shows that unevaluated
    // ones are left blank.
    r.constraints.design.evaluated = true;
    return r;
}

} // namespace

class tst_step5tables : public QObject
{
    Q_OBJECT

private slots:
    void summaryCvCell_data();
    void summaryCvCell();
    void summaryColumnsRowsAndTotals();
    void summaryWritesNoDebugLines();
    void scheduleTables_data();
    void scheduleTables();
    void cvAndFimTables();
    void columnsWidenToTheirTexts_data();
    void columnsWidenToTheirTexts();
};

void tst_step5tables::summaryCvCell_data()
{
    // The rows set the colour rule: above 0.5 is pink, above 0.3 is yellow, and an exact 0.5 or
    // 0.3 falls to the lower band. Negative errors are judged by size, and non-finite ones are
    // pink with " (?)".
    QTest::addColumn<double>("error");
    QTest::addColumn<bool>("interested");
    QTest::addColumn<bool>("illConditioned");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");   // a named colour, empty for none

    QTest::newRow("above 0.5 is pink") << 0.62 << true << false << "62%" << "pink";
    QTest::newRow("above 0.3 is yellow") << 0.35 << true << false << "35%" << "yellow";
    QTest::newRow("small keeps the background") << 0.12 << true << false << "12%" << "";
    QTest::newRow("exactly 0.5 is yellow") << 0.5 << true << false << "50%" << "yellow";
    QTest::newRow("exactly 0.3 keeps the background") << 0.3 << true << false << "30%" << "";
    QTest::newRow("ill-conditioned, pink") << 0.62 << true << true << "62% (?)" << "pink";
    QTest::newRow("ill-conditioned, yellow") << 0.35 << true << true << "35% (?)" << "yellow";
    QTest::newRow("ill-conditioned, plain") << 0.12 << true << true << "12% (?)" << "";
    QTest::newRow("negative parameter, large CV is pink") << -0.62 << true << false << "-62%" << "pink";
    // -0.4% rounds to zero and is written without a sign.
    QTest::newRow("small negative reads 0") << -0.004 << true << false << "0%" << "";
    QTest::newRow("no usable set: inf, marked") << infinity << true << false << "inf% (?)" << "pink";
    QTest::newRow("not a number, marked") << notANumber << true << false << "nan% (?)" << "pink";
    // 3e7 × 100 = 3e9, past the 32-bit integer limit of 2147483647, so the percentage is written
    // with an exponent.
    QTest::newRow("beyond the integers") << 3e7 << true << false << "3e+09%" << "pink";
    // A parameter that is not of interest gets no background even at 90%, and its text is grey.
    QTest::newRow("not of interest: grey") << 0.9 << false << false << "90%" << "";
}

void tst_step5tables::summaryCvCell()
{
    QFETCH(double, error);
    QFETCH(bool, interested);
    QFETCH(bool, illConditioned);
    QFETCH(QString, text);
    QFETCH(QString, background);

    QTableWidget table;
    // One record makes one row, and its first column is CL.
    fillDesignSummaryTable(&table, {oneParameter(error, interested, illConditioned)});
    const QTableWidgetItem *cell = table.item(0, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(), text);
    // The cell is a plain QTableWidgetItem, not a subclass.
    QCOMPARE(cell->type(), int(QTableWidgetItem::Type));
    // Interested parameters are bold. Others keep a default item's weight.
    QCOMPARE(cell->font().weight(), interested ? int(QFont::Bold) : QTableWidgetItem().font().weight());
    if (background.isEmpty())
        QCOMPARE(cell->background().style(), Qt::NoBrush);
    else
        QCOMPARE(cell->background().color(), QColor(background));
    if (interested)
        QCOMPARE(cell->foreground().style(), Qt::NoBrush);
    else
        QCOMPARE(cell->foreground().color(), QColor(174, 173, 172, 255));
}

void tst_step5tables::summaryColumnsRowsAndTotals()
{
    designRecord first = oneParameter(0.2, true, false);
    first.name = "reference";
    first.parameterSets[0].pk = namedGroup({"CL", "V"}, {2, 10});
    first.constraints.design.relativeErrors = {0.2, 0.1};
    // Three doses of 10 + 20 + 30 give a total of 60, and four observation times give 4.
    first.constraints.design.doseTimes = {0, 12, 24};
    first.constraints.design.doseAmounts = {10, 20, 30};
    first.constraints.design.observationTimes = {1, 2, 4, 8};

    designRecord second = first;
    second.name = "with absorption";
    // KA appears only in this design, yet it gets a column. Columns follow the order in which
    // names are first met: CL and V, then KA.
    second.parameterSets[0].pk = namedGroup({"CL", "V", "KA"}, {2, 10, 1});
    second.constraints.design.relativeErrors = {0.4, 0.1, 0.7};
    // Doses still to be optimised have times but no amounts yet.
    second.constraints.design.doseAmounts = {5};

    // A design with no parameter sets gives blank CVs and zero counts.
    designRecord noSets;
    noSets.name = "empty";

    // A working copy of the first design: its schedule is its own, the CVs it carries are not.
    designRecord copy = first;
    copy.name = "copy";
    // Its counts and total still come from its own schedule, while its CVs are left blank.
    copy.constraints.design.evaluated = false;

    QTableWidget table;
    fillDesignSummaryTable(&table, {first, second, noSets, copy});

    QCOMPARE(headerTexts(table, Qt::Horizontal),
             QStringList({"CV%( CL )", "CV%( V )", "CV%( KA )", "Num. of Obs.", "Num. of Dose",
                          "Total Amount of Compound used"}));
    QCOMPARE(headerTexts(table, Qt::Vertical),
             QStringList({"Design0: reference", "Design1: with absorption", "Design2: empty", "Design3: copy"}));
    // The first design has no KA, so its KA cell is blank.
    QCOMPARE(rowTexts(table, 0), QStringList({"20%", "10%", "", "4", "3", "60"}));
    QCOMPARE(rowTexts(table, 1), QStringList({"40%", "10%", "70%", "4", "3", "5"}));
    QCOMPARE(rowTexts(table, 2), QStringList({"", "", "", "0", "0", "0"}));
    QCOMPARE(rowTexts(table, 3), QStringList({"", "", "", "4", "3", "60"}));

    // Every label fits its column.
    const QStringList labels = headerTexts(table, Qt::Horizontal);
    const QFontMetrics labelFont = table.horizontalHeader()->fontMetrics();
    // Each column must be wider than the horizontal advance of its label in the header font.
    for (int c = 0; c < labels.size(); ++c)
        QVERIFY2(table.columnWidth(c) > labelFont.horizontalAdvance(labels[c]), qPrintable(labels[c] + " is cut"));
}

// The window's own debug lines are for events, not for cells: a line per cell of the PD group would bury them.
void tst_step5tables::summaryWritesNoDebugLines()
{
    designRecord record = oneParameter(0.2, true, false);
    record.parameterSets[0].pd = namedGroup({"EMAX"}, {5});
    // The second error lands in the column of the PD parameter EMAX, after CL, so errors are read
    // with PK first and then PD.
    record.constraints.design.relativeErrors = {0.2, 0.4};
    QTableWidget table;
    // The DebugLines object exists before the fill, so any line written during it would be seen.
    const DebugLines debug;
    fillDesignSummaryTable(&table, {record});
    QCOMPARE(rowTexts(table, 0).mid(0, 2), QStringList({"20%", "40%"}));
    QCOMPARE(debug.lines(), QStringList());
}

void tst_step5tables::scheduleTables_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QStringList>("rowLabels");
    QTest::addColumn<QStringList>("secondRow");
    QTest::addColumn<QStringList>("lastRow");

    // Infusion has three rows, with durations as the second. Oral and bolus have two, so their
    // second row is also their last, the amounts.
    QTest::newRow("infusion") << int(routeInfusion)
                              << QStringList({"Start Time of Infusion", "Infusion Duration", "Infusion Amount"})
                              << QStringList({"0.5", "0.25"}) << QStringList({"200", "150.5"});
    QTest::newRow("oral") << int(routeExtravascular) << QStringList({"Administration Time", "Administration Amount"})
                          << QStringList({"200", "150.5"}) << QStringList({"200", "150.5"});
    QTest::newRow("bolus") << int(routeBolus) << QStringList({"Administration Time", "Administration Amount"})
                           << QStringList({"200", "150.5"}) << QStringList({"200", "150.5"});
}

void tst_step5tables::scheduleTables()
{
    QFETCH(int, route);
    QFETCH(QStringList, rowLabels);
    QFETCH(QStringList, secondRow);
    QFETCH(QStringList, lastRow);

    experimentDesign d;
    d.doseTimes = {0, 1.5};
    d.infusionDurations = {0.5, 0.25};
    d.doseAmounts = {200, 150.5};
    d.observationTimes = {0.25, 1, 2.123456789};

    // The dose table starts at 4 by 5, so the fill must reset its shape to two columns and the
    // route's rows.
    QTableWidget dose(4, 5);
    QTableWidget observation;
    fillScheduleTables(&dose, &observation, d, route);
    QCOMPARE(headerTexts(dose, Qt::Vertical), rowLabels);
    QCOMPARE(dose.columnCount(), 2);
    QCOMPARE(rowTexts(dose, 0), QStringList({"0", "1.5"}));
    QCOMPARE(rowTexts(dose, 1), secondRow);
    QCOMPARE(rowTexts(dose, dose.rowCount() - 1), lastRow);
    QCOMPARE(observation.rowCount(), 1);
    // Observations fill one row. 2.123456789 is cut to six significant digits.
    QCOMPARE(rowTexts(observation, 0), QStringList({"0.25", "1", "2.12346"}));
}

void tst_step5tables::cvAndFimTables()
{
    experimentDesign d;
    d.fim = {{4, 1.5}, {1.5, 2}};
    d.covariance = {{0.3125, -0.234375}, {-0.234375, 0.625}};
    // The last set is of no use: one CV infinite, the other NaN. The second set's FIM had no usable inverse: its CVs
    // are the block-diagonal stand-in's, no estimate either.
    d.setRelativeErrors = {{0.1, 0.2}, {0.15, 0.25}, {0.125, 0.62}, {infinity, notANumber}};
    d.setIllConditioned = {false, true, false, false};

    QTableWidget fim;
    // The CV table starts with one row whose header item is set by hand. After the fill, that
    // label stays, and the new rows show the default numbering 2, 3 and 4.
    QTableWidget cv(1, 0);
    cv.setVerticalHeaderItem(0, new QTableWidgetItem("Parameter set 1"));
    // One list of names sets both headers of the FIM table and the column headers of the CV table.
    setParameterHeaders(&fim, &cv, {"CL", "V"});
    QCOMPARE(headerTexts(fim, Qt::Horizontal), QStringList({"CL", "V"}));
    QCOMPARE(headerTexts(fim, Qt::Vertical), QStringList({"CL", "V"}));
    QCOMPARE(headerTexts(cv, Qt::Horizontal), QStringList({"CL", "V"}));

    fillCvAndFimTables(&cv, &fim, d, false);
    QCOMPARE(cv.rowCount(), 4);
    QCOMPARE(headerTexts(cv, Qt::Vertical), QStringList({"Parameter set 1", "2", "3", "4"}));
    QCOMPARE(rowTexts(cv, 0), QStringList({"10%", "20%"}));
    // Every CV of the ill-conditioned set carries " (?)", yet none of them is pink.
    QCOMPARE(rowTexts(cv, 1), QStringList({"15% (?)", "25% (?)"}));
    // 0.125 rounds up to 13%. 62% gets no colour here, though the summary would pink it.
    QCOMPARE(rowTexts(cv, 2), QStringList({"13%", "62%"}));
    QCOMPARE(rowTexts(cv, 3), QStringList({"inf% (?)", "nan% (?)"}));
    // Only the CVs that are no estimate stand out, on the summary's pink.
    QCOMPARE(cv.item(2, 1)->background().style(), Qt::NoBrush);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(cv.item(3, c)->background().color(), QColor("pink"));
    QCOMPARE(rowTexts(fim, 0), QStringList({"4", "1.5"}));
    QCOMPARE(rowTexts(fim, 1), QStringList({"1.5", "2"}));

    // With the inverse flag set, the same FIM table shows the covariance entries instead.
    fillCvAndFimTables(&cv, &fim, d, true);
    QCOMPARE(rowTexts(fim, 0), QStringList({"0.3125", "-0.234375"}));
    QCOMPARE(rowTexts(fim, 1), QStringList({"-0.234375", "0.625"}));
}

void tst_step5tables::columnsWidenToTheirTexts_data()
{
    QTest::addColumn<double>("relativeError");
    QTest::addColumn<double>("fimEntry");

    // 13749.2 × 100 gives the seven-digit 1374920%, and 1.5e7 gives 1.5e+09%. Both are texts wider
    // than an ordinary CV.
    QTest::newRow("CV of 1374920 %") << 13749.2 << 1.0;
    QTest::newRow("CV of 1.5e+09 %") << 1.5e7 << 1.0;
    QTest::newRow("CV that is no estimate") << infinity << 1.0;
    QTest::newRow("FIM entry with an exponent") << 0.1 << -1.23457e-05;
}

// Each column of the CV and FIM tables, and of the schedule tables, is as wide as its longest text.
void tst_step5tables::columnsWidenToTheirTexts()
{
    QFETCH(double, relativeError);
    QFETCH(double, fimEntry);

    experimentDesign d;
    d.fim = {{fimEntry, 2}, {2, 5}};
    d.covariance = {{1, fimEntry}, {fimEntry, 1}};
    d.setRelativeErrors = {{0.1, 0.2}, {0.2, relativeError}};
    d.doseTimes = {0, 12.3456};
    // Long amounts and times such as 1.23457e+07 and 1.5e-05 make the schedule columns wider too.
    d.doseAmounts = {100, 1.23457e+07};
    d.observationTimes = {0.2, 123.457, 1.5e-05};
    QTableWidget fim;
    QTableWidget cv(1, 0);
    QTableWidget dose;
    QTableWidget observation;
    setParameterHeaders(&fim, &cv, {"CL", "EC50_with_a_long_name"});
    // Both modes are checked, because the FIM table holds different texts for the FIM and for the
    // covariance.
    for (bool inverse : {false, true}) {
        fillCvAndFimTables(&cv, &fim, d, inverse);
        QCOMPARE(cutTexts(&cv), QStringList());
        QCOMPARE(cutTexts(&fim), QStringList());
    }
    // The route is passed as the plain value 1.
    fillScheduleTables(&dose, &observation, d, 1);
    QCOMPARE(cutTexts(&dose), QStringList());
    QCOMPARE(cutTexts(&observation), QStringList());
}

QTEST_MAIN(tst_step5tables)
#include "tst_step5tables.moc"
