// Flat parameter lists and the CV text shared by the step-5 tables and the report.
#include "results/resultvalues.h"

#include <cmath>
#include <limits>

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

QString cvPercentText(double fraction)
{
    // Adding 0 turns the -0 of a small negative error into 0, as an integer conversion would.
    return QString::number(std::round(fraction * 100.0) + 0.0, 'g', 6) + '%';
}
