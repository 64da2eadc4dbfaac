// A record's values as the result views show them: the parameters in flat order and coefficients of variation.
#pragma once

#include "model/model.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The names of a parameter set in flat order: the first `count` names of every group. A group with fewer names
// than its count gets empty ones, so that index i always belongs to row i of the FIM.
QStringList flatNames(const parameters &p);

// The values in the same order; a missing value is NaN.
QVector<double> flatValues(const parameters &p);

// A relative standard error (a fraction) as a CV in percent: fraction · 100 to the nearest integer, halves away
// from zero, written 'g' 6 and followed by "%". Rounded in double, so +inf and NaN read "inf%" and "nan%".
QString cvPercentText(double fraction);
