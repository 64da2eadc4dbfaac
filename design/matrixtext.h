// Display text of the candidate grids: numbers with six significant digits, separated by ", ".
#pragma once

#include <QString>
#include <QVector>

// The values in order, each as QString::number(value, 'g', 6), joined by ", "; empty for no values.
QString rowToText(const QVector<double> &row);

// One line per row, each ended by "\n": an empty matrix gives "", an empty row a bare "\n".
QString matrixToText(const QVector<QVector<double>> &matrix);
