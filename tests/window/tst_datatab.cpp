// Tests of the observed-data tab: the data table with the record's observed data, the dose table and the combo.
#include "window/mainwindow.h"
#include "window/numbertext.h"

#include "../commontest.h"

#include <QtTest>
#include <QtWidgets>

#include <limits>

namespace {

// The expected vectors use NaN where the record should hold no number. NaN never equals itself, so
// the checks compare through sameValues rather than with QCOMPARE.
const double missing = std::numeric_limits<double>::quiet_NaN();

// Types `text` into the cell as a user would: a new item, or the existing one edited ("" clears it).
void type(QTableWidget *table, int row, int column, const QString &text)
{
    // An edit to a cell that already has an item changes that item's text instead of replacing it,
    // as an edit in the view would.
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

// Edits written "row,column=text".
void typeAll(QTableWidget *table, const QStringList &edits)
{
    // For example, "1,0=abc" types "abc" into row 1, column 0. section('=', 1) takes everything
    // after the first '=', so "0,0=" types an empty text, which clears the cell.
    for (const QString &edit : edits) {
        const QString cell = edit.section('=', 0, 0);
        type(table, cell.section(',', 0, 0).toInt(), cell.section(',', 1, 1).toInt(), edit.section('=', 1));
    }
}

// The cells that hold an item, row by row, "-" for the others.
QStringList heldCells(const QTableWidget *table)
{
    // "-" marks a cell with no item, as distinct from an item whose text is empty.
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("-"));
    return cells;
}

} // namespace

class tst_datatab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dataTable_data();
    void dataTable();
    void recordWithFewerColumnsThanTheTable();
    void doseTable_data();
    void doseTable();
    void comboFollowsToStepTwo();

private:
    // init creates this window and cleanup deletes it, so every test function and every data row
    // starts from a new window.
    MainWindow *window = nullptr;
};

void tst_datatab::init()
{
    window = new MainWindow;
}

void tst_datatab::cleanup()
{
    delete window;
    window = nullptr;
}

void tst_datatab::dataTable_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("pk");
    QTest::addColumn<QVector<double>>("pd");

    // Row 0 of the table is the time, row 1 the PK value and row 2 the PD value. The times are
    // expected in both pkTimes and pdTimes.
    QTest::newRow("a time into the empty record") << QStringList{"0,0=1.5"} << 1 << QVector<double>{1.5}
                                                  << QVector<double>{missing} << QVector<double>{missing};
    // Once all three rows of column 0 are filled, a second column is added. Its empty cells are
    // recorded as missing.
    QTest::newRow("a full column adds the next")
        << QStringList{"0,0=1.5", "1,0=3", "2,0=40"} << 2 << QVector<double>{1.5, missing}
        << QVector<double>{3, missing} << QVector<double>{40, missing};
    QTest::newRow("text is taken out and missing")
        << QStringList{"0,0=2", "1,0=abc"} << 1 << QVector<double>{2} << QVector<double>{missing}
        << QVector<double>{missing};
    QTest::newRow("a number replaced by text is missing again")
        << QStringList{"0,0=2", "0,0=later"} << 1 << QVector<double>{missing} << QVector<double>{missing}
        << QVector<double>{missing};
    // After column 0 fills, a second column is added and takes time 4. Emptying column 0 then
    // removes it, which leaves a single column holding 4.
    QTest::newRow("an emptied column before the last goes")
        << QStringList{"0,0=1", "1,0=2", "2,0=3", "0,1=4", "0,0=", "1,0=", "2,0="} << 1 << QVector<double>{4}
        << QVector<double>{missing} << QVector<double>{missing};
    // Emptying the last column leaves the column count at 2, and the record keeps a second entry
    // that is all missing.
    QTest::newRow("an emptied last column stays")
        << QStringList{"0,0=1", "1,0=2", "2,0=3", "0,1=4", "0,1="} << 2 << QVector<double>{1, missing}
        << QVector<double>{2, missing} << QVector<double>{3, missing};
}

void tst_datatab::dataTable()
{
    QFETCH(QStringList, edits);
    QFETCH(int, columns);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, pk);
    QFETCH(QVector<double>, pd);

    auto *table = window->findChild<QTableWidget *>("_2_1_tw_data");
    typeAll(table, edits);
    QCOMPARE(table->columnCount(), columns);

    const observedData &observed = window->designs[window->currentDesign].observed;
    QVERIFY2(sameValues(observed.pkTimes, times), qPrintable(vectorMismatch(observed.pkTimes, times)));
    QVERIFY2(sameValues(observed.pdTimes, times), qPrintable(vectorMismatch(observed.pdTimes, times)));
    QVERIFY2(sameValues(observed.pkValues, pk), qPrintable(vectorMismatch(observed.pkValues, pk)));
    QVERIFY2(sameValues(observed.pdValues, pd), qPrintable(vectorMismatch(observed.pdValues, pd)));
    // A cell left with text that is no number holds no item.
    for (const QString &cell : heldCells(table))
        QVERIFY2(cell == "-" || finiteNumber(cell).has_value(), qPrintable(cell));
}

// The table is one for all records: a record made after two columns were filled starts with none of them.
void tst_datatab::recordWithFewerColumnsThanTheTable()
{
    auto *table = window->findChild<QTableWidget *>("_2_1_tw_data");
    typeAll(table, {"0,0=1", "1,0=2", "2,0=3"});
    // The new record is a copy of design 0 with its observed data cleared. The table still shows
    // two columns, but the record holds nothing.
    window->designs.append(window->designs[0]);
    window->designs[1].observed = observedData();
    window->currentDesign = 1;

    // A value typed into column 1 grows only this record, to two entries, and the first entry is
    // missing instead of taking the table's column 0.
    type(table, 0, 1, "7");
    const observedData &observed = window->designs[1].observed;
    QVERIFY(sameValues(observed.pkTimes, {missing, 7}));
    QVERIFY(sameValues(observed.pkValues, {missing, missing}));
    QVERIFY(sameValues(observed.pdValues, {missing, missing}));
}

void tst_datatab::doseTable_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("cells");

    // Each row of the expected list holds two cells. In the second case, filling both cells of row
    // 0 adds row 1 with no items.
    QTest::newRow("text is emptied") << QStringList{"0,0=soon"} << QStringList{"-", "-"};
    QTest::newRow("a full last row adds one") << QStringList{"0,0=0", "0,1=10"} << QStringList{"0", "10", "-", "-"};
    // Filling row 0 adds row 1, and filling row 1 adds row 2. Emptying row 0 then removes it, so
    // "12" and "5" move up above the empty last row.
    QTest::newRow("an emptied row before the last goes")
        << QStringList{"0,0=0", "0,1=10", "1,0=12", "1,1=5", "0,0=", "0,1="} << QStringList{"12", "5", "-", "-"};
    QTest::newRow("a row emptied by text goes")
        << QStringList{"0,0=0", "0,1=10", "0,0=x", "0,1=y"} << QStringList{"-", "-"};
}

void tst_datatab::doseTable()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, cells);

    auto *table = window->findChild<QTableWidget *>("_2_1_tb_doseAmount");
    typeAll(table, edits);
    QCOMPARE(heldCells(table), cells);
}

void tst_datatab::comboFollowsToStepTwo()
{
    // Choosing an index in this combo sets the combo of the earlier page to the same index.
    window->findChild<QComboBox *>("_2_1_cb_paraInterests")->setCurrentIndex(1);
    QCOMPARE(window->findChild<QComboBox *>("_2_0_cb_paraInterests")->currentIndex(), 1);
}

QTEST_MAIN(tst_datatab)
#include "tst_datatab.moc"
