// Keyboard copy and paste for QTableWidgetWithCopyPaste, and the key handling of the dose tables.
#include "window/tablewidgets.h"

#include "results/guilog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

void QTableWidgetWithCopyPaste::copy()
{
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return;
    // Selected indexes come in no reading order, so they are sorted by row, then column.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });

    QString text;
    for (int i = 0; i < cells.size(); ++i) {
        text += cells[i].data().toString();
        // Tab when the next cell is in the same row, else newline: a and b in row 0 and c in row 1
        // give "a\tb\nc\n".
        const bool sameRowFollows = i + 1 < cells.size() && cells[i + 1].row() == cells[i].row();
        text += sameRowFollows ? QStringLiteral("\t") : QStringLiteral("\n");
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QTableWidgetWithCopyPaste::paste()
{
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;

    QStringList cells = text.split(QRegularExpression(QStringLiteral("[\n\t]")), Qt::KeepEmptyParts);
    // Drops the empty piece after the final newline, along with any other trailing empty pieces.
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();

    // A single line without a line break is still one row.
    const int rows = std::max(1, int(text.count(QLatin1Char('\n'))));
    // Each row must hold the same number of cells: "1\t2\n3\t4\n" has two newlines and four cells,
    // so two rows of two columns.
    if (cells.size() % rows != 0) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Invalid clipboard data, unable to perform paste operation."),
                              QMessageBox::Ok);
        return;
    }
    const int columns = cells.size() / rows;
    // Only the column count must match; the row count comes from the text.
    if (columns != columnCount()) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Invalid clipboard data, incorrect number of columns."),
                              QMessageBox::Ok);
        return;
    }

    // Extra table rows are removed; each new item replaces the cell's old one and is owned by the
    // table.
    setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            setItem(r, c, new QTableWidgetItem(cells[r * columns + c]));
}

void QTableWidgetWithCopyPaste::keyPressEvent(QKeyEvent *event)
{
    // Copy and Paste are matched against the platform's key bindings; other keys keep the view's
    // usual handling.
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else
        QTableView::keyPressEvent(event);
}

void QTableWidgetWithColDelete::deleteColumn()
{
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return;
    qCDebug(guiLog, "index %d", cells.first().row());
}

void QTableWidgetWithColDelete::keyPressEvent(QKeyEvent *event)
{
    // Control+Backspace is taken here; every other key goes on to the view.
    if (event->key() == Qt::Key_Backspace && event->modifiers().testFlag(Qt::ControlModifier))
        deleteColumn();
    else
        QTableView::keyPressEvent(event);
}
