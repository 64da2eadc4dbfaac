// The observed-data tab of step 2: measured data of the current record, its dose table and its combo.
#include "window/mainwindow.h"

#include "window/numbertext.h"

#include "ui_mainwindow.h"

#include <QSignalBlocker>

#include <limits>

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

void appendMissing(observedData &observed)
{
    for (QVector<double> *v : {&observed.pkTimes, &observed.pkValues, &observed.pdTimes, &observed.pdValues})
        v->append(missing);
}

// Cells of the given rows and columns of the table that hold an item.
int itemsIn(const QTableWidget *table, int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    int n = 0;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstColumn; c <= lastColumn; ++c)
            n += table->item(r, c) != nullptr;
    return n;
}

// Empties a cell. Taking an item out emits cellChanged, which would run the handler again in the middle of this
// edit, on a table it may shrink.
void takeOut(QTableWidget *table, int row, int column)
{
    const QSignalBlocker blocker(table);
    delete table->takeItem(row, column);
}

} // namespace

// Rows "Observation Time", "PK Measurement", "PD Measurement"; one column per observation, each with one element
// in every vector of the record's observed data.
void MainWindow::on__2_1_tw_data_cellChanged(int row, int column)
{
    QTableWidget *table = ui->_2_1_tw_data;
    observedData &observed = designs[currentDesign].observed;
    // The table is one for all records, so a record may hold fewer columns than the table shows.
    while (observed.pdTimes.size() <= column)
        appendMissing(observed);

    if (const QTableWidgetItem *item = table->item(row, column)) {
        const std::optional<double> number = finiteNumber(item->text());
        if (!number)
            takeOut(table, row, column);
        const double value = number.value_or(missing);
        if (row == 0)
            observed.pkTimes[column] = observed.pdTimes[column] = value;
        else if (row == 1)
            observed.pkValues[column] = value;
        else
            observed.pdValues[column] = value;
    }

    const int rows = table->rowCount();
    const int lastColumn = table->columnCount() - 1;
    if (column == lastColumn && itemsIn(table, 0, rows - 1, column, column) == rows) {
        table->insertColumn(lastColumn + 1);
        appendMissing(observed);
    } else if (column != lastColumn && itemsIn(table, 0, rows - 1, column, column) == 0) {
        for (QVector<double> *v : {&observed.pkTimes, &observed.pkValues, &observed.pdTimes, &observed.pdValues})
            v->removeAt(column);
        table->removeColumn(column);
    }
}

// Doses of the observed study; the record keeps none of them.
void MainWindow::on__2_1_tb_doseAmount_cellChanged(int row, int column)
{
    QTableWidget *table = ui->_2_1_tb_doseAmount;
    if (const QTableWidgetItem *item = table->item(row, column); item && !finiteNumber(item->text()))
        takeOut(table, row, column);

    const int columns = table->columnCount();
    const int lastRow = table->rowCount() - 1;
    if (row == lastRow && itemsIn(table, row, row, 0, columns - 1) == columns)
        table->insertRow(lastRow + 1);
    else if (row != lastRow && itemsIn(table, row, row, 0, columns - 1) == 0)
        table->removeRow(row);
}

void MainWindow::on__2_1_cb_paraInterests_currentIndexChanged(int index)
{
    ui->_2_0_cb_paraInterests->setCurrentIndex(index);
}
