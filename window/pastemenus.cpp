// The context menus that paste parameter values and observation times from the clipboard into their tables.
#include "window/pastemenus.h"

#include "model/timeorder.h"
#include "window/mainwindow.h"
#include "window/numbertext.h"

#include "ui_mainwindow.h"

#include <QClipboard>
#include <QMenu>

#include <algorithm>

QStringList pastePieces(const QString &clipboardText)
{
    const QString firstLine = clipboardText.section('\n', 0, 0);
    struct cut
    {
        const QString &text;
        QChar separator;
    };
    // A comma decides on its pieces empty ones included, so "5," is one value and not the text "5,".
    const cut cuts[] = {{firstLine, ','}, {firstLine, '\t'}, {clipboardText, '\n'},
                        {clipboardText, QChar(11)}, {clipboardText, '\r'}, {clipboardText, ' '}};
    QStringList pieces;
    for (const cut &c : cuts) {
        pieces = c.text.split(c.separator, c.separator == ',' ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
        if (pieces.size() != 1)
            break;
    }
    pieces.removeAll(QString());
    const bool holdsNumber =
        std::any_of(pieces.cbegin(), pieces.cend(), [](const QString &p) { return finiteNumber(p).has_value(); });
    return holdsNumber ? pieces : QStringList();
}

namespace {

// Shows the table's one-entry menu at `pos` (viewport coordinates) and returns the pieces to paste: none when
// the menu was dismissed or the clipboard holds no number.
QStringList chosenPieces(QTableWidget *table, const QPoint &pos, const QString &entry)
{
    QMenu menu;
    const QAction *paste = menu.addAction(entry);
    if (menu.exec(table->viewport()->mapToGlobal(pos)) != paste)
        return {};
    return pastePieces(QApplication::clipboard()->text(QClipboard::Clipboard));
}

// One piece per row from the top; the table keeps its rows and further pieces are dropped.
void pasteIntoParameterTable(QTableWidget *table, const QPoint &pos, const QString &entry)
{
    const QStringList pieces = chosenPieces(table, pos, entry);
    const int rows = std::min(pieces.size(), table->rowCount());
    for (int r = 0; r < rows; ++r)
        table->setItem(r, 0, new QTableWidgetItem(pieces[r]));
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
    const QStringList pieces = piecesInTimeOrder(chosenPieces(table, pos, tr("Paste observation times")));
    if (pieces.isEmpty())
        return;
    table->setRowCount(pieces.size() + 1);
    for (int r = 0; r < pieces.size(); ++r)
        table->setItem(r, 0, new QTableWidgetItem(pieces[r]));
    // The entry row after the times starts empty, whatever it held before.
    delete table->takeItem(pieces.size(), 0);
}
