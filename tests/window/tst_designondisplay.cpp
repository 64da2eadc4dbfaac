// Tests of step 5 after whole runs driven through the window: the report, the summary, the PDF and the CSV follow
// the design on display, through list changes, a refused and a failed run, and a design that was not evaluated shows
// no numbers of the design it was copied from.
#include "window/mainwindow.h"

#include "results/csvexport.h"
#include "results/reporthtml.h"
#include "tests/commontest.h"
#include "tests/results/pdftools.h"
#include "tests/window/evaluatedstudy.h"
#include "tests/window/filedialogs.h"
#include "window/rundriver.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>
#include <qcustomplot.h>

#include <cmath>
#include <stdexcept>

using studyInput::widget;

namespace {

const QString noObservationsText = QStringLiteral(
        "The observation schedule cannot be optimized with 0 observations.  Go to Step 3 and set the Total Number of "
        "Observations.");

QStringList cvTexts(const QVector<double> &fractions)
{
    QStringList texts;
    for (double f : fractions)
        texts << QString::number(std::round(f * 100.0), 'g', 6) + '%';
    return texts;
}

QStringList rowTexts(const QTableWidget *t, int row)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return texts;
}

QStringList emptyCells(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QString();
    return texts;
}

QByteArray csvBytes(const QVector<QVector<double>> &matrix)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeCsv(buffer, matrix);
    return buffer.data();
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The times of the observation markers of a plot: the keys of its graph drawn as discs without lines.
QVector<double> markerTimes(const QCustomPlot *plot)
{
    QVector<double> times;
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph *g = plot->graph(i);
        if (g->lineStyle() != QCPGraph::lsNone)
            continue;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            times << it->key;
    }
    return times;
}

// The report's row of predicted CVs as pdftotext lays it out: the label, then the cells apart.
QRegularExpression pdfCvRow(const QStringList &cvs)
{
    QStringList parts{QStringLiteral("Predicted CV")};
    for (const QString &cv : cvs)
        parts << QRegularExpression::escape(cv);
    return QRegularExpression(parts.join(QStringLiteral("\\s+")) + QStringLiteral("(\\s|$)"));
}

} // namespace

class tst_designondisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reportAndPdfFollowTheListChoice();
    void refusedRunThenASuccessfulOne();

private:
    // Design 0 is the example study, design 1 the same with the guess of CL at 0.5: both evaluated, design 1 shown.
    void evaluateTwoDesigns();
    void chooseDesign(int index);
    QString report() const;
    QString reportOf(int index) const;

    MainWindow *window = nullptr;
    runAnswers *answers = nullptr;
    QScopedPointer<QTemporaryDir> scratch;
};

void tst_designondisplay::initTestCase()
{
    // The preview writes every effect series to the debug log.
    dropDebugLines();
}

void tst_designondisplay::init()
{
    window = new MainWindow;
    window->show();
    answers = new runAnswers;
    scratch.reset(new QTemporaryDir);
}

void tst_designondisplay::cleanup()
{
    delete answers;
    delete window;
}

void tst_designondisplay::evaluateTwoDesigns()
{
    evaluatedStudy::evaluateExample(window, *answers);
    evaluatedStudy::goToStep(window, 2);
    studyInput::typeGuess(window, 2, "0.5");
    evaluatedStudy::goToStep(window, 4);
    evaluatedStudy::goToStep(window, 5);
    QCOMPARE(window->designs.size(), 2);
    for (const designRecord &r : window->designs)
        QVERIFY2(r.constraints.design.evaluated, qPrintable(answers->texts.join('\n')));
    QCOMPARE(window->designs[1].parameterSets[0].pk.values.value(1), 0.5);
    // Else the tests could not tell one design's numbers from the other's.
    QVERIFY(cvTexts(window->designs[0].constraints.design.relativeErrors)
            != cvTexts(window->designs[1].constraints.design.relativeErrors));
}

void tst_designondisplay::chooseDesign(int index)
{
    widget<QComboBox>(window, "_5_cb_designNumber")->setCurrentIndex(index);
}

QString tst_designondisplay::report() const
{
    return widget<QTextEdit>(window, "_5_4_te_report")->toPlainText();
}

QString tst_designondisplay::reportOf(int index) const
{
    return reportHtml(window->designs[index], widget<QComboBox>(window, "_4_1_timeUnit")->currentIndex(),
                      widget<QPlainTextEdit>(window, "_5_4_te_dosage_unit")->toPlainText());
}

void tst_designondisplay::reportAndPdfFollowTheListChoice()
{
    evaluateTwoDesigns();
    auto *editor = widget<QTextEdit>(window, "_5_4_te_report");
    widget<QTabWidget>(window, "_6_tb_design")->setCurrentIndex(4);
    QCOMPARE(report(), reportOf(1));

    // The user's edits stay while the same design is shown, renamed or not.
    editor->setPlainText(reportOf(1) + "<p>checked</p>");
    widget<QTextEdit>(window, "_5_te_designName")->setPlainText("CL 0.5");
    QCOMPARE(window->designs[1].name, QString("CL 0.5"));
    QVERIFY(report().endsWith("<p>checked</p>"));

    chooseDesign(0);
    QCOMPARE(report(), reportOf(0));
    chooseDesign(1);
    QCOMPARE(report(), reportOf(1));
    chooseDesign(0);

    const QString path = scratch->filePath("design0.pdf");
    {
        fileDialogs dialogs(path);
        widget<QPushButton>(window, "_5_4_save_PDF")->click();
    }
    const QString text = pdfText(path);
    QVERIFY2(text.contains(pdfCvRow(cvTexts(window->designs[0].constraints.design.relativeErrors))), qPrintable(text));
    QVERIFY(!text.contains(pdfCvRow(cvTexts(window->designs[1].constraints.design.relativeErrors))));
}

// Design 0 shown, a working copy of design 1 refused (times optimised with no observation), then the same copy
// evaluated: every view of step 5 shows the numbers of the design it names. A later copy whose run fails is listed
// once the design shown is deleted, and shows none.
void tst_designondisplay::refusedRunThenASuccessfulOne()
{
    evaluateTwoDesigns();
    chooseDesign(0);
    evaluatedStudy::goToStep(window, 3);
    QCOMPARE(window->designs.size(), 3);
    scheduleInput::choose(window, scheduleInput::optimiseTimes);
    scheduleInput::typeRows(scheduleInput::observationTable(window), {{"0", "24"}});
    widget<QSpinBox>(window, "_3_0_sb_numObs")->setValue(0);
    evaluatedStudy::goToStep(window, 4);
    answers->texts.clear();
    evaluatedStudy::goToStep(window, 5);
    QCOMPARE(answers->texts, QStringList{noObservationsText});
    QCOMPARE(window->currentDesign, 2);

    // The window still shows design 0: its report and the FIM it shows are what step 5 gives out.
    const experimentDesign &shown = window->designs[0].constraints.design;
    QCOMPARE(widget<QTableWidget>(window, "_5_2_tb_FIM")->item(0, 0)->text(), QString::number(shown.fim[0][0]));
    auto *tabs = widget<QTabWidget>(window, "_6_tb_design");
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(4);
    QCOMPARE(report(), reportOf(0));
    {
        fileDialogs dialogs(scratch->path());
        widget<QPushButton>(window, "_5_3_writeCSV")->click();
    }
    QCOMPARE(fileContent(scratch->filePath("FIM.csv")), csvBytes(shown.fim));

    // Steps 3 and 4 left the plots on the preview of the copy; the report goes out under design 0's curves.
    const auto *pk = widget<QCustomPlot>(window, "PK_plot");
    QCOMPARE(markerTimes(pk), QVector<double>());
    const QString pdf = scratch->filePath("design0.pdf");
    {
        fileDialogs dialogs(pdf);
        widget<QPushButton>(window, "_5_4_save_PDF")->click();
    }
    QVERIFY(pdfText(pdf).contains(pdfCvRow(cvTexts(shown.relativeErrors))));
    QCOMPARE(markerTimes(pk), shown.observationTimes);
    QCOMPARE(window->currentDesign, 2);

    evaluatedStudy::evaluate(window, *answers, {{"0", "100"}});
    QCOMPARE(window->designs.size(), 3);
    QVERIFY(window->designs[2].constraints.design.evaluated);
    QCOMPARE(report(), reportOf(2));

    // Each row holds its own design's CVs.
    const auto *summary = widget<QTableWidget>(window, "_4_3_tb_numSummary");
    QCOMPARE(summary->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const experimentDesign &d = window->designs[i].constraints.design;
        QCOMPARE(rowTexts(summary, i).mid(0, 6),
                 cvTexts(d.relativeErrors) + QStringList{QString::number(d.observationTimes.size())});
    }

    // The next copy's run fails and leaves it without results; deleting design 2 lists it.
    evaluatedStudy::goToStep(window, 3);
    setOptimizerRunFunction([](designOptimizer &, const model &, const QVector<parameters> &, const opt_constrains &) {
        throw std::runtime_error("no step");
    });
    evaluatedStudy::goToStep(window, 5);
    setOptimizerRunFunction(nullptr);
    QCOMPARE(window->designs.size(), 4);
    QVERIFY(!window->designs[3].constraints.design.evaluated);
    widget<QPushButton>(window, "_5_pb_delete")->click();
    QCOMPARE(window->designs.size(), 3);
    QCOMPARE(rowTexts(summary, 2).mid(0, 5), emptyCells(5));

    chooseDesign(2);
    QCOMPARE(rowTexts(widget<QTableWidget>(window, "_5_2_tb_FIM"), 0), emptyCells(5));
    QCOMPARE(rowTexts(widget<QTableWidget>(window, "_4_1_tb_cv"), 0), emptyCells(5));
    QCOMPARE(widget<QTextEdit>(window, "_4_2_te_detFIM")->toPlainText(), QString());
    QVERIFY(report().contains("<tr><td>Predicted CV</td>\n</tr></table>"));
    // Its export writes nothing, neither design 1's FIM nor an empty file, and says why.
    const QString copyDirectory = scratch->filePath("copy");
    QVERIFY(QDir().mkpath(copyDirectory));
    {
        fileDialogs dialogs(copyDirectory);
        answers->texts.clear();
        widget<QPushButton>(window, "_5_3_writeCSV")->click();
        QVERIFY(dialogs.captions.isEmpty());
        QCOMPARE(answers->texts, QStringList{"This design has not been evaluated, so it has no Fisher information "
                                             "matrix to write."});
    }
    QVERIFY(!QFileInfo::exists(copyDirectory + "/FIM.csv"));
}

QTEST_MAIN(tst_designondisplay)
#include "tst_designondisplay.moc"
