// Tests of step 3: the layouts of the observation and dose tables, their growth, marks and saves into the record,
// the reveal of the dose frame, and mode switches.
#include "window/mainwindow.h"

#include "tests/commontest.h"
#include "tests/scheduleorders.h"
#include "tests/window/evaluatedstudy.h"
#include "tests/window/scheduleinput.h"

#include <QtTest>

using namespace scheduleInput;
using studyInput::chooseRoute;

// One visit to a step-3 mode: the dose table as it shows on arrival, then rows typed over it from the top, then the
// cells of one row cleared (-1 for none).
struct modeVisit
{
    choice mode;
    QStringList shown;
    QVector<QStringList> typed;
    int cleared;
};
Q_DECLARE_METATYPE(QVector<modeVisit>)

namespace {

// The record vector behind a name used in the tables of cases.
QVector<double> &vectorNamed(designRecord &record, const QString &name)
{
    opt_constrains &c = record.constraints;
    if (name == "observation times")
        return c.design.observationTimes;
    if (name == "window starts")
        return c.windowStarts;
    if (name == "window ends")
        return c.windowEnds;
    if (name == "dose times")
        return c.design.doseTimes;
    if (name == "infusion durations")
        return c.design.infusionDurations;
    if (name == "durations kept for the file")
        return c.auxVector;
    if (name == "dose amounts")
        return c.design.doseAmounts;
    if (name == "minimum doses")
        return c.minDoses;
    if (name == "maximum doses")
        return c.maxDoses;
    qFatal("no vector named %s", qPrintable(name));
}

// A value that needs more than six significant digits: row r, column k.
double typedValue(int row, int column)
{
    return (row + 1) + 10 * column + 0.00123456789;
}

// Rows of typed values, as typed (all digits) or as a rebuilt table shows them (six significant digits).
QVector<QStringList> valueRows(int rows, int columns, int digits)
{
    QVector<QStringList> texts(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            texts[r] << QString::number(typedValue(r, c), 'g', digits);
    return texts;
}

// A record vector as text, so that a missing value (NaN) compares equal to another: "nan".
QStringList numberTexts(const QVector<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v, 'g', 6);
    return texts;
}

QStringList joined(const QVector<QStringList> &rows)
{
    QStringList texts;
    for (const QStringList &row : rows)
        texts << row.join('|');
    return texts;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// What cells() gives for a row without text.
QString emptyRow(const QTableWidget *table)
{
    return QString(table->columnCount() - 1, QLatin1Char('|'));
}

QStringList numbered(const QString &label, int count)
{
    QStringList labels;
    for (int i = 1; i <= count; ++i)
        labels << label + QString::number(i);
    return labels;
}

bool markedPink(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item && item->background().color() == QColor("pink");
}

bool markedRed(const QTableWidgetItem *item)
{
    return item && item->foreground().color() == QColor("red");
}

// An order study of the engine's tests entered through steps 1 and 2: route, PK model, PD item and the same
// guesses; one parameter set ("certain" guesses), the example study's errors.
void enterOrderStudy(MainWindow *window, const QString &study)
{
    using namespace studyInput;
    const bool ode = study == "ODE";
    const int route = study == "bolus" ? routeBolus : study == "infusion" ? routeInfusion : routeExtravascular;
    chooseRoute(window, route);
    choosePkModel(window, ode ? pkOneCompartmentMm : pkOneCompartment);
    choosePdModel(window, ode ? "Receptor Occupancy model" : "Emax");
    evaluatedStudy::goToStep(window, 2);
    QStringList guesses = ode ? QStringList{"10", "20", "5", "0.02", "0.1"} : QStringList{"10", "2", "4", "80"};
    if (route == routeExtravascular)
        guesses.prepend("1");
    typeGuesses(window, guesses);
    chooseConfidence(window, 0, 0);
    chooseParametersOfInterest(window, 0);
    const measurementError pd{"1", "2", false};
    enterResidualErrors(window, {"0.05", "10", true}, &pd);
}

// The order study's schedule as typed rows, in the given orders: times, then the durations on the infusion route,
// then the amounts.
QVector<QStringList> observationRows(const QVector<int> &order)
{
    QVector<QStringList> rows;
    for (int i : order)
        rows << QStringList{QString::number(orderStudySamples[i])};
    return rows;
}

QVector<QStringList> doseRows(const QVector<int> &order, bool infusion)
{
    QVector<QStringList> rows;
    for (int i : order) {
        QStringList row{QString::number(orderStudyDoseTimes[i])};
        if (infusion)
            row << QString::number(orderStudyDurations[i]);
        rows << (row << QString::number(orderStudyAmounts[i]));
    }
    return rows;
}

// Steps 3 to 5 for the order study entered: its schedule typed over the tables' rows in the given orders, then
// evaluated; the design the run left.
experimentDesign evaluateTyped(MainWindow *window, bool infusion, const QVector<int> &observationOrder,
                               const QVector<int> &doseOrder)
{
    using namespace scheduleInput;
    evaluatedStudy::goToStep(window, 3);
    choose(window, evaluateOnly);
    typeRows(observationTable(window), observationRows(observationOrder));
    typeRows(doseTable(window), doseRows(doseOrder, infusion));
    runAnswers answers;
    evaluatedStudy::goToStep(window, 4);
    evaluatedStudy::goToStep(window, 5);
    return window->designs[window->currentDesign].constraints.design;
}

} // namespace

class tst_scheduletables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layouts_data();
    void layouts();
    void invalidCellsAreMarkedAndStoredAsMissing_data();
    void invalidCellsAreMarkedAndStoredAsMissing();
    void markFollowsTheMendedCell_data();
    void markFollowsTheMendedCell();
    void refusalNamesTheCellAtFault_data();
    void refusalNamesTheCellAtFault();
    void layoutOfAnotherModeIsNotStored();
    void growAndShrink_data();
    void growAndShrink();
    void doseFrameReveal_data();
    void doseFrameReveal();
    void modeSwitchesKeepEnteredValues();
    void whatToOptimizeRemovesItsPrompt();
    void numberOfObservations();
    void boundsOnlyInRowsWithADoseTime();
    void rowLeftEmptyIsMarkedNotRemoved();
    void rebuiltRowsShowWhatTheRecordHolds_data();
    void rebuiltRowsShowWhatTheRecordHolds();
    void rowsAreStoredInTimeOrder_data();
    void rowsAreStoredInTimeOrder();
    void doseRowsKeepTheirValuesOfEveryMode_data();
    void doseRowsKeepTheirValuesOfEveryMode();
    void amountsLeftByASwitchOfModeAreEvaluated();
    void dosesOfBothModesOutliveStepThree_data();
    void dosesOfBothModesOutliveStepThree();
    void negativeDoseIsRefusedInEvaluation_data();
    void negativeDoseIsRefusedInEvaluation();
    void typedOrderLeavesTheRelativeErrorsAlone_data();
    void typedOrderLeavesTheRelativeErrorsAlone();

private:
    MainWindow *window = nullptr;
    QTableWidget *observations = nullptr;
    QTableWidget *doses = nullptr;
};

void tst_scheduletables::init()
{
    window = new MainWindow;
    observations = observationTable(window);
    doses = doseTable(window);
}

void tst_scheduletables::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_scheduletables::layouts_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("whatToOptimize");
    QTest::addColumn<QStringList>("observationHeaders");
    QTest::addColumn<QString>("observationLabel");
    QTest::addColumn<QStringList>("observationVectors");
    QTest::addColumn<QStringList>("doseHeaders");
    QTest::addColumn<QStringList>("doseVectors");

    const QStringList times{"Time"};
    const QStringList windows{"Start Time", "End Time"};
    const QStringList timeVectors{"observation times"};
    const QStringList windowVectors{"window starts", "window ends"};
    const QStringList fixedDoses{"Time", "Amount"};
    const QStringList fixedInfusions{"Start Time", "Infusion Duration", "Amount"};
    const QStringList boundedDoses{"Time", "Minimum Amount", "Maximum Amount"};
    const QStringList boundedInfusions{"Start Time", "Infusion Duration", "Minimum Amount", "Maximum Amount"};
    const QStringList amounts{"dose times", "dose amounts"};
    const QStringList infusionAmounts{"dose times", "infusion durations", "dose amounts"};
    const QStringList bounds{"dose times", "minimum doses", "maximum doses"};
    const QStringList infusionBounds{"dose times", "infusion durations", "minimum doses", "maximum doses"};
    const QString observation = "Observation ";
    const QString bin = "Observation Time Bin ";

    QTest::newRow("evaluate, bolus") << int(routeBolus) << int(evaluateOnly) << times << observation << timeVectors
                                     << fixedDoses << amounts;
    QTest::newRow("evaluate, infusion") << int(routeInfusion) << int(evaluateOnly) << times << observation
                                        << timeVectors << fixedInfusions << infusionAmounts;
    QTest::newRow("times, oral") << int(routeExtravascular) << int(optimiseTimes) << windows << bin << windowVectors
                                 << fixedDoses << amounts;
    QTest::newRow("times, infusion") << int(routeInfusion) << int(optimiseTimes) << windows << bin << windowVectors
                                     << fixedInfusions << infusionAmounts;
    QTest::newRow("doses, bolus") << int(routeBolus) << int(optimiseDoses) << times << observation << timeVectors
                                  << boundedDoses << bounds;
    QTest::newRow("doses, infusion") << int(routeInfusion) << int(optimiseDoses) << times << observation
                                     << timeVectors << boundedInfusions << infusionBounds;
    QTest::newRow("both, bolus") << int(routeBolus) << int(optimiseBoth) << windows << bin << windowVectors
                                 << boundedDoses << bounds;
    QTest::newRow("both, infusion") << int(routeInfusion) << int(optimiseBoth) << windows << bin << windowVectors
                                    << boundedInfusions << infusionBounds;
}

// Each layout: headers and entry row as chosen, two typed rows stored into the layout's vectors (the durations
// twice on the infusion route), and shown again with six significant digits and numbered labels on a rebuild.
void tst_scheduletables::layouts()
{
    QFETCH(int, route);
    QFETCH(int, whatToOptimize);
    QFETCH(QStringList, observationHeaders);
    QFETCH(QString, observationLabel);
    QFETCH(QStringList, observationVectors);
    QFETCH(QStringList, doseHeaders);
    QFETCH(QStringList, doseVectors);

    chooseRoute(window, route);
    leaveStepTwo(window);
    choose(window, choice(whatToOptimize));

    QCOMPARE(headers(observations), observationHeaders);
    QCOMPARE(headers(doses), doseHeaders);
    QCOMPARE(rowLabels(observations), QStringList{observationLabel + "1"});
    QCOMPARE(rowLabels(doses), QStringList{"Dose1"});

    typeRows(observations, valueRows(2, observationHeaders.size(), 17));
    typeRows(doses, valueRows(2, doseHeaders.size(), 17));
    QCOMPARE(rowLabels(observations), (QStringList{observationLabel + "1", "-", "-"}));
    QCOMPARE(rowLabels(doses), (QStringList{"Dose1", "-", "-"}));

    QVERIFY(leaveStepThree(window));
    designRecord &record = window->designs[0];
    for (const QStringList *names : {&observationVectors, &doseVectors})
        for (int k = 0; k < names->size(); ++k)
            QCOMPARE(vectorNamed(record, names->at(k)), (QVector<double>{typedValue(0, k), typedValue(1, k)}));
    QCOMPARE(record.constraints.auxVector,
             route == routeInfusion ? record.constraints.design.infusionDurations : QVector<double>{});
    QCOMPARE(record.constraints.optimizeTimes, observationHeaders.contains("End Time"));
    QCOMPARE(record.constraints.optimizeDoses, doseHeaders.contains("Maximum Amount"));

    leaveStepTwo(window);
    QCOMPARE(cells(observations), joined(valueRows(2, observationHeaders.size(), 6)) << emptyRow(observations));
    QCOMPARE(cells(doses), joined(valueRows(2, doseHeaders.size(), 6)) << emptyRow(doses));
    QCOMPARE(cells(doses).first().section('|', 0, 0), QString("1.00123"));
    QCOMPARE(rowLabels(observations), numbered(observationLabel, 3));
    QCOMPARE(rowLabels(doses), numbered("Dose", 3));
}

void tst_scheduletables::invalidCellsAreMarkedAndStoredAsMissing_data()
{
    QTest::addColumn<bool>("inDoseTable");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty dose cell") << true << "";
    QTest::newRow("dose cell not a number") << true << "ten";
    QTest::newRow("dose cell nan") << true << "nan";
    QTest::newRow("dose cell inf") << true << "-inf";
    QTest::newRow("dose cell beyond the doubles") << true << "1e999";
    QTest::newRow("observation cell not a number") << false << "2 h";
    QTest::newRow("observation cell inf") << false << "inf";
}

// A bad cell is marked (empty pink, other text red) and stored as a missing value, NaN, with the rest of its table,
// which is reported as not saved; the entry row is never marked.
void tst_scheduletables::invalidCellsAreMarkedAndStoredAsMissing()
{
    QFETCH(bool, inDoseTable);
    QFETCH(QString, text);

    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, evaluateOnly);
    typeRows(observations, {{"0.5"}, {"2"}});
    typeRows(doses, {{"0", "10"}, {"12", "5"}});
    QVERIFY(leaveStepThree(window));

    QTableWidget *table = inDoseTable ? doses : observations;
    const int column = table->columnCount() - 1;
    typeCell(table, 1, column, text);
    QCOMPARE(table->rowCount(), 3);

    bool observationsStored = false;
    bool dosesStored = false;
    leaveStepThree(window, &observationsStored, &dosesStored);
    QCOMPARE(observationsStored, inDoseTable);
    QCOMPARE(dosesStored, !inDoseTable);
    QCOMPARE(markedPink(table, 1, column), text.isEmpty());
    QCOMPARE(markedRed(table->item(1, column)), !text.isEmpty());
    QVERIFY(!markedPink(table, 0, column) && !markedRed(table->item(0, column)));
    for (int c = 0; c < table->columnCount(); ++c)
        QVERIFY(!markedPink(table, 2, c));

    const experimentDesign &stored = window->designs[0].constraints.design;
    const QStringList timesKept = inDoseTable ? QStringList{"0.5", "2"} : QStringList{"0.5", "nan"};
    const QStringList amountsKept = inDoseTable ? QStringList{"10", "nan"} : QStringList{"10", "5"};
    QCOMPARE(numberTexts(stored.observationTimes), timesKept);
    QCOMPARE(numberTexts(stored.doseTimes), (QStringList{"0", "12"}));
    QCOMPARE(numberTexts(stored.doseAmounts), amountsKept);
}

void tst_scheduletables::markFollowsTheMendedCell_data()
{
    QTest::addColumn<bool>("inDoseTable");
    QTest::addColumn<QString>("typed");    // the cell's text when step 3 is refused
    QTest::addColumn<QString>("mended");   // typed over it after the refusal
    QTest::addColumn<bool>("pinkAfter");
    QTest::addColumn<bool>("redAfter");

    QTest::newRow("missing amount given a number") << true << "" << "50" << false << false;
    QTest::newRow("amount that is no number given a number") << true << "fifty" << "50" << false << false;
    QTest::newRow("observation time that is no number given a number") << false << "2 h" << "2" << false << false;
    QTest::newRow("missing amount given a text that is no number") << true << "" << "fifty" << false << true;
    QTest::newRow("amount that is no number emptied") << true << "fifty" << "" << true << false;
}

// A marked cell shows at every edit what it holds: a number typed into it clears its mark at once, without a switch of
// mode, and a cell still at fault shows its fault. Once every cell holds a number, step 3 may be left.
void tst_scheduletables::markFollowsTheMendedCell()
{
    QFETCH(bool, inDoseTable);
    QFETCH(QString, typed);
    QFETCH(QString, mended);
    QFETCH(bool, pinkAfter);
    QFETCH(bool, redAfter);

    studyInput::enterExampleStudy(window);
    evaluatedStudy::goToStep(window, 2);
    evaluatedStudy::goToStep(window, 3);
    choose(window, evaluateOnly);
    typeRows(observations, {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    typeRows(doses, {{"0", "100"}, {"12", "50"}});
    QTableWidget *table = inDoseTable ? doses : observations;
    const int column = table->columnCount() - 1;
    typeCell(table, 1, column, typed);

    runAnswers answers(false);
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    evaluatedStudy::goToStep(window, 4);
    QCOMPARE(toolBox->currentIndex(), 2);
    QCOMPARE(markedPink(table, 1, column), typed.isEmpty());
    QCOMPARE(markedRed(table->item(1, column)), !typed.isEmpty());

    typeCell(table, 1, column, mended);
    QCOMPARE(markedPink(table, 1, column), pinkAfter);
    QCOMPARE(markedRed(table->item(1, column)), redAfter);
    if (pinkAfter || redAfter)
        return;
    // Cleared, not painted over: the cell looks like every other cell.
    QVERIFY(!table->item(1, column)->data(Qt::BackgroundRole).isValid());
    QVERIFY(!table->item(1, column)->data(Qt::ForegroundRole).isValid());
    answers.texts.clear();
    evaluatedStudy::goToStep(window, 4);
    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox->currentIndex(), 3);
}

void tst_scheduletables::refusalNamesTheCellAtFault_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<QStringList>>("observationRows");
    QTest::addColumn<QVector<QStringList>>("doseRows");
    QTest::addColumn<int>("chosenStep");   // the step chosen to leave step 3
    QTest::addColumn<bool>("inDoseTable");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");

    using rows = QVector<QStringList>;
    const rows samples{{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}};
    const rows window{{"0", "24"}};
    const rows oneDose{{"0", "100"}};
    const int oral = routeExtravascular;
    const int infusion = routeInfusion;
    const QString schedule = QStringLiteral("The dosing schedule has not been set properly. ");
    const QString bounds =
            QStringLiteral("The upper and lower bounds of the dosing amoount has not been set properly. ");
    const QString bins = QStringLiteral("The observation time bin has not been set properly. ");

    // Cells that keep a table from the record.
    QTest::newRow("second dose without its amount")
        << oral << int(evaluateOnly) << samples << rows{{"0", "100"}, {"12"}} << 4 << true << 1 << 1
        << schedule + "Dose 2: Amount is empty.";
    QTest::newRow("the first cell at fault, row by row")
        << oral << int(evaluateOnly) << samples << rows{{"0", "100"}, {"2 d", "50"}, {"12", ""}} << 4 << true << 1 << 0
        << schedule + "Dose 2: Time \"2 d\" is not a number.";
    QTest::newRow("infusion duration that is no number")
        << infusion << int(evaluateOnly) << samples << rows{{"0", "1", "100"}, {"12", "one", "50"}} << 5 << true << 1
        << 1 << schedule + "Dose 2: Infusion Duration \"one\" is not a number.";
    QTest::newRow("no dose at all") << oral << int(evaluateOnly) << samples << rows{} << 5 << true << 0 << 0
                                    << schedule + "Dose 1: Time is empty.";
    QTest::newRow("no dose, the dose frame not yet open") << oral << int(evaluateOnly) << rows{{"0.5"}} << rows{} << 4
                                                          << true << 0 << 0 << schedule + "Dose 1: Time is empty.";
    QTest::newRow("bound missing") << oral << int(optimiseDoses) << samples << rows{{"0", "10", "100"}, {"12", "10"}}
                                   << 5 << true << 1 << 2 << bounds + "Dose 2: Maximum Amount is empty.";
    QTest::newRow("observation time that is no number")
        << oral << int(evaluateOnly) << rows{{"0.5"}, {"2 h"}, {"4"}} << oneDose << 4 << false << 1 << 0
        << "The observation schedule has not been set properly. Observation 2: Time \"2 h\" is not a number.";
    QTest::newRow("time bin without its end") << oral << int(optimiseTimes) << rows{{"0", ""}} << oneDose << 5 << false
                                              << 0 << 1 << bins + "Observation Time Bin 1: End Time is empty.";

    // Numbers that the schedule check refuses.
    QTest::newRow("a negative amount")
        << oral << int(evaluateOnly) << samples << rows{{"0", "-5"}} << 4 << true << 0 << 1
        << "Dosage has not been set properly. Dose 1: Amount is -5; it must be 0 or more.";
    for (int step : {4, 5})
        QTest::addRow("infusion duration of dose 2 below 0, step %d chosen", step)
            << infusion << int(evaluateOnly) << samples << rows{{"0", "1", "100"}, {"12", "-2", "50"}} << step << true
            << 1 << 1
            << "Infusion duration has not been set properly. Dose 2: Infusion Duration is -2; it must be 0 or more.";
    QTest::newRow("minimum over maximum")
        << oral << int(optimiseDoses) << samples << rows{{"0", "10", "100"}, {"12", "100", "10"}} << 4 << true << 1 << 1
        << bounds + "Dose 2: Minimum Amount is 100; it must not exceed the Maximum Amount 10.";
    QTest::newRow("maximum amount 0")
        << oral << int(optimiseDoses) << samples << rows{{"0", "0", "0"}} << 5 << true << 0 << 2
        << "Maximum dose amount has not been set properly. Dose 1: Maximum Amount is 0; it must be above 0.";
    QTest::newRow("minimum amount below 0")
        << infusion << int(optimiseDoses) << samples << rows{{"0", "1", "-1", "10"}} << 4 << true << 0 << 2
        << "Minimum dose amount has not been set properly. Dose 1: Minimum Amount is -1; it must be 0 or more.";
    QTest::newRow("a negative start time, stored first")
        << infusion << int(optimiseDoses) << samples << rows{{"0", "1", "10", "100"}, {"-1", "1", "10", "100"}} << 5
        << true << 0 << 0 << "Dosing time has not been set properly. Dose 1: Start Time is -1; it must be 0 or more.";
    QTest::newRow("every dose judged: the last failure")
        << infusion << int(optimiseBoth) << window << rows{{"0", "1", "10", "0"}, {"12", "-1", "10", "100"}} << 4
        << true << 1 << 1
        << "Infusion duration has not been set properly. Dose 2: Infusion Duration is -1; it must be 0 or more.";
    QTest::newRow("time bin start after its end")
        << oral << int(optimiseTimes) << rows{{"0", "4"}, {"8", "4"}} << oneDose << 4 << false << 1 << 0
        << bins + "Observation Time Bin 2: Start Time is 8; it must not exceed the End Time 4.";
    QTest::newRow("time bin end below 0")
        << oral << int(optimiseBoth) << rows{{"0", "4"}, {"1", "-2"}} << rows{{"0", "10", "100"}} << 5 << false
        << 1 << 1
        << "The observation time bin end has not been set properly. Observation Time Bin 2: End Time is -2; it must be "
           "0 or more.";
    QTest::newRow("a negative observation time, stored first")
        << oral << int(evaluateOnly) << rows{{"0.5"}, {"1"}, {"-1"}} << oneDose << 4 << false << 0 << 0
        << "The observation schedule has not been set properly. Observation 1: Time is -1; it must be 0 or more.";
}

// Every refusal of step 3 keeps its sentence and names the cell at fault by its row and the table's own column
// header; the cell is marked (pink when empty, else its text red), and it is the current cell of its table, which
// has the keyboard: a key typed goes into it, not into the cell the user last clicked.
void tst_scheduletables::refusalNamesTheCellAtFault()
{
    QFETCH(int, route);
    QFETCH(int, mode);
    QFETCH(QVector<QStringList>, observationRows);
    QFETCH(QVector<QStringList>, doseRows);
    QFETCH(int, chosenStep);
    QFETCH(bool, inDoseTable);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, message);

    window->show();
    studyInput::enterExampleStudy(window);
    chooseRoute(window, route);
    evaluatedStudy::goToStep(window, 2);
    evaluatedStudy::goToStep(window, 3);
    choose(window, choice(mode));
    typeRows(observations, observationRows);
    typeRows(doses, doseRows);
    // The user last clicked the first cell of each table.
    observations->setCurrentCell(0, 0);
    doses->setCurrentCell(0, 0);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    runAnswers answers(false);
    evaluatedStudy::goToStep(window, chosenStep);
    QCOMPARE(answers.texts, QStringList{message});
    QCOMPARE(widget<QToolBox>(window, "toolBox")->currentIndex(), 2);

    QTableWidget *table = inDoseTable ? doses : observations;
    QVERIFY(table->isVisible());
    const bool empty = cellText(table, row, column).isEmpty();
    QCOMPARE(markedPink(table, row, column), empty);
    QCOMPARE(markedRed(table->item(row, column)), !empty);
    QCOMPARE(table->currentRow(), row);
    QCOMPARE(table->currentColumn(), column);
    // No selection's highlight hides the mark.
    QVERIFY(table->selectedItems().isEmpty());
    // The window comes back to the front when the box has closed, as a window manager brings it.
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));

    QStringList expected = cells(table);
    QStringList rowCells = expected[row].split('|');
    rowCells[column] = "7";
    expected[row] = rowCells.join('|');
    QTest::keyClicks(table, "7");
    // The key opened the cell's editor, which has the keyboard; Return commits it once events are processed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cells(table), expected);
}

// A table built for the infusion route holds no place for the durations on another route, and the reverse.
void tst_scheduletables::layoutOfAnotherModeIsNotStored()
{
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, evaluateOnly);
    typeRows(observations, {{"1"}});
    typeRows(doses, {{"0", "10"}});

    chooseRoute(window, routeInfusion);
    bool observationsStored = false;
    bool dosesStored = true;
    leaveStepThree(window, &observationsStored, &dosesStored);
    QVERIFY(observationsStored);
    QVERIFY(!dosesStored);
    QVERIFY(window->designs[0].constraints.design.doseTimes.isEmpty());

    leaveStepTwo(window);
    QCOMPARE(headers(doses), (QStringList{"Start Time", "Infusion Duration", "Amount"}));
    typeRows(doses, {{"0", "1", "10"}});
    QVERIFY(leaveStepThree(window));
    QCOMPARE(window->designs[0].constraints.auxVector, QVector<double>{1.0});
}

void tst_scheduletables::growAndShrink_data()
{
    QTest::addColumn<bool>("inDoseTable");
    QTest::newRow("observation table") << false;
    QTest::newRow("dose table") << true;
}

// A filled entry row, even with text that is no number, brings a new one; a row cleared in the middle goes, and
// the labels below keep their numbers; the entry row itself never goes.
void tst_scheduletables::growAndShrink()
{
    QFETCH(bool, inDoseTable);
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseBoth);
    QTableWidget *table = inDoseTable ? doses : observations;
    const int columns = table->columnCount();
    const QString label = inDoseTable ? "Dose" : "Observation Time Bin ";

    typeCell(table, 0, 0, "1");
    QCOMPARE(table->rowCount(), 1);
    for (int c = 0; c < columns; ++c)
        typeCell(table, 0, c, "x");
    QCOMPARE(table->rowCount(), 2);
    typeRows(table, valueRows(3, columns, 17));
    QCOMPARE(table->rowCount(), 4);
    QVERIFY(leaveStepThree(window));
    leaveStepTwo(window);
    QCOMPARE(rowLabels(table), numbered(label, 4));

    // Cells cleared one by one: the row goes with its last cell.
    for (int c = 0; c < columns; ++c) {
        QCOMPARE(table->rowCount(), 4);
        typeCell(table, 1, c, "");
    }
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(rowLabels(table), (QStringList{label + "1", label + "3", label + "4"}));
    QCOMPARE(cells(table).at(1), valueRows(3, columns, 6).at(2).join('|'));

    typeCell(table, 2, 0, "7");
    typeCell(table, 2, 0, "");
    QCOMPARE(table->rowCount(), 3);
}

void tst_scheduletables::doseFrameReveal_data()
{
    QTest::addColumn<int>("whatToOptimize");
    QTest::addColumn<int>("pkModel");
    QTest::addColumn<QString>("pdModel");
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<int>("shownAfterRow");

    using rowList = QVector<QStringList>;
    const QString sigmoidEmax = "Sigmoid Emax (Emax with a hill coefficient)";
    QTest::newRow("times: the 2 PK parameters") << int(evaluateOnly) << int(pkOneCompartment) << "Linear"
                                                << rowList{{"1"}, {"2"}, {"3"}} << 1;
    QTest::newRow("times: the 3 PD parameters") << int(optimiseDoses) << int(pkConcentrationIsTime) << sigmoidEmax
                                                << rowList{{"1"}, {"2"}, {"3"}, {"4"}} << 2;
    QTest::newRow("times: a text that is no number") << int(evaluateOnly) << int(pkOneCompartment)
                                                     << "Only PK (no PD model)" << rowList{{"one"}, {"2"}, {"3"}}
                                                     << -1;
    QTest::newRow("windows: first window given") << int(optimiseTimes) << int(pkOneCompartmentMm) << "Linear"
                                                 << rowList{{"0", "4"}} << 0;
    QTest::newRow("windows: first window not a number") << int(optimiseBoth) << int(pkOneCompartment) << "Linear"
                                                        << rowList{{"0", "four"}, {"1", "4"}} << -1;
}

// The dose frame opens once the observation table is complete enough: its first window, or as many times as the
// larger of the PK and PD groups has parameters. The table is judged after it grew, so the frame opens with the
// time that reaches that count, not one edit later.
void tst_scheduletables::doseFrameReveal()
{
    QFETCH(int, whatToOptimize);
    QFETCH(int, pkModel);
    QFETCH(QString, pdModel);
    QFETCH(QVector<QStringList>, rows);
    QFETCH(int, shownAfterRow);

    chooseRoute(window, routeBolus);
    studyInput::choosePkModel(window, pkModel);
    QVERIFY(studyInput::choosePdModel(window, pdModel));
    leaveStepTwo(window);
    choose(window, choice(whatToOptimize));
    QVERIFY(widget<QFrame>(window, "_3_frame_2")->isHidden());
    for (int r = 0; r < rows.size(); ++r) {
        typeRow(observations, r, rows[r]);
        QVERIFY2(widget<QFrame>(window, "_3_frame_2")->isHidden() == (shownAfterRow < 0 || r < shownAfterRow),
                 qPrintable(QString("after row %1").arg(r)));
    }
}

// Each rebuild saves the table under the mode it was built for, so switching away and back shows what was typed;
// a text that is not a number comes back as an empty cell, marked, in its row.
void tst_scheduletables::modeSwitchesKeepEnteredValues()
{
    chooseRoute(window, routeInfusion);
    leaveStepTwo(window);
    choose(window, evaluateOnly);
    typeRows(observations, {{"0.5"}, {"2"}});
    typeRows(doses, {{"0", "1", "10"}, {"12", "0.5", "5"}});

    choose(window, optimiseBoth);
    QCOMPARE(cells(observations), QStringList{"|"});
    QCOMPARE(cells(doses), (QStringList{"0|1||", "12|0.5||", "|||"}));
    QVERIFY(markedPink(doses, 0, 2) && markedPink(doses, 1, 3));
    typeRows(observations, {{"0", "24"}});
    typeRows(doses, {{"0", "1", "10", "100"}, {"12", "0.5", "0", "50"}});

    choose(window, evaluateOnly);
    QCOMPARE(cells(observations), (QStringList{"0.5", "2", ""}));
    QCOMPARE(cells(doses), (QStringList{"0|1|10", "12|0.5|5", "||"}));

    typeCell(observations, 1, 0, "later");
    choose(window, optimiseBoth);
    QCOMPARE(cells(observations), (QStringList{"0|24", "|"}));
    QCOMPARE(cells(doses), (QStringList{"0|1|10|100", "12|0.5|0|50", "|||"}));
    choose(window, optimiseDoses);
    QCOMPARE(cells(observations), (QStringList{"0.5", "", ""}));
    QVERIFY(markedPink(observations, 1, 0));

    const opt_constrains &c = window->designs[0].constraints;
    QCOMPARE(c.design.infusionDurations, (QVector<double>{1.0, 0.5}));
    QCOMPARE(c.auxVector, (QVector<double>{1.0, 0.5}));
    QCOMPARE(c.minDoses, (QVector<double>{10.0, 0.0}));
    QCOMPARE(c.doseLevels.size(), 2);
}

// The first real choice opens the observation frame and drops the prompt for good; a choice that does not change
// a check box leaves its table alone.
void tst_scheduletables::whatToOptimizeRemovesItsPrompt()
{
    auto *combo = widget<QComboBox>(window, "_3_cb_whatToOptimize");
    QCOMPARE(combo->count(), 5);
    QVERIFY(widget<QFrame>(window, "_3_frame_1")->isHidden());

    choose(window, optimiseDoses);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->currentIndex(), int(optimiseDoses));
    QVERIFY(!widget<QFrame>(window, "_3_frame_1")->isHidden());
    QVERIFY(!widget<QCheckBox>(window, "_3_0_cb_optObs")->isChecked());
    QVERIFY(widget<QCheckBox>(window, "_3_0_cb_doseOpt")->isChecked());
    QCOMPARE(headers(observations), QStringList{"Time"});
    QCOMPARE(rowLabels(observations), QStringList{"Observation 1"});
    QCOMPARE(headers(doses), (QStringList{"Time", "Minimum Amount", "Maximum Amount"}));

    choose(window, evaluateOnly);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(3), QString("Evaluate the Experimental Design (no optimization)"));
}

// Only an optimised observation schedule asks for the number of observations and the time grid.
void tst_scheduletables::numberOfObservations()
{
    auto *numObs = widget<QSpinBox>(window, "_3_0_sb_numObs");
    QList<QWidget *> timeOptions{numObs};
    for (const char *name : {"_3_0_lb_numObs", "_4_sb_numDiscreteTime", "_4_te_discreteTime", "_4_te_discreteTimeScale"})
        timeOptions << widget<QWidget>(window, name);
    numObs->setValue(6);
    QCOMPARE(window->designs[0].constraints.numObs, 6);

    choose(window, optimiseTimes);
    for (QWidget *w : timeOptions)
        QVERIFY(!w->isHidden());
    numObs->setValue(8);
    QCOMPARE(window->designs[0].constraints.numObs, 8);

    choose(window, optimiseDoses);
    for (QWidget *w : timeOptions)
        QVERIFY(w->isHidden());
}

// Bounds kept for more doses than the table now has times for stay out of the entry row and of rows the table
// does not have.
void tst_scheduletables::boundsOnlyInRowsWithADoseTime()
{
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseDoses);
    typeRows(doses, {{"0", "1", "10"}, {"12", "2", "20"}, {"24", "3", "30"}});
    choose(window, evaluateOnly);
    typeRow(doses, 0, {"0", "5"});
    for (int emptied = 0; emptied < 2; ++emptied) {
        typeCell(doses, 1, 0, "x");
        typeCell(doses, 1, 0, "");
    }
    QCOMPARE(cells(doses), (QStringList{"0|5", "|"}));

    choose(window, optimiseDoses);
    QCOMPARE(cells(doses), (QStringList{"0|1|10", "||"}));
    QCOMPARE(rowLabels(doses), (QStringList{"Dose1", "Dose2"}));
}

// A row that is left all empty while other rows hold values is marked when the table is read, not removed from
// under the scan: the cell slot that removes emptied rows must not run while the cells are marked.
void tst_scheduletables::rowLeftEmptyIsMarkedNotRemoved()
{
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    // What the observation table's paste does with "1,,3": one item per piece, then the entry row.
    choose(window, evaluateOnly);
    observations->setRowCount(4);
    const QStringList pieces{"1", "", "3"};
    for (int i = 0; i < pieces.size(); ++i)
        observations->setItem(i, 0, new QTableWidgetItem(pieces[i]));
    QCOMPARE(cells(observations), (QStringList{"1", "", "3", ""}));

    bool observationsStored = true;
    leaveStepThree(window, &observationsStored);
    QVERIFY(!observationsStored);
    QCOMPARE(cells(observations), (QStringList{"1", "", "3", ""}));
    QVERIFY(markedPink(observations, 1, 0));
    QCOMPARE(numberTexts(window->designs[0].constraints.design.observationTimes), (QStringList{"1", "nan", "3"}));
}

void tst_scheduletables::rebuiltRowsShowWhatTheRecordHolds_data()
{
    QTest::addColumn<bool>("routeChange");
    QTest::addColumn<QStringList>("rebuilt");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("bounds entered, then evaluation chosen")
        << false << QStringList{"0|", "24|", "|"} << QStringList{"-", "-", "Dose3"};
    QTest::newRow("bolus doses, then the infusion route")
        << true << QStringList{"0||10", "24||20", "||"} << QStringList{"-", "-", "Dose3"};
}

// A rebuild whose record lacks a column for some doses (amounts never entered, durations of a route chosen later)
// still shows the dose times it has, so no row comes up empty; the missing cells are marked, and the mode they were
// entered under shows them again.
void tst_scheduletables::rebuiltRowsShowWhatTheRecordHolds()
{
    QFETCH(bool, routeChange);
    QFETCH(QStringList, rebuilt);
    QFETCH(QStringList, labels);

    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    if (routeChange) {
        choose(window, evaluateOnly);
        typeRows(doses, {{"0", "10"}, {"24", "20"}});
        QVERIFY(leaveStepThree(window));
        chooseRoute(window, routeInfusion);
        leaveStepTwo(window);
    } else {
        choose(window, optimiseDoses);
        typeRows(doses, {{"0", "1", "10"}, {"24", "2", "20"}});
        choose(window, evaluateOnly);
    }
    QCOMPARE(cells(doses), rebuilt);
    QCOMPARE(rowLabels(doses), labels);

    bool dosesStored = true;
    leaveStepThree(window, nullptr, &dosesStored);
    QVERIFY(!dosesStored);
    QCOMPARE(doses->rowCount(), 3);
    // Column 1 is the missing one in both: the amount, or the infusion duration.
    for (int r = 0; r < 2; ++r)
        QVERIFY(!markedPink(doses, r, 0) && markedPink(doses, r, 1));

    if (routeChange) {
        chooseRoute(window, routeBolus);
        leaveStepTwo(window);
        QCOMPARE(cells(doses), (QStringList{"0|10", "24|20", "|"}));
    } else {
        QCOMPARE(numberTexts(window->designs[0].constraints.design.doseAmounts), (QStringList{"nan", "nan"}));
        choose(window, optimiseDoses);
        QCOMPARE(cells(doses), (QStringList{"0|1|10", "24|2|20", "||"}));
    }
}

void tst_scheduletables::rowsAreStoredInTimeOrder_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("whatToOptimize");
    QTest::addColumn<bool>("inDoseTable");
    QTest::addColumn<QVector<QStringList>>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("vectors");
    QTest::addColumn<QVector<QVector<double>>>("stored");

    using rowList = QVector<QStringList>;
    using values = QVector<QVector<double>>;
    QTest::newRow("observation times, as typed") << int(routeBolus) << int(evaluateOnly) << false
                                                 << rowList{{"8"}, {"0.5"}, {"2.000001234567"}}
                                                 << QStringList{"0.5", "2.000001234567", "8", ""}
                                                 << QStringList{"observation times"}
                                                 << values{{0.5, 2.000001234567, 8}};
    QTest::newRow("infusions with their durations and amounts")
        << int(routeInfusion) << int(evaluateOnly) << true << rowList{{"12", "2", "50"}, {"0", "1", "100"}}
        << QStringList{"0|1|100", "12|2|50", "||"}
        << QStringList{"dose times", "infusion durations", "durations kept for the file", "dose amounts"}
        << values{{0, 12}, {1, 2}, {1, 2}, {100, 50}};
    QTest::newRow("doses with their bounds") << int(routeBolus) << int(optimiseDoses) << true
                                             << rowList{{"24", "2", "20"}, {"0", "1", "10"}}
                                             << QStringList{"0|1|10", "24|2|20", "||"}
                                             << QStringList{"dose times", "minimum doses", "maximum doses"}
                                             << values{{0, 24}, {1, 2}, {10, 20}};
    QTest::newRow("doses at one time keep their order")
        << int(routeExtravascular) << int(evaluateOnly) << true << rowList{{"12", "5"}, {"0", "10"}, {"12", "7"}}
        << QStringList{"0|10", "12|5", "12|7", "|"} << QStringList{"dose times", "dose amounts"}
        << values{{0, 12, 12}, {10, 5, 7}};
    QTest::newRow("observation windows by their start")
        << int(routeBolus) << int(optimiseTimes) << false << rowList{{"4", "12"}, {"0", "2"}}
        << QStringList{"0|2", "4|12", "|"} << QStringList{"window starts", "window ends"} << values{{0, 4}, {2, 12}};
}

// Rows typed out of time order are stored in time order, each row's values together, and the table then shows
// them so, with the texts as typed.
void tst_scheduletables::rowsAreStoredInTimeOrder()
{
    QFETCH(int, route);
    QFETCH(int, whatToOptimize);
    QFETCH(bool, inDoseTable);
    QFETCH(QVector<QStringList>, typed);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, vectors);
    QFETCH(QVector<QVector<double>>, stored);

    chooseRoute(window, route);
    leaveStepTwo(window);
    choose(window, choice(whatToOptimize));
    QTableWidget *table = inDoseTable ? doses : observations;
    typeRows(table, typed);
    QVERIFY(leaveStepThree(window));

    QCOMPARE(cells(table), shown);
    for (int k = 0; k < vectors.size(); ++k)
        QCOMPARE(vectorNamed(window->designs[0], vectors[k]), stored[k]);
}

void tst_scheduletables::doseRowsKeepTheirValuesOfEveryMode_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QVector<modeVisit>>("visits");

    using rowList = QVector<QStringList>;
    const rowList amounts{{"0", "100"}, {"12", "50"}, {"24", "25"}};
    const rowList bounds{{"0", "10", "200"}, {"12", "5", "100"}, {"24", "1", "50"}};
    const modeVisit evaluate{evaluateOnly, {"|"}, amounts, -1};
    const modeVisit bound{optimiseDoses, {"0||", "12||", "24||", "||"}, bounds, -1};
    QTest::newRow("a row cleared under the bounds")
        << int(routeBolus)
        << QVector<modeVisit>{evaluate, {optimiseDoses, {"0||", "12||", "24||", "||"}, bounds, 0},
                              {evaluateOnly, {"12|50", "24|25", "|"}, {}, -1},
                              {optimiseDoses, {"12|5|100", "24|1|50", "||"}, {}, -1}};
    QTest::newRow("a row cleared under evaluation")
        << int(routeBolus)
        << QVector<modeVisit>{evaluate, bound, {evaluateOnly, {"0|100", "12|50", "24|25", "|"}, {}, 0},
                              {optimiseDoses, {"12|5|100", "24|1|50", "||"}, {}, -1},
                              {evaluateOnly, {"12|50", "24|25", "|"}, {}, -1}};
    QTest::newRow("a middle row cleared, infusions with their durations")
        << int(routeInfusion)
        << QVector<modeVisit>{{evaluateOnly, {"||"}, {{"0", "1", "100"}, {"12", "2", "50"}, {"24", "3", "25"}}, -1},
                              {optimiseDoses,
                               {"0|1||", "12|2||", "24|3||", "|||"},
                               {{"0", "1", "10", "200"}, {"12", "2", "5", "100"}, {"24", "3", "1", "50"}},
                               1},
                              {evaluateOnly, {"0|1|100", "24|3|25", "||"}, {}, -1},
                              {optimiseBoth, {"0|1|10|200", "24|3|1|50", "|||"}, {}, -1}};
    QTest::newRow("a row added under evaluation shows empty bounds in its place")
        << int(routeBolus)
        << QVector<modeVisit>{evaluate, bound,
                              {evaluateOnly, {"0|100", "12|50", "24|25", "|"}, amounts + rowList{{"6", "80"}}, -1},
                              {optimiseDoses, {"0|10|200", "6||", "12|5|100", "24|1|50", "||"}, {}, -1}};
    QTest::newRow("rows typed out of time order under another mode")
        << int(routeBolus)
        << QVector<modeVisit>{{optimiseDoses, {"||"}, {{"0", "1", "10"}, {"24", "2", "20"}}, -1},
                              {evaluateOnly, {"0|", "24|", "|"}, {{"30", "5"}, {"24", "6"}}, -1},
                              {optimiseDoses, {"24|2|20", "30|1|10", "||"}, {}, -1},
                              {evaluateOnly, {"24|6", "30|5", "|"}, {}, -1}};
    // Rows typed in one mode lack the values of the other: they keep them all the same, and a second switch too.
    QTest::newRow("bounds for the first dose only, and a dose added with its bounds")
        << int(routeBolus)
        << QVector<modeVisit>{{evaluateOnly, {"|"}, {{"0", "100"}, {"12", "50"}}, -1},
                              {optimiseDoses,
                               {"0||", "12||", "||"},
                               {{"0", "10", "200"}, {"12"}, {"36", "5", "80"}},
                               -1},
                              {evaluateOnly, {"0|100", "12|50", "36|", "|"}, {}, -1},
                              {optimiseDoses, {"0|10|200", "12||", "36|5|80", "||"}, {}, -1},
                              {evaluateOnly, {"0|100", "12|50", "36|", "|"}, {}, -1}};
    QTest::newRow("amounts for the first dose only, and a dose added with its amount")
        << int(routeBolus)
        << QVector<modeVisit>{{optimiseDoses, {"||"}, {{"0", "10", "200"}, {"12", "5", "100"}}, -1},
                              {evaluateOnly, {"0|", "12|", "|"}, {{"0", "100"}, {"12"}, {"36", "30"}}, -1},
                              {optimiseDoses, {"0|10|200", "12|5|100", "36||", "||"}, {}, -1},
                              {evaluateOnly, {"0|100", "12|", "36|30", "|"}, {}, -1},
                              {optimiseDoses, {"0|10|200", "12|5|100", "36||", "||"}, {}, -1}};
    QTest::newRow("a time typed alone into the entry row")
        << int(routeInfusion)
        << QVector<modeVisit>{{evaluateOnly, {"||"}, {{"0", "1", "100"}, {"12"}}, -1},
                              {optimiseDoses, {"0|1||", "12|||", "|||"}, {}, -1},
                              {evaluateOnly, {"0|1|100", "12||", "||"}, {}, -1}};
}

// A dose row holds its amount and its bounds together: removed, added or put in time order under one mode, it takes
// the values of the other with it, and each mode shows every row's own values again. Kept by position instead, the
// columns of the mode not shown would slip a row when a row above is removed: 12 h would show the removed row's
// amount.
void tst_scheduletables::doseRowsKeepTheirValuesOfEveryMode()
{
    QFETCH(int, route);
    QFETCH(QVector<modeVisit>, visits);

    chooseRoute(window, route);
    leaveStepTwo(window);
    for (int v = 0; v < visits.size(); ++v) {
        const modeVisit &visit = visits[v];
        choose(window, visit.mode);
        QVERIFY2(cells(doses) == visit.shown,
                 qPrintable(QString("visit %1 shows %2").arg(v + 1).arg(cells(doses).join(", "))));
        // Until the user fills them, the empty cells above the entry row show that they are missing.
        for (int r = 0; r + 1 < doses->rowCount(); ++r)
            for (int c = 0; c < doses->columnCount(); ++c)
                QVERIFY2(markedPink(doses, r, c) == cellText(doses, r, c).isEmpty(),
                         qPrintable(QString("visit %1, cell %2, %3").arg(v + 1).arg(r).arg(c)));
        typeRows(doses, visit.typed);
        if (visit.cleared >= 0) {
            for (int c = 0; c < doses->columnCount(); ++c)
                typeCell(doses, visit.cleared, c, "");
        }
    }
}

// What the table shows after the switches is what step 5 evaluates.
void tst_scheduletables::amountsLeftByASwitchOfModeAreEvaluated()
{
    studyInput::enterExampleStudy(window);
    evaluatedStudy::goToStep(window, 2);
    evaluatedStudy::goToStep(window, 3);
    choose(window, evaluateOnly);
    typeRows(observations, {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}, {"30"}});
    typeRows(doses, {{"0", "100"}, {"12", "50"}, {"24", "25"}});
    choose(window, optimiseDoses);
    typeRows(doses, {{"0", "10", "200"}, {"12", "5", "100"}, {"24", "1", "50"}});
    for (int c = 0; c < doses->columnCount(); ++c)
        typeCell(doses, 0, c, "");
    choose(window, evaluateOnly);

    runAnswers answers;
    evaluatedStudy::goToStep(window, 4);
    evaluatedStudy::goToStep(window, 5);
    QCOMPARE(answers.questions(), 1);
    const experimentDesign &evaluated = window->designs[window->currentDesign].constraints.design;
    QVERIFY(evaluated.evaluated);
    QCOMPARE(evaluated.doseTimes, (QVector<double>{12, 24}));
    QCOMPARE(evaluated.doseAmounts, (QVector<double>{50, 25}));
}

void tst_scheduletables::dosesOfBothModesOutliveStepThree_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<QVector<QStringList>>("firstRows");
    QTest::addColumn<int>("secondMode");
    QTest::addColumn<QVector<QStringList>>("secondRows");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("filledRow");
    QTest::addColumn<QStringList>("firstShown");
    QTest::addColumn<QStringList>("secondShown");
    QTest::addColumn<QVector<double>>("runAmounts");   // empty where a dose search picks them

    QTest::newRow("amounts, then bounds for the first dose and a dose added")
        << int(evaluateOnly) << QVector<QStringList>{{"0", "100"}, {"12", "50"}} << int(optimiseDoses)
        << QVector<QStringList>{{"0", "10", "200"}, {"12"}, {"36", "5", "80"}}
        << "The dosing schedule has not been set properly. Dose 3: Amount is empty." << QStringList{"36", "30"}
        << QStringList{"0|100", "12|50", "36|30", "|"} << QStringList{"0|10|200", "12||", "36|5|80", "||"}
        << QVector<double>{100, 50, 30};
    QTest::newRow("bounds, then an amount for the first dose and a dose added")
        << int(optimiseDoses) << QVector<QStringList>{{"0", "10", "200"}, {"12", "5", "100"}} << int(evaluateOnly)
        << QVector<QStringList>{{"0", "100"}, {"12"}, {"36", "30"}}
        << "The upper and lower bounds of the dosing amoount has not been set properly. Dose 3: Minimum Amount is "
           "empty."
        << QStringList{"36", "1", "50"} << QStringList{"0|10|200", "12|5|100", "36|1|50", "||"}
        << QStringList{"0|100", "12|", "36|30", "|"} << QVector<double>{};
}

// Doses typed under one mode, then under the other: back in the first mode, the check of step 3 judges only its
// values and refuses the dose it lacks; once filled, step 3 is left and entered again, and each mode still shows all
// it was given. The run reads only the mode chosen, and the record keeps the other.
void tst_scheduletables::dosesOfBothModesOutliveStepThree()
{
    QFETCH(int, firstMode);
    QFETCH(QVector<QStringList>, firstRows);
    QFETCH(int, secondMode);
    QFETCH(QVector<QStringList>, secondRows);
    QFETCH(QString, refusal);
    QFETCH(QStringList, filledRow);
    QFETCH(QStringList, firstShown);
    QFETCH(QStringList, secondShown);
    QFETCH(QVector<double>, runAmounts);

    studyInput::enterExampleStudy(window);
    evaluatedStudy::goToStep(window, 2);
    evaluatedStudy::goToStep(window, 3);
    choose(window, choice(firstMode));
    typeRows(observations, {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}, {"30"}});
    typeRows(doses, firstRows);
    choose(window, choice(secondMode));
    typeRows(doses, secondRows);
    choose(window, choice(firstMode));

    runAnswers answers;
    evaluatedStudy::goToStep(window, 4);
    QCOMPARE(answers.texts, QStringList{refusal});
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    QCOMPARE(toolBox->currentIndex(), 2);
    typeRow(doses, 2, filledRow);
    evaluatedStudy::goToStep(window, 4);
    QCOMPARE(toolBox->currentIndex(), 3);
    evaluatedStudy::goToStep(window, 3);
    QCOMPARE(cells(doses), firstShown);
    choose(window, choice(secondMode));
    QCOMPARE(cells(doses), secondShown);
    choose(window, choice(firstMode));

    const designRecord &record = window->designs[window->currentDesign];
    const opt_constrains read = record.constraintsInUse();
    const bool search = firstMode == optimiseDoses;
    QCOMPARE(read.design.doseAmounts.isEmpty(), search);
    QCOMPARE(read.maxDoses.isEmpty(), !search);
    QCOMPARE(record.constraints.design.doseAmounts.size(), 3);
    QCOMPARE(record.constraints.maxDoses.size(), 3);

    evaluatedStudy::goToStep(window, 4);
    evaluatedStudy::goToStep(window, 5);
    QCOMPARE(answers.questions(), 1);
    const designRecord &run = window->designs[window->currentDesign];
    const experimentDesign &design = run.constraints.design;
    QVERIFY(design.evaluated);
    QCOMPARE(design.doseTimes, (QVector<double>{0, 12, 36}));
    if (search) {
        QCOMPARE(design.doseAmounts.size(), 3);
        for (int k = 0; k < 3; ++k)
            QVERIFY(run.constraints.doseLevels[k].contains(design.doseAmounts[k]));
    } else {
        QCOMPARE(design.doseAmounts, runAmounts);
        QCOMPARE(numberTexts(run.constraints.minDoses), (QStringList{"10", "nan", "5"}));
    }
}

void tst_scheduletables::negativeDoseIsRefusedInEvaluation_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QVector<QStringList>>("doseRows");

    QTest::newRow("oral") << int(routeExtravascular) << QVector<QStringList>{{"0", "100"}, {"12", "-50"}};
    QTest::newRow("infusion") << int(routeInfusion) << QVector<QStringList>{{"0", "1", "-50"}};
}

// An evaluation runs the amounts as given: a negative one is refused before any run, as the other modes refuse it.
void tst_scheduletables::negativeDoseIsRefusedInEvaluation()
{
    QFETCH(int, route);
    QFETCH(QVector<QStringList>, doseRows);

    studyInput::enterExampleStudy(window);
    chooseRoute(window, route);
    evaluatedStudy::goToStep(window, 2);
    evaluatedStudy::goToStep(window, 3);
    choose(window, evaluateOnly);
    typeRows(observations, {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    typeRows(doses, doseRows);

    runAnswers answers;
    evaluatedStudy::goToStep(window, 4);
    QCOMPARE(answers.texts.value(0).section(". ", 0, 0), QString("Dosage has not been set properly"));
    QCOMPARE(widget<QToolBox>(window, "toolBox")->currentIndex(), 2);
    evaluatedStudy::goToStep(window, 5);
    QVERIFY(answers.texts.last().startsWith("Dosage has not been set properly."));
    QCOMPARE(answers.questions(), 0);
    QVERIFY(!window->designs[window->currentDesign].constraints.design.evaluated);
}

void tst_scheduletables::typedOrderLeavesTheRelativeErrorsAlone_data()
{
    QTest::addColumn<QString>("study");
    for (const QString &study : orderStudies)
        QTest::newRow(qPrintable(study)) << study;
}

// The schedule typed into the tables in time order, then over it with a forgotten sample typed last, with the 12 h
// dose typed first and all reversed: each run gives the same relative errors, and the tables show the rows in time
// order. Taken in typed order, a sample typed last could be left without a prediction and reversed times would
// make the FIM singular.
void tst_scheduletables::typedOrderLeavesTheRelativeErrorsAlone()
{
    QFETCH(QString, study);
    dropDebugLines();
    const bool infusion = study == "infusion";
    enterOrderStudy(window, study);
    const experimentDesign inTimeOrder = evaluateTyped(window, infusion, samplesInTimeOrder, dosesInTimeOrder);
    QVERIFY(inTimeOrder.evaluated);
    const QVector<double> &sorted = inTimeOrder.relativeErrors;
    QVERIFY2(std::all_of(sorted.cbegin(), sorted.cend(), [](double e) { return std::isfinite(e) && e > 0; }),
             qPrintable(debugText(sorted)));
    for (const scheduleOrder &order : scheduleOrders()) {
        const experimentDesign d = evaluateTyped(window, infusion, order.observations, order.doses);
        QVERIFY2(d.evaluated, order.name);
        QCOMPARE(d.observationTimes, orderStudySamples);
        QVERIFY2(sameValues(d.relativeErrors, sorted, relative(1e-12)),
                 qPrintable(QString(order.name) + ": " + vectorMismatch(d.relativeErrors, sorted, relative(1e-12))));
        QCOMPARE(cells(observations), joined(observationRows(samplesInTimeOrder)) << "");
        QCOMPARE(cells(doses), joined(doseRows(dosesInTimeOrder, infusion)) << emptyRow(doses));
    }
    QCOMPARE(window->designs.size(), 4);
}

QTEST_MAIN(tst_scheduletables)
#include "tst_scheduletables.moc"
