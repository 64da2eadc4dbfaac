// A record's values as the result views show them: the parameters in flat order, coefficients of variation, and
// the design itself, without results that are not its own.
#pragma once

#include "model/experimentdesign.h"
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
// from zero, written 'g' 6 and followed by "%". Rounded in double, so +inf and NaN read "inf%" and "nan%"; such a
// CV is no estimate at all and is marked " (?)", as every CV is when `doubtful` (an ill-conditioned design).
QString cvPercentText(double fraction, bool doubtful = false);

// A CV above 50 %, or one that is no estimate (infinite or NaN), stands on this named colour.
extern const QString badCvColour;
bool isBadCv(double fraction);

// The design as the result views show it: itself once evaluated. A design that was not evaluated (a working copy,
// or one whose run failed) keeps only its schedule: the FIM, inverse, CVs, samples and determinant it carries
// belong to the design it was copied from.
experimentDesign displayedDesign(const experimentDesign &design);
