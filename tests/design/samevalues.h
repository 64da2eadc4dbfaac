// Comparisons of doubles and matrices for the design tests: NaN equals NaN, infinities compare exactly.
#pragma once

#include <QVector>

#include <cmath>

// |a − b| ≤ tolerance · max(1, |a|, |b|); tolerance 0 asks for bitwise-equal values.
inline bool sameValue(double a, double b, double tolerance = 0.0)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b) || tolerance == 0.0)
        return a == b;
    return std::fabs(a - b) <= tolerance * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

inline bool sameValues(const QVector<double> &a, const QVector<double> &b, double tolerance = 0.0)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i], tolerance))
            return false;
    return true;
}

inline bool sameMatrix(const QVector<QVector<double>> &a, const QVector<QVector<double>> &b, double tolerance = 0.0)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValues(a[i], b[i], tolerance))
            return false;
    return true;
}

#include <QDebug>
#include <QString>

// Qt's debug text of a value, for failure messages.
template<typename T>
QString debugText(const T &value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}
