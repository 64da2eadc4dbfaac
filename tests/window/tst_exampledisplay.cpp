// Tests of what the window shows for the README's first study, driven as a user enters it at the window's default
// size: displays that take no typing, cells and headers shown whole, plot ranges that hold all they draw.
#include "window/mainwindow.h"

#include "tests/results/wholetexts.h"
#include "tests/window/runanswers.h"
#include "tests/window/scheduleinput.h"

#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

using namespace scheduleInput;
using wholeTexts::cutTexts;

namespace {

constexpr int extraVascular = 2;
constexpr int oneCompartment = 1;
constexpr int within30Percent = 2;
constexpr int within50Percent = 3;

QToolBox *toolBox(const MainWindow *window)
{
    return widget<QToolBox>(window, "toolBox");
}

// Steps 1 and 2: an oral one-compartment model with an Emax effect, Ka 1, V 10, CL 2, EC50 2, EMAX 100, PK
// within 30 %, PD within 50 %, all parameters of interest, PK error 15 % over an LOQ of 0.05, PD error 5
// (absolute) over an LOQ of 1. Step 2 is left open.
void enterStepsOneAndTwo(MainWindow *window)
{
    studyInput::chooseRoute(window, extraVascular);
    studyInput::choosePkModel(window, oneCompartment);
    studyInput::choosePdModel(window, QStringLiteral("Emax"));
    toolBox(window)->setCurrentIndex(1);
    studyInput::typeGuesses(window, {"1", "10", "2", "2", "100"});
    studyInput::chooseConfidence(window, within30Percent, within50Percent);
    studyInput::chooseParametersOfInterest(window, 0);
    const studyInput::measurementError pd{"1", "5", false};
    studyInput::enterResidualErrors(window, {"0.05", "15", true}, &pd);
}

// Step 3: six observations optimised between 0 and 24 h after 100 at 0 h. Step 3 is left open.
void enterStepThree(MainWindow *window)
{
    toolBox(window)->setCurrentIndex(2);
    choose(window, optimiseTimes);
    typeRow(observationTable(window), 0, {"0", "24"});
    widget<QSpinBox>(window, "_3_0_sb_numObs")->setValue(6);
    typeRows(doseTable(window), {{"0", "100"}});
}

// The whole study, optimised and shown in step 5.
void optimise(MainWindow *window, runAnswers &answers)
{
    enterStepsOneAndTwo(window);
    enterStepThree(window);
    toolBox(window)->setCurrentIndex(3);
    answers.go = true;
    toolBox(window)->setCurrentIndex(4);
}

struct span
{
    double lower = std::numeric_limits<double>::infinity();
    double upper = -std::numeric_limits<double>::infinity();
};

// The values of one graph.
span graphValues(const QCPGraph *graph)
{
    span s;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point) {
        s.lower = std::min(s.lower, point->value);
        s.upper = std::max(s.upper, point->value);
    }
    return s;
}

// Everything the plot draws along `axis` that the axis can show (a logarithmic one only what is positive).
span drawnSpan(const QCustomPlot *plot, const QCPAxis *axis)
{
    span drawn;
    const bool logarithmic = axis->scaleType() == QCPAxis::stLogarithmic;
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph *graph = plot->graph(i);
        const bool keys = graph->keyAxis() == axis;
        if (!keys && graph->valueAxis() != axis)
            continue;
        for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point) {
            const double v = keys ? point->key : point->value;
            if (logarithmic && v <= 0)
                continue;
            drawn.lower = std::min(drawn.lower, v);
            drawn.upper = std::max(drawn.upper, v);
        }
    }
    return drawn;
}

// Why the axis's range does not hold all drawn along it with a margin of at least a fortieth of the drawn span on
// either side (of its decades on a logarithmic axis); empty when it does.
QString rangeProblem(const QCustomPlot *plot, const QCPAxis *axis)
{
    const span drawn = drawnSpan(plot, axis);
    if (!(drawn.lower < drawn.upper))
        return "nothing drawn";
    const bool logarithmic = axis->scaleType() == QCPAxis::stLogarithmic;
    const auto scale = [logarithmic](double v) { return logarithmic ? std::log10(v) : v; };
    const double margin = (scale(drawn.upper) - scale(drawn.lower)) / 40;
    const QCPRange shown = axis->range();
    if (logarithmic && shown.lower <= 0)
        return "a logarithmic range reaching 0";
    if (scale(shown.lower) > scale(drawn.lower) - margin || scale(shown.upper) < scale(drawn.upper) + margin)
        return QString("drawn %1 to %2, shown %3 to %4").arg(drawn.lower).arg(drawn.upper).arg(shown.lower)
                .arg(shown.upper);
    return QString();
}

} // namespace

class tst_exampledisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displaysTakeNoTyping();
    void tabLeavesEveryStepFourField();
    void guessHeaderShownWhole();
    void resultTablesShowWholeCells();
    void doseTableKeepsItsWidthAfterARefusal();
    void plotRangesHoldAllTheyDraw_data();
    void plotRangesHoldAllTheyDraw();
    void scatterRangesHoldTheirPoints();

private:
    MainWindow *window = nullptr;
};

void tst_exampledisplay::init()
{
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_exampledisplay::cleanup()
{
    delete window;
    window = nullptr;
}

// The candidate times, the dose levels and the FIM are what the program computed: a key typed into them, or a
// double click on a FIM cell, changes nothing.
void tst_exampledisplay::displaysTakeNoTyping()
{
    runAnswers answers;
    optimise(window, answers);
    QCOMPARE(widget<QLabel>(window, "label_7")->text(), QString("Discretized Time"));

    auto *times = widget<QPlainTextEdit>(window, "_4_te_discreteTime");
    auto *levels = widget<QTextEdit>(window, "_4_4_te_discreteDose");
    QVERIFY(times->isReadOnly());
    QVERIFY(levels->isReadOnly());
    QVERIFY(times->toPlainText().startsWith("0.2, 0.4, 0.6"));
    toolBox(window)->setCurrentIndex(3);
    widget<QPushButton>(window, "pushButton")->click();
    const QString shownTimes = times->toPlainText();
    const QString shownLevels = levels->toPlainText();
    for (QAbstractScrollArea *display : std::initializer_list<QAbstractScrollArea *>{times, levels}) {
        display->setFocus();
        QTest::keyClicks(display->viewport(), "1, 3, 5");
        QTest::keyClick(display->viewport(), Qt::Key_Backspace);
        QTest::keyClick(display->viewport(), Qt::Key_Delete);
    }
    QCOMPARE(times->toPlainText(), shownTimes);
    QCOMPARE(levels->toPlainText(), shownLevels);

    toolBox(window)->setCurrentIndex(4);
    auto *tabs = widget<QTabWidget>(window, "_6_tb_design");
    tabs->setCurrentWidget(widget<QWidget>(window, "tab_6"));
    auto *fim = widget<QTableWidget>(window, "_5_2_tb_FIM");
    QCOMPARE(fim->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QString shown = fim->item(1, 1)->text();
    const QRect cell = fim->visualItemRect(fim->item(1, 1));
    QTest::mouseDClick(fim->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(fim->viewport(), "999");
    QTest::keyClick(fim->viewport(), Qt::Key_Return);
    QVERIFY(!fim->isPersistentEditorOpen(fim->item(1, 1)));
    QCOMPARE(fim->item(1, 1)->text(), shown);
    QCOMPARE(fim->currentRow(), 1);
    QCOMPARE(fim->currentColumn(), 1);
}

// From each field of step 4 that the README's study shows, Tab moves the focus on and types nothing.
void tst_exampledisplay::tabLeavesEveryStepFourField()
{
    runAnswers answers(false);
    enterStepsOneAndTwo(window);
    enterStepThree(window);
    toolBox(window)->setCurrentIndex(3);
    widget<QPushButton>(window, "pushButton")->click();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    auto *tabs = widget<QTabWidget>(window, "tabWidget_2");
    QStringList visited;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        for (QAbstractScrollArea *field : tabs->widget(tab)->findChildren<QAbstractScrollArea *>()) {
            if (!field->isVisible() || !field->focusPolicy() || qobject_cast<QCustomPlot *>(field))
                continue;
            const auto text = [field] {
                if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
                    return plain->toPlainText();
                return qobject_cast<QTextEdit *>(field)->toPlainText();
            };
            const QString before = text();
            field->setFocus();
            QTRY_VERIFY2(field->hasFocus(), qPrintable(field->objectName()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(!field->hasFocus(), qPrintable(field->objectName()));
            QCOMPARE(text(), before);
            visited << field->objectName();
        }
    }
    visited.sort();
    QCOMPARE(visited, (QStringList{"PTE_PDadd", "PTE_PDprop", "PTE_PKadd", "PTE_PKprop", "_4_4_te_discreteDose",
                                   "_4_te_discreteTime", "_4_te_discreteTimeScale"}));
}

// "Guesstimated Parameter Value" stands whole in its column beside the parameter names.
void tst_exampledisplay::guessHeaderShownWhole()
{
    auto *guesses = widget<QTableWidget>(window, "_2_0_tw_paraGuess");
    enterStepsOneAndTwo(window);
    QApplication::processEvents();
    QCOMPARE(guesses->rowCount(), 5);
    QCOMPARE(cutTexts(guesses), QStringList());
    // Where the step's other frames leave the table narrower than its header, the column is scrolled by the pixel.
    const int overflow = guesses->columnWidth(0) - guesses->viewport()->width();
    QCOMPARE(guesses->horizontalScrollBar()->maximum(), std::max(overflow, 0));
}

// Every table of step 5 widens its columns to their texts: the summary, the schedule, the CVs of the 150 sets and
// the FIM and its inverse.
void tst_exampledisplay::resultTablesShowWholeCells()
{
    runAnswers answers;
    optimise(window, answers);
    QApplication::processEvents();
    QCOMPARE(widget<QTableWidget>(window, "_4_1_tb_cv")->rowCount(), 150);
    for (const char *name : {"_4_3_tb_numSummary", "_4_0_tb_design_dose", "_4_0_tb_design_observation",
                             "_4_1_tb_cv", "_5_2_tb_FIM"})
        QVERIFY2(cutTexts(widget<QTableWidget>(window, name)).isEmpty(),
                 qPrintable(name + (": " + cutTexts(widget<QTableWidget>(window, name)).join("; "))));
    widget<QComboBox>(window, "_5_3_cb_fim_invfim")->setCurrentIndex(1);
    QCOMPARE(cutTexts(widget<QTableWidget>(window, "_5_2_tb_FIM")), QStringList());
}

// A refusal on leaving step 3 for an empty amount takes the user back to the dose table with its Amount column as
// wide as before, and the amount typed then is shown whole.
void tst_exampledisplay::doseTableKeepsItsWidthAfterARefusal()
{
    runAnswers answers(false);
    enterStepsOneAndTwo(window);
    enterStepThree(window);
    QTableWidget *doses = doseTable(window);
    QCOMPARE(headers(doses), (QStringList{"Time", "Amount"}));
    QApplication::processEvents();
    const int amountWidth = doses->columnWidth(1);

    typeCell(doses, 0, 1, "");
    toolBox(window)->setCurrentIndex(3);
    QCOMPARE(toolBox(window)->currentIndex(), 2);
    QVERIFY(!answers.texts.isEmpty());
    QApplication::processEvents();
    QCOMPARE(cutTexts(doses), QStringList());
    QVERIFY2(doses->columnWidth(1) >= amountWidth, qPrintable(QString::number(doses->columnWidth(1))));

    typeCell(doses, 0, 1, "1000000.5");
    toolBox(window)->setCurrentIndex(3);
    toolBox(window)->setCurrentIndex(2);
    QApplication::processEvents();
    QCOMPARE(cutTexts(doses), QStringList());
}

void tst_exampledisplay::plotRangesHoldAllTheyDraw_data()
{
    QTest::addColumn<bool>("optimised");
    QTest::addColumn<bool>("logarithmic");

    QTest::newRow("preview of the schedule, linear") << false << false;
    QTest::newRow("preview of the schedule, logarithmic") << false << true;
    QTest::newRow("optimised design, linear") << true << false;
    QTest::newRow("optimised design, logarithmic") << true << true;
}

// The preview of step 3's schedule (bands of the guesses) and the optimised design (bands, the curves of the 150
// sets and the markers): both axes of both plots hold every graph with a margin. The band reaches above the
// curve, PK to about 8.1 over a peak of 7, PD to 83 over 78.
void tst_exampledisplay::plotRangesHoldAllTheyDraw()
{
    QFETCH(bool, optimised);
    QFETCH(bool, logarithmic);

    runAnswers answers;
    enterStepsOneAndTwo(window);
    enterStepThree(window);
    toolBox(window)->setCurrentIndex(3);
    widget<QCheckBox>(window, "_4_7_cb_PKlogPlot")->setChecked(logarithmic);
    widget<QCheckBox>(window, "_4_7_cb_PDlogPlot")->setChecked(logarithmic);
    if (optimised)
        toolBox(window)->setCurrentIndex(4);

    for (const char *name : {"PK_plot", "PD_plot"}) {
        const auto *plot = widget<QCustomPlot>(window, name);
        QCOMPARE(plot->graphCount(), optimised ? 3 + 149 + 1 : 3);
        QCOMPARE(plot->yAxis->scaleType(), logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        // The band's upper edge reaches past the curve's top by more than a twentieth of the curve's span.
        const span curve = graphValues(plot->graph(0));
        QVERIFY(plot->graph(2)->channelFillGraph());
        QVERIFY(graphValues(plot->graph(2)).upper > curve.upper + (curve.upper - curve.lower) / 20);
        for (const QCPAxis *axis : {plot->xAxis, plot->yAxis})
            QVERIFY2(rangeProblem(plot, axis).isEmpty(), qPrintable(name + (": " + rangeProblem(plot, axis))));
        if (optimised) {
            // The markers are drawn where the axis shows them.
            const QCPGraph *markers = plot->graph(plot->graphCount() - 1);
            QCOMPARE(markers->lineStyle(), QCPGraph::lsNone);
            QVERIFY(plot->yAxis->range().contains(markers->data()->constBegin()->value));
        }
    }

    // Switched back, the axis holds again all it draws.
    widget<QCheckBox>(window, "_4_7_cb_PKlogPlot")->setChecked(!logarithmic);
    const auto *pk = widget<QCustomPlot>(window, "PK_plot");
    QCOMPARE(rangeProblem(pk, pk->yAxis), QString());
}

// The scatter of two sampled parameters holds its points inside its borders, for every pair picked in the FIM.
void tst_exampledisplay::scatterRangesHoldTheirPoints()
{
    runAnswers answers;
    optimise(window, answers);
    auto *fim = widget<QTableWidget>(window, "_5_2_tb_FIM");
    const auto *scatter = widget<QCustomPlot>(window, "_5_3_cp_FIM_visualize");
    for (const QPoint cell : {QPoint(1, 0), QPoint(2, 1), QPoint(4, 3), QPoint(0, 4)}) {
        fim->setCurrentCell(cell.y(), cell.x());
        QCOMPARE(scatter->graph(0)->dataCount(), 1000);
        for (const QCPAxis *axis : {scatter->xAxis, scatter->yAxis})
            QVERIFY2(rangeProblem(scatter, axis).isEmpty(), qPrintable(rangeProblem(scatter, axis)));
    }
}

QTEST_MAIN(tst_exampledisplay)
#include "tst_exampledisplay.moc"
