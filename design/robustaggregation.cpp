// Aggregation of per-parameter-set values by the robust criterion: the criteria that rank designs, and the run's
// summary.
#include "design/robustaggregation.h"

#include <algorithm>
#include <cmath>
#include <limits>

double *orderStatistic(double *values, int m, double q)
{
    if (m == 0)
        return nullptr;
    std::sort(values, values + m, [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    return values + int(std::floor(m * q));
}

double aggregateOverParameterSets(double *values, int m, int robustCriterion)
{
    if (m == 0)
        return -std::numeric_limits<double>::infinity();
    if (robustCriterion == robustMean) {
        // No floor: a schedule singular for any set scores -inf and never becomes the search's best.
        double sum = 0.0;
        for (int i = 0; i < m; ++i)
            sum += values[i];
        return sum / m;
    }
    double *chosen = orderStatistic(values, m, robustCriterion == robustMinimum ? 0.0 : 0.5);
    if (*chosen >= degenerateFloor)
        return *chosen;
    // A candidate whose chosen set is degenerate ranks by how many sets are: -1e10 for one, -2e10 for two, below
    // every regular candidate.
    const int degenerate = int(std::count_if(chosen, values + m, [](double v) { return v < degenerateFloor; }));
    return degenerateFloor * degenerate;
}

double summarizeOverParameterSets(QVector<double> values, int robustCriterion, bool largerIsWorse)
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    // The summary shows values rather than ranking designs: no floor, and -inf stays -inf.
    if (robustCriterion == robustMean) {
        double sum = 0.0;
        int count = 0;
        for (double v : values) {
            if (!std::isnan(v)) {
                sum += v;
                ++count;
            }
        }
        return count > 0 ? sum / count : notANumber;
    }
    if (robustCriterion == robustMinimum) {
        double worst = notANumber;
        for (double v : values)
            if (std::isnan(worst) || (largerIsWorse ? v > worst : v < worst))
                worst = v;
        return worst;
    }
    // Every set keeps its place in the order, so a set without a number counts as the worst rather than vanishing.
    const double *median = orderStatistic(values.data(), values.size(), 0.5);
    return median ? *median : notANumber;
}
