// Tests of the residual error model derived from a measurement error and a limit of quantification, and of the four
// step-4 fields that set it, driven as a user drives the window.
#include "window/residualerror.h"

#include "tests/window/runanswers.h"
#include "tests/window/scheduleinput.h"
#include "window/mainwindow.h"
#include "window/rundriver.h"

#include <QtTest>

#include <limits>

using namespace scheduleInput;

namespace {

const double floorSd = 0.0001220703125;   // 2^-13
const double notANumber = std::numeric_limits<double>::quiet_NaN();

QToolBox *toolBox(const MainWindow *window)
{
    return widget<QToolBox>(window, "toolBox");
}

// The example study (PK error 10 % with LOQ 0.05, PD error 2 absolute with LOQ 1) evaluated at six times after
// 100 mg at 0 h and 50 mg at 12 h, entered page by page up to step 4.
void enterStudyUpToStepFour(MainWindow *window)
{
    studyInput::enterExampleStudy(window);
    toolBox(window)->setCurrentIndex(1);
    toolBox(window)->setCurrentIndex(2);
    choose(window, evaluateOnly);
    typeRows(observationTable(window), {{"0.5"}, {"1"}, {"2"}, {"4"}, {"8"}, {"12"}});
    typeRows(doseTable(window), {{"0", "100"}, {"12", "50"}});
    toolBox(window)->setCurrentIndex(3);
}

// The field's text replaced by keys, as a user selects it and types.
void typeInto(QPlainTextEdit *field, const QString &text)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The model member that a residual-error field sets.
double model::*sdOfField(const QString &field)
{
    if (field == "PTE_PKadd")
        return &model::pkAddSd;
    if (field == "PTE_PDadd")
        return &model::pdAddSd;
    if (field == "PTE_PKprop")
        return &model::pkPropSd;
    return &model::pdPropSd;
}

// The first model of each run started, as the run receives it.
class capturedRuns
{
public:
    capturedRuns()
    {
        setOptimizerRunFunction([this](designOptimizer &o, const model &m, const QVector<parameters> &,
                                       const opt_constrains &c) {
            models << m;
            o.constraints = c;
            o.result = c.design;
            o.finished.store(true, std::memory_order_release);
        });
    }
    ~capturedRuns() { setOptimizerRunFunction(nullptr); }

    QVector<model> models;
};

} // namespace

class tst_residualerror : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rule_data();
    void rule();
    void fieldThatIsNoSdIsMarkedAndRefused_data();
    void fieldThatIsNoSdIsMarkedAndRefused();
    void typedSdSurvivesAVisitOfStepTwo_data();
    void typedSdSurvivesAVisitOfStepTwo();

private:
    MainWindow *window = nullptr;
};

void tst_residualerror::init()
{
    window = new MainWindow;
    window->show();
}

void tst_residualerror::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_residualerror::rule_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("loq");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("proportional");
    QTest::addColumn<double>("additive");

    QTest::newRow("percent: error and LOQ") << 10.0 << 0.05 << true << 0.1 << 0.05;
    QTest::newRow("percent: LOQ 0 gives the floor") << 10.0 << 0.0 << true << 0.1 << floorSd;
    QTest::newRow("percent: LOQ at the floor gives the floor") << 20.0 << floorSd << true << 0.2 << floorSd;
    QTest::newRow("percent: a negative error passes through") << -5.0 << 1.0 << true << -0.05 << 1.0;
    QTest::newRow("absolute: LOQ above the error") << 0.2 << 0.5 << false << 0.0 << 0.5;
    QTest::newRow("absolute: error above the LOQ") << 0.7 << 0.5 << false << 0.0 << 0.7;
    QTest::newRow("absolute: a tie takes the error") << 0.2 << 0.2 << false << 0.0 << 0.2;
    QTest::newRow("absolute: both 0 give the floor") << 0.0 << 0.0 << false << 0.0 << floorSd;
    QTest::newRow("absolute: both below the floor") << 1e-5 << 1e-6 << false << 0.0 << floorSd;
    QTest::newRow("absolute: error below the floor, LOQ above") << 1e-5 << 0.3 << false << 0.0 << 0.3;
    QTest::newRow("absolute: LOQ below the floor, error above") << 0.3 << 1e-5 << false << 0.0 << 0.3;
    QTest::newRow("absolute: a NaN LOQ is never greater") << 0.2 << notANumber << false << 0.0 << 0.2;
}

void tst_residualerror::rule()
{
    QFETCH(double, error);
    QFETCH(double, loq);
    QFETCH(bool, percent);
    QFETCH(double, proportional);
    QFETCH(double, additive);

    const residualSd sd = residualSdFrom(error, loq, percent);
    QCOMPARE(sd.proportional, proportional);
    QCOMPARE(sd.additive, additive);
}

void tst_residualerror::fieldThatIsNoSdIsMarkedAndRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mark");

    const struct
    {
        const char *field;
        const char *name;
        bool additive;
    } fields[] = {{"PTE_PKadd", "PK Additive Error", true},
                  {"PTE_PDadd", "PD Additive Error", true},
                  {"PTE_PKprop", "PK Proportional Error", false},
                  {"PTE_PDprop", "PD Proportional Error", false}};
    for (const auto &f : fields) {
        const QString mark = QStringLiteral("The %1 is not one number %2: type one, such as 0.1.")
                                     .arg(f.name, f.additive ? "greater than 0" : "of 0 or more");
        const QStringList texts = {"0,3", "0.3x", "", "0.3 0.2", "nan", f.additive ? "0" : "-0.1"};
        for (const QString &text : texts)
            QTest::addRow("%s \"%s\"", f.field, qPrintable(text)) << f.field << text << mark;
    }
}

// A text that is not one SD a study may run with is marked in red below the fields at the first key that leaves it so;
// entering step 5 is then refused over step 4, naming the field and giving it the keyboard, and
// nothing runs. Once corrected, the mark goes and the run takes the value shown.
void tst_residualerror::fieldThatIsNoSdIsMarkedAndRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, mark);

    capturedRuns runs;
    runAnswers answers(false);
    enterStudyUpToStepFour(window);
    auto *edit = widget<QPlainTextEdit>(window, qPrintable(field));
    auto *shownMark = widget<QLabel>(window, "_4_lb_residualErrorProblem");
    QCOMPARE(shownMark->text(), QString());

    typeInto(edit, text);
    QCOMPARE(edit->toPlainText(), text);
    QCOMPARE(shownMark->text(), mark);

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    answers.texts.clear();
    QList<int> pagesBehind;
    answers.look = [&] { pagesBehind << toolBox(window)->currentIndex(); };
    toolBox(window)->setCurrentIndex(4);
    QCOMPARE(answers.texts, QStringList{mark});
    QCOMPARE(pagesBehind, QList<int>{3});
    QCOMPARE(toolBox(window)->currentIndex(), 3);
    QCOMPARE(answers.questions(), 0);
    QVERIFY(edit->isVisibleTo(window));
    window->activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), edit);

    typeInto(edit, "0.3");
    QCOMPARE(shownMark->text(), QString());
    for (const model &m : qAsConst(window->designs[0].models))
        QCOMPARE(m.*sdOfField(field), 0.3);
    answers.go = true;
    toolBox(window)->setCurrentIndex(4);
    QCOMPARE(answers.questions(), 1);
    QCOMPARE(runs.models.size(), 1);
    QCOMPARE(runs.models[0].*sdOfField(field), 0.3);
}

void tst_residualerror::typedSdSurvivesAVisitOfStepTwo_data()
{
    QTest::addColumn<QString>("pdLoq");        // typed during the visit; empty for none
    QTest::addColumn<QString>("shown");        // by PTE_PDadd after the visit
    QTest::addColumn<double>("pdAdditive");

    QTest::newRow("nothing changed") << QString() << "0.3" << 0.3;
    QTest::newRow("the PD LOQ changed") << "3" << "3" << 3.0;
}

// A value typed in step 4 stays through a visit of step 2 unless an error input of step 2 is changed meanwhile, which
// derives the four values again at once. The visit says nothing.
void tst_residualerror::typedSdSurvivesAVisitOfStepTwo()
{
    QFETCH(QString, pdLoq);
    QFETCH(QString, shown);
    QFETCH(double, pdAdditive);

    runAnswers answers(false);
    enterStudyUpToStepFour(window);
    auto *edit = widget<QPlainTextEdit>(window, "PTE_PDadd");
    typeInto(edit, "0.3");
    answers.texts.clear();

    toolBox(window)->setCurrentIndex(1);
    if (!pdLoq.isEmpty()) {
        auto *loq = widget<QLineEdit>(window, "_2_0_te_PD_LOQ");
        loq->selectAll();
        QTest::keyClicks(loq, pdLoq);
    }
    toolBox(window)->setCurrentIndex(2);
    toolBox(window)->setCurrentIndex(3);

    QCOMPARE(answers.texts, QStringList());
    QCOMPARE(toolBox(window)->currentIndex(), 3);
    QCOMPARE(edit->toPlainText(), shown);
    QCOMPARE(window->designs[0].models[0].pdAddSd, pdAdditive);
}

QTEST_MAIN(tst_residualerror)
#include "tst_residualerror.moc"
