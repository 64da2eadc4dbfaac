// Aggregation of per-parameter-set values by the robust criterion: the criteria that rank designs, and the run's
// summary.
#pragma once

#include <QVector>

#include <cmath>

// Item indices of the step-4 combo box "mean", "min", "median".
enum robustCriterionMode { robustMean = 0, robustMinimum = 1, robustMedian = 2 };

// Criterion values below this floor mark a degenerate parameter set.
constexpr double degenerateFloor = -1e10;

// Whether a criterion of aggregateOverParameterSets rates a design: a finite number above the values by which
// candidates with degenerate sets are ranked. A schedule whose FIM is singular, or not a number, for the sets that
// decide its criterion is not rated.
inline bool ratesDesign(double criterion)
{
    return std::isfinite(criterion) && criterion > degenerateFloor;
}

// Sorts the m values ascending in place, NaN after every number, and returns the element at floor(m·q): q = 0 the
// smallest, q = 0.5 the upper median (the larger middle value of an even count). nullptr when m is 0.
double *orderStatistic(double *values, int m, double q);

// Aggregates the m per-set criterion values (NaN already dropped) for ranking: the mean, or the minimum or upper
// median, each of which ranks a value below degenerateFloor by how many sets are degenerate; any mode other than
// mean and minimum aggregates as the median. -inf when m is 0. Sorts values in place.
double aggregateOverParameterSets(double *values, int m, int robustCriterion);

// One quantity of the run's summary (a relative error, a log10 determinant) over the sets, as a value to show: the
// mean of the numbers, the worst number (the largest when largerIsWorse, else the smallest), or the upper median
// with NaN ranked above every number; any mode other than mean and minimum is the median. NaN when no number is
// left to take.
double summarizeOverParameterSets(QVector<double> values, int robustCriterion, bool largerIsWorse);
