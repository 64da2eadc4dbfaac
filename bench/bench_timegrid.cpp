// A key typed in the step-4 spacing field while the candidate time grid is near its limit of 100,000 points: from
// the key to the grid laid, its text shown and the window painted again. Each key must answer well under 0.2 s.
#include "bench/minimum.h"
#include "bench/widgetmain.h"
#include "tests/window/scheduleinput.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QtTest>

#include <benchmark/benchmark.h>

namespace {

using scheduleInput::widget;

// Times optimised in one observation window of 0 to 1000 h, the step-4 tab "Time Discretization" on screen.
class spacingOnScreen
{
public:
    spacingOnScreen()
    {
        window.resize(1280, 1000);
        window.show();
        studyInput::enterExampleStudy(&window);
        auto *steps = widget<QToolBox>(&window, "toolBox");
        steps->setCurrentIndex(1);
        steps->setCurrentIndex(2);
        scheduleInput::choose(&window, scheduleInput::optimiseTimes);
        scheduleInput::typeRows(scheduleInput::observationTable(&window), {{"0", "1000"}});
        widget<QSpinBox>(&window, "_3_0_sb_numObs")->setValue(4);
        scheduleInput::typeRows(scheduleInput::doseTable(&window), {{"0", "100"}});
        steps->setCurrentIndex(3);
        QTest::mouseClick(widget<QPushButton>(&window, "pushButton"), Qt::LeftButton);
        widget<QTabWidget>(&window, "tabWidget_2")->setCurrentIndex(3);
        field = widget<QPlainTextEdit>(&window, "_4_te_discreteTimeScale");
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("0.01"));
        QApplication::processEvents();
    }

    const QVector<double> &grid() const
    {
        return window.designs[window.currentDesign].constraints.timeGrid;
    }

    MainWindow window;
    QPlainTextEdit *field = nullptr;
};

// "0.01" lays 100,000 points; a further "1" makes it 0.011 and 90,909 points, and Backspace takes it back: the keys
// alternate, each one changing the grid.
void keyInSpacingAt100000Points(benchmark::State &state)
{
    spacingOnScreen screen;
    if (screen.grid().size() != 100000 || !screen.field->isVisible())
        state.SkipWithError("the grid of 100,000 points is not on screen");
    bool longer = false;
    for (auto _ : state) {
        if (longer)
            QTest::keyClick(screen.field, Qt::Key_Backspace);
        else
            QTest::keyClicks(screen.field, QStringLiteral("1"));
        longer = !longer;
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen.grid().size());
    }
}

} // namespace

BENCHMARK(keyInSpacingAt100000Points)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true)->ComputeStatistics("min", minimum);

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
