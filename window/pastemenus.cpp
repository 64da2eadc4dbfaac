// The context menus that paste parameter values and observation times from the clipboard into their tables.
#include "window/pastemenus.h"

#include "model/timeorder.h"
#include "window/mainwindow.h"
#include "window/numbertext.h"

#include "ui_mainwindow.h"

#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool blank(const QString &piece)
{
    return piece.trimmed().isEmpty();
}

// The longest part of a line that a refusal quotes; a whole sheet pasted as one line would fill the screen.
constexpr int quotedLineLength = 40;

// `place` names the line or the field of a line that is not a number, `text` is what it holds.
QString refusal(const QString &place, const QString &text)
{
    const QString quoted =
            text.size() > quotedLineLength ? text.left(quotedLineLength) + QChar(0x2026) : text;
    return QObject::tr("%1 of the clipboard, \"%2\", is not one number, so nothing was pasted. Copy a column "
                       "with one number per line, written with a decimal point.")
            .arg(place, quoted);
}

// One line cut into cells: the first cut that gives more than one piece, at commas, then at tabs, each place
// counted, so that "5," is one value and not the text "5,"; aligned text pads with several blanks, so runs of blanks
// are one separator.
QStringList lineCells(const QString &line)
{
    QStringList pieces;
    for (QChar separator : {QChar(','), QChar('\t')}) {
        pieces = line.split(separator);
        if (pieces.size() != 1)
            return pieces;
    }
    return line.split(' ', Qt::SkipEmptyParts);
}

} // namespace

pastedValues pastePieces(const QString &clipboardText)
{
    QStringList lines = clipboardText.split(QRegularExpression(QStringLiteral("\r\n|[\n\r\v]")));
    while (!lines.isEmpty() && blank(lines.last()))
        lines.removeLast();

    pastedValues pasted;
    if (lines.size() > 1) {
        // A line holding two values, a name beside its value, or a decimal comma would put values into the rows of
        // others: refused whole, so that nothing lands beside the parameter or time it belongs to.
        for (int i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (!line.isEmpty() && !finiteNumber(line))
                return {{}, refusal(QObject::tr("Line %1").arg(i + 1), lines[i])};
            pasted.pieces << line;
        }
        return pasted;
    }

    // A name or a unit beside a value would land in a row of its own, as the value of a parameter or time.
    pasted.pieces = lineCells(lines.value(0));
    for (int i = 0; i < pasted.pieces.size(); ++i) {
        QString &piece = pasted.pieces[i];
        if (blank(piece))
            piece.clear();
        else if (!finiteNumber(piece))
            return {{}, refusal(QObject::tr("Field %1").arg(i + 1), piece)};
    }
    return pasted;
}

pastedValues pastedList(const QString &clipboardText)
{
    pastedValues pasted = pastePieces(clipboardText);
    pasted.pieces.removeAll(QString());
    return pasted;
}

namespace {

// Shows the table's one-entry menu at `pos` (viewport coordinates) and returns the clipboard cut into the pieces to
// paste by `cutText`: none when the menu was dismissed, the clipboard holds only blanks, or the cut refused it, which
// the user is told over the window.
QStringList chosenPieces(QTableWidget *table, const QPoint &pos, const QString &entry,
                         pastedValues (*cutText)(const QString &))
{
    QMenu menu;
    const QAction *paste = menu.addAction(entry);
    if (menu.exec(table->viewport()->mapToGlobal(pos)) != paste)
        return {};
    const pastedValues pasted = cutText(QApplication::clipboard()->text(QClipboard::Clipboard));
    if (!pasted.refusal.isEmpty())
        QMessageBox::warning(table->window(), entry, pasted.refusal);
    return pasted.pieces;
}

// One piece per row from the top, an empty piece leaving its row as it is, so that every value lands on the
// parameter in its place; the table keeps its rows and further pieces are dropped.
void pasteIntoParameterTable(QTableWidget *table, const QPoint &pos, const QString &entry)
{
    const QStringList pieces = chosenPieces(table, pos, entry, pastePieces);
    const int rows = std::min(pieces.size(), table->rowCount());
    for (int r = 0; r < rows; ++r) {
        if (!pieces[r].isEmpty())
            table->setItem(r, 0, new QTableWidgetItem(pieces[r]));
    }
}

} // namespace

void MainWindow::on__2_0_tw_paraGuess_customContextMenuRequested(const QPoint &pos)
{
    pasteIntoParameterTable(ui->_2_0_tw_paraGuess, pos, tr("Paste parameters"));
}

void MainWindow::on__2_1_tw_paraEst_customContextMenuRequested(const QPoint &pos)
{
    pasteIntoParameterTable(ui->_2_1_tw_paraEst, pos, tr("Paste parameters"));
}

namespace {

// The pieces in the order of their times; pieces that are not numbers go last, where the table's save marks them.
QStringList piecesInTimeOrder(const QStringList &pieces)
{
    QVector<double> times;
    for (const QString &piece : pieces)
        times << finiteNumber(piece).value_or(qQNaN());
    QStringList ordered;
    for (int i : timeOrder(times))
        ordered << pieces[i];
    return ordered;
}

} // namespace

// Only fixed observation times are pasted, in ascending order as the record keeps them; time windows have two
// columns.
void MainWindow::on__3_0_tb_obs_time_customContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->_3_0_tb_obs_time;
    if (table->columnCount() != 1)
        return;
    const QStringList pieces =
            piecesInTimeOrder(chosenPieces(table, pos, tr("Paste observation times"), pastedList));
    if (pieces.isEmpty())
        return;
    table->setRowCount(pieces.size() + 1);
    for (int r = 0; r < pieces.size(); ++r)
        table->setItem(r, 0, new QTableWidgetItem(pieces[r]));
    // The entry row after the times starts empty, whatever it held before.
    delete table->takeItem(pieces.size(), 0);
}
