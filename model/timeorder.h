// The order in which schedules are kept and simulated: ascending times, equal times in the order given.
#pragma once

#include <QVector>

// True when time a (h) comes before time b: ascending, NaN after every number, so that sorting is well defined
// whatever the times hold.
bool earlierTime(double a, double b);

// True when no time comes before the one ahead of it.
bool inTimeOrder(const QVector<double> &times);

// The indices of `times` in time order; equal times keep their order.
QVector<int> timeOrder(const QVector<double> &times);

// values[order[0]], values[order[1]], ...: a column of the same rows put in that order. A vector of another
// length than the order (a column the schedule does not use, left empty) is returned as it is.
QVector<double> reordered(const QVector<double> &values, const QVector<int> &order);
