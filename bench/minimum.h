// The statistic every benchmark reports: the fastest of its repetitions.
#pragma once

#include <algorithm>
#include <vector>

inline double minimum(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}
