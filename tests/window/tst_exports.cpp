// Tests of the step-5 exports driven through the window: the FIM as CSV and the report as PDF with its plots.
#include "window/mainwindow.h"

#include "results/csvexport.h"
#include "tests/commontest.h"
#include "tests/results/pdftools.h"
#include "tests/window/evaluatedstudy.h"
#include "tests/window/filedialogs.h"
#include "tests/window/filesizelimit.h"
#include "tests/window/modalboxes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>
#include <QtWidgets>

using studyInput::widget;

namespace {

// Reads the whole file. A missing or unreadable path gives an empty array, so a later comparison
// with the expected bytes fails instead of aborting the test.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file as an earlier export may have left it.
bool writeOlder(const QString &path)
{
    QFile old(path);
    // Returns true only when the file opened and all six bytes of "older\n" were written. Tests
    // later compare a file against exactly these bytes to show it was left alone.
    return old.open(QIODevice::WriteOnly) && old.write("older\n") == 6;
}

// Builds the expected CSV bytes by running the same writeCsv the export uses into a memory buffer.
// The tests therefore compare against the writer's own format rather than a hand-written copy of
// it.
QByteArray csvBytes(const QVector<QVector<double>> &matrix)
{
    QBuffer buffer;
    // The buffer must be open for writing before writeCsv gets it. buffer.data() then holds
    // everything written.
    buffer.open(QIODevice::WriteOnly);
    writeCsv(buffer, matrix);
    return buffer.data();
}

} // namespace

// One window, evaluated once in initTestCase, serves every test. init gives each test a new
// temporary directory, and the previous QTemporaryDir removes its directory when it is replaced.
class tst_exports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void csvOfTheMatrixShown_data();
    void csvOfTheMatrixShown();
    void csvReplacesOnlyWhenAsked_data();
    void csvReplacesOnlyWhenAsked();
    void csvCancelled();
    void csvUnwritable();
    void fullDisk_data();
    void fullDisk();
    void pdfOfTheEvaluatedDesign();
    void pdfOfAnEditedReport_data();
    void pdfOfAnEditedReport();
    void pdfOfAStudyWithoutPd();

private:
    // The matrix shown by the FIM/inverse choice exported into the scratch directory; the dialogs' captions.
    QStringList exportCsv(int shown);

    // Created in initTestCase and deleted in cleanupTestCase, so every test sees the same
    // evaluated design and the state earlier tests left in the window.
    MainWindow *window = nullptr;
    // Reset before each test. Destroying the old QTemporaryDir deletes its directory and the files
    // earlier tests wrote there.
    QScopedPointer<QTemporaryDir> scratch;
};

// One evaluated study serves every test; each test writes into a directory of its own.
void tst_exports::initTestCase()
{
    dropDebugLines();
    window = new MainWindow;
    window->show();
    runAnswers answers;
    // Runs the example study through to evaluation. Message-box texts raised on the way are
    // collected in answers so a failure can show them.
    evaluatedStudy::evaluateExample(window, answers);
    const experimentDesign &design = window->designs[window->currentDesign].constraints.design;
    // Every later test needs an evaluated design with a 5 x 5 FIM. If either is missing, the
    // collected box texts are printed, one per line.
    QVERIFY2(design.evaluated && design.fim.size() == 5, qPrintable(answers.texts.join('\n')));
}

void tst_exports::cleanupTestCase()
{
    delete window;
}

void tst_exports::init()
{
    // A fresh directory per test keeps leftovers such as an older export, or a directory named
    // FIM.csv, from reaching the next test.
    scratch.reset(new QTemporaryDir);
}

QStringList tst_exports::exportCsv(int shown)
{
    // Index 0 shows the FIM and index 1 its inverse; the CSV button exports whichever is shown.
    widget<QComboBox>(window, "_5_3_cb_fim_invfim")->setCurrentIndex(shown);
    // Set up before the click so the directory dialog the click opens is answered with the scratch
    // directory. Its captions record each dialog that appeared.
    fileDialogs dialogs(scratch->path());
    widget<QPushButton>(window, "_5_3_writeCSV")->click();
    return dialogs.captions;
}

void tst_exports::csvOfTheMatrixShown_data()
{
    // name is the file the shown matrix must go to. other is the file of the matrix not shown,
    // which must stay as writeOlder left it.
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");

    QTest::newRow("FIM") << 0 << "FIM.csv" << "FIM_inverse.csv";
    QTest::newRow("Inverse of FIM") << 1 << "FIM_inverse.csv" << "FIM.csv";
}

void tst_exports::csvOfTheMatrixShown()
{
    QFETCH(int, shown);
    QFETCH(QString, name);
    QFETCH(QString, other);

    // An older export of the other matrix stays as it is.
    QVERIFY(writeOlder(scratch->filePath(other)));
    // Exactly one dialog, asking for the directory, and no replace question, because only the
    // other matrix's file already exists.
    QCOMPARE(exportCsv(shown), QStringList{"Select the saving directory."});

    const experimentDesign &design = window->designs[window->currentDesign].constraints.design;
    const QByteArray written = fileContent(scratch->filePath(name));
    // The inverse of the FIM is compared with the design's covariance, so that is the matrix the
    // inverse export must write.
    QCOMPARE(written, csvBytes(shown == 0 ? design.fim : design.covariance));
    // Five rows of a 5 x 5 matrix give five lines, each ending in a newline.
    QCOMPARE(written.count('\n'), 5);
    QCOMPARE(fileContent(scratch->filePath(other)), QByteArray("older\n"));
}

void tst_exports::csvReplacesOnlyWhenAsked_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("FIM, Yes") << 0 << "FIM.csv" << int(QMessageBox::Yes) << true;
    QTest::newRow("FIM, No") << 0 << "FIM.csv" << int(QMessageBox::No) << false;
    QTest::newRow("inverse, Yes") << 1 << "FIM_inverse.csv" << int(QMessageBox::Yes) << true;
    QTest::newRow("inverse, No") << 1 << "FIM_inverse.csv" << int(QMessageBox::No) << false;
}

// An earlier export, perhaps of another design, is replaced only when the user says so.
void tst_exports::csvReplacesOnlyWhenAsked()
{
    QFETCH(int, shown);
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(bool, replaced);

    QVERIFY(writeOlder(scratch->filePath(name)));
    // Every message box the click raises is answered with this row's button, and its title and
    // text are recorded.
    modalBoxes boxes{QMessageBox::StandardButton(answer)};
    exportCsv(shown);

    // Exactly one question is asked, naming the file and the chosen directory. For example:
    // "FIM.csv already exists in /tmp/x. Replace it?"
    QCOMPARE(boxes.texts, QStringList{name + " already exists in " + scratch->path() + ". Replace it?"});
    const experimentDesign &design = window->designs[window->currentDesign].constraints.design;
    QCOMPARE(fileContent(scratch->filePath(name)),
             replaced ? csvBytes(shown == 0 ? design.fim : design.covariance) : QByteArray("older\n"));
}

void tst_exports::csvCancelled()
{
    // An empty path is the answer a cancelled directory dialog returns. The export must then stop
    // without writing anything or raising a box.
    fileDialogs dialogs{QString()};
    modalBoxes boxes;
    widget<QPushButton>(window, "_5_3_writeCSV")->click();
    // One dialog was shown and nothing followed it: no replace question and no error.
    QCOMPARE(dialogs.captions.size(), 1);
    QVERIFY(boxes.texts.isEmpty());
}

void tst_exports::csvUnwritable()
{
    widget<QComboBox>(window, "_5_3_cb_fim_invfim")->setCurrentIndex(0);
    // A directory takes the name FIM.csv, so the file cannot be opened for writing.
    QVERIFY(QDir(scratch->path()).mkdir("FIM.csv"));
    fileDialogs dialogs(scratch->path());
    modalBoxes boxes;
    widget<QPushButton>(window, "_5_3_writeCSV")->click();
    QCOMPARE(boxes.titles, QStringList{"Unable to save"});
    // The failure is reported in one box titled "Unable to save" that gives the full path of the
    // file.
    QCOMPARE(boxes.texts, QStringList{"Unable to write " + scratch->filePath("FIM.csv") + "."});
}

void tst_exports::fullDisk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");       // of the file written in the scratch directory
    // The CSV export asks only for a directory and adds the file name itself. The PDF export asks
    // for the full file path, which is why the dialog's answer differs between the rows.
    QTest::addColumn<bool>("dialogAsksDirectory");

    QTest::newRow("FIM as CSV") << "_5_3_writeCSV" << "FIM.csv" << true;
    QTest::newRow("report as PDF") << "_5_4_save_PDF" << "report.pdf" << false;
}

// The disk fills up while the file is written: the user is told, as when it cannot be opened.
void tst_exports::fullDisk()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, dialogAsksDirectory);

    widget<QComboBox>(window, "_5_3_cb_fim_invfim")->setCurrentIndex(0);
    const QString path = scratch->filePath(name);
    // Either way the file lands at path, so both rows expect the same message text.
    fileDialogs dialogs(dialogAsksDirectory ? scratch->path() : path);
    modalBoxes boxes;
    {
        // The limit is scoped to this block so it covers only the click and ends before the checks
        // and later tests.
        fileSizeLimit limit(100);
        widget<QPushButton>(window, qPrintable(button))->click();
    }
    QCOMPARE(boxes.titles, QStringList{"Unable to save"});
    // The same message as when the file cannot be opened, now for a write that fails part way
    // through.
    QCOMPARE(boxes.texts, QStringList{"Unable to write " + path + "."});
}

void tst_exports::pdfOfTheEvaluatedDesign()
{
    const QString path = scratch->filePath("report.pdf");
    fileDialogs dialogs(path);
    modalBoxes boxes;
    widget<QPushButton>(window, "_5_4_save_PDF")->click();
    // One save dialog with its caption, proposed file name and filter. Its answer is path whatever
    // it proposed.
    QCOMPARE(dialogs.captions, QStringList{"Save Report"});
    QCOMPARE(dialogs.proposedNames, QStringList{"Vuviz_eror_result.pdf"});
    QCOMPARE(dialogs.filters, QStringList{"Documents (*.pdf)"});
    // A successful save raises no box.
    QVERIFY(boxes.texts.isEmpty());

    const QString text = pdfText(path);
    // Title, section headings and a parameter name must all reach the PDF. On failure the whole
    // extracted text is printed.
    for (const char *expected : {"Vuviz eror", "Structure of the Model", "Model Parameters", "EC50"})
        QVERIFY2(text.contains(expected), qPrintable(text));
    // Every insertion marker in the report source was replaced in the output.
    QVERIFY(!text.contains("__insert__"));
    // Each plot's caption appears exactly once, so each marker was replaced by one plot.
    QCOMPARE(text.count("Plasma Concentration (PK)"), 1);
    QCOMPARE(text.count("Biomarker (PD)"), 1);

    // Both plots' curves in the window's curve colour, the PK plot left of the PD plot.
    const QVector<QImage> pages = pdfPages(path);
    QVERIFY(!pages.isEmpty());
    const QImage &first = pages.first();
    const QColor curve = window->plotColor;
    // The page is split at half its width and height. For a page 1000 px wide, the upper-left part
    // covers x 0 to 499 and the upper-right x 500 to 999. Each part needs more than 20 pixels near
    // the curve colour, which puts one curve on each side.
    QVERIFY(pixelsNear(first.copy(0, 0, first.width() / 2, first.height() / 2), curve) > 20);
    QVERIFY(pixelsNear(first.copy(first.width() / 2, 0, first.width() / 2, first.height() / 2), curve) > 20);
}

void tst_exports::pdfOfAnEditedReport_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("pkPlots");
    QTest::addColumn<int>("pdPlots");

    // Doubling the PK marker must print the PK plot twice, while the PD plot stays at one.
    QTest::newRow("PK marker doubled") << "__insert__PKPLOT__here__"
                                       << "__insert__PKPLOT__here__<br>__insert__PKPLOT__here__" << 2 << 1;
    // Deleting the PD marker drops the PD plot from the report; the PK plot still appears once.
    QTest::newRow("PD marker deleted") << "__insert__PDPLOT__here__" << "" << 1 << 0;
}

// The user shows the report source, edits it, and prints it.
void tst_exports::pdfOfAnEditedReport()
{
    QFETCH(QString, marker);
    QFETCH(QString, replacement);
    QFETCH(int, pkPlots);
    QFETCH(int, pdPlots);

    auto *source = widget<QTextEdit>(window, "_5_4_te_report");
    // The edit button brings the hidden report source into view so its text can be edited.
    widget<QPushButton>(window, "_5_4_pb_edit_report")->click();
    QVERIFY(!source->isHidden());
    const QString original = source->toPlainText();
    QVERIFY(original.contains(marker));
    // Replaces every occurrence of the marker in a copy of the source; the original is kept for
    // restoring.
    source->setPlainText(QString(original).replace(marker, replacement));

    const QString path = scratch->filePath("edited.pdf");
    fileDialogs dialogs(path);
    widget<QPushButton>(window, "_5_4_save_PDF")->click();
    // The source is restored and the edit button clicked a second time before any check, so later
    // tests print the unedited report even if this one fails.
    source->setPlainText(original);
    widget<QPushButton>(window, "_5_4_pb_edit_report")->click();

    const QString text = pdfText(path);
    QCOMPARE(text.count("Plasma Concentration (PK)"), pkPlots);
    QCOMPARE(text.count("Biomarker (PD)"), pdPlots);
    QVERIFY(!text.contains("__insert__"));
}

// The window hides the PD plot of a study without PD measurements; the report leaves it out too.
void tst_exports::pdfOfAStudyWithoutPd()
{
    using namespace studyInput;
    // A window of its own, on the stack, so the shared evaluated window keeps its PK and PD study
    // for the other tests.
    MainWindow pkOnly;
    pkOnly.show();
    runAnswers answers;
    chooseRoute(&pkOnly, 2);
    choosePkModel(&pkOnly, 1);
    QVERIFY(choosePdModel(&pkOnly, "Only PK (no PD model)"));
    evaluatedStudy::goToStep(&pkOnly, 2);
    // Three guesses, one for each parameter the chosen PK model lists in step 2.
    typeGuesses(&pkOnly, {"1", "10", "2"});
    chooseConfidence(&pkOnly, 2, 0);
    enterResidualErrors(&pkOnly, {"0.05", "10", true}, nullptr);
    // Evaluated with one dose of 100 at time 0. A failure shows the collected box texts.
    evaluatedStudy::evaluate(&pkOnly, answers, {{"0", "100"}});
    QVERIFY2(pkOnly.designs[pkOnly.currentDesign].constraints.design.evaluated, qPrintable(answers.texts.join('\n')));
    // The window hides the PD plot, which the report below must match.
    QVERIFY(widget<QWidget>(&pkOnly, "PD_plot")->isHidden());

    const QString path = scratch->filePath("pk.pdf");
    fileDialogs dialogs(path);
    widget<QPushButton>(&pkOnly, "_5_4_save_PDF")->click();
    const QString text = pdfText(path);
    // The PK plot's caption appears once and the PD plot's caption not at all.
    QCOMPARE(text.count("Plasma Concentration (PK)"), 1);
    QCOMPARE(text.count("Biomarker (PD)"), 0);
    QVERIFY(!text.contains("__insert__"));
}

QTEST_MAIN(tst_exports)
#include "tst_exports.moc"
