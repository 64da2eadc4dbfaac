// Table widgets of the window with their own keyboard handling: clipboard copy and paste, and the dose tables.
#pragma once

#include <QTableWidget>

// A table that copies its selection to the clipboard and pastes tab- and newline-separated text into itself.
class QTableWidgetWithCopyPaste : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    // Selected cells as text: tab between cells of a row, "\n" after every row.
    void copy();
    // Clipboard text into the table from its top-left cell; the row count follows the text.
    void paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The class of the two dose tables; Control+Backspace asks to delete a column, which only logs the selected row.
class QTableWidgetWithColDelete : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    // Logs the row of the first selected cell; the table itself is left as it is.
    void deleteColumn();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
