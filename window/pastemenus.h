// Clipboard text cut into the values that a paste menu puts into a table column.
#pragma once

#include <QString>
#include <QStringList>

// The values of a paste, one per row from the top, or why nothing is pasted.
struct pastedValues
{
    QStringList pieces;
    QString refusal;   // what the user is told; empty when the pieces are pasted
};

// Text of several lines is a column: each line is one row, and must hold one finite number or nothing (its row is
// then left as it is, an empty piece). Any other line is not guessed at: no pieces, and a refusal naming the line.
// Line ends are "\n", "\r\n", "\r" or a vertical tab; those that close the text make no further row.
// A single line is a row of cells: cut at commas, else at tabs (empty pieces counted, each a place), else at runs
// of blanks. A piece of nothing but white space comes as an empty string; pieces keep their blanks. Every other
// piece must be one finite number, or there are no pieces and a refusal naming the first that is not. Text of
// white space alone (form feeds, line separators, ...) gives no pieces and no refusal, as an empty clipboard does.
pastedValues pastePieces(const QString &clipboardText);
// The same without the empty pieces: the observation times, a list.
pastedValues pastedList(const QString &clipboardText);
