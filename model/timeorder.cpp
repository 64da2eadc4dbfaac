// The time order of schedules: the check, the sorting permutation and its application to aligned columns.
#include "model/timeorder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

bool earlierTime(double a, double b)
{
    // NaN compares false with everything, so a plain < would leave it unordered; here a number
    // comes before NaN and two NaNs count as equal, so {2, NaN, 1} sorts to {1, 2, NaN}.
    return a < b || (std::isnan(b) && !std::isnan(a));
}

bool inTimeOrder(const QVector<double> &times)
{
    return std::is_sorted(times.cbegin(), times.cend(), earlierTime);
}

QVector<int> timeOrder(const QVector<double> &times)
{
    QVector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than the times, so that reordered can put every aligned column
    // into the same order.
    std::stable_sort(order.begin(), order.end(), [&times](int i, int j) { return earlierTime(times[i], times[j]); });
    return order;
}

QVector<double> reordered(const QVector<double> &values, const QVector<int> &order)
{
    if (values.size() != order.size())
        return values;
    QVector<double> result(values.size());
    // order[k] names the source row of row k: times {5, 3} give order {1, 0}, turning {a, b} into
    // {b, a}.
    for (int k = 0; k < order.size(); ++k)
        result[k] = values[order[k]];
    return result;
}
