// The three input checks of a design record.
#include "design/designrecord.h"

#include <cmath>

namespace {

// Non-finite values fail both bounds: "nan" and "inf" typed into a field parse as numbers.
bool atLeastZero(double v) { return std::isfinite(v) && v >= 0.0; }
bool aboveZero(double v) { return std::isfinite(v) && v > 0.0; }

// The verdict of a check that reports only its last problem.
class problems
{
public:
    void report(const QString &text)
    {
        lastText = text;
        found = true;
    }
    QString lastText;
    bool found = false;
};

// One per-dose test: the dose's entry of `values` must pass `passes`, else `text`.
struct doseValueTest
{
    const QVector<double> *values;
    bool (*passes)(double);
    const char *text;
};

// The count test (every vector as long as the first, the first not empty), then the doses from index 0.
// The first failing value ends the test, unless every dose and every test is to run.
void testDoses(const QVector<const QVector<double> *> &sameLength, const char *countText,
               const QVector<doseValueTest> &valueTests, bool scanEveryDose, problems &found)
{
    const int doses = sameLength.first()->size();
    bool countHolds = doses > 0;
    for (const QVector<double> *v : sameLength)
        countHolds = countHolds && v->size() == doses;
    if (!countHolds) {
        found.report(QString::fromLatin1(countText));
        return;
    }
    for (int i = 0; i < doses; ++i) {
        for (const doseValueTest &test : valueTests) {
            if (test.passes(test.values->at(i)))
                continue;
            found.report(QString::fromLatin1(test.text));
            if (!scanEveryDose)
                return;
        }
    }
}

void testWindows(const opt_constrains &c, problems &found)
{
    const QString badBins = QStringLiteral("The observation time bin has not been set properly.");
    if (c.windowStarts.isEmpty() || c.windowEnds.size() != c.windowStarts.size()) {
        found.report(badBins);
        return;
    }
    for (int i = 0; i < c.windowStarts.size(); ++i) {
        if (!atLeastZero(c.windowStarts[i])) {
            found.report(QStringLiteral("The observation time bin start has not been set properly."));
            return;
        }
        if (!atLeastZero(c.windowEnds[i])) {
            found.report(QStringLiteral("The observation time bin end has not been set properly."));
            return;
        }
        // A reversed window would leave the candidate time grid empty or wrong.
        if (c.windowStarts[i] > c.windowEnds[i]) {
            found.report(badBins);
            return;
        }
    }
}

void testObservationTimes(const QVector<double> &times, problems &found)
{
    const QString badSchedule = QStringLiteral("The observation schedule has not been set properly.");
    if (times.isEmpty()) {
        found.report(badSchedule);
        return;
    }
    for (double t : times) {
        if (!atLeastZero(t)) {
            found.report(badSchedule);
            return;
        }
    }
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

// Runs the mode's dose test and its time test on constraints in use.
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
    QVector<doseValueTest> valueTests;
    if (c.optimizeDoses) {
        sameLength = {&c.maxDoses, &c.minDoses, &d.doseTimes};
        valueTests = {{&c.maxDoses, aboveZero, maxDoseText}, {&c.minDoses, atLeastZero, minDoseText}};
    } else {
        sameLength = {&d.doseTimes, &d.doseAmounts};
        valueTests = {{&d.doseTimes, atLeastZero, doseTimeText}};
    }
    if (infusion) {
        sameLength << &d.infusionDurations;
        valueTests << doseValueTest{&d.infusionDurations, atLeastZero, durationText};
    }
    if (c.optimizeDoses)
        valueTests << doseValueTest{&d.doseTimes, atLeastZero, boundDoseTimeText};
    else
        valueTests << doseValueTest{&d.doseAmounts, atLeastZero, amountText};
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

QString designRecord::checkSchedule()
{
    scheduleValid = true;
    if (models.isEmpty())
        return QString();

    problems found;
    for (const model &m : qAsConst(models)) {
        const bool infusion = m.route == routeInfusion;
        testSchedule(infusion, inUse(constraints, infusion), found);
    }

    scheduleValid = !found.found;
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
