// Tests of the clipboard copy and paste table and of the dose-table key handling.
#include "window/tablewidgets.h"

#include "modalboxes.h"
#include "tests/commontest.h"

#include <QClipboard>
#include <QtTest>

namespace {

QStringList cellTexts(const QTableWidget &table)
{
    QStringList texts;
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            texts << (table.item(r, c) ? table.item(r, c)->text() : QStringLiteral("<none>"));
    return texts;
}

// A 3 x 3 table with cells "r,c".
void fill(QTableWidget &table)
{
    table.setRowCount(3);
    table.setColumnCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table.setItem(r, c, new QTableWidgetItem(QStringLiteral("%1,%2").arg(r).arg(c)));
}

} // namespace

class tst_tablewidgets : public QObject
{
    Q_OBJECT

private slots:
    void copy_data();
    void copy();
    void copyWithoutSelectionKeepsClipboard();
    void paste_data();
    void paste();
    void keysReachCopyAndPaste();
    void controlBackspaceLogsFirstSelectedRow();
    void otherKeysGoToTheView();
};

void tst_tablewidgets::copy_data()
{
    QTest::addColumn<QVector<QPoint>>("cells"); // (column, row)
    QTest::addColumn<QString>("text");

    QTest::newRow("one cell") << QVector<QPoint>{{1, 1}} << "1,1\n";
    // The points are row 1 column 0, row 0 column 1 and row 0 column 0. The text still lists them
    // by row, then by column, whatever the order of selection: "0,0\t0,1" for row 0, then "1,0"
    // for row 1.
    QTest::newRow("two of a row and one of the next")
        << QVector<QPoint>{{0, 1}, {1, 0}, {0, 0}} << "0,0\t0,1\n1,0\n";
    QTest::newRow("rectangle")
        << QVector<QPoint>{{2, 2}, {1, 1}, {2, 1}, {1, 2}} << "1,1\t1,2\n2,1\t2,2\n";
    QTest::newRow("empty cell text") << QVector<QPoint>{{0, 0}, {0, 2}} << "0,0\n\n";
}

void tst_tablewidgets::copy()
{
    QFETCH(QVector<QPoint>, cells);
    QFETCH(QString, text);

    QTableWidgetWithCopyPaste table;
    fill(table);
    table.item(2, 0)->setText(QString());
    for (const QPoint &cell : cells)
        table.selectionModel()->select(table.model()->index(cell.y(), cell.x()), QItemSelectionModel::Select);
    table.copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void tst_tablewidgets::copyWithoutSelectionKeepsClipboard()
{
    QTableWidgetWithCopyPaste table;
    fill(table);
    // With nothing selected, copy must leave this text in place rather than write an empty one.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    table.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
}

void tst_tablewidgets::paste_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("cells");   // expected cells, row by row; empty when the table stays as it was
    QTest::addColumn<QString>("message");

    const QString badColumns = "Invalid clipboard data, incorrect number of columns.";
    const QString badShape = "Invalid clipboard data, unable to perform paste operation.";

    // Three lines of two pieces each fill the two-column table. The expected row count is 6 / 2 =
    // 3.
    QTest::newRow("three lines into two columns")
        << "1\t2\n3\t4\n5\t6\n" << 2 << QStringList{"1", "2", "3", "4", "5", "6"} << QString();
    // Each line has two pieces, but the table has three columns.
    QTest::newRow("three lines into three columns") << "1\t2\n3\t4\n5\t6\n" << 3 << QStringList() << badColumns;
    // The first line has two pieces and the second has one.
    QTest::newRow("ragged lines") << "1\t2\n3\n" << 2 << QStringList() << badShape;
    QTest::newRow("empty inner pieces kept") << "1\t\n\t4\n" << 2 << QStringList{"1", "", "", "4"} << QString();
    QTest::newRow("one line without a line break") << "7\t8" << 2 << QStringList{"7", "8"} << QString();
    QTest::newRow("one value without a line break") << "7" << 1 << QStringList{"7"} << QString();
    QTest::newRow("line break only") << "\n" << 1 << QStringList() << badColumns;
    // Empty text brings no message and leaves every cell as it was.
    QTest::newRow("empty text") << "" << 3 << QStringList() << QString();
}

void tst_tablewidgets::paste()
{
    QFETCH(QString, clipboard);
    QFETCH(int, columns);
    QFETCH(QStringList, cells);
    QFETCH(QString, message);

    QTableWidgetWithCopyPaste table;
    fill(table);
    table.setColumnCount(columns);
    // The current cell is the bottom right one, yet every expected table starts with its first
    // value at the top left.
    table.setCurrentCell(table.rowCount() - 1, columns - 1);
    const QStringList before = cellTexts(table);
    QApplication::clipboard()->setText(clipboard);

    // The test reads, through boxes, the texts and titles of the message boxes the paste shows.
    modalBoxes boxes;
    table.paste();

    if (message.isEmpty()) {
        QVERIFY(boxes.texts.isEmpty());
    } else {
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(boxes.titles, QStringList{"Error"});
    }
    if (cells.isEmpty()) {
        QCOMPARE(cellTexts(table), before);
    } else {
        // The paste sets the row count to the number of lines, for example 6 cells over 2 columns
        // gives 3 rows.
        QCOMPARE(table.rowCount(), cells.size() / columns);
        QCOMPARE(cellTexts(table), cells);
    }
}

void tst_tablewidgets::keysReachCopyAndPaste()
{
    QTableWidgetWithCopyPaste table;
    fill(table);
    table.selectionModel()->select(table.model()->index(0, 2), QItemSelectionModel::Select);
    // Only cell (0,2) is selected, so the copy key sequence must give "0,2\n".
    QTest::keySequence(&table, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0,2\n"));

    QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\n"));
    // One line of three pieces leaves the three-column table with a single row, so exactly three
    // texts remain.
    QTest::keySequence(&table, QKeySequence::Paste);
    QCOMPARE(cellTexts(table), (QStringList{"a", "b", "c"}));
}

void tst_tablewidgets::controlBackspaceLogsFirstSelectedRow()
{
    QTableWidgetWithColDelete table;
    fill(table);
    const QStringList before = cellTexts(table);

    const DebugLines log;
    QTest::keyClick(&table, Qt::Key_Backspace, Qt::ControlModifier);
    QVERIFY2(log.lines().isEmpty(), "an empty selection has no row to log");

    // Row 2 is selected before row 0.
    table.selectionModel()->select(table.model()->index(2, 1), QItemSelectionModel::Select);
    table.selectionModel()->select(table.model()->index(0, 1), QItemSelectionModel::Select);
    QTest::keyClick(&table, Qt::Key_Backspace, Qt::ControlModifier);
    // The logged row is that of the first cell selected, row 2, not the top row 0.
    QCOMPARE(log.lines(), QStringList{"index 2"});
    // The key only logs, so no column goes and no cell changes.
    QCOMPARE(table.columnCount(), 3);
    QCOMPARE(cellTexts(table), before);
}

void tst_tablewidgets::otherKeysGoToTheView()
{
    QTableWidgetWithColDelete table;
    fill(table);
    table.setCurrentCell(0, 0);
    table.selectionModel()->select(table.model()->index(1, 1), QItemSelectionModel::Select);

    const DebugLines log;
    // Without Control, Backspace is not logged. Down moves the current cell from row 0 to row 1 as
    // in the base view.
    QTest::keyClick(&table, Qt::Key_Backspace);
    QTest::keyClick(&table, Qt::Key_Down);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(table.currentRow(), 1);
}

QTEST_MAIN(tst_tablewidgets)
#include "tst_tablewidgets.moc"
