// Test helper that enters the step-3 schedule through the window's widgets as a user would, and reads the two
// schedule tables back.
#pragma once

#include "tests/window/studyinput.h"
#include "window/mainwindow.h"

#include <QtWidgets>

namespace scheduleInput {

using studyInput::widget;

inline QTableWidget *observationTable(const MainWindow *window)
{
    return widget<QTableWidget>(window, "_3_0_tb_obs_time");
}

inline QTableWidget *doseTable(const MainWindow *window)
{
    return widget<QTableWidget>(window, "_3_0_tb_doseAmount");
}

// Items of the step-3 combo.
enum choice { optimiseTimes = 0, optimiseDoses = 1, optimiseBoth = 2, evaluateOnly = 3 };

inline void choose(MainWindow *window, choice c)
{
    widget<QComboBox>(window, "_3_cb_whatToOptimize")->setCurrentIndex(c);
}

// Typing into a cell: the text of the cell's item, or a new item when the cell has none.
inline void typeCell(QTableWidget *table, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = table->item(row, column))
        item->setText(text);
    else
        table->setItem(row, column, new QTableWidgetItem(text));
}

// One row typed cell by cell from the left.
inline void typeRow(QTableWidget *table, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size(); ++column)
        typeCell(table, row, column, texts[column]);
}

// Rows typed one after the other into the entry row, which each full row renews.
inline void typeRows(QTableWidget *table, const QVector<QStringList> &rows)
{
    for (int row = 0; row < rows.size(); ++row)
        typeRow(table, row, rows[row]);
}

inline QStringList headers(const QTableWidget *table)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
    return texts;
}

// The row labels; a row without a label of its own reads "-".
inline QStringList rowLabels(const QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->verticalHeaderItem(r) ? table->verticalHeaderItem(r)->text() : QStringLiteral("-"));
    return texts;
}

// The cell texts row by row, cells joined by "|"; a cell without an item reads as empty.
inline QStringList cells(const QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << row.join('|');
    }
    return rows;
}

// What the page change does with the tables when step 2 is left: the dose table, then the observation table, is
// saved and rebuilt from the record.
inline void leaveStepTwo(MainWindow *window)
{
    QMetaObject::invokeMethod(window, "setupDoseTable", Qt::DirectConnection);
    QMetaObject::invokeMethod(window, "setupObservationTable", Qt::DirectConnection);
}

// The two saves of leaving step 3; true when both tables were stored.
inline bool leaveStepThree(MainWindow *window, bool *observationsStored = nullptr, bool *dosesStored = nullptr)
{
    bool times = false;
    bool doses = false;
    QMetaObject::invokeMethod(window, "saveTimeOptConTables", Qt::DirectConnection, Q_RETURN_ARG(bool, times));
    QMetaObject::invokeMethod(window, "saveDoseOptConTables", Qt::DirectConnection, Q_RETURN_ARG(bool, doses));
    if (observationsStored)
        *observationsStored = times;
    if (dosesStored)
        *dosesStored = doses;
    return times && doses;
}

} // namespace scheduleInput
