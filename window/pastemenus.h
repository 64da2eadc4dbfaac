// Clipboard text cut into the values that a paste menu puts into a table column.
#pragma once

#include <QString>
#include <QStringList>

// The first of these cuts that gives more than one piece: the first line at commas, the first line at tabs, the
// whole text at line feeds, vertical tabs, carriage returns, blanks. Pieces keep their blanks; empty pieces are
// dropped. No pieces when a cut gives none, or when no piece reads as a finite number.
QStringList pastePieces(const QString &clipboardText);
