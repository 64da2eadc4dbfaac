// The HTML source of the one-page report on a design: model, parameters with their CVs, dosing and sampling.
#pragma once

#include <QString>

class designRecord;

// Items of the report's time-unit combo: the unit in which the design's times are given.
enum reportTimeUnit { timeUnitless = 0, timeHours = 1, timeDays = 2, timeMinutes = 3 };

// The lines that the PDF output replaces by the PK and PD plots.
extern const QString pkPlotMarker;
extern const QString pdPlotMarker;

// A time t of the design as the report writes it: whole units, then the fraction in the next smaller unit
// (minutes, hours or seconds) rounded without carry, so 1.9999 h reads "1hr60min  ". Unitless times are
// written 'g' 6 and followed by ",  ".
QString reportTimeText(double t, int timeUnit);

// The report on the record's first model, parameter set 0 and design; a design that was not evaluated has no CVs.
// Names, the formula and the dosage unit are HTML-escaped; `timeUnit` is a reportTimeUnit.
QString reportHtml(const designRecord &record, int timeUnit, const QString &dosageUnit);
