// Helpers shared by the engine tests: fuzzy comparison of numbers and matrices, and captured debug lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <cmath>

// Equal within the absolute tolerance; NaN matches NaN and an infinity only the same infinity.
inline bool sameValue(double actual, double expected, double tolerance)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    if (std::isinf(expected))
        return actual == expected;
    return std::fabs(actual - expected) <= tolerance;
}

// Empty when the vectors agree entry by entry, else a description of the first difference.
inline QString vectorMismatch(const QVector<double> &actual, const QVector<double> &expected, double tolerance,
                              const QString &where = QString())
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 has %2 entries, expected %3").arg(where).arg(actual.size()).arg(expected.size());
    for (int j = 0; j < expected.size(); ++j) {
        if (!sameValue(actual[j], expected[j], tolerance))
            return QStringLiteral("%1[%2] is %3, expected %4")
                .arg(where)
                .arg(j)
                .arg(actual[j], 0, 'g', 17)
                .arg(expected[j], 0, 'g', 17);
    }
    return QString();
}

inline QString matrixMismatch(const QVector<QVector<double>> &actual, const QVector<QVector<double>> &expected,
                              double tolerance)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows, expected %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString mismatch = vectorMismatch(actual[i], expected[i], tolerance, QStringLiteral("row %1").arg(i));
        if (!mismatch.isEmpty())
            return mismatch;
    }
    return QString();
}

// Collects the debug lines written while it lives instead of printing them; other messages go on as before.
// One at a time, on the test's thread.
class DebugLines
{
public:
    DebugLines()
    {
        collected().clear();
        previous() = qInstallMessageHandler(collect);
    }
    ~DebugLines() { qInstallMessageHandler(previous()); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    QStringList lines() const { return collected(); }

private:
    static QStringList &collected()
    {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg)
            collected().append(message);
        else if (previous())
            previous()(type, context, message);
    }
};
