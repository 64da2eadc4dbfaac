// Helpers shared by the engine tests: fuzzy comparison of numbers and matrices, and captured debug lines.
#pragma once

#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <optional>

// How far a value may lie from the expected one: a plain number is absolute; relative(t) allows
// t · max(1, |expected|). Zero asks for equal values.
struct tolerance
{
    tolerance(double absolute) : value(absolute) {}

    double around(double expected) const { return isRelative ? value * std::fmax(1.0, std::fabs(expected)) : value; }

    double value;
    bool isRelative = false;
};

inline tolerance relative(double value)
{
    tolerance t(value);
    t.isRelative = true;
    return t;
}

// Equal within the tolerance; NaN matches NaN and an infinity only the same infinity.
inline bool sameValue(double actual, double expected, tolerance allowed = 0.0)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    if (std::isinf(expected))
        return actual == expected;
    return std::fabs(actual - expected) <= allowed.around(expected);
}

// Empty when the vectors agree entry by entry, else a description of the first difference.
inline QString vectorMismatch(const QVector<double> &actual, const QVector<double> &expected, tolerance allowed = 0.0,
                              const QString &where = QString())
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 has %2 entries, expected %3").arg(where).arg(actual.size()).arg(expected.size());
    for (int j = 0; j < expected.size(); ++j) {
        if (!sameValue(actual[j], expected[j], allowed))
            return QStringLiteral("%1[%2] is %3, expected %4")
                .arg(where)
                .arg(j)
                .arg(actual[j], 0, 'g', 17)
                .arg(expected[j], 0, 'g', 17);
    }
    return QString();
}

inline QString matrixMismatch(const QVector<QVector<double>> &actual, const QVector<QVector<double>> &expected,
                              tolerance allowed = 0.0)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1 rows, expected %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString mismatch = vectorMismatch(actual[i], expected[i], allowed, QStringLiteral("row %1").arg(i));
        if (!mismatch.isEmpty())
            return mismatch;
    }
    return QString();
}

inline bool sameValues(const QVector<double> &actual, const QVector<double> &expected, tolerance allowed = 0.0)
{
    return vectorMismatch(actual, expected, allowed).isEmpty();
}

inline bool sameMatrix(const QVector<QVector<double>> &actual, const QVector<QVector<double>> &expected,
                       tolerance allowed = 0.0)
{
    return matrixMismatch(actual, expected, allowed).isEmpty();
}

// Qt's debug text of a value, for failure messages.
template<typename T>
QString debugText(const T &value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

// Whether the tests run instrumented by a sanitizer: GCC says so by a macro, Clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VUVIZ_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VUVIZ_SANITIZED_BUILD 1
#endif
#endif

// A time limit (ms) that the optimised build keeps, as users run it. A debug build steps the ODE solvers a hundred
// times slower, and the thread sanitizer's build (optimised, every memory access checked) several times slower, on
// machines as small as two cores that another build may share: either gets twenty times as long. A limit says that
// something ends, not how fast: bench/ measures speed.
inline qint64 optimisedBuildLimit(qint64 ms)
{
#if defined(QT_NO_DEBUG) && !defined(VUVIZ_SANITIZED_BUILD)
    return ms;
#else
    return ms * 20;
#endif
}

// Turns the program's debug lines (categories "vuviz.*", off by default) on while it lives.
class ProgramDebugOn
{
public:
    ProgramDebugOn() { QLoggingCategory::setFilterRules(QStringLiteral("vuviz.*.debug=true")); }
    ~ProgramDebugOn() { QLoggingCategory::setFilterRules(QString()); }
    ProgramDebugOn(const ProgramDebugOn &) = delete;
    ProgramDebugOn &operator=(const ProgramDebugOn &) = delete;
};

// Collects the debug lines written while it lives instead of printing them, the program's categories included unless
// the default rules are asked for; other messages go on as before. One at a time, on the test's thread.
class DebugLines
{
public:
    enum programLines { programLinesOn, defaultRules };

    explicit DebugLines(programLines lines = programLinesOn)
    {
        if (lines == programLinesOn)
            programOn.emplace();
        collected().clear();
        previous() = qInstallMessageHandler(collect);
    }
    ~DebugLines() { qInstallMessageHandler(previous()); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    QStringList lines() const { return collected(); }

private:
    std::optional<ProgramDebugOn> programOn;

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

// The window writes debug lines of its own: from here on those are dropped and other messages printed.
inline void dropDebugLines()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
}
