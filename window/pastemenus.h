// Clipboard text cut into the values that a paste menu puts into a table column.
#pragma once

#include <QString>
#include <QStringList>

// The first of these cuts that gives more than one piece: the first line at commas, at tabs (empty pieces counted);
// the whole text at line feeds, vertical tabs, carriage returns, runs of blanks (pieces of nothing but white space
// not counted). The pieces keep their places, one per row of a parameter table: a piece of nothing but white space
// comes as an empty string, so that its row is left as it is. Pieces keep their blanks. No pieces when a cut gives
// none, or when no piece reads as a finite number.
QStringList pastePieces(const QString &clipboardText);
// The same without the empty pieces: the observation times, a list.
QStringList pastedList(const QString &clipboardText);
