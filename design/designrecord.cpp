// The three input checks of a design record.
#include "design/designrecord.h"

#include <cmath>

namespace {

// Non-finite values fail both bounds: "nan" and "inf" typed into a field parse as numbers.
bool atLeastZero(double v) { return std::isfinite(v) && v >= 0.0; }
bool aboveZero(double v) { return std::isfinite(v) && v > 0.0; }

// The verdict of a check that reports only its last problem, with where that problem lies.
class problems
{
public:
    void report(const QString &text, const scheduleFault &where = scheduleFault())
    {
        lastText = text;
        lastFault = where;
        found = true;
    }
    QString lastText;
    scheduleFault lastFault;
    bool found = false;
};

using rule = scheduleFault::rule;

bool holds(rule r, const QVector<double> &values, const QVector<double> *limit, int i)
{
    switch (r) {
    case rule::atLeastZero:
        return atLeastZero(values[i]);
    case rule::aboveZero:
        return aboveZero(values[i]);
    case rule::notAbove:
        // A value that is not a number fails a test of its own.
        return !(values[i] > limit->at(i));
    case rule::count:
        break;
    }
    return false;
}

// One per-entry test: entry i of `values` must keep `kept` (not above entry i of `limit`), else `text`.
struct valueTest
{
    const QVector<double> *values;
    rule kept;
    const char *text;
    const QVector<double> *limit = nullptr;
};

// Runs the tests on entry i in their order; false, with the failure reported, when one fails. Every test runs when
// `everyTest`, and the last failure is reported.
bool entryHolds(const QVector<valueTest> &tests, int i, bool everyTest, problems &found)
{
    bool held = true;
    for (const valueTest &test : tests) {
        if (holds(test.kept, *test.values, test.limit, i))
            continue;
        found.report(QString::fromLatin1(test.text), {test.kept, test.values, i, test.limit});
        held = false;
        if (!everyTest)
            break;
    }
    return held;
}

// The count test (every vector as long as the first, the first not empty), then the doses from index 0.
// The first failing value ends the test, unless every dose and every test is to run.
void testDoses(const QVector<const QVector<double> *> &sameLength, const char *countText,
               const QVector<valueTest> &valueTests, bool scanEveryDose, problems &found)
{
    const int doses = sameLength.first()->size();
    bool countHolds = doses > 0;
    for (const QVector<double> *v : sameLength)
        countHolds = countHolds && v->size() == doses;
    if (!countHolds) {
        found.report(QString::fromLatin1(countText));
        return;
    }
    for (int i = 0; i < doses; ++i)
        if (!entryHolds(valueTests, i, scanEveryDose, found) && !scanEveryDose)
            return;
}

void testWindows(const opt_constrains &c, problems &found)
{
    const char *badBins = "The observation time bin has not been set properly.";
    if (c.windowStarts.isEmpty() || c.windowEnds.size() != c.windowStarts.size()) {
        found.report(QString::fromLatin1(badBins));
        return;
    }
    // A reversed window would leave the candidate time grid empty or wrong.
    const QVector<valueTest> tests = {
            {&c.windowStarts, rule::atLeastZero, "The observation time bin start has not been set properly."},
            {&c.windowEnds, rule::atLeastZero, "The observation time bin end has not been set properly."},
            {&c.windowStarts, rule::notAbove, badBins, &c.windowEnds}};
    for (int i = 0; i < c.windowStarts.size(); ++i)
        if (!entryHolds(tests, i, false, found))
            return;
}

void testObservationTimes(const QVector<double> &times, problems &found)
{
    const char *badSchedule = "The observation schedule has not been set properly.";
    if (times.isEmpty()) {
        found.report(QString::fromLatin1(badSchedule));
        return;
    }
    const QVector<valueTest> tests = {{&times, rule::atLeastZero, badSchedule}};
    for (int i = 0; i < times.size(); ++i)
        if (!entryHolds(tests, i, false, found))
            return;
}

// The constraints without the schedule vectors that the mode leaves unused.
opt_constrains inUse(opt_constrains c, bool infusion)
{
    experimentDesign &d = c.design;
    if (c.optimizeTimes) {
        d.observationTimes.clear();
    } else {
        c.windowStarts.clear();
        c.windowEnds.clear();
    }
    if (c.optimizeDoses) {
        d.doseAmounts.clear();
    } else {
        c.minDoses.clear();
        c.maxDoses.clear();
    }
    if (!infusion)
        d.infusionDurations.clear();
    return c;
}

// Runs the mode's dose test and its time test; they read only the vectors that the mode uses.
void testSchedule(bool infusion, const opt_constrains &c, problems &found)
{
    const experimentDesign &d = c.design;
    const char *maxDoseText = "Maximum dose amount has not been set properly.";
    const char *minDoseText = "Minimum dose amount has not been set properly.";
    const char *durationText = "Infusion duration has not been set properly.";
    const char *boundDoseTimeText = "Dosing time has not been set properly.";
    const char *doseTimeText = "The dosing time has not been set properly.";
    const char *amountText = "Dosage has not been set properly.";
    const char *boundsText = "The upper and lower bounds of the dosing amoount has not been set properly.";
    const char *scheduleText = "The dosing schedule has not been set properly.";

    // Every mode tests each dose vector it uses with the same test and text: the amounts or, in a dose search, their
    // bounds, the durations on the infusion route, and the dose times. Only the texts of the count and of the dose
    // times tell a search from a given schedule.
    QVector<const QVector<double> *> sameLength;
    QVector<valueTest> valueTests;
    if (c.optimizeDoses) {
        sameLength = {&c.maxDoses, &c.minDoses, &d.doseTimes};
        // Reversed bounds would lay the dose levels from the maximum up to the minimum.
        valueTests = {{&c.maxDoses, rule::aboveZero, maxDoseText},
                      {&c.minDoses, rule::atLeastZero, minDoseText},
                      {&c.minDoses, rule::notAbove, boundsText, &c.maxDoses}};
    } else {
        sameLength = {&d.doseTimes, &d.doseAmounts};
        valueTests = {{&d.doseTimes, rule::atLeastZero, doseTimeText}};
    }
    if (infusion) {
        sameLength << &d.infusionDurations;
        valueTests << valueTest{&d.infusionDurations, rule::atLeastZero, durationText};
    }
    if (c.optimizeDoses)
        valueTests << valueTest{&d.doseTimes, rule::atLeastZero, boundDoseTimeText};
    else
        valueTests << valueTest{&d.doseAmounts, rule::atLeastZero, amountText};
    // Two modes report the last failure among all doses rather than the first.
    const bool scanEveryDose = c.optimizeDoses ? infusion && c.optimizeTimes : !infusion && !c.optimizeTimes;
    testDoses(sameLength, c.optimizeDoses ? boundsText : scheduleText, valueTests, scanEveryDose, found);

    if (c.optimizeTimes)
        testWindows(c, found);
    else
        testObservationTimes(d.observationTimes, found);
}

} // namespace

QStringList designRecord::checkModels()
{
    modelsValid = !models.isEmpty();
    QStringList texts;
    for (const model &m : qAsConst(models)) {
        // Value 0 of each choice is the prompt item of its step-1 combo box.
        const char *text = m.route == routeNone    ? "Administration Route has not been selected."
                           : m.pkModel == pkNone   ? "PK Model has not been selected."
                           : m.pdModel == 0        ? "PD Model has not been selected."
                                                   : nullptr;
        if (text) {
            modelsValid = false;
            texts << QString::fromLatin1(text);
        }
    }
    return texts;
}

QString designRecord::checkParameters()
{
    problems found;
    // Without a model the check fails, with no text unless a parameter problem gives it one.
    if (models.isEmpty())
        found.found = true;

    const struct
    {
        parameterGroup parameters::*group;
        const char *text;
    } groups[] = {{&parameters::administration, "Administration parameters have problems"},
                  {&parameters::pk, "PK parameters have problems"},
                  {&parameters::effectCompartment, "EC parameters have problems"},
                  {&parameters::pd, "PD parameters have problems"}};

    for (const parameters &set : qAsConst(parameterSets)) {
        for (const auto &g : groups) {
            const parameterGroup &group = set.*g.group;
            if (group.names.size() != group.values.size()) {
                found.report(QString::fromLatin1(g.text));
                continue;
            }
            for (int i = 0; i < group.values.size(); ++i) {
                if (group.values[i] == 0.0 || !std::isfinite(group.values[i])) {
                    found.report(group.names[i] + QStringLiteral("parameter has a problem"));
                    break;
                }
            }
        }
    }
    for (const model &m : qAsConst(models)) {
        if (!acceptableProportionalSd(m.pkPropSd) || !acceptableAdditiveSd(m.pkAddSd)
            || !acceptableAdditiveSd(m.pdAddSd) || !acceptableProportionalSd(m.pdPropSd))
            found.report(QStringLiteral("The residual errors are not set properly."));
    }

    parametersValid = !found.found;
    return found.lastText;
}

QString designRecord::checkSchedule(scheduleFault *at)
{
    scheduleValid = true;
    if (models.isEmpty())
        return QString();

    // The tests read only the vectors of the mode, so the record's own constraints serve and the fault points
    // into them.
    problems found;
    for (const model &m : qAsConst(models))
        testSchedule(m.route == routeInfusion, constraints, found);

    scheduleValid = !found.found;
    if (at)
        *at = found.lastFault;
    return found.lastText;
}

opt_constrains designRecord::constraintsInUse() const
{
    return inUse(constraints, !models.isEmpty() && models[0].route == routeInfusion);
}

bool acceptableAdditiveSd(double sd)
{
    return aboveZero(sd);
}

bool acceptableProportionalSd(double sd)
{
    return atLeastZero(sd);
}
