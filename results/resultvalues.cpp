// Flat parameter lists, the CV text and colour, and the displayed design shared by the step-5 views and the report.
#include "results/resultvalues.h"

#include <cmath>
#include <limits>

const QString badCvColour = QStringLiteral("pink");

QStringList flatNames(const parameters &p)
{
    QStringList names;
    for (const parameterGroup *group : p.groups())
        for (int k = 0; k < group->count; ++k)
            names << group->names.value(k);
    return names;
}

QVector<double> flatValues(const parameters &p)
{
    QVector<double> values;
    for (const parameterGroup *group : p.groups())
        for (int k = 0; k < group->count; ++k)
            values << group->values.value(k, std::numeric_limits<double>::quiet_NaN());
    return values;
}

QString cvPercentText(double fraction, bool doubtful)
{
    // Adding 0 turns the -0 of a small negative error into 0, as an integer conversion would.
    const QString text = QString::number(std::round(fraction * 100.0) + 0.0, 'g', 6) + '%';
    return doubtful || !std::isfinite(fraction) ? text + QStringLiteral(" (?)") : text;
}

bool isBadCv(double fraction)
{
    // The size decides, whatever sign a fraction comes with; the negated test also takes NaN.
    return !(std::fabs(fraction) <= 0.5);
}

experimentDesign displayedDesign(const experimentDesign &design)
{
    if (design.evaluated)
        return design;
    experimentDesign schedule;
    schedule.prepared = design.prepared;
    schedule.observationTimes = design.observationTimes;
    schedule.doseTimes = design.doseTimes;
    schedule.infusionDurations = design.infusionDurations;
    schedule.doseAmounts = design.doseAmounts;
    return schedule;
}
