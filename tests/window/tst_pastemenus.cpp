// Tests of the clipboard paste menus: the cutting of the clipboard text and the menus of the three tables.
#include "window/mainwindow.h"
#include "window/pastemenus.h"

#include "modalboxes.h"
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
    // Qt Test calls init before each test function and before each data row, so every row starts
    // from a window no earlier paste has touched.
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
    // Deleting the window after each row keeps the tables, records and clipboard-driven state of
    // one row out of the next.
    delete window;
    window = nullptr;
}

// Each row checks one clipboard text against both cutters: inPlace is what pastePieces keeps, with
// empty pieces holding their positions for the rows of a parameter table, and list is what
// pastedList keeps, with empty pieces dropped.
void tst_pastemenus::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("inPlace");   // one per row of a parameter table
    QTest::addColumn<QStringList>("list");      // the observation times
    QTest::addColumn<QString>("refused");       // the line or field named, empty when nothing is refused

    // Both are default-constructed and empty; an empty refused value means the paste must be
    // accepted with no refusal text.
    const QStringList none;
    const QString accepted;
    // Several lines: each line is one row.
    QTest::newRow("one value per line") << "1\n2\n" << QStringList{"1", "2"} << QStringList{"1", "2"} << accepted;
    QTest::newRow("Windows line ends") << "1\r\n2\r\n" << QStringList{"1", "2"} << QStringList{"1", "2"} << accepted;
    // QChar(11) splits lines as a line feed does, so this one-line-looking text gives two rows.
    QTest::newRow("vertical tabs") << QString("1") + QChar(11) + "2" << QStringList{"1", "2"}
                                   << QStringList{"1", "2"} << accepted;
    // A carriage return with no line feed after it still ends a line, so three rows come out.
    QTest::newRow("carriage returns alone") << "1\r2\r3" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"}
                                            << accepted;
    // The empty middle line keeps its slot in inPlace, so a parameter table leaves that row alone,
    // while the list of times drops it.
    QTest::newRow("empty line of a column") << "1\n\n3" << QStringList{"1", "", "3"} << QStringList{"1", "3"}
                                            << accepted;
    // Each CR LF pair counts as a single line end, so the blank line yields exactly one empty
    // piece and the final line end adds no row: {"1", "", "3"}.
    QTest::newRow("empty line with Windows line ends")
        << "1\r\n\r\n3\r\n" << QStringList{"1", "", "3"} << QStringList{"1", "3"} << accepted;
    // Within a line, surrounding blanks are trimmed and empty tab cells beside the number are
    // ignored, so each line still gives one number.
    QTest::newRow("blanks and an empty cell beside a line's number")
        << " 1.5 \n2\t\n\t3" << QStringList{"1.5", "2", "3"} << QStringList{"1.5", "2", "3"} << accepted;
    // A line with two non-empty cells is not one number, so the whole paste is refused, both
    // results stay empty and the refusal names the first such line.
    QTest::newRow("names beside their values") << "Ka\t1\nV\t10\nCL\t2\nEC50\t5\nEMAX\t100" << none << none
                                               << QString("Line 1");
    QTest::newRow("a decimal comma") << "1,5\n10\n2\n5\n100" << none << none << QString("Line 1");
    QTest::newRow("a decimal comma further down") << "0.5\n1,5\n2" << none << none << QString("Line 2");
    QTest::newRow("a row of several values among lines") << "1,2,3\n4\n5" << none << none << QString("Line 1");
    QTest::newRow("a word among numbers") << "1\n2\nx" << none << none << QString("Line 3");
    QTest::newRow("infinities are no numbers") << "inf\nnan" << none << none << QString("Line 1");
    // A single line is a row of cells.
    QTest::newRow("one value") << "4.5" << QStringList{"4.5"} << QStringList{"4.5"} << accepted;
    // One line end at the very end does not make a second line, so the text is still a single row
    // of cells.
    QTest::newRow("one value with a Windows line end") << "1.5\r\n" << QStringList{"1.5"} << QStringList{"1.5"}
                                                       << accepted;
    QTest::newRow("commas") << "1,2,3" << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"} << accepted;
    // Unlike blanks and tabs, comma pieces are not trimmed, so " 2" keeps its leading blank in
    // both results.
    QTest::newRow("comma pieces keep their blanks") << "1, 2" << QStringList{"1", " 2"} << QStringList{"1", " 2"}
                                                    << accepted;
    QTest::newRow("tabs") << "1\t2" << QStringList{"1", "2"} << QStringList{"1", "2"} << accepted;
    // On a single line the refusal counts fields rather than lines: "Ka" is field 1.
    QTest::newRow("a name beside its value") << "Ka\t1" << none << none << QString("Field 1");
    // The blank splits "2 /h" into two fields, and the second, "/h", is the one refused.
    QTest::newRow("a value and its unit") << "2 /h" << none << none << QString("Field 2");
    // A leading blank and a double blank give no empty pieces, unlike repeated commas or tabs.
    QTest::newRow("runs of blanks are one separator") << " 1 2  3" << QStringList{"1", "2", "3"}
                                                      << QStringList{"1", "2", "3"} << accepted;
    QTest::newRow("empty piece between commas") << "1,,3" << QStringList{"1", "", "3"} << QStringList{"1", "3"}
                                                << accepted;
    // A leading comma yields an empty first piece in place, so a parameter table keeps its first
    // row; the list is just {"7"}.
    QTest::newRow("leading comma") << ",7" << QStringList{"", "7"} << QStringList{"7"} << accepted;
    QTest::newRow("trailing comma") << "5," << QStringList{"5", ""} << QStringList{"5"} << accepted;
    // A piece of blanks only counts as empty, as ",," would.
    QTest::newRow("blank piece between commas") << "1, ,3" << QStringList{"1", "", "3"} << QStringList{"1", "3"}
                                                << accepted;
    QTest::newRow("empty cell of a spreadsheet row") << "1\t\t3" << QStringList{"1", "", "3"}
                                                     << QStringList{"1", "3"} << accepted;
    // An empty clipboard gives no pieces and no refusal, so nothing is pasted and nothing is said.
    QTest::newRow("empty clipboard") << "" << none << none << accepted;
    QTest::newRow("line ends only") << "\r\n\r\n" << none << none << accepted;
    QTest::newRow("no number") << "a,b" << none << none << QString("Field 1");
    // Three empty pieces are kept in place, yet the list is empty and nothing is refused.
    QTest::newRow("commas only") << ",," << QStringList{"", "", ""} << none << accepted;
    // White space that is no line end is blank, as an empty clipboard is.
    QTest::newRow("form feeds only") << "\f\f" << none << none << accepted;
    // U+0085 and U+2028 are treated as blank space here, not as line ends.
    QTest::newRow("next-line characters only") << QString(2, QChar(0x85)) << none << none << accepted;
    QTest::newRow("line separators only") << QString(2, QChar(0x2028)) << none << none << accepted;
}

// Both cutters get the same text; the refusal is checked only through pastePieces, and only by its
// leading words.
void tst_pastemenus::pieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, inPlace);
    QFETCH(QStringList, list);
    QFETCH(QString, refused);
    const pastedValues pasted = pastePieces(text);
    QCOMPARE(pasted.pieces, inPlace);
    QCOMPARE(pastedList(text).pieces, list);
    // Comparing emptiness first makes a refusal fail the row when none is expected, and a missing
    // refusal fail it when one is.
    QCOMPARE(pasted.refusal.isEmpty(), refused.isEmpty());
    if (!refused.isEmpty())
        QVERIFY2(pasted.refusal.startsWith(refused + " of the clipboard"), qPrintable(pasted.refusal));
}

// choice is the menu item that popupMenus answers with, and the empty choice dismisses the menu;
// cells is column 0 after the paste, read by columnTexts, and messages holds the expected texts of
// the message boxes.
void tst_pastemenus::observationTimes_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("messages");

    // The three typed cells and the itemless entry row that observationTimes sets up; any row that
    // pastes nothing must leave exactly these.
    const QStringList typed = {"a", "b", "c", "<none>"};
    const QStringList none;
    // The pasted times replace the typed rows, and one itemless row is kept at the end for new
    // entries.
    QTest::newRow("two lines leave an empty entry row") << "1\n2" << "Paste observation times"
                                                        << QStringList{"1", "2", "<none>"} << none;
    QTest::newRow("one line of commas") << "0.5,1,2,3" << "Paste observation times"
                                        << QStringList{"0.5", "1", "2", "3", "<none>"} << none;
    QTest::newRow("an empty line is dropped") << "1\n\n2" << "Paste observation times"
                                              << QStringList{"1", "2", "<none>"} << none;
    // The times are stored sorted ascending, so "8\n0.5\n2" fills the rows 0.5, 2, 8.
    QTest::newRow("times in ascending order, as the record keeps them")
        << "8\n0.5\n2" << "Paste observation times" << QStringList{"0.5", "2", "8", "<none>"} << none;
    // A refusal leaves the typed a, b, c untouched and quotes the offending line.
    QTest::newRow("a decimal comma") << "0,5\n1\n2\n4" << "Paste observation times" << typed
                                     << QStringList{"Line 1 of the clipboard, \"0,5\", is not one number, so nothing "
                                                    "was pasted. Copy a column with one number per line, written "
                                                    "with a decimal point."};
    QTest::newRow("a row of commas among lines") << "0.5,1,2,3\n8\n9" << "Paste observation times" << typed
                                                 << QStringList{"Line 1 of the clipboard, \"0.5,1,2,3\", is not one "
                                                                "number, so nothing was pasted. Copy a column with "
                                                                "one number per line, written with a decimal point."};
    QTest::newRow("a word after the times") << "2\n1\nx" << "Paste observation times" << typed
                                            << QStringList{"Line 3 of the clipboard, \"x\", is not one number, so "
                                                           "nothing was pasted. Copy a column with one number per "
                                                           "line, written with a decimal point."};
    QTest::newRow("a long line is quoted in part")
        << "1\n" + QString(50, '7') + "h" << "Paste observation times" << typed
        << QStringList{"Line 2 of the clipboard, \"" + QString(40, '7') + QChar(0x2026)
                       + "\", is not one number, so nothing was pasted. Copy a column with one number per line, "
                         "written with a decimal point."};
    // "2 h" is a single line, so it is cut at the blank and the refusal names field 2, "h", using
    // the same closing advice.
    QTest::newRow("a time and its unit") << "2 h" << "Paste observation times" << typed
                                         << QStringList{"Field 2 of the clipboard, \"h\", is not one number, so "
                                                        "nothing was pasted. Copy a column with one number per "
                                                        "line, written with a decimal point."};
    // A dismissed menu changes nothing and shows no box, even with times on the clipboard.
    QTest::newRow("dismissed menu") << "1\n2" << "" << typed << none;
    // Choosing the item with nothing on the clipboard changes no cell and shows no message.
    QTest::newRow("empty clipboard") << "" << "Paste observation times" << typed << none;
    QTest::newRow("blanks that are no line ends")
        << QString("\f") + QChar(0x85) + QChar(0x2028) << "Paste observation times" << typed << none;
}

void tst_pastemenus::observationTimes()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, choice);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, messages);

    // The object name is looked up as it stands; this is the observation table when the window is
    // in its initial mode.
    auto *table = window->findChild<QTableWidget *>("_3_0_tb_obs_time");
    // Three typed times and the empty entry row.
    table->setRowCount(4);
    // Rows 0 to 2 get "a", "b" and "c"; row 3 gets no item and plays the empty entry row.
    for (int r = 0; r < 3; ++r)
        table->setItem(r, 0, new QTableWidgetItem(QString(QChar('a' + r))));
    // The clipboard is filled before the click because the menu item pastes whatever the clipboard
    // holds at that time.
    QApplication::clipboard()->setText(clipboard);

    // Both recorders must exist before the click, since menus.shown and boxes.texts collect what
    // the click brings up.
    popupMenus menus(choice);
    modalBoxes boxes;
    rightClick(table);
    // The menu lists the paste item alone in every row, including the dismissed and
    // empty-clipboard rows.
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste observation times"}});
    QCOMPARE(columnTexts(table), cells);
    QCOMPARE(boxes.texts, messages);
    // A title is expected only when a message is, and then it is the menu item's text.
    QCOMPARE(boxes.titles, messages.isEmpty() ? QStringList() : QStringList{"Paste observation times"});
}

// Pasted times are ordinary cells: leaving step 3 stores them.
void tst_pastemenus::pastedTimesAreStored()
{
    // In evaluate-only mode the observation table holds one column of times, so the paste goes to
    // it.
    scheduleInput::choose(window, scheduleInput::evaluateOnly);
    // CR LF line ends with a trailing one give exactly three times: 0.5, 2 and 8.
    QApplication::clipboard()->setText("0.5\r\n2\r\n8\r\n");
    popupMenus menus("Paste observation times");
    rightClick(scheduleInput::observationTable(window));
    bool stored = false;
    scheduleInput::leaveStepThree(window, &stored);
    QVERIFY(stored);
    // The design's observation times match the pasted cells only after leaveStepThree, which
    // reports through stored that it wrote them.
    QVERIFY(sameValues(window->designs[window->currentDesign].constraints.design.observationTimes, {0.5, 2, 8}));
}

void tst_pastemenus::timeWindowsOpenNoMenu()
{
    // In this mode each row holds a window start and end, so the table has two columns.
    scheduleInput::choose(window, scheduleInput::optimiseTimes);
    auto *table = scheduleInput::observationTable(window);
    QCOMPARE(table->columnCount(), 2);
    QApplication::clipboard()->setText("1\n2");
    popupMenus menus("Paste observation times");
    rightClick(table);
    // The wait gives the event loop time to open a menu, if any would open, before the check that
    // none was shown.
    QTest::qWait(30);
    QVERIFY(menus.shown.isEmpty());
    // The table still has its single row, so nothing was pasted.
    QCOMPARE(table->rowCount(), 1);
}

// stored is compared with the record's administration values followed by its PK values, which for
// the chosen study gives ka, V and CL.
void tst_pastemenus::guesses_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QVector<double>>("stored");   // ka, V, CL
    QTest::addColumn<QString>("refused");          // the line or field named, empty when nothing is refused

    const QString accepted;
    // Extra-vascular route, one compartment: the rows Ka, V, CL with the first guesses 0.7, 0.9, 0.8.
    QTest::newRow("a column of three") << "1.5\n20\n3\n" << "Paste parameters" << QStringList{"1.5", "20", "3"}
                                       << QVector<double>{1.5, 20, 3} << accepted;
    // More pieces than rows: the fourth value is dropped without any refusal.
    QTest::newRow("a fourth value is dropped") << "1.5\t20\t3\t4" << "Paste parameters"
                                               << QStringList{"1.5", "20", "3"} << QVector<double>{1.5, 20, 3}
                                               << accepted;
    // Fewer pieces than rows: rows past the last piece keep their first guesses, here 0.8 for CL.
    QTest::newRow("two values fill two rows") << "1.5,20" << "Paste parameters"
                                              << QStringList{"1.5", "20", "0.8"} << QVector<double>{1.5, 20, 0.8}
                                              << accepted;
    // The empty middle piece leaves row 2 at its first guess of 0.9.
    QTest::newRow("an empty piece leaves its row") << "1.5,,3" << "Paste parameters"
                                                   << QStringList{"1.5", "0.9", "3"} << QVector<double>{1.5, 0.9, 3}
                                                   << accepted;
    // The empty first piece keeps 0.7 in row 1 and puts 7 into row 2; row 3 keeps 0.8.
    QTest::newRow("a leading comma sets the second row only") << ",7" << "Paste parameters"
                                                              << QStringList{"0.7", "7", "0.8"}
                                                              << QVector<double>{0.7, 7, 0.8} << accepted;
    // Empty leading and trailing tab cells leave rows 1 and 3 alone.
    QTest::newRow("a spreadsheet row with empty cells") << "\t20\t" << "Paste parameters"
                                                        << QStringList{"0.7", "20", "0.8"}
                                                        << QVector<double>{0.7, 20, 0.8} << accepted;
    // A single line ending in CR LF is one row of cells, so only row 1 changes.
    QTest::newRow("one value with a Windows line end") << "1.5\r\n" << "Paste parameters"
                                                       << QStringList{"1.5", "0.9", "0.8"}
                                                       << QVector<double>{1.5, 0.9, 0.8} << accepted;
    // Line by line, the empty line keeps row 2 at 0.9.
    QTest::newRow("a column with an empty line keeps that row")
        << "1.5\r\n\r\n3\r\n" << "Paste parameters" << QStringList{"1.5", "0.9", "3"}
        << QVector<double>{1.5, 0.9, 3} << accepted;
    // Values would land beside the parameters of others: nothing is pasted.
    const QStringList guessed{"0.7", "0.9", "0.8"};
    // A refused paste leaves both the cells and the record at these first guesses.
    const QVector<double> firstGuesses{0.7, 0.9, 0.8};
    QTest::newRow("names beside their values") << "Ka\t1\nV\t10\nCL\t2\nEC50\t5\nEMAX\t100" << "Paste parameters"
                                               << guessed << firstGuesses << QString("Line 1");
    QTest::newRow("a decimal comma") << "1,5\n10\n2\n5\n100" << "Paste parameters" << guessed << firstGuesses
                                     << QString("Line 1");
    QTest::newRow("a word in a line past the table's rows")
        << "1.5\n20\n3\n4\nfive" << "Paste parameters" << guessed << firstGuesses << QString("Line 5");
    // On a single line the refusal counts fields, so "Ka" is field 1.
    QTest::newRow("a sheet row of a name and its value") << "Ka\t2" << "Paste parameters" << guessed
                                                         << firstGuesses << QString("Field 1");
    QTest::newRow("a value and its unit") << "2 /h" << "Paste parameters" << guessed << firstGuesses
                                          << QString("Field 2");
    // Nothing to paste, and nothing said.
    QTest::newRow("empty clipboard") << "" << "Paste parameters" << guessed << firstGuesses << accepted;
    // Form feed, U+0085 and U+2028 count as blank space, so nothing is pasted and nothing is said.
    QTest::newRow("blanks that are no line ends") << QString("\f") + QChar(0x85) + QChar(0x2028)
                                                  << "Paste parameters" << guessed << firstGuesses << accepted;
    // A dismissed menu leaves the first guesses in both the table and the record.
    QTest::newRow("dismissed menu") << "1.5\n20\n3" << "" << QStringList{"0.7", "0.9", "0.8"}
                                    << QVector<double>{0.7, 0.9, 0.8} << accepted;
}

// The pasted cells reach the record through the guess table's own slot.
void tst_pastemenus::guesses()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, choice);
    QFETCH(QStringList, cells);
    QFETCH(QVector<double>, stored);
    QFETCH(QString, refused);

    // These two choices give the three-row guess table that every row of guesses_data assumes.
    studyInput::chooseRoute(window, 2);
    studyInput::choosePkModel(window, 1);
    auto *table = window->findChild<QTableWidget *>("_2_0_tw_paraGuess");
    QApplication::clipboard()->setText(clipboard);
    popupMenus menus(choice);
    modalBoxes boxes;
    rightClick(table);
    // The menu offers only the parameter paste on this table.
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste parameters"}});
    QCOMPARE(columnTexts(table), cells);
    // At most one box appears, and only for a refused paste.
    QCOMPARE(boxes.texts.size(), refused.isEmpty() ? 0 : 1);
    if (!refused.isEmpty())
        QVERIFY2(boxes.texts[0].startsWith(refused + " of the clipboard"), qPrintable(boxes.texts[0]));
    const parameters &set = window->designs[window->currentDesign].parameterSets[0];
    // The record is read after the paste, so the stored values show that the table's own slot
    // wrote the pasted cells through.
    QVERIFY(sameValues(set.administration.values + set.pk.values, stored));
}

// The hidden data tab's estimate table takes the same paste, by position; the record keeps its guesses.
void tst_pastemenus::estimates()
{
    // With these choices the estimate table has four rows, which the next line asserts before
    // pasting.
    studyInput::chooseRoute(window, 1);
    studyInput::choosePkModel(window, 2);
    auto *table = window->findChild<QTableWidget *>("_2_1_tw_paraEst");
    QCOMPARE(table->rowCount(), 4);
    // The five pieces, with an empty second one, go to the rows by position: 5, unchanged, 7, 8,
    // and the fifth value, 9, is dropped.
    QApplication::clipboard()->setText("5,,7,8,9");
    popupMenus menus("Paste parameters");
    rightClick(table);
    QCOMPARE(menus.shown, QList<QStringList>{{"Paste parameters"}});
    // Row 2 keeps 0.2 because its piece was empty.
    QCOMPARE(columnTexts(table), (QStringList{"5", "0.2", "7", "8"}));
    // The record's PK values stay 0.1 to 0.4, so the estimate paste changes only the cells.
    QVERIFY(sameValues(window->designs[window->currentDesign].parameterSets[0].pk.values, {0.1, 0.2, 0.3, 0.4}));
}

// QTEST_MAIN makes the application object that the clipboard and the widgets need, then runs every
// private slot.
QTEST_MAIN(tst_pastemenus)
#include "tst_pastemenus.moc"
