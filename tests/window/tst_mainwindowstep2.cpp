// Tests of step 2 of the main window, driven through its widgets: the parameter tables, guesses, confidence
// levels, parameters of interest and residual errors, and what keeps step 2 from being left.
#include "window/mainwindow.h"
#include "window/parametergroups.h"

#include "studyinput.h"

#include <QtTest>
#include <QtWidgets>

using namespace studyInput;

namespace {

const QString residualProblem = QStringLiteral("The residual errors are not set properly.");

// Collects the header texts of every row or every column, with an empty string for a missing
// header item, so a table with unlabelled sections still yields one entry per section and the list
// compares by count as well as by names.
QStringList headers(const QTableWidget *table, Qt::Orientation orientation)
{
    QStringList names;
    const int n = orientation == Qt::Vertical ? table->rowCount() : table->columnCount();
    for (int i = 0; i < n; ++i) {
        const QTableWidgetItem *item =
            orientation == Qt::Vertical ? table->verticalHeaderItem(i) : table->horizontalHeaderItem(i);
        names << (item ? item->text() : QString());
    }
    return names;
}

// Reads only column 0, the guess column of the guess table, with an empty string for an empty cell
// so the row count is kept.
QStringList cellTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
    return texts;
}

} // namespace

// QtTest runs each private slot as a test; the ones ending in _data supply rows for the slot of
// the same name, which runs once per row.
class tst_mainwindowstep2 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parameterTablesFollowTheCounts();
    void guessEdits_data();
    void guessEdits();
    void stepTwoInputProblem_data();
    void stepTwoInputProblem();
    void interestReachesEveryParameterSet_data();
    void interestReachesEveryParameterSet();
    void promptsGoAndFramesAppear_data();
    void promptsGoAndFramesAppear();
    void residualErrors_data();
    void residualErrors();
    void fieldsShowRoundedFirstModelKeepsExact();
    void inputsThatAreNotNumbersChangeNothing_data();
    void inputsThatAreNotNumbersChangeNothing();
    void guessHeaderShownWhole_data();
    void guessHeaderShownWhole();

private:
    // A reference into the window's own design data, so edits made through the widgets show up
    // here; it is valid only while the window lives.
    model &firstModel() { return window->designs[window->currentDesign].models[0]; }
    parameters &guesses() { return window->designs[window->currentDesign].parameterSets[0]; }
    QTableWidget *guessTable() { return widget<QTableWidget>(window, "_2_0_tw_paraGuess"); }

    MainWindow *window = nullptr;
};

// init runs before every test function and before every data row, so each row starts from a new
// window with nothing entered.
void tst_mainwindowstep2::init()
{
    window = new MainWindow;
}

// The pointer is nulled so that a later test cannot reach a deleted window.
void tst_mainwindowstep2::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_mainwindowstep2::parameterTablesFollowTheCounts()
{
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    typeGuess(window, 1, "12.3456789");
    useEffectCompartment(window, true);

    // Route 2 with PK model 1 gives Ka, V and CL, and the effect compartment adds KE0; every table
    // that lists parameters must follow the same order.
    const QStringList rows = {"Ka", "V", "CL", "KE0"};
    QCOMPARE(headers(guessTable(), Qt::Vertical), rows);
    QCOMPARE(headers(widget<QTableWidget>(window, "_2_1_tw_paraEst"), Qt::Vertical), rows);
    auto *fim = widget<QTableWidget>(window, "_5_2_tb_FIM");
    QCOMPARE(headers(fim, Qt::Vertical), rows);
    QCOMPARE(headers(fim, Qt::Horizontal), rows);
    QCOMPARE(headers(widget<QTableWidget>(window, "_4_1_tb_cv"), Qt::Horizontal), rows);
    // Every row shows what the record holds: the typed V, and the new KE0's first guess. Showing V with six
    // digits does not round the record's V.
    QCOMPARE(cellTexts(guessTable()), (QStringList{"0.7", "12.3457", "0.8", "0.5"}));
    // The PK group holds only V and CL; Ka and KE0 live in the administration and
    // effect-compartment groups. So this vector has two entries, the first being the typed value,
    // unrounded.
    QCOMPARE(guesses().pk.values, (QVector<double>{12.3456789, 0.8}));

    // A user PD model has the parameters that the formula left in its editor names.
    QVERIFY(choosePdModel(window, "Emax"));
    // Without the effect compartment, KE0 leaves the rows and the Emax parameters follow CL.
    useEffectCompartment(window, false);
    QCOMPARE(headers(guessTable(), Qt::Vertical), (QStringList{"Ka", "V", "CL", "EC50", "EMAX"}));
    QVERIFY(choosePdModel(window, "PD model given by a function"));
    useEffectCompartment(window, true);
    QCOMPARE(headers(guessTable(), Qt::Vertical), rows + QStringList({"EC50", "EMAX"}));
    // The four rows above plus EC50 and EMAX give six columns in the information matrix.
    QCOMPARE(fim->columnCount(), 6);
}

// Each row types text into guess row 2 (CL) of the example study, whose CL is 2.
void tst_mainwindowstep2::guessEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("problem");

    const QString clProblem = QStringLiteral("CLparameter has a problem");
    QTest::newRow("number") << "2.5" << 2.5 << QString();
    QTest::newRow("blanks around") << " 3e-2 " << 0.03 << QString();
    QTest::newRow("negative") << "-4" << -4.0 << QString();
    // Non-numbers, including the words nan and inf that a float parser may accept, store 0 and are
    // reported. An empty cell keeps 2 but is still reported.
    QTest::newRow("text") << "abc" << 0.0 << clProblem;
    QTest::newRow("nan") << "nan" << 0.0 << clProblem;
    QTest::newRow("inf") << "inf" << 0.0 << clProblem;
    QTest::newRow("-inf") << "-inf" << 0.0 << clProblem;
    // An emptied cell keeps the value, but the step is not left with a blank.
    QTest::newRow("emptied") << "" << 2.0 << clProblem;
}

void tst_mainwindowstep2::guessEdits()
{
    QFETCH(QString, text);
    QFETCH(double, stored);
    QFETCH(QString, problem);

    enterExampleStudy(window);
    QCOMPARE(window->stepTwoInputProblem().text, QString());
    QCOMPARE(guesses().pk.values, (QVector<double>{10.0, 2.0}));

    // Row 2 is CL, the second value of the PK group, so only that entry may change.
    typeGuess(window, 2, text);
    QCOMPARE(guesses().pk.values, (QVector<double>{10.0, stored}));
    QCOMPARE(window->stepTwoInputProblem().text, problem);
}

// The field column is the objectName of the widget the problem points at; it is empty when the
// problem is about a guess, since such a problem carries no field.
void tst_mainwindowstep2::stepTwoInputProblem_data()
{
    QTest::addColumn<QStringList>("guessTexts");   // Ka, V, CL, EC50, EMAX
    QTest::addColumn<QStringList>("errorTexts");   // PK LOQ, PK error, PD LOQ, PD error
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("field");            // the input to correct first

    const QStringList goodGuesses = {"1", "10", "2", "5", "100"};
    const QStringList goodErrors = {"0.05", "10", "1", "2"};
    const QString missing = residualProblem + "\nEnter a number for: ";
    QTest::newRow("all numbers") << goodGuesses << goodErrors << QString() << QString();
    // Two guesses are bad here, V and EMAX, and the expected text names only EMAX, the later one.
    QTest::newRow("the last of two guesses") << QStringList{"1", "x", "2", "5", ""} << goodErrors
                                             << "EMAXparameter has a problem" << QString();
    // With a bad guess and a bad residual error at once, the expected problem is the residual one,
    // with its field.
    QTest::newRow("errors after guesses") << QStringList{"1", "x", "2", "5", "100"}
                                          << QStringList{"", "10", "1", "2"}
                                          << missing + "PK limit of quantification." << "_2_0_te_PK_LOQ";
    QTest::newRow("PK error inf") << goodGuesses << QStringList{"0.05", "inf", "1", "2"}
                                  << missing + "PK measurement error." << "_2_0_te_PK_merror";
    QTest::newRow("PD LOQ nan") << goodGuesses << QStringList{"0.05", "10", "nan", "2"}
                                << missing + "PD limit of quantification." << "_2_0_te_PD_LOQ";
    QTest::newRow("PD error text") << goodGuesses << QStringList{"0.05", "10", "1", "two"}
                                   << missing + "PD measurement error." << "_2_0_te_PD_merror";
    // The message lists fields in form order (both LOQs, then both errors), not in the order of
    // the data columns. A lone blank counts as not a number, and the field given is PK LOQ, the
    // first in form order.
    QTest::newRow("all four, in the order of the form")
        << goodGuesses << QStringList{"", "x", "nan", " "}
        << missing + "PK limit of quantification, PD limit of quantification, PK measurement error, "
                     "PD measurement error."
        << "_2_0_te_PK_LOQ";
}

void tst_mainwindowstep2::stepTwoInputProblem()
{
    QFETCH(QStringList, guessTexts);
    QFETCH(QStringList, errorTexts);
    QFETCH(QString, problem);
    QFETCH(QString, field);

    enterExampleStudy(window);
    typeGuesses(window, guessTexts);
    // The braces fill limit of quantification, error, then the percent flag; here the PK error is
    // a percent and the PD error is absolute.
    const measurementError pd{errorTexts[2], errorTexts[3], false};
    enterResidualErrors(window, {errorTexts[0], errorTexts[1], true}, &pd);
    const MainWindow::inputProblem found = window->stepTwoInputProblem();
    QCOMPARE(found.text, problem);
    // A problem without a field compares as an empty name.
    QCOMPARE(found.field ? found.field->objectName() : QString(), field);
}

void tst_mainwindowstep2::interestReachesEveryParameterSet_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QVector<bool>>("groupFlags");   // administration, PK, effect compartment, PD

    // The enum values are stored as int, the type the combo index and the helper take.
    QTest::newRow("all parameters") << int(interestAll) << QVector<bool>{true, true, true, true};
    QTest::newRow("PK parameters only") << int(interestPkOnly) << QVector<bool>{true, true, false, false};
    QTest::newRow("PD parameters only") << int(interestPdOnly) << QVector<bool>{false, false, true, true};
}

void tst_mainwindowstep2::interestReachesEveryParameterSet()
{
    QFETCH(int, choice);
    QFETCH(QVector<bool>, groupFlags);

    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, "Emax"));
    useEffectCompartment(window, true);
    // A second set, as the drawing of a robust design leaves it.
    QVector<parameters> &sets = window->designs[window->currentDesign].parameterSets;
    // Set 0 is appended as a copy, so the window must update both sets and not only the first.
    sets << sets[0];

    // A different option is chosen first, so the second call is always a change from another
    // value; for choice 2 the calls are 0 and then 2.
    chooseParametersOfInterest(window, (choice + 1) % 3);
    chooseParametersOfInterest(window, choice);
    for (const parameters &set : qAsConst(sets)) {
        const auto groups = set.groups();
        for (int g = 0; g < 4; ++g) {
            // Every group must be non-empty, or the comparison of an empty flag vector would pass
            // without testing anything.
            QVERIFY(groups[g]->count > 0);
            QCOMPARE(groups[g]->interested, QVector<bool>(groups[g]->count, groupFlags[g]));
        }
    }
    // The combo on the estimation side, _2_1_, must end on the same choice as the one set on the
    // guess side.
    QCOMPARE(widget<QComboBox>(window, "_2_1_cb_paraInterests")->currentIndex(), choice);
}

void tst_mainwindowstep2::promptsGoAndFramesAppear_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::newRow("PK, PD, interest") << QStringList{"_2_0_cb_confGuess_PK", "_2_0_cb_confGuess_PD",
                                                     "_2_0_cb_paraInterests"};
    QTest::newRow("interest, PD, PK") << QStringList{"_2_0_cb_paraInterests", "_2_0_cb_confGuess_PD",
                                                     "_2_0_cb_confGuess_PK"};
    QTest::newRow("PD, interest, PK") << QStringList{"_2_0_cb_confGuess_PD", "_2_0_cb_paraInterests",
                                                     "_2_0_cb_confGuess_PK"};
}

void tst_mainwindowstep2::promptsGoAndFramesAppear()
{
    QFETCH(QStringList, order);

    auto *frame2 = widget<QWidget>(window, "_2_frame_2");
    auto *frame3 = widget<QWidget>(window, "_2_frame_3");
    QVERIFY(frame2->isHidden());
    // The new rows hold their first guesses, so every guess is a number: the confidence frame appears.
    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(!frame2->isHidden());

    // Frame 3 is checked before each choice, so it may appear only after the last of the three
    // combos is set, whatever the order.
    for (int i = 0; i < order.size(); ++i) {
        QVERIFY(frame3->isHidden());
        widget<QComboBox>(window, qPrintable(order[i]))->setCurrentIndex(1);
    }
    QVERIFY(!frame3->isHidden());

    auto *pkLevel = widget<QComboBox>(window, "_2_0_cb_confGuess_PK");
    auto *interest = widget<QComboBox>(window, "_2_0_cb_paraInterests");
    // These counts are the lists that remain once a first real choice has been made in each combo.
    QCOMPARE(pkLevel->count(), 11);
    QCOMPARE(pkLevel->itemText(10), QStringLiteral("coefficient of variation = 100%"));
    QCOMPARE(widget<QComboBox>(window, "_2_0_cb_confGuess_PD")->count(), 11);
    QCOMPARE(interest->count(), 3);
    QCOMPARE(interest->itemText(2), QStringLiteral("PD parameters only"));

    // Later choices remove nothing more and hide nothing.
    pkLevel->setCurrentIndex(10);
    interest->setCurrentIndex(2);
    QCOMPARE(pkLevel->count(), 11);
    QCOMPARE(interest->count(), 3);
    QVERIFY(!frame2->isHidden());
    QVERIFY(!frame3->isHidden());
}

void tst_mainwindowstep2::residualErrors_data()
{
    QTest::addColumn<bool>("pd");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("loq");
    QTest::addColumn<QString>("proportionalText");
    QTest::addColumn<QString>("additiveText");
    QTest::addColumn<double>("proportional");
    QTest::addColumn<double>("additive");

    // A percent error of 10 gives a proportional SD of 0.1, and the additive SD takes the LOQ,
    // 0.05.
    QTest::newRow("PK percent") << false << true << "10" << "0.05" << "0.1" << "0.05" << 0.1 << 0.05;
    // With LOQ 0 the additive SD is held at a floor; the field shows it with six significant
    // digits.
    QTest::newRow("PK percent, LOQ 0: the floor") << false << true << "10" << "0" << "0.1" << "0.00012207" << 0.1
                                                  << 0.0001220703125;
    // An absolute error gives no proportional part. Here the LOQ of 0.5 exceeds the error of 0.2
    // and the additive SD is 0.5, while in the tie below both give 0.2.
    QTest::newRow("PK absolute") << false << false << "0.2" << "0.5" << "0" << "0.5" << 0.0 << 0.5;
    QTest::newRow("PD percent") << true << true << "20" << "3" << "0.2" << "3" << 0.2 << 3.0;
    QTest::newRow("PD absolute, a tie") << true << false << "0.2" << "0.2" << "0" << "0.2" << 0.0 << 0.2;
}

void tst_mainwindowstep2::residualErrors()
{
    QFETCH(bool, pd);
    QFETCH(bool, percent);
    QFETCH(QString, error);
    QFETCH(QString, loq);
    QFETCH(QString, proportionalText);
    QFETCH(QString, additiveText);
    QFETCH(double, proportional);
    QFETCH(double, additive);

    // The other kind of measurement with numbers of its own.
    const measurementError typed{loq, error, percent};
    // The opposite flag and its own numbers make sure the typed kind is not read from the other
    // kind's inputs.
    const measurementError other{"1", "1", !percent};
    enterResidualErrors(window, pd ? other : typed, pd ? &typed : &other);

    const model &m = firstModel();
    // A pointer to member picks the PD or the PK field of the same model, so one comparison serves
    // both kinds.
    QCOMPARE(m.*(pd ? &model::pdPropSd : &model::pkPropSd), proportional);
    QCOMPARE(m.*(pd ? &model::pdAddSd : &model::pkAddSd), additive);
    QCOMPARE(widget<QPlainTextEdit>(window, pd ? "PTE_PDprop" : "PTE_PKprop")->toPlainText(), proportionalText);
    QCOMPARE(widget<QPlainTextEdit>(window, pd ? "PTE_PDadd" : "PTE_PKadd")->toPlainText(), additiveText);
}

void tst_mainwindowstep2::fieldsShowRoundedFirstModelKeepsExact()
{
    // A second model, as a project file may bring; only the first is the window's own.
    QVector<model> &models = window->designs[window->currentDesign].models;
    // The copy is made before any input, so it shows what the window does to models past the
    // first.
    models << models[0];
    const measurementError pd{"1", "2", false};
    // A 12.3456789 percent error becomes a proportional SD of 0.123456789, shown as 0.123457.
    enterResidualErrors(window, {"0.0123456789", "12.3456789", true}, &pd);

    QCOMPARE(widget<QPlainTextEdit>(window, "PTE_PKadd")->toPlainText(), QStringLiteral("0.0123457"));
    QCOMPARE(widget<QPlainTextEdit>(window, "PTE_PKprop")->toPlainText(), QStringLiteral("0.123457"));
    QCOMPARE(models[0].pkAddSd, 0.0123456789);
    QCOMPARE(models[0].pkPropSd, 0.123456789);
    // The second model receives the values rounded as the fields show them, while the first keeps
    // the exact ones.
    QCOMPARE(models[1].pkAddSd, 0.0123457);
    QCOMPARE(models[1].pkPropSd, 0.123457);
}

void tst_mainwindowstep2::inputsThatAreNotNumbersChangeNothing_data()
{
    // In the fresh row nothing is entered first, so the model still holds its defaults.
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");

    // Before any input the model keeps the defaults the step-4 fields show.
    QTest::newRow("first input of a fresh window") << true << "_2_0_te_PK_LOQ" << "0.05";
    QTest::newRow("PK LOQ emptied") << false << "_2_0_te_PK_LOQ" << "";
    QTest::newRow("PD LOQ text") << false << "_2_0_te_PD_LOQ" << "one";
    QTest::newRow("PK error nan") << false << "_2_0_te_PK_merror" << "nan";
    QTest::newRow("PD error inf") << false << "_2_0_te_PD_merror" << "inf";
}

void tst_mainwindowstep2::inputsThatAreNotNumbersChangeNothing()
{
    QFETCH(bool, fresh);
    QFETCH(QString, input);
    QFETCH(QString, text);

    if (!fresh) {
        const measurementError pd{"1", "2", false};
        enterResidualErrors(window, {"0.05", "10", true}, &pd);
    }
    // A copy of the model, since the reference would follow any change.
    const model before = firstModel();
    const char *fields[] = {"PTE_PKprop", "PTE_PKadd", "PTE_PDprop", "PTE_PDadd"};
    QStringList shown;
    for (const char *f : fields)
        shown << widget<QPlainTextEdit>(window, f)->toPlainText();

    widget<QLineEdit>(window, qPrintable(input))->setText(text);

    const model &m = firstModel();
    QCOMPARE(m.pkPropSd, before.pkPropSd);
    QCOMPARE(m.pkAddSd, before.pkAddSd);
    QCOMPARE(m.pdPropSd, before.pdPropSd);
    QCOMPARE(m.pdAddSd, before.pdAddSd);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(widget<QPlainTextEdit>(window, fields[i])->toPlainText(), shown[i]);
    // Every row must leave step two reporting the residual-error problem.
    QVERIFY(window->stepTwoInputProblem().text.startsWith(residualProblem));
}

void tst_mainwindowstep2::guessHeaderShownWhole_data()
{
    QTest::addColumn<QString>("formula");   // of the PD model given by a function; its names are the PD parameters
    // False leaves frame 3 hidden, so its width is free for the table; true needs a wider window.
    QTest::addColumn<bool>("errorsAsked");  // the three choices made that show the residual-error frame
    QTest::addColumn<int>("width");         // of the window

    const QString longNames = QStringLiteral("EMAXIMUMEFFECTVALUE*C/(CONCENTRATIONHALFMAX+C)");
    QTest::newRow("short names, default width") << QStringLiteral("EMAX*C/(EC50+C)") << false << 1024;
    QTest::newRow("long names, before the errors are asked for") << longNames << false << 1280;
    QTest::newRow("long names, all frames shown") << longNames << true << 1400;
}

// "Guesstimated Parameter Value" is shown whole beside long parameter names wherever the step's frames leave the
// width: a frame not yet shown takes none of it.
void tst_mainwindowstep2::guessHeaderShownWhole()
{
    QFETCH(QString, formula);
    QFETCH(bool, errorsAsked);
    QFETCH(int, width);

    chooseRoute(window, 2);
    choosePkModel(window, 1);
    QVERIFY(choosePdModel(window, "PD model given by a function"));
    typePdFormula(window, formula);
    // The width is set before the window is shown, so the first layout uses it.
    window->resize(width, window->height());
    window->show();
    widget<QToolBox>(window, "toolBox")->setCurrentIndex(1);
    if (errorsAsked) {
        // These are the three choices that show the residual-error frame.
        chooseConfidence(window, 2, 2);
        chooseParametersOfInterest(window, 0);
    }
    // The test waits for exposure and pending events so that the layout, and so the viewport
    // width, is settled before it is measured.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();

    QTableWidget *table = guessTable();
    QCOMPARE(widget<QWidget>(window, "_2_frame_3")->isVisibleTo(window), errorsAsked);
    QCOMPARE(table->rowCount(), 5);
    // The viewport must be at least as wide as the size hint of column 0, so the header fits
    // whole; on failure the width is printed.
    QVERIFY2(table->viewport()->width() >= table->horizontalHeader()->sectionSizeHint(0),
             qPrintable(QString::number(table->viewport()->width())));
    // A scroll range of zero means no part of the table is hidden sideways.
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
}

// QTEST_MAIN builds the application the widgets need and runs every slot. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_mainwindowstep2)
#include "tst_mainwindowstep2.moc"
