// Tests of the step-4 options that act at once: the option button, the ODE solver, the candidate time grid by
// count or spacing, the candidate dose levels, and the robust parameter sets.
#include "window/mainwindow.h"

#include "design/matrixtext.h"
#include "tests/window/modalboxes.h"
#include "tests/window/runanswers.h"
#include "tests/window/scheduleinput.h"

#include <QtTest>

#include <limits>

using namespace scheduleInput;
using studyInput::chooseConfidence;
using studyInput::chooseRoute;

namespace {

constexpr int certain = 0;
constexpr int within30Percent = 2;
constexpr int threeDecades = 6;
constexpr int cv10Percent = 7;

// Steps 1 and 2 completed, with the guesses Ka 1.2, V 10, CL 2, EC50 4 and EMAX 0.
void enterStudy(MainWindow *window)
{
    studyInput::enterExampleStudy(window);
    studyInput::typeGuesses(window, {"1.2", "10", "2", "4", "0"});
}

QString numbersText(const QVector<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts << QString::number(v);
    return texts.join(", ");
}

// `count` times `step` apart, the first at `first`.
QVector<double> spaced(double first, double step, int count)
{
    QVector<double> times;
    for (int k = 0; k < count; ++k)
        times << first + k * step;
    return times;
}

// The times the grid field shows, its line breaks read as the ", " they stand for.
QString timesShown(const QPlainTextEdit *grid)
{
    return grid->toPlainText().replace(QStringLiteral(",\n"), QStringLiteral(", "));
}

// The example study with times optimised, `observations` of them in the time bin `bin` (h) after 100 mg at 0 h, entered
// page by page up to step 4.
void enterStudyOptimisingTimes(MainWindow *window, int observations, const QStringList &bin)
{
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    studyInput::enterExampleStudy(window);
    toolBox->setCurrentIndex(1);
    toolBox->setCurrentIndex(2);
    choose(window, optimiseTimes);
    widget<QSpinBox>(window, "_3_0_sb_numObs")->setValue(observations);
    typeRow(observationTable(window), 0, bin);
    typeRows(doseTable(window), {{"0", "100"}});
    toolBox->setCurrentIndex(3);
}

// The widget from which Tab (Backtab when `backwards`) reaches `field`: the nearest one before (after) it in the focus
// chain that Tab stops at.
QWidget *tabNeighbour(QWidget *field, bool backwards)
{
    const auto tabStop = [field](const QWidget *w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy()
            && !field->isAncestorOf(w);
    };
    QWidget *w = field;
    do
        w = backwards ? w->nextInFocusChain() : w->previousInFocusChain();
    while (w != field && !tabStop(w));
    return w;
}

QString textOf(const QWidget *field)
{
    if (auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (auto *table = qobject_cast<const QTableWidget *>(field))
        return table->currentItem() ? table->currentItem()->text() : QString();
    return qobject_cast<const QAbstractSpinBox *>(field)->text();
}

QVector<double> flatValues(const parameters &p)
{
    return p.administration.values + p.pk.values + p.effectCompartment.values + p.pd.values;
}

QVector<QVector<double>> allValues(const QVector<parameters> &sets)
{
    QVector<QVector<double>> values;
    for (const parameters &p : sets)
        values << flatValues(p);
    return values;
}

} // namespace

class tst_optionhandlers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buttonRevealsTheOptions();
    void solverReachesOnlyTheFirstModel();
    void timeGridByCountOrSpacing();
    void leavingStepThreeKeepsTheChosenMode_data();
    void leavingStepThreeKeepsTheChosenMode();
    void typedSpacingSurvivesItsCascade_data();
    void typedSpacingSurvivesItsCascade();
    void spacingThatIsNoPositiveNumberIsNamed_data();
    void spacingThatIsNoPositiveNumberIsNamed();
    void clearedSpacingBringsBackTheCount_data();
    void clearedSpacingBringsBackTheCount();
    void tabLeavesTheSpacingField();
    void tabSelectsTheWholeText_data();
    void tabSelectsTheWholeText();
    void settingThatLaysNoGridIsNamed_data();
    void settingThatLaysNoGridIsNamed();
    void windowsNotFiniteLayNoGrid();
    void runTakesTheCandidateTimesOnScreen_data();
    void runTakesTheCandidateTimesOnScreen();
    void doseLevelsShownPerDose();
    void automaticSetCount();
    void manualSetCount();
    void setsKeepTheGuessesWithoutSpread_data();
    void setsKeepTheGuessesWithoutSpread();
    void seed();

private:
    MainWindow *window = nullptr;
    QSpinBox *count = nullptr;
    QPlainTextEdit *spacing = nullptr;
    QPlainTextEdit *grid = nullptr;
};

void tst_optionhandlers::init()
{
    window = new MainWindow;
    count = widget<QSpinBox>(window, "_4_sb_numDiscreteTime");
    spacing = widget<QPlainTextEdit>(window, "_4_te_discreteTimeScale");
    grid = widget<QPlainTextEdit>(window, "_4_te_discreteTime");
}

void tst_optionhandlers::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_optionhandlers::buttonRevealsTheOptions()
{
    auto *button = widget<QPushButton>(window, "pushButton");
    auto *tabs = widget<QTabWidget>(window, "tabWidget_2");
    QVERIFY(tabs->isHidden());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!tabs->isHidden());
    QVERIFY(button->isHidden());
    QCOMPARE(tabs->count(), 8);
}

void tst_optionhandlers::solverReachesOnlyTheFirstModel()
{
    QVector<model> &models = window->designs[0].models;
    models.append(models[0]);
    auto *solver = widget<QComboBox>(window, "_4_6_cb_odeSolver");
    solver->setCurrentIndex(1);
    QCOMPARE(models[0].odeSolver, 1);
    QCOMPARE(models[1].odeSolver, 0);
    solver->setCurrentIndex(0);
    QCOMPARE(models[0].odeSolver, 0);
}

// The two modes exclude each other: a count clears the spacing field, a spacing clears the count and stays shown.
// Every rebuild, also the one of leaving step 3, follows the mode chosen last.
void tst_optionhandlers::timeGridByCountOrSpacing()
{
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseTimes);
    QCOMPARE(count->value(), 120);
    QCOMPARE(grid->toPlainText(), QString());

    typeRow(observationTable(window), 0, {"0", "10"});
    QVERIFY(leaveStepThree(window));
    count->setValue(40);
    QCOMPARE(spacing->toPlainText(), QString());
    QCOMPARE(grid->toPlainText(), numbersText(spaced(0.25, 0.25, 40)));
    QCOMPARE(window->designs[0].constraints.timeGrid.size(), 40);

    spacing->setPlainText("2.5");
    QCOMPARE(count->value(), 0);
    QCOMPARE(spacing->toPlainText(), QString("2.5"));
    QCOMPARE(grid->toPlainText(), QString("2.5, 5, 7.5, 10"));

    // Storing a wider window lays the grid over it at the spacing.
    typeCell(observationTable(window), 0, 1, "20");
    QVERIFY(leaveStepThree(window));
    QCOMPARE(window->designs[0].constraints.timeGrid, spaced(2.5, 2.5, 8));
    QCOMPARE(grid->toPlainText(), numbersText(spaced(2.5, 2.5, 8)));

    count->setValue(4);
    QCOMPARE(spacing->toPlainText(), QString());
    QCOMPARE(grid->toPlainText(), QString("5, 10, 15, 20"));
    typeCell(observationTable(window), 0, 1, "8");
    QVERIFY(leaveStepThree(window));
    QCOMPARE(grid->toPlainText(), QString("2, 4, 6, 8"));
}

void tst_optionhandlers::leavingStepThreeKeepsTheChosenMode_data()
{
    QTest::addColumn<bool>("bySpacing");
    QTest::addColumn<QVector<double>>("expectedGrid");
    QTest::newRow("point count") << false << QVector<double>{5.0, 10.0, 15.0, 20.0};
    QTest::newRow("spacing") << true << spaced(2.5, 2.5, 8);
}

// The page change rebuilds the grid of wider windows when step 3 is left, in the mode the user chose last.
void tst_optionhandlers::leavingStepThreeKeepsTheChosenMode()
{
    QFETCH(bool, bySpacing);
    QFETCH(QVector<double>, expectedGrid);

    modalBoxes boxes;
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    enterStudyOptimisingTimes(window, 3, {"0", "10"});
    if (bySpacing)
        spacing->setPlainText("2.5");
    else
        count->setValue(4);

    toolBox->setCurrentIndex(2);
    typeCell(observationTable(window), 0, 1, "20");
    toolBox->setCurrentIndex(3);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(toolBox->currentIndex(), 3);
    QCOMPARE(window->designs[0].constraints.timeGrid, expectedGrid);
    QCOMPARE(grid->toPlainText(), numbersText(expectedGrid));
    QCOMPARE(spacing->toPlainText(), QString(bySpacing ? "2.5" : ""));
    QCOMPARE(count->value(), bySpacing ? 0 : 4);
}

void tst_optionhandlers::typedSpacingSurvivesItsCascade_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVector<double>>("expectedGrid");

    QTest::newRow("a spacing whose first digits read as 0") << "0.5" << QVector<double>{1.5, 2.0, 2.5, 3.0};
    QTest::newRow("a spacing that is positive from its first digit") << "1.5" << QVector<double>{2.5};
    QTest::newRow("digits typed after the first positive spacing") << "0.25" << spaced(1.25, 0.25, 8);
}

// Typed key by key while a count is set: the first positive spacing clears the count, and the field keeps what the
// user types, so the keys that follow extend the spacing instead of a "0" written under them.
void tst_optionhandlers::typedSpacingSurvivesItsCascade()
{
    QFETCH(QString, typed);
    QFETCH(QVector<double>, expectedGrid);

    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseTimes);
    typeRow(observationTable(window), 0, {"1", "3"});
    QVERIFY(leaveStepThree(window));
    QCOMPARE(count->value(), 120);

    spacing->clear();
    QTest::keyClicks(spacing, typed);
    QCOMPARE(spacing->toPlainText(), typed);
    QCOMPARE(count->value(), 0);
    QCOMPARE(window->designs[0].constraints.timeGrid, expectedGrid);
    QCOMPARE(grid->toPlainText(), numbersText(expectedGrid));

    // Leaving step 3 again keeps the typed spacing.
    QVERIFY(leaveStepThree(window));
    window->rebuildTimeGrid();
    QCOMPARE(window->designs[0].constraints.timeGrid, expectedGrid);
}

void tst_optionhandlers::spacingThatIsNoPositiveNumberIsNamed_data()
{
    QTest::addColumn<QStringList>("texts");   // the spacing field's texts, one after the other
    QTest::addColumn<int>("pointCount");      // the count box left by them
    QTest::addColumn<int>("gridSize");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("focused");     // the setting that takes the keyboard when step 5 is refused

    const QString notANumber = QStringLiteral("The Discrete Time Scale is not one number greater than 0: type one, "
                                              "such as 0.5, or clear it to use the Number of Discrete Time.");
    const QString field = QStringLiteral("_4_te_discreteTimeScale");
    for (const char *text : {"0,5", "-1", "0", "0.5h", "1e400", "inf", "0.5 0.25"})
        QTest::newRow(text) << QStringList{text} << 120 << 0 << notANumber << field;
    QTest::newRow("a tab inside") << QStringList{"0.5\tQ"} << 120 << 0 << notANumber << field;
    QTest::newRow("a text that is no number after a spacing")
        << QStringList{"2", "0,5"} << 0 << 0 << notANumber << field;
    QTest::newRow("cleared after a spacing") << QStringList{"2", ""} << 120 << 120 << QString() << QString();
    QTest::newRow("cleared after a text that is no number") << QStringList{"0,5", ""} << 120 << 120 << QString()
                                                            << QString();
    QTest::newRow("0.5") << QStringList{"0.5"} << 0 << 48 << QString() << QString();
    QTest::newRow("a number and the Enter key") << QStringList{"2\n"} << 0 << 12 << QString() << QString();
    QTest::newRow("a spacing after a text that is no number") << QStringList{"0.5h", "0.25"} << 0 << 96 << QString()
                                                              << QString();
}

// The study is entered with times optimised in 0 to 24 h, and step 4 shows what the spacing field holds: a text that
// is not one number greater than 0 lays no grid and is named in red, a blank field leaves the grid to the count as the
// count box shows it, and the notice speaks of that setting. While a notice stands, step 5 is refused over step 4 with
// the setting at fault taking the keyboard.
void tst_optionhandlers::spacingThatIsNoPositiveNumberIsNamed()
{
    QFETCH(QStringList, texts);
    QFETCH(int, pointCount);
    QFETCH(int, gridSize);
    QFETCH(QString, notice);
    QFETCH(QString, focused);

    runAnswers answers(false);
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    window->show();
    enterStudyOptimisingTimes(window, 4, {"0", "24"});
    for (const QString &text : texts)
        spacing->setPlainText(text);

    QCOMPARE(spacing->toPlainText(), texts.last());
    QCOMPARE(count->value(), pointCount);
    QCOMPARE(window->designs[0].constraints.timeGrid.size(), gridSize);
    QCOMPARE(grid->toPlainText(), rowToText(window->designs[0].constraints.timeGrid));
    QCOMPARE(widget<QLabel>(window, "_4_lb_timeGridProblem")->text(), notice);

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    toolBox->setCurrentIndex(4);
    if (focused.isEmpty()) {
        QCOMPARE(answers.texts.size(), 1);
        QCOMPARE(answers.questions(), 1);
        return;
    }
    QCOMPARE(answers.texts, QStringList{"There is no candidate observation time to choose from.  Go to Step 4 => "
                                        "Time Discretization and set the Number of Discrete Time or the Discrete Time "
                                        "Scale."});
    QCOMPARE(toolBox->currentIndex(), 3);
    QCOMPARE(spacing->toPlainText(), texts.last());
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), widget<QWidget>(window, qPrintable(focused)));
}

void tst_optionhandlers::clearedSpacingBringsBackTheCount_data()
{
    // What the user does, in order: "count N" sets the count box, "set T" puts T into the spacing field, "keys T" types
    // T at its end key by key, "erase" empties it key by key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("pointCount");

    QTest::newRow("the count of the start") << QStringList{"set 2", "set "} << 120;
    QTest::newRow("a count chosen before") << QStringList{"count 40", "set 0.5", "set "} << 40;
    QTest::newRow("typed and erased key by key") << QStringList{"keys 0.25", "erase"} << 120;
    QTest::newRow("through a text that is no number") << QStringList{"set 2", "set 2x", "set "} << 120;
    QTest::newRow("a second spacing replaces no count") << QStringList{"count 40", "set 2", "set 0.5", "set "} << 40;
    QTest::newRow("a count chosen while a spacing stands") << QStringList{"set 2", "count 30"} << 30;
    QTest::newRow("a spacing after that count, cleared") << QStringList{"set 2", "count 30", "set 0.5", "set "} << 30;
}

// A spacing sets the count to 0 while it lays the grid; once it is cleared, the grid is laid by the count it replaced.
void tst_optionhandlers::clearedSpacingBringsBackTheCount()
{
    QFETCH(QStringList, steps);
    QFETCH(int, pointCount);

    enterStudyOptimisingTimes(window, 4, {"0", "24"});
    for (const QString &step : steps) {
        const QString action = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (action == "count") {
            count->setValue(argument.toInt());
        } else if (action == "set") {
            spacing->setPlainText(argument);
        } else if (action == "keys") {
            QTest::keyClicks(spacing, argument);
            QCOMPARE(count->value(), 0);
        } else {
            while (!spacing->toPlainText().isEmpty())
                QTest::keyClick(spacing, Qt::Key_Backspace);
        }
    }

    QCOMPARE(spacing->toPlainText(), QString());
    QCOMPARE(count->value(), pointCount);
    const QVector<double> &laid = window->designs[0].constraints.timeGrid;
    QCOMPARE(laid.size(), pointCount);
    QCOMPARE(laid.first(), 24.0 / pointCount);
    QCOMPARE(laid.last(), 24.0);
    QCOMPARE(grid->toPlainText(), rowToText(window->designs[0].constraints.timeGrid));
    QCOMPARE(widget<QLabel>(window, "_4_lb_timeGridProblem")->text(), QString());
}

// Tab typed in the spacing field moves the keyboard on, as in the other fields, and leaves the spacing as typed.
void tst_optionhandlers::tabLeavesTheSpacingField()
{
    window->show();
    enterStudyOptimisingTimes(window, 4, {"0", "24"});
    QTest::mouseClick(widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
    widget<QTabWidget>(window, "tabWidget_2")->setCurrentIndex(3);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    spacing->setFocus();
    QTRY_VERIFY(spacing->hasFocus());

    QTest::keyClicks(spacing, "2.5");
    QTest::keyClick(spacing, Qt::Key_Tab);
    QVERIFY(!spacing->hasFocus());
    QCOMPARE(spacing->toPlainText(), QString("2.5"));
    QCOMPARE(grid->toPlainText(), numbersText(spaced(2.5, 2.5, 9)));
}

void tst_optionhandlers::tabSelectsTheWholeText_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("backwards");

    const std::pair<int, const char *> fields[] = {
        {1, "_2_0_te_PK_LOQ"}, {1, "_2_0_te_PD_LOQ"}, {1, "_2_0_te_PK_merror"}, {1, "_2_0_te_PD_merror"},
        {2, "_3_0_sb_numObs"}, {3, "_4_0_sb_numPara"}, {3, "PTE_PKadd"}, {3, "PTE_PDadd"}, {3, "PTE_PKprop"},
        {3, "PTE_PDprop"}, {3, "_4_te_discreteTimeScale"}, {3, "_4_sb_numDiscreteTime"}, {1, "_2_0_tw_paraGuess"}};
    for (const auto &field : fields) {
        QTest::addRow("%s, Tab", field.second) << field.first << field.second << false;
        // The observation table after the count keeps Backtab among its cells.
        if (field.second != QLatin1String("_3_0_sb_numObs"))
            QTest::addRow("%s, Backtab", field.second) << field.first << field.second << true;
    }
}

// A field of steps 2 to 4 that Tab or Backtab enters selects its whole text, as a line edit does: a digit typed then
// replaces the number shown instead of being put before it. A cell of the guess table does the same through the
// editor that the digit opens.
void tst_optionhandlers::tabSelectsTheWholeText()
{
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(bool, backwards);

    window->show();
    enterStudyOptimisingTimes(window, 4, {"0", "24"});
    // Every field shows a number to be replaced, the spacing too.
    spacing->setPlainText("0.5");
    QTest::mouseClick(widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
    widget<QToolBox>(window, "toolBox")->setCurrentIndex(page);
    auto *target = widget<QWidget>(window, qPrintable(field));
    auto *options = widget<QTabWidget>(window, "tabWidget_2");
    for (int tab = 0; tab < options->count(); ++tab) {
        if (options->widget(tab)->isAncestorOf(target))
            options->setCurrentIndex(tab);
    }
    // The guess table is entered at the cell left current, V's.
    if (auto *table = qobject_cast<QTableWidget *>(target))
        table->setCurrentCell(1, 0);
    QVERIFY(!textOf(target).isEmpty());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    QWidget *from = tabNeighbour(target, backwards);
    from->setFocus();
    QTRY_VERIFY(from->hasFocus());
    QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_7);
    // A cell takes what its editor holds at Enter, once the event loop runs.
    if (QApplication::focusWidget() != target)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(textOf(target), QString("7"));
}

void tst_optionhandlers::settingThatLaysNoGridIsNamed_data()
{
    QTest::addColumn<QVector<QStringList>>("windows");
    QTest::addColumn<QString>("spacingText");   // empty: the count below is set instead
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<int>("gridSize");
    QTest::addColumn<QString>("notice");

    const QVector<QStringList> day{{"0", "24"}};
    const QString finer = QStringLiteral("A Discrete Time Scale of %1 lays more than 100000 candidate times in the "
                                         "observation time bins: set it to %2 or more.");
    QTest::newRow("50,000 points") << QVector<QStringList>{{"0", "1e6"}} << "20" << 0 << 50000 << QString();
    QTest::newRow("overlapping windows count once")
        << QVector<QStringList>{{"0", "1e6"}, {"0", "1e6"}, {"0", "1e6"}} << "20" << 0 << 50000 << QString();
    QTest::newRow("240,000 points") << day << "0.0001" << 0 << 0 << finer.arg("0.0001", "0.00024");
    QTest::newRow("spacing below the resolution of the times")
        << QVector<QStringList>{{"1e17", "100000000000001024"}} << "0.1" << 0 << 0 << finer.arg("0.1", "44.5");
    QTest::newRow("spacing longer than the pieces between boundaries")
        << QVector<QStringList>{{"0", "4"}, {"2", "6"}} << "3" << 0 << 0
        << "A Discrete Time Scale of 3 lays no candidate time in the observation time bins: set it to 2 or less.";
    QTest::newRow("no point to spread") << day << "" << 0 << 0
                                        << "A Number of Discrete Time of 0 lays no candidate time in the observation "
                                           "time bins: set it to 1 or more.";
    QTest::newRow("one point spread over windows with a gap")
        << QVector<QStringList>{{"0", "1"}, {"10", "20"}} << "" << 1 << 0
        << "A Number of Discrete Time of 1 lays no candidate time in the observation time bins: set it to 2 or more.";
    QTest::newRow("no point to spread but a single time")
        << QVector<QStringList>{{"0", "10"}, {"5", "5"}} << "" << -1 << 1 << QString();
}

// A setting that lays no grid over the windows, or more points than the window can take, leaves no grid, not the
// one of an earlier setting, and says beside it from which value on it lays one; a setting that lays one clears it.
void tst_optionhandlers::settingThatLaysNoGridIsNamed()
{
    QFETCH(QVector<QStringList>, windows);
    QFETCH(QString, spacingText);
    QFETCH(int, pointCount);
    QFETCH(int, gridSize);
    QFETCH(QString, notice);

    auto *problem = widget<QLabel>(window, "_4_lb_timeGridProblem");
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseTimes);
    typeRows(observationTable(window), windows);
    QVERIFY(leaveStepThree(window));
    QVERIFY(!window->designs[0].constraints.timeGrid.isEmpty());

    if (spacingText.isEmpty())
        count->setValue(pointCount);
    else
        spacing->setPlainText(spacingText);
    const QVector<double> &timeGrid = window->designs[0].constraints.timeGrid;
    QCOMPARE(timeGrid.size(), gridSize);
    // A thousand times to a line: Qt lays out only the lines on screen.
    QCOMPARE(timesShown(grid), rowToText(timeGrid));
    QCOMPARE(grid->blockCount(), std::max(1, (gridSize + 999) / 1000));
    QCOMPARE(problem->text(), notice);
    QVERIFY(!problem->isHidden());

    count->setValue(5);
    QVERIFY(!timeGrid.isEmpty());
    QCOMPARE(problem->text(), QString());
}

// Windows that are not finite, as a project file may bring them, get no grid; the schedule check names them.
void tst_optionhandlers::windowsNotFiniteLayNoGrid()
{
    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, optimiseTimes);
    typeRow(observationTable(window), 0, {"0", "10"});
    QVERIFY(leaveStepThree(window));
    opt_constrains &c = window->designs[0].constraints;
    c.windowEnds = {std::numeric_limits<double>::infinity()};
    for (const char *text : {"1", "0.5"}) {
        spacing->setPlainText(text);
        QCOMPARE(c.timeGrid, QVector<double>());
        QCOMPARE(grid->toPlainText(), QString());
        QCOMPARE(widget<QLabel>(window, "_4_lb_timeGridProblem")->text(), QString());
    }
}

void tst_optionhandlers::runTakesTheCandidateTimesOnScreen_data()
{
    QTest::addColumn<QString>("spacingText");   // empty: the count below is set instead
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QStringList>("windowOnScreen");
    QTest::addColumn<int>("observations");
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("pageAtFault");   // the page under the refusal, and left on screen

    const QStringList day{"0", "24"};
    const QStringList later{"100", "300"};
    const QString noCandidate = QStringLiteral(
            "There is no candidate observation time to choose from.  Go to Step 4 => Time Discretization and set the "
            "Number of Discrete Time or the Discrete Time Scale.");
    const QString tooManyObservations = QStringLiteral(
            "20 observations cannot be placed on 10 candidate times without repeats.  Set the Total Number of "
            "Observations in Step 3 to 10 or less, or go to Step 4 => Time Discretization and lay more candidate "
            "times or tick Allow Simultaneous Multiple Sampling.");
    QTest::newRow("window moved past what the spacing can lay")
        << "0.001" << 0 << later << 6 << false
        << "A Discrete Time Scale of 0.001 lays more than 100000 candidate times in the observation time bins: set it "
           "to 0.002 or more."
        << noCandidate << 3;
    QTest::newRow("spacing finer than the window can take")
        << "0.0001" << 0 << day << 6 << false
        << "A Discrete Time Scale of 0.0001 lays more than 100000 candidate times in the observation time bins: set it "
           "to 0.00024 or more."
        << noCandidate << 3;
    QTest::newRow("window moved within what the spacing can lay") << "0.01" << 0 << later << 6 << false << QString()
                                                                  << QString() << 4;
    QTest::newRow("20 observations on 10 candidate times") << QString() << 10 << day << 20 << false << QString()
                                                           << tooManyObservations << 2;
    QTest::newRow("20 observations on 10 candidate times, repeats allowed")
        << QString() << 10 << day << 20 << true << QString() << QString() << 4;
}

// The study is entered with the window 0 to 24 h, the grid is set in step 4, and back in step 3 the window on screen
// is typed before step 5 is chosen. A run takes its times from the grid of that window, and only when the grid can
// hold the observations; otherwise it is refused over the step whose setting is at fault, and step 4 names the setting.
void tst_optionhandlers::runTakesTheCandidateTimesOnScreen()
{
    QFETCH(QString, spacingText);
    QFETCH(int, pointCount);
    QFETCH(QStringList, windowOnScreen);
    QFETCH(int, observations);
    QFETCH(bool, repeats);
    QFETCH(QString, notice);
    QFETCH(QString, refusal);
    QFETCH(int, pageAtFault);

    runAnswers answers(true);
    auto *toolBox = widget<QToolBox>(window, "toolBox");
    QVector<int> pagesAtBoxes;
    answers.look = [&] { pagesAtBoxes << toolBox->currentIndex(); };

    enterStudyOptimisingTimes(window, observations, {"0", "24"});
    widget<QSpinBox>(window, "_4_0_sb_numPara")->setValue(1);
    widget<QSpinBox>(window, "_4_5_sb_numMaxIter")->setValue(4);
    widget<QSpinBox>(window, "_4_5_sb_numInIter")->setValue(20);
    if (spacingText.isEmpty())
        count->setValue(pointCount);
    else
        spacing->setPlainText(spacingText);
    widget<QCheckBox>(window, "_4_3_simSampling")->setChecked(repeats);
    toolBox->setCurrentIndex(2);
    typeRow(observationTable(window), 0, windowOnScreen);
    toolBox->setCurrentIndex(4);

    QCOMPARE(widget<QLabel>(window, "_4_lb_timeGridProblem")->text(), notice);
    const experimentDesign &design = window->designs[window->currentDesign].constraints.design;
    if (!refusal.isEmpty()) {
        QCOMPARE(answers.texts, QStringList{refusal});
        QCOMPARE(pagesAtBoxes, QVector<int>{pageAtFault});
        QCOMPARE(toolBox->currentIndex(), pageAtFault);
        QVERIFY(!design.evaluated);
        return;
    }
    QCOMPARE(answers.questions(), 1);
    QCOMPARE(toolBox->currentIndex(), pageAtFault);
    QVERIFY(design.evaluated);
    QCOMPARE(design.observationTimes.size(), observations);
    const double start = windowOnScreen[0].toDouble();
    const double end = windowOnScreen[1].toDouble();
    for (double t : design.observationTimes)
        QVERIFY2(t >= start && t <= end, qPrintable(QString::number(t)));
}

// Optimised doses get their levels rebuilt from the step-4 widgets, one line of levels per dose.
void tst_optionhandlers::doseLevelsShownPerDose()
{
    auto *levels = widget<QTextEdit>(window, "_4_4_te_discreteDose");
    auto *levelCount = widget<QSpinBox>(window, "_4_4_sb_numDoseDisc");
    auto *digits = widget<QSpinBox>(window, "_4_4_sb_discDose_num_sigDigits");
    auto *linear = widget<QCheckBox>(window, "_4_4_cb_linearDoseDisc");

    chooseRoute(window, routeBolus);
    leaveStepTwo(window);
    choose(window, evaluateOnly);
    typeRows(doseTable(window), {{"0", "10"}});
    QVERIFY(leaveStepThree(window));
    levelCount->setValue(4);
    QCOMPARE(levels->toPlainText(), QString());

    choose(window, optimiseDoses);
    typeRows(doseTable(window), {{"0", "10", "100"}, {"24", "0", "50"}});
    QVERIFY(leaveStepThree(window));
    linear->setChecked(true);
    QCOMPARE(levels->toPlainText(), QString("10, 40, 70, 100\n0, 16.7, 33.3, 50\n"));
    digits->setValue(1);
    QCOMPARE(levels->toPlainText(), QString("10, 40, 70, 100\n0, 20, 30, 50\n"));
    linear->setChecked(false);
    QCOMPARE(window->designs[0].constraints.doseLevels.size(), 2);
    QCOMPARE(levels->toPlainText().count('\n'), 2);
    QVERIFY(levels->toPlainText().startsWith("10, 20, 50, 100\n"));
}

// The count follows the two levels in automatic mode and is shown in the spin box, whose change draws all sets once
// more inside the call; the sets left are those of the outer draw, so the first call differs from later ones.
void tst_optionhandlers::automaticSetCount()
{
    auto *setCount = widget<QSpinBox>(window, "_4_0_sb_numPara");
    auto *automatic = widget<QCheckBox>(window, "_4_0_cb_autoNumPara");
    enterStudy(window);
    chooseConfidence(window, within30Percent, cv10Percent);
    QCOMPARE(setCount->value(), 25);
    QVERIFY(automatic->isChecked());

    window->generateParameterSets();
    const QVector<parameters> &sets = window->designs[0].parameterSets;
    QCOMPARE(setCount->value(), 60);
    QVERIFY(automatic->isChecked());
    QCOMPARE(sets.size(), 60);
    QCOMPARE(flatValues(sets[0]), (QVector<double>{1.2, 10.0, 2.0, 4.0, 0.0}));
    const QVector<QVector<double>> first = allValues(sets);

    window->generateParameterSets();
    const QVector<QVector<double>> second = allValues(sets);
    QVERIFY(second != first);
    window->generateParameterSets();
    QCOMPARE(allValues(sets), second);
    for (const parameters &p : sets) {
        QCOMPARE(p.pd.values[1], 0.0);
        QVERIFY(p.pk.values[0] > 0.0 && p.pd.values[0] > 0.0);
        QCOMPARE(p.pk.count, 2);
    }

    chooseConfidence(window, threeDecades, 1);
    window->generateParameterSets();
    QCOMPARE(setCount->value(), 500);
    QCOMPARE(sets.size(), 500);
    chooseConfidence(window, certain, certain);
    window->generateParameterSets();
    QCOMPARE(setCount->value(), 1);
    QCOMPARE(sets.size(), 1);
}

// A count set by hand unticks the automatic choice and is drawn at once; later draws keep it.
void tst_optionhandlers::manualSetCount()
{
    auto *setCount = widget<QSpinBox>(window, "_4_0_sb_numPara");
    auto *automatic = widget<QCheckBox>(window, "_4_0_cb_autoNumPara");
    enterStudy(window);
    chooseConfidence(window, threeDecades, threeDecades);

    setCount->setValue(7);
    QVERIFY(!automatic->isChecked());
    QCOMPARE(window->designs[0].parameterSets.size(), 7);
    window->generateParameterSets();
    QCOMPARE(window->designs[0].parameterSets.size(), 7);
    QCOMPARE(setCount->value(), 7);

    setCount->setValue(1);
    QCOMPARE(window->designs[0].parameterSets.size(), 1);
    QCOMPARE(flatValues(window->designs[0].parameterSets[0]), (QVector<double>{1.2, 10.0, 2.0, 4.0, 0.0}));
}

void tst_optionhandlers::setsKeepTheGuessesWithoutSpread_data()
{
    QTest::addColumn<bool>("levelsChosen");
    QTest::newRow("both levels certain") << true;
    QTest::newRow("levels still on their prompts") << false;
}

// Without spread every set equals the guesses; random numbers are still drawn.
void tst_optionhandlers::setsKeepTheGuessesWithoutSpread()
{
    QFETCH(bool, levelsChosen);
    if (levelsChosen) {
        enterStudy(window);
        chooseConfidence(window, certain, certain);
    } else {
        chooseRoute(window, routeExtravascular);
        studyInput::choosePkModel(window, pkOneCompartment);
        studyInput::typeGuesses(window, {"1.2", "10", "2"});
    }
    widget<QSpinBox>(window, "_4_0_sb_numPara")->setValue(5);
    const QVector<parameters> &sets = window->designs[0].parameterSets;
    QCOMPARE(sets.size(), 5);
    for (const parameters &p : sets)
        QCOMPARE(flatValues(p), flatValues(sets[0]));
}

// A fixed seed draws the same sets each time; without it each draw goes on with the sequence.
void tst_optionhandlers::seed()
{
    enterStudy(window);
    chooseConfidence(window, cv10Percent, within30Percent);
    widget<QSpinBox>(window, "_4_0_sb_numPara")->setValue(10);
    const QVector<QVector<double>> fixed = allValues(window->designs[0].parameterSets);
    window->generateParameterSets();
    QCOMPARE(allValues(window->designs[0].parameterSets), fixed);

    widget<QCheckBox>(window, "_4_0_cb_fixRandSeed")->setChecked(false);
    window->generateParameterSets();
    QVERIFY(allValues(window->designs[0].parameterSets) != fixed);
}

QTEST_MAIN(tst_optionhandlers)
#include "tst_optionhandlers.moc"
