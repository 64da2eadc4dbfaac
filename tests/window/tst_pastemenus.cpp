// Tests of the clipboard paste menus: the cutting of the clipboard text and the menus of the three tables.
#include "window/mainwindow.h"
#include "window/pastemenus.h"

#include "popupmenus.h"
#include "tests/commontest.h"
#include "tests/window/scheduleinput.h"
#include "tests/window/studyinput.h"

#include <QClipboard>
#include <QtTest>
#include <QtWidgets>

namespace {

QStringList columnTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, 0) ? table->item(r, 0)->text() : QStringLiteral("<none>"));
    return texts;
}

} // namespace

class tst_pastemenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pieces_data();
    void pieces();
    void observationTimes_data();
    void observationTimes();
    void pastedTimesAreStored();
    void timeWindowsOpenNoMenu();
    void guesses_data();
    void guesses();
    void estimates();

private:
    MainWindow *window = nullptr;
};

void tst_pastemenus::init()
{
    window = new MainWindow;
}

void tst_pastemenus::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_pastemenus::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("inPlace");   // one per row of a parameter table
    QTest::addColumn<QStringList>("list");      // the observation times

    const QStringList none;
    QTest::newRow("one value per line") << "1\n2\n" << QStringList{"1", "2", ""} << QStringList{"1", "2"};
    QTest::newRow("Windows line ends keep their carriage returns")
        << "1\r\n2\r\n" << QStringList{"1\r", "2\r", ""} << QStringList{"1\r", "2\r"};
    QTest::newRow("commas of the first line win") << "1,2,3\n4\n5" << QStringList{"1", "2", "3"}
                                                  << QStringList{"1", "2", "3"};
    QTest::newRow("comma pieces keep their blanks") << "1, 2" << QStringList{"1", " 2"} << QStringList{"1", " 2"};
    QTest::newRow("tabs of the first line") << "1\t2\n3\t4" << QStringList{"1", "2"} << QStringList{"1", "2"};
    QTest::newRow("vertical tabs") << QString("1") + QChar(11) + "2" << QStringList{"1", "2"}
                                   << QStringList{"1", "2"};
    QTest::newRow("carriage returns alone") << "1\r2\r3" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"};
    QTest::newRow("runs of blanks are one separator") << " 1 2  3" << QStringList{"1", "2", "3"}
                                                      << QStringList{"1", "2", "3"};
    QTest::newRow("one value") << "4.5" << QStringList{"4.5"} << QStringList{"4.5"};
    QTest::newRow("empty piece between commas") << "1,,3" << QStringList{"1", "", "3"} << QStringList{"1", "3"};
    QTest::newRow("leading comma") << ",7" << QStringList{"", "7"} << QStringList{"7"};
    QTest::newRow("trailing comma") << "5,\n6" << QStringList{"5", ""} << QStringList{"5"};
    QTest::newRow("blank piece between commas") << "1, ,3" << QStringList{"1", "", "3"} << QStringList{"1", "3"};
    QTest::newRow("empty cell of a spreadsheet row") << "1\t\t3" << QStringList{"1", "", "3"}
                                                     << QStringList{"1", "3"};
    QTest::newRow("a first line with a tab is a row") << "5\t\n6" << QStringList{"5", ""} << QStringList{"5"};
    QTest::newRow("empty line of a column") << "1\n\n3" << QStringList{"1", "", "3"} << QStringList{"1", "3"};
    QTest::newRow("empty line with Windows line ends")
        << "1\r\n\r\n3\r\n" << QStringList{"1\r", "", "3\r", ""} << QStringList{"1\r", "3\r"};
    // The line end once made a second piece, "\n", which the guess table stored as 0.
    QTest::newRow("one value with a Windows line end") << "1.5\r\n" << QStringList{"1.5\r\n"}
                                                       << QStringList{"1.5\r\n"};
    QTest::newRow("words beside a number land as they are") << "a\n2" << QStringList{"a", "2"}
                                                            << QStringList{"a", "2"};
    QTest::newRow("empty clipboard") << "" << none << none;
    QTest::newRow("line ends only") << "\r\n\r\n" << none << none;
    QTest::newRow("no number") << "a,b" << none << none;
    QTest::newRow("commas only") << ",," << none << none;
    QTest::newRow("infinities are no numbers") << "inf\nnan" << none << none;
}

void tst_pastemenus::pieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, inPlace);
    QFETCH(QStringList, list);
    QCOMPARE(pastePieces(text), inPlace);
    QCOMPARE(pastedList(text), list);
}

void tst_pastemenus::observationTimes_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("cells");

    const QStringList typed = {"a", "b", "c", "<none>"};
    QTest::newRow("two lines leave an empty entry row") << "1\n2" << "Paste observation times"
                                                        << QStringList{"1", "2", "<none>"};
    QTest::newRow("first line of commas, further lines ignored")
        << "0.5,1,2,3\n8\n9" << "Paste observation times" << QStringList{"0.5", "1", "2", "3", "<none>"};
    QTest::newRow("an empty line is dropped") << "1\n\n2" << "Paste observation times"
                                              << QStringList{"1", "2", "<none>"};
    QTest::newRow("times in ascending order, as the record keeps them")
        << "8\n0.5\n2" << "Paste observation times" << QStringList{"0.5", "2", "8", "<none>"};
    QTest::newRow("words after the times") << "x\n2\n1" << "Paste observation times"
                                           << QStringList{"1", "2", "x", "<none>"};
    QTest::newRow("dismissed menu") << "1\n2" << "" << typed;
    QTest::newRow("clipboard without numbers") << "x y" << "Paste observation times" << typed;
}

void tst_pastemenus::observationTimes()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, choice);
    QFETCH(QStringList, cells);

    auto *table = window->findChild<QTableWidget *>("_3_0_tb_obs_time");
    // Three typed times and the empty entry row.
    table->setRowCount(4);
    for (int r = 0; r < 3; ++r)
        table->setItem(r, 0, new QTableWidgetItem(QString(QChar('a' + r))));
    QApplication::clipboard()->setText(clipboard);

    popupMenus menus(choice);
    rightClick(table);
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste observation times"}});
    QCOMPARE(columnTexts(table), cells);
}

// Pasted times are ordinary cells: leaving step 3 stores them.
void tst_pastemenus::pastedTimesAreStored()
{
    scheduleInput::choose(window, scheduleInput::evaluateOnly);
    QApplication::clipboard()->setText("0.5\r\n2\r\n8\r\n");
    popupMenus menus("Paste observation times");
    rightClick(scheduleInput::observationTable(window));
    bool stored = false;
    scheduleInput::leaveStepThree(window, &stored);
    QVERIFY(stored);
    QVERIFY(sameValues(window->designs[window->currentDesign].constraints.design.observationTimes, {0.5, 2, 8}));
}

void tst_pastemenus::timeWindowsOpenNoMenu()
{
    scheduleInput::choose(window, scheduleInput::optimiseTimes);
    auto *table = scheduleInput::observationTable(window);
    QCOMPARE(table->columnCount(), 2);
    QApplication::clipboard()->setText("1\n2");
    popupMenus menus("Paste observation times");
    rightClick(table);
    QTest::qWait(30);
    QVERIFY(menus.shown.isEmpty());
    QCOMPARE(table->rowCount(), 1);
}

void tst_pastemenus::guesses_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QVector<double>>("stored");   // ka, V, CL

    // Extra-vascular route, one compartment: the rows Ka, V, CL with the first guesses 0.7, 0.9, 0.8.
    QTest::newRow("a column of three") << "1.5\n20\n3\n" << "Paste parameters" << QStringList{"1.5", "20", "3"}
                                       << QVector<double>{1.5, 20, 3};
    QTest::newRow("a fourth value is dropped") << "1.5\t20\t3\t4" << "Paste parameters"
                                               << QStringList{"1.5", "20", "3"} << QVector<double>{1.5, 20, 3};
    QTest::newRow("two values fill two rows") << "1.5,20" << "Paste parameters"
                                              << QStringList{"1.5", "20", "0.8"} << QVector<double>{1.5, 20, 0.8};
    QTest::newRow("an empty piece leaves its row") << "1.5,,3" << "Paste parameters"
                                                   << QStringList{"1.5", "0.9", "3"} << QVector<double>{1.5, 0.9, 3};
    QTest::newRow("a leading comma sets the second row only") << ",7" << "Paste parameters"
                                                              << QStringList{"0.7", "7", "0.8"}
                                                              << QVector<double>{0.7, 7, 0.8};
    QTest::newRow("a spreadsheet row with empty cells") << "\t20\t" << "Paste parameters"
                                                        << QStringList{"0.7", "20", "0.8"}
                                                        << QVector<double>{0.7, 20, 0.8};
    QTest::newRow("one value with a Windows line end") << "1.5\r\n" << "Paste parameters"
                                                       << QStringList{"1.5\r\n", "0.9", "0.8"}
                                                       << QVector<double>{1.5, 0.9, 0.8};
    QTest::newRow("dismissed menu") << "1.5\n20\n3" << "" << QStringList{"0.7", "0.9", "0.8"}
                                    << QVector<double>{0.7, 0.9, 0.8};
}

// The pasted cells reach the record through the guess table's own slot.
void tst_pastemenus::guesses()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, choice);
    QFETCH(QStringList, cells);
    QFETCH(QVector<double>, stored);

    studyInput::chooseRoute(window, 2);
    studyInput::choosePkModel(window, 1);
    auto *table = window->findChild<QTableWidget *>("_2_0_tw_paraGuess");
    QApplication::clipboard()->setText(clipboard);
    popupMenus menus(choice);
    rightClick(table);
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste parameters"}});
    QCOMPARE(columnTexts(table), cells);
    const parameters &set = window->designs[window->currentDesign].parameterSets[0];
    QVERIFY(sameValues(set.administration.values + set.pk.values, stored));
}

// The hidden data tab's estimate table takes the same paste, by position; the record keeps its guesses.
void tst_pastemenus::estimates()
{
    studyInput::chooseRoute(window, 1);
    studyInput::choosePkModel(window, 2);
    auto *table = window->findChild<QTableWidget *>("_2_1_tw_paraEst");
    QCOMPARE(table->rowCount(), 4);
    QApplication::clipboard()->setText("5,,7,8,9");
    popupMenus menus("Paste parameters");
    rightClick(table);
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste parameters"}});
    QCOMPARE(columnTexts(table), (QStringList{"5", "0.2", "7", "8"}));
    QVERIFY(sameValues(window->designs[window->currentDesign].parameterSets[0].pk.values, {0.1, 0.2, 0.3, 0.4}));
}

QTEST_MAIN(tst_pastemenus)
#include "tst_pastemenus.moc"
