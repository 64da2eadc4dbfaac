// Numbers typed into the window.
#include "window/numbertext.h"

#include <cmath>

bool isFiniteValue(double v)
{
    return std::isfinite(v);
}

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !isFiniteValue(value))
        return std::nullopt;
    return value;
}
