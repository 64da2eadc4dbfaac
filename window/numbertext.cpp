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
    // Qt reports a failed parse through ok, but it parses "nan" and "inf" successfully, so the
    // finite check is what refuses them.
    const double value = text.toDouble(&ok);
    if (!ok || !isFiniteValue(value))
        return std::nullopt;
    return value;
}

QString notOneNumberText(const QString &name, const QString &range, const QString &example)
{
    // The three texts fill the placeholders in order: for example, "dose", "above 0" and "10" give
    // "The dose is not one number above 0: type one, such as 10".
    return QStringLiteral("The %1 is not one number %2: type one, such as %3").arg(name, range, example);
}
