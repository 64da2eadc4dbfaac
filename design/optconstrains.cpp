// Candidate observation-time grid and candidate dose levels built from the step-3 constraints.
#include "design/optconstrains.h"
#include "model/decimallog.h"
#include "model/enginelog.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds a positive amount to `digits` significant digits, halves away from zero. Amounts that are not positive
// have no significant digits and are returned as they are.
double roundToSignificantDigits(double amount, int digits)
{
    if (!(amount > 0.0))
        return amount;
    const double exponent = std::floor(decimalLog(amount));
    const double scale = std::pow(10.0, digits - 1 - exponent);
    return std::round(amount * scale) / scale;
}

// The lower bound itself, then count - 1 spaced amounts up to the upper bound, rounded; ascending, each value once.
// No level of no dose is added: every level, and so every dose a search returns, lies within the bounds typed.
// Rounding can carry an amount past a bound (12355 to 12400, 101 to 100 with one digit); such an amount becomes the
// bound it passed, exactly as typed. The step-3 check lets the minimum exceed the maximum, so the bounds are taken
// as the ends of the stretch between them. A level that clamping makes equal to a bound is merged with it: the dose
// search scores every level with a full sampling-time search, and an equal level could only repeat a score.
QVector<double> doseLevelRow(double lower, double upper, int count, int sigDigits, bool linear)
{
    const auto [least, most] = std::minmax(lower, upper);
    QVector<double> row{lower};
    // A logarithmic scale cannot start at 0: it starts five decades below the upper bound instead.
    const double logLower = std::log(lower == 0.0 ? upper / 100000.0 : lower);
    const double logUpper = std::log(upper);
    for (int k = 1; k < count; ++k) {
        double amount = upper;
        if (k < count - 1)
            amount = linear ? lower + (upper - lower) / (count - 1) * k
                            : std::exp(logLower + (logUpper - logLower) / (count - 1) * k);
        // fmax and fmin, not a clamp: an amount that rounds to NaN (the logarithmic spacing of [0, 0], or a scale
        // that overflows for amounts below about 1e-305) becomes the least bound instead of unsorting the row.
        row.append(std::fmin(std::fmax(roundToSignificantDigits(amount, sigDigits), least), most));
    }
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    return row;
}

// A spacing divides a stretch when the stretch is a whole number of spacings to within this fraction of one spacing:
// far above the rounding of start + k·spacing while the times are below 10⁹ spacings, far below any offset meant.
constexpr double spacingTolerance = 1e-6;

// Appends start + k·spacing for k = 1, 2, … while the point lies in [start, end], at most `limit` points, and returns
// how many it appended. Each point is computed from the start, so no rounding accumulates, and one within the
// tolerance of the end is the end itself, so a spacing that divides the stretch keeps the end typed.
int appendSpacedPoints(double start, double end, double spacing, int limit, QVector<double> &points)
{
    const double slack = spacingTolerance * spacing;
    int laid = 0;
    for (int k = 1; laid < limit; ++k) {
        const double point = start + k * spacing;
        if (point > end + slack)
            break;
        points.append(std::fabs(point - end) <= slack ? end : point);
        ++laid;
    }
    return laid;
}

} // namespace

QVector<coveredStretch> opt_constrains::coveredIntervals() const
{
    const int windows = std::min(windowStarts.size(), windowEnds.size());
    QVector<double> boundaries = windowStarts + windowEnds;
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    QVector<coveredStretch> intervals;
    for (int i = 0; i + 1 < boundaries.size(); ++i) {
        const double a = boundaries[i];
        const double b = boundaries[i + 1];
        const double middle = (a + b) * 0.5;
        bool covered = false;
        for (int w = 0; w < windows && !covered; ++w)
            covered = windowEnds[w] > middle && middle > windowStarts[w];
        if (covered)
            intervals.append({a, b});
    }
    return intervals;
}

experimentDesign opt_constrains::searchedSchedule() const
{
    experimentDesign D = design;
    if (optimizeTimes)
        D.observationTimes = timeGrid;
    D.prepared = true;
    return D;
}

double opt_constrains::coveredTime() const
{
    double length = 0.0;
    for (const coveredStretch &interval : coveredIntervals())
        length += interval.end - interval.start;
    return length;
}

void opt_constrains::buildTimeGrid(int count, double step)
{
    if (windowStarts.isEmpty() && windowEnds.isEmpty())
        return;
    const int windows = std::min(windowStarts.size(), windowEnds.size());

    QVector<double> points;
    QVector<coveredStretch> stretches;
    double coveredLength = 0.0;
    for (const coveredStretch &interval : coveredIntervals()) {
        const double a = interval.start;
        const double b = interval.end;
        coveredLength += b - a;
        // Fixed spacing restarts in every elementary interval and never lays a point at its start.
        if (step > 0.0)
            appendSpacedPoints(a, b, step, std::numeric_limits<int>::max(), points);
        // Adjacent covered intervals form one stretch.
        if (!stretches.isEmpty() && stretches.last().end == a)
            stretches.last().end = b;
        else
            stretches.append(interval);
    }

    if (step <= 0.0 && count > 0) {
        // Even spacing over the covered time; the count restarts in each stretch, so a stretch's remainder is
        // lost and the grid may hold fewer than `count` points.
        const double spacing = coveredLength / count;
        int laid = 0;
        for (const coveredStretch &stretch : stretches) {
            laid += appendSpacedPoints(stretch.start, stretch.end, spacing, count - laid, points);
            if (laid >= count)
                break;
        }
    }

    for (int w = 0; w < windows; ++w)
        if (windowStarts[w] == windowEnds[w])
            points.append(windowStarts[w]);

    std::sort(points.begin(), points.end());
    if (!points.isEmpty())
        timeGrid = points;
}

void opt_constrains::buildDoseLevels(int count, int sigDigits, bool linear)
{
    if (!optimizeDoses)
        return;
    if (minDoses.size() != design.doseTimes.size() || maxDoses.size() != minDoses.size()) {
        qCDebug(engineLog, "number of max dose and min dose does not match up");
        return;
    }
    doseLevels.resize(maxDoses.size());
    for (int i = 0; i < maxDoses.size(); ++i)
        doseLevels[i] = doseLevelRow(minDoses[i], maxDoses[i], count, sigDigits, linear);
}
