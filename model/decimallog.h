// Decimal logarithms as the whole program takes them: natural logarithms divided by ln 10.
#pragma once

#include <cmath>

constexpr double ln10 = 2.302585092994046;

inline double decimalLog(double x)
{
    return std::log(x) / ln10;
}
