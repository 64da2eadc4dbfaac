// Step 3 of the main window: what the run optimises, and the observation and dose tables, which show the current
// record's schedule and are read back into it.
#include "window/mainwindow.h"

#include "model/timeorder.h"
#include "window/numbertext.h"
#include "window/rundriver.h"

#include "ui_mainwindow.h"

#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// One table column and the record vector it is stored into.
struct scheduleColumn
{
    QString header;
    QVector<double> *values;
    QVector<double> *copy;   // a second vector that receives the same column, or null
};

// The columns of a table in their order.
using scheduleLayout = QVector<scheduleColumn>;

const QString doseLabel = QStringLiteral("Dose");

scheduleLayout observationLayout(opt_constrains &c)
{
    if (c.optimizeTimes)
        return {{"Start Time", &c.windowStarts, nullptr}, {"End Time", &c.windowEnds, nullptr}};
    return {{"Time", &c.design.observationTimes, nullptr}};
}

QString observationLabel(const opt_constrains &c)
{
    return c.optimizeTimes ? QStringLiteral("Observation Time Bin ") : QStringLiteral("Observation ");
}

// The dose times (with the infusion durations on the infusion route) first, then the amounts or their bounds.
scheduleLayout doseLayout(opt_constrains &c, bool infusion)
{
    experimentDesign &d = c.design;
    scheduleLayout layout;
    if (infusion)
        layout = {{"Start Time", &d.doseTimes, nullptr}, {"Infusion Duration", &d.infusionDurations, &c.auxVector}};
    else
        layout = {{"Time", &d.doseTimes, nullptr}};
    if (c.optimizeDoses)
        layout += {{"Minimum Amount", &c.minDoses, nullptr}, {"Maximum Amount", &c.maxDoses, nullptr}};
    else
        layout += {{"Amount", &d.doseAmounts, nullptr}};
    return layout;
}

// The record's vectors with one entry per dose that the layout does not show: kept from another mode or route, a
// dose's duration, amount and bounds belong to its row.
QVector<QVector<double> *> keptDoseVectors(opt_constrains &c, const scheduleLayout &layout)
{
    experimentDesign &d = c.design;
    QVector<QVector<double> *> kept = {&d.infusionDurations, &c.auxVector, &d.doseAmounts, &c.minDoses, &c.maxDoses};
    for (const scheduleColumn &column : layout) {
        kept.removeAll(column.values);
        kept.removeAll(column.copy);
    }
    return kept;
}

// The first cell of every row above the entry row, record entry k in row k. The table's model moves each index
// with its row as rows are removed and appended.
QVector<QPersistentModelIndex> rowIdentities(const QTableWidget *table)
{
    QVector<QPersistentModelIndex> rows;
    for (int r = 0; r + 1 < table->rowCount(); ++r)
        rows << QPersistentModelIndex(table->model()->index(r, 0));
    return rows;
}

// For every row above the entry row, the record entry it shows; -1 for a row added since the identities were taken.
QVector<int> recordEntries(const QTableWidget *table, const QVector<QPersistentModelIndex> &identities)
{
    QVector<int> entries(table->rowCount() - 1, -1);
    for (int k = 0; k < identities.size(); ++k) {
        const int row = identities[k].row();
        if (row >= 0 && row < entries.size())
            entries[row] = k;
    }
    return entries;
}

// A kept vector rearranged to the rows: row r takes the value of its record entry, NaN (shown as an empty cell) where
// it has none. A vector that holds nothing stays empty.
QVector<double> carriedWithRows(const QVector<double> &values, const QVector<int> &entries)
{
    if (values.isEmpty())
        return values;
    QVector<double> carried(entries.size(), qQNaN());
    for (int r = 0; r < entries.size(); ++r)
        if (entries[r] >= 0 && entries[r] < values.size())
            carried[r] = values[entries[r]];
    return carried;
}

bool infusionRoute(const designRecord &record)
{
    return !record.models.isEmpty() && record.models[0].route == routeInfusion;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

bool rowIsNumeric(const QTableWidget *table, int row)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (!finiteNumber(cellText(table, row, c)))
            return false;
    return true;
}

// True when every cell of the row is empty (`empty`) or every cell holds some text (not `empty`).
bool rowIsAll(const QTableWidget *table, int row, bool empty)
{
    for (int c = 0; c < table->columnCount(); ++c)
        if (cellText(table, row, c).isEmpty() != empty)
            return false;
    return true;
}

// The entry row is filled: a new one is appended. A cleared row that is not the last is removed.
void growOrShrink(QTableWidget *table, int row)
{
    if (row == table->rowCount() - 1) {
        if (rowIsAll(table, row, false))
            table->insertRow(table->rowCount());
    } else if (table->rowCount() >= 2 && rowIsAll(table, row, true)) {
        table->removeRow(row);
    }
}

// A partly typed entry row becomes a row of its own, which the reading of the table then takes in and marks, so that
// what was typed there is neither lost nor left out unseen.
void closeEntryRow(QTableWidget *table)
{
    if (!rowIsAll(table, table->rowCount() - 1, true))
        table->insertRow(table->rowCount());
}

// What keeps a cell from being stored as a number: nothing, its emptiness, or a text that is not a finite number.
enum class cellFault { none, empty, notANumber };

cellFault faultOf(const QString &text)
{
    if (text.isEmpty())
        return cellFault::empty;
    return finiteNumber(text) ? cellFault::none : cellFault::notANumber;
}

// A cell at fault: pink when empty, else its text red, also a number that the schedule check refuses. The caller
// blocks the table's signals: each mark set emits cellChanged.
void markAtFault(QTableWidgetItem *item)
{
    if (item->text().isEmpty())
        item->setBackground(QColor("pink"));
    else
        item->setForeground(QColor("red"));
}

// The marks of the cell's item follow its text: an empty cell pink, one whose text is not a number red, one that
// holds a number none.
void markCell(QTableWidgetItem *item)
{
    item->setData(Qt::BackgroundRole, QVariant());
    item->setData(Qt::ForegroundRole, QVariant());
    if (faultOf(item->text()) != cellFault::none)
        markAtFault(item);
}

bool isMarked(const QTableWidgetItem *item)
{
    return item && (item->data(Qt::BackgroundRole).isValid() || item->data(Qt::ForegroundRole).isValid());
}

// A marked cell is judged again at every edit, so that a number typed into it clears its mark at once; a cell not yet
// marked is judged when the table is next read.
void remarkEditedCell(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!isMarked(item))
        return;
    // Setting a mark emits cellChanged, whose slot would judge the same cell again.
    const QSignalBlocker blocker(table);
    markCell(item);
}

// Marks every cell but those of the entry row that is not a finite number: an empty one pink, one with other text
// red; a number loses the mark that a refusal of its value left. True when nothing was marked.
bool markInvalidCells(QTableWidget *table)
{
    // Creating or colouring an item emits cellChanged, and its slot removes a row left all empty while this scan
    // still walks the rows; items are therefore looked up by index after every call that sets one.
    const QSignalBlocker blocker(table);
    bool valid = true;
    for (int r = 0; r + 1 < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const bool number = faultOf(cellText(table, r, c)) == cellFault::none;
            if (!number && !table->item(r, c))
                table->setItem(r, c, new QTableWidgetItem(QString()));
            if (table->item(r, c))
                markCell(table->item(r, c));
            valid = valid && number;
        }
    }
    return valid;
}

// A cell that holds the schedule back, with what the user is told about it.
struct cellAtFault
{
    tableCell cell;
    QString text;
};

QString headerText(const QTableWidget *table, int column)
{
    const QTableWidgetItem *header = table->horizontalHeaderItem(column);
    return header ? header->text() : QString();
}

// A cell by the row label and number and the column header, as "Dose 2: Amount".
QString cellName(const QTableWidget *table, const QString &rowLabel, int row, int column)
{
    return QStringLiteral("%1%2: %3").arg(rowLabel).arg(row + 1).arg(headerText(table, column));
}

// The first cell, row by row, that keeps the table from the record: "Dose 2: Amount is empty." or "Dose 2: Amount
// "ten" is not a number.". A table without any row is held back by the first cell of its entry row, which the
// schedule needs filled. No cell when every cell holds a number.
cellAtFault firstCellAtFault(const QTableWidget *table, const QString &rowLabel)
{
    if (table->rowCount() <= 1 && table->columnCount() > 0)
        return {{0, 0}, cellName(table, rowLabel, 0, 0) + QStringLiteral(" is empty.")};
    for (int r = 0; r + 1 < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString text = cellText(table, r, c);
            switch (faultOf(text)) {
            case cellFault::none:
                break;
            case cellFault::empty:
                return {{r, c}, cellName(table, rowLabel, r, c) + QStringLiteral(" is empty.")};
            case cellFault::notANumber:
                return {{r, c}, cellName(table, rowLabel, r, c) + QStringLiteral(" \"%1\" is not a number.").arg(text)};
            }
        }
    }
    return {};
}

int columnOf(const scheduleLayout &layout, const QVector<double> *values)
{
    for (int c = 0; c < layout.size(); ++c)
        if (layout[c].values == values)
            return c;
    return -1;
}

// The cell whose value the schedule check refused, in a table stored into the record: record entry k shows in row
// k. Named with its value and what it must be: "Dose 2: Infusion Duration is -2; it must be 0 or more.". No cell
// when the check found a count wrong or the value lies in another table.
cellAtFault valueAtFault(const QTableWidget *table, const scheduleLayout &layout, const QString &rowLabel,
                         const scheduleFault &fault)
{
    const int column = columnOf(layout, fault.values);
    const int row = fault.index;
    if (column < 0 || row < 0 || row + 1 >= table->rowCount())
        return {};
    QString need;
    switch (fault.broken) {
    case scheduleFault::rule::atLeastZero:
        need = QStringLiteral("it must be 0 or more");
        break;
    case scheduleFault::rule::aboveZero:
        need = QStringLiteral("it must be above 0");
        break;
    case scheduleFault::rule::notAbove: {
        const int limit = columnOf(layout, fault.limit);
        need = QStringLiteral("it must not exceed the %1 %2")
                       .arg(headerText(table, limit), cellText(table, row, limit));
        break;
    }
    case scheduleFault::rule::count:
        return {};
    }
    const QString name = cellName(table, rowLabel, row, column);
    return {{row, column}, QStringLiteral("%1 is %2; %3.").arg(name, cellText(table, row, column), need)};
}

bool layoutMatches(const QTableWidget *table, const scheduleLayout &layout)
{
    if (table->columnCount() != layout.size())
        return false;
    for (int c = 0; c < layout.size(); ++c) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(c);
        if (!header || header->text() != layout[c].header)
            return false;
    }
    return true;
}

// Moves the texts of the rows above the entry row into `order` (row k shows what row order[k] held), as typed.
void showRowsInOrder(QTableWidget *table, const QVector<int> &order)
{
    QVector<QStringList> texts(order.size());
    for (int r = 0; r < order.size(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            texts[r] << cellText(table, r, c);
    for (int r = 0; r < order.size(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            table->item(r, c)->setText(texts[order[r]][c]);
}

// How a table was read: whether its rows went into the record, and whether every cell held a number.
struct tableReading
{
    bool stored = false;
    bool complete = false;
};

// Reads every row but the entry row into the layout's vectors when the table has the layout's columns; otherwise
// stores nothing. A cell that is not a number is stored as NaN, so that every row typed, with each value it holds,
// is kept whatever mode is shown next; the marks tell what is missing, and the check of step 3 refuses it. The
// `kept` vectors, which the layout does not show, follow the rows from the record entries of their `identities`, so
// that a row removed, added or moved takes its values of every mode with it. The rows of a complete table are
// stored in the order of the first column's times, and the table shows them in that order.
tableReading saveTable(QTableWidget *table, const scheduleLayout &layout, const QVector<QVector<double> *> &kept,
                       const QVector<QPersistentModelIndex> &identities, experimentDesign &design)
{
    closeEntryRow(table);
    tableReading reading;
    reading.complete = markInvalidCells(table);
    if (!layoutMatches(table, layout))
        return reading;
    reading.stored = true;
    design.evaluated = false;
    QVector<QVector<double> *> rowVectors = kept;
    const QVector<int> entries = recordEntries(table, identities);
    for (QVector<double> *values : kept)
        *values = carriedWithRows(*values, entries);
    const int rows = table->rowCount() - 1;
    for (int c = 0; c < layout.size(); ++c) {
        QVector<double> &values = *layout[c].values;
        values.resize(rows);
        for (int r = 0; r < rows; ++r)
            values[r] = finiteNumber(cellText(table, r, c)).value_or(qQNaN());
        rowVectors << &values;
        if (layout[c].copy) {
            *layout[c].copy = values;
            rowVectors << layout[c].copy;
        }
    }
    // A row without its time has no place yet, and the marks stay on the cells they were set on.
    if (reading.complete && !inTimeOrder(*layout.first().values)) {
        const QVector<int> order = timeOrder(*layout.first().values);
        for (QVector<double> *values : rowVectors)
            *values = reordered(*values, order);
        showRowsInOrder(table, order);
    }
    return reading;
}

// A table with a marked cell stays as the user typed it, marks and all, while it keeps the columns of its mode:
// its numbers are stored, but rebuilding it from the record would turn a text that is not a number into an empty
// cell. A change of columns still rebuilds it.
bool keepsTypedEntries(const QTableWidget *table, const scheduleLayout &layout, bool saved)
{
    return !saved && layoutMatches(table, layout);
}

// An empty table with the layout's headers, one row per value of its first column and the entry row.
void resetTable(QTableWidget *table, const scheduleLayout &layout)
{
    table->clear();
    QStringList headers;
    for (const scheduleColumn &column : layout)
        headers << column.header;
    table->setColumnCount(layout.size());
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(layout.first().values->size() + 1);
}

// Writes every column as far as its vector reaches, within the rows of the first column's values, so the entry
// row stays empty; labels the rows that every column reaches. A time kept without an amount or a bound is shown
// rather than left as an empty row, and a NaN (a value missing from its row) as an empty cell. Each cell set runs
// the table's cell slot; a filled cell never empties a row, so no row goes away meanwhile.
void fillTable(QTableWidget *table, const scheduleLayout &layout, const QString &label)
{
    const int rows = layout[0].values->size();
    int complete = rows;
    for (const scheduleColumn &column : layout)
        complete = std::min(complete, column.values->size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < layout.size(); ++c)
            if (r < layout[c].values->size() && !std::isnan(layout[c].values->at(r)))
                table->setItem(r, c, new QTableWidgetItem(QString::number(layout[c].values->at(r), 'g', 6)));
        if (r < complete)
            table->setVerticalHeaderItem(r, new QTableWidgetItem(label + QString::number(r + 1)));
    }
}

// The table rebuilt from the record for the layout, with its empty cells marked at once: a row typed under another
// mode lacks the values of this one until the user fills them.
void showRecord(QTableWidget *table, const scheduleLayout &layout, const QString &label)
{
    resetTable(table, layout);
    fillTable(table, layout, label);
    const int last = table->rowCount() - 1;
    table->setVerticalHeaderItem(last, new QTableWidgetItem(label + QString::number(last + 1)));
    markInvalidCells(table);
}

} // namespace

void MainWindow::on__3_cb_whatToOptimize_currentIndexChanged(int index)
{
    enum { optimiseTimes, optimiseDoses, optimiseBoth, evaluateOnly, prompt };
    if (index >= optimiseTimes && index <= evaluateOnly) {
        // Each check box that changes rebuilds its table: the observation table first.
        ui->_3_0_cb_optObs->setChecked(index == optimiseTimes || index == optimiseBoth);
        ui->_3_0_cb_doseOpt->setChecked(index == optimiseDoses || index == optimiseBoth);
    }
    if (ui->_3_cb_whatToOptimize->count() == prompt + 1)
        ui->_3_cb_whatToOptimize->removeItem(prompt);
    ui->_3_frame_1->show();
}

void MainWindow::on__3_0_cb_optObs_stateChanged(int)
{
    setupObservationTable();
}

void MainWindow::on__3_0_cb_doseOpt_stateChanged(int)
{
    setupDoseTable();
}

void MainWindow::on__3_0_sb_numObs_valueChanged(int value)
{
    designs[currentDesign].constraints.numObs = value;
}

void MainWindow::on__3_0_tb_obs_time_cellChanged(int row, int column)
{
    remarkEditedCell(ui->_3_0_tb_obs_time, row, column);
    // Judged on the grown table: the time that fills the entry row counts at once, not one edit later.
    growOrShrink(ui->_3_0_tb_obs_time, row);
    if (ui->_3_frame_2->isHidden() && observationTableComplete())
        ui->_3_frame_2->show();
}

void MainWindow::on__3_0_tb_doseAmount_cellChanged(int row, int column)
{
    remarkEditedCell(ui->_3_0_tb_doseAmount, row, column);
    growOrShrink(ui->_3_0_tb_doseAmount, row);
}

MainWindow::inputProblem MainWindow::checkStepThree()
{
    const bool timesStored = saveTimeOptConTables();
    const bool dosesStored = saveDoseOptConTables();
    designRecord &record = designs[currentDesign];
    opt_constrains &c = record.constraints;
    QTableWidget *observations = ui->_3_0_tb_obs_time;
    QTableWidget *doses = ui->_3_0_tb_doseAmount;
    const scheduleLayout observationColumns = observationLayout(c);
    const scheduleLayout doseColumns = doseLayout(c, infusionRoute(record));

    // A table that could not be stored would leave older values, unseen, to be judged and run.
    QString problem = scheduleTableMessage(c, timesStored, dosesStored);
    scheduleFault fault;
    if (problem.isEmpty())
        problem = record.checkSchedule(&fault);
    else
        record.scheduleValid = false;
    if (problem.isEmpty())
        return {};

    // The sentence says which table: a value refused lies in the table with its column; else every text on the
    // observation times or windows begins so, and the others are about the doses.
    const bool inObservations = fault.values ? columnOf(observationColumns, fault.values) >= 0
                                             : problem.startsWith(QLatin1String("The observation"));
    QTableWidget *table = inObservations ? observations : doses;
    const QString rowLabel = inObservations ? observationLabel(c) : QStringLiteral("Dose ");
    cellAtFault at = valueAtFault(table, inObservations ? observationColumns : doseColumns, rowLabel, fault);
    if (at.cell.row < 0)
        at = firstCellAtFault(table, rowLabel);
    if (!at.text.isEmpty())
        problem += QLatin1Char(' ') + at.text;
    return {problem, table, at.cell};
}

void MainWindow::pointAtScheduleCell(QWidget *field, tableCell cell)
{
    QTableWidget *table = qobject_cast<QTableWidget *>(field);
    if (!table || cell.row < 0 || cell.row >= table->rowCount() || cell.column >= table->columnCount())
        return;
    {
        // Marking emits cellChanged, whose slot would judge the mark away again for a number.
        const QSignalBlocker blocker(table);
        if (!table->item(cell.row, cell.column))
            table->setItem(cell.row, cell.column, new QTableWidgetItem(QString()));
        markAtFault(table->item(cell.row, cell.column));
    }
    // The dose frame opens with a complete observation table; a dose cell at fault is to be typed into before.
    if (table == ui->_3_0_tb_doseAmount)
        ui->_3_frame_2->show();
    // Current but not selected: a selection's highlight would hide the mark.
    table->clearSelection();
    table->setCurrentCell(cell.row, cell.column, QItemSelectionModel::NoUpdate);
}

// Complete enough to go on to the doses: the first window given, or as many observation times as the PK and the
// PD group have parameters.
bool MainWindow::observationTableComplete() const
{
    const QTableWidget *table = ui->_3_0_tb_obs_time;
    const designRecord &record = designs[currentDesign];
    if (record.constraints.optimizeTimes)
        return rowIsNumeric(table, 0);
    const parameters guesses = record.parameterSets.value(0);
    const int needed = std::max(guesses.pk.count, guesses.pd.count);
    if (table->rowCount() <= needed)
        return false;
    for (int r = 0; r < needed; ++r)
        if (!rowIsNumeric(table, r))
            return false;
    return true;
}

void MainWindow::setupObservationTable()
{
    const bool saved = saveTimeOptConTables();
    opt_constrains &c = designs[currentDesign].constraints;
    const bool optimise = ui->_3_0_cb_optObs->isChecked();
    c.optimizeTimes = optimise;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->_4_sb_numDiscreteTime, ui->_4_te_discreteTime,
                                                       ui->_4_te_discreteTimeScale, ui->_4_lb_timeGridProblem,
                                                       ui->_3_0_lb_numObs, ui->_3_0_sb_numObs})
        w->setVisible(optimise);
    if (optimise)
        c.numObs = ui->_3_0_sb_numObs->value();

    QTableWidget *table = ui->_3_0_tb_obs_time;
    const scheduleLayout layout = observationLayout(c);
    if (!keepsTypedEntries(table, layout, saved))
        showRecord(table, layout, observationLabel(c));
}

void MainWindow::setupDoseTable()
{
    const bool saved = saveDoseOptConTables();
    designRecord &record = designs[currentDesign];
    opt_constrains &c = record.constraints;
    c.optimizeDoses = ui->_3_0_cb_doseOpt->isChecked();

    QTableWidget *table = ui->_3_0_tb_doseAmount;
    const scheduleLayout layout = doseLayout(c, infusionRoute(record));
    if (!keepsTypedEntries(table, layout, saved)) {
        showRecord(table, layout, doseLabel);
        doseRowIdentities = rowIdentities(table);
    }
    if (c.optimizeDoses) {
        rebuildDoseLevels();
        saveDoseOptConTables();
    }
    // The last column stretches over the rest of the table; sized to its contents, it would stay a strip until the
    // table is next resized.
    for (int column = 0; column + 1 < table->columnCount(); ++column)
        table->resizeColumnToContents(column);
}

bool MainWindow::saveTimeOptConTables()
{
    opt_constrains &c = designs[currentDesign].constraints;
    // Observation times and windows are lists of their own: no column of one mode belongs to a row of the other.
    const tableReading reading = saveTable(ui->_3_0_tb_obs_time, observationLayout(c), {}, {}, c.design);
    // The candidate times belong to the windows just stored, whichever way they reach a run.
    if (reading.stored && c.optimizeTimes)
        rebuildTimeGrid();
    return reading.stored && reading.complete;
}

bool MainWindow::saveDoseOptConTables()
{
    designRecord &record = designs[currentDesign];
    opt_constrains &c = record.constraints;
    QTableWidget *table = ui->_3_0_tb_doseAmount;
    const scheduleLayout layout = doseLayout(c, infusionRoute(record));
    const tableReading reading = saveTable(table, layout, keptDoseVectors(c, layout), doseRowIdentities, c.design);
    if (reading.stored)
        doseRowIdentities = rowIdentities(table);
    return reading.stored && reading.complete;
}
