// The context menus that paste parameter values and observation times from the clipboard into their tables.
#include "window/pastemenus.h"

#include "model/timeorder.h"
#include "window/mainwindow.h"
#include "window/numbertext.h"

#include "ui_mainwindow.h"

#include <QClipboard>
#include <QMenu>

#include <algorithm>

namespace {

bool blank(const QString &piece)
{
    return piece.trimmed().isEmpty();
}

} // namespace

QStringList pastePieces(const QString &clipboardText)
{
    const QString firstLine = clipboardText.section('\n', 0, 0);
    // The first line is a row of cells, each place counted, so that "5," is one value and not the text "5,". The
    // whole text is cut into lines or words, and only those holding something count: a line end closing the only
    // line makes no second value. Aligned text pads with several blanks, so runs of blanks are one separator.
    struct cut
    {
        const QString &text;
        QChar separator;
        bool row;
    };
    const cut cuts[] = {{firstLine, ',', true},        {firstLine, '\t', true},
                        {clipboardText, '\n', false}, {clipboardText, QChar(11), false},
                        {clipboardText, '\r', false}, {clipboardText, ' ', false}};
    QStringList pieces;
    for (const cut &c : cuts) {
        pieces = c.text.split(c.separator, c.separator == ' ' ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
        const int counted = c.row ? pieces.size()
                                  : int(std::count_if(pieces.cbegin(), pieces.cend(),
                                                      [](const QString &p) { return !blank(p); }));
        if (counted != 1)
            break;
    }
    for (QString &piece : pieces) {
        if (blank(piece))
            piece.clear();
    }
    const bool holdsNumber =
        std::any_of(pieces.cbegin(), pieces.cend(), [](const QString &p) { return finiteNumber(p).has_value(); });
    return holdsNumber ? pieces : QStringList();
}

QStringList pastedList(const QString &clipboardText)
{
    QStringList pieces = pastePieces(clipboardText);
    pieces.removeAll(QString());
    return pieces;
}

namespace {

// Shows the table's one-entry menu at `pos` (viewport coordinates) and returns the clipboard cut into the pieces to
// paste by `cutText`: none when the menu was dismissed or the clipboard holds no number.
QStringList chosenPieces(QTableWidget *table, const QPoint &pos, const QString &entry,
                         QStringList (*cutText)(const QString &))
{
    QMenu menu;
    const QAction *paste = menu.addAction(entry);
    if (menu.exec(table->viewport()->mapToGlobal(pos)) != paste)
        return {};
    return cutText(QApplication::clipboard()->text(QClipboard::Clipboard));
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
