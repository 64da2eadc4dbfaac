// The report text, built afresh from a design record and the two units chosen on the report tab.
#include "results/reporthtml.h"

#include "design/designrecord.h"
#include "results/resultvalues.h"

#include <algorithm>
#include <cmath>

const QString pkPlotMarker = QStringLiteral("__insert__PKPLOT__here__");
const QString pdPlotMarker = QStringLiteral("__insert__PDPLOT__here__");

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

QString pkModelLine(int pkModel)
{
    switch (pkModel) {
    case pkOneCompartment: return QStringLiteral("PK model: 1 compartment linear elimination");
    case pkTwoCompartment: return QStringLiteral("PK model: 2 compartment linear elimination");
    case pkThreeCompartment: return QStringLiteral("PK model: 3 compartment linear elimination");
    case pkOneCompartmentMm: return QStringLiteral("PK model: 1 compartment MM elimination");
    case pkTwoCompartmentMm: return QStringLiteral("PK model: 2 compartment MM elimination");
    case pkThreeCompartmentMm: return QStringLiteral("PK model: 3 compartment MM elimination");
    default: return QString();
    }
}

QString routeLine(int route)
{
    switch (route) {
    case routeBolus: return QStringLiteral("Administration route: iv bolus");
    case routeExtravascular: return QStringLiteral("Administration route: po");
    case routeInfusion: return QStringLiteral("Administration route: iv infusion");
    default: return QString();
    }
}

// The words of one time unit: the whole unit, the smaller unit, the text of time 0, and how many smaller units
// make one whole.
struct timeWords
{
    const char *whole;
    const char *part;
    const char *zero;
    double partsPerWhole;
};

} // namespace

QString reportTimeText(double t, int timeUnit)
{
    static const timeWords words[] = {
        {"hr", "min", "0hr ", 60.0}, {"day", "hr", "0 ", 24.0}, {"min", "sec", "0min ", 60.0}};
    if (timeUnit < timeHours || timeUnit > timeMinutes)
        return number(t) + QStringLiteral(",  ");

    const timeWords &w = words[timeUnit - timeHours];
    const double whole = std::floor(t);
    const double part = std::round((t - whole) * w.partsPerWhole);
    const QString a = QString::number(whole, 'f', 0);
    const QString b = QString::number(part, 'f', 0);
    if (whole == 0.0 && part == 0.0)
        return QString::fromLatin1(w.zero);
    if (whole == 0.0)
        return b + QLatin1String(w.part) + QStringLiteral("  ");
    if (part == 0.0)
        return a + QLatin1String(w.whole) + QStringLiteral("  ");
    return a + QLatin1String(w.whole) + b + QLatin1String(w.part) + QStringLiteral("  ");
}

QString reportHtml(const designRecord &record, int timeUnit, const QString &dosageUnit)
{
    const model m = record.models.value(0);
    const parameters guesses = record.parameterSets.value(0);
    const experimentDesign design = displayedDesign(record.constraints.design);

    QString html = QStringLiteral("<center><H1>Vuviz eror</H1></center>\n");
    html += pkPlotMarker + '\n';
    html += pdPlotMarker + '\n';
    html += QStringLiteral("<H3>Structure of the Model</H3>\n");
    const QString pkLine = pkModelLine(m.pkModel);
    if (!pkLine.isEmpty())
        html += pkLine + QStringLiteral("<br>\n");
    html += QStringLiteral("PD model: ") + m.pdFormulaText.toHtmlEscaped() + QStringLiteral("<br>\n");
    if (m.effectCompartment)
        html += QStringLiteral("with effect compartment<br>\n");
    const QString route = routeLine(m.route);
    if (!route.isEmpty())
        html += route + '\n';

    html += QStringLiteral("<H3>Model Parameters</H3>\n");
    html += QStringLiteral("<table border=1><tr><td></td>\n");
    for (const QString &name : flatNames(guesses))
        html += QStringLiteral("<td>") + name.toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>\n<tr><td>Best Guess</td>");
    for (double value : flatValues(guesses))
        html += QStringLiteral("<td>") + number(value) + QStringLiteral("</td>");
    html += QStringLiteral("</tr>\n<tr><td>Predicted CV</td>\n");
    // A CV that is no estimate looks as it does in the step-5 tables: marked, on their pink; the CVs of a design whose
    // FIM was ill-conditioned for some set are marked as the summary marks them.
    for (double fraction : design.relativeErrors)
        html += (std::isfinite(fraction) ? QStringLiteral("<td>")
                                         : QStringLiteral("<td bgcolor=\"") + badCvColour + QStringLiteral("\">"))
                + cvPercentText(fraction, design.illConditioned) + QStringLiteral("</td>");
    html += QStringLiteral("</tr></table>");

    html += QStringLiteral("<H3>Optimized Design</H3>\n");
    html += QStringLiteral("<H4>Dosing Scheme</H4>\n");
    // A design whose doses are still to be optimised has dose times but no amounts yet.
    const QString unit = dosageUnit.toHtmlEscaped();
    const int doses = std::min(design.doseTimes.size(), design.doseAmounts.size());
    for (int k = 0; k < doses; ++k)
        html += number(design.doseAmounts[k]) + unit + QStringLiteral(" at ")
                + reportTimeText(design.doseTimes[k], timeUnit) + QStringLiteral("<br>\n");
    html += QStringLiteral("<H4>Observation Time</H4>\n");
    for (double t : design.observationTimes)
        html += reportTimeText(t, timeUnit);
    return html;
}
