// Tests of the three input checks of a design record: verdicts, texts, and the vectors a run reads per mode.
#include "design/designrecord.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using recordEdit = std::function<void(designRecord &)>;
// Registers the edit type with Qt's meta-type system so a QTest data column can hold it. Each row
// carries one edit, and the matching test applies it to a fresh record from validRecord before
// running the check.
Q_DECLARE_METATYPE(recordEdit)

namespace {

// Non-finite values are written into fields to show that a check refuses them wherever it reads
// the field. Vectors that the chosen mode does not read may hold them and still pass.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Route codes are passed both to validRecord and to model.route. Rows that use 0 instead stand for
// a route that has not been selected.
constexpr int bolus = 1;
constexpr int infusion = 3;

// A record that passes all three checks: two doses, two windows, two observation times.
designRecord validRecord(int route = infusion, bool optimizeDoses = false, bool optimizeTimes = false)
{
    // The record starts from defaults and only some fields are overridden. The "complete model"
    // and "valid" parameter rows pass, so the default residual SDs pass the parameter check.
    designRecord r;
    model m;
    m.resetDefaults();
    m.route = route;
    m.pkModel = 1;
    m.pdModel = 8;
    // There is one model and one parameter set here. Rows that need two copy index 0 and then
    // alter the copy, so both entries start out equal.
    r.models = {m};

    parameters p;
    p.pk.names = QStringList{"V", "CL"};
    p.pk.values = {10.0, 2.0};
    p.pd.names = QStringList{"EC50", "Emax"};
    // The negative Emax guess is kept on purpose: the "valid, negative guess accepted" row shows
    // that only a zero or non-finite guess fails, not its sign.
    p.pd.values = {1.5, -3.0};
    r.parameterSets = {p};

    opt_constrains &c = r.constraints;
    c.optimizeDoses = optimizeDoses;
    c.optimizeTimes = optimizeTimes;
    // Index 1 pairs a minimum of 1 with a maximum of 50. The rows raise that minimum to 50
    // (passes) and to 60 (fails), showing that a minimum may equal its maximum.
    c.maxDoses = {100.0, 50.0};
    c.minDoses = {0.0, 1.0};
    // The second window runs from 5 to 5 and passes, so a start may equal its end. The row that
    // sets that start to 6 fails with the bin text.
    c.windowStarts = {0.0, 5.0};
    c.windowEnds = {4.0, 5.0};
    c.design.doseTimes = {0.0, 12.0};
    // A duration of 0 and a dose amount of 0 sit at index 1 and pass. Only values below 0 or
    // non-finite values fail these vectors.
    c.design.infusionDurations = {1.0, 0.0};
    c.design.doseAmounts = {10.0, 0.0};
    // An observation time of 0 passes, so time zero is accepted. The failing rows use -0.5 or NaN.
    c.design.observationTimes = {0.0, 2.0};
    return r;
}

// The eight schedule vectors by name.
QVector<std::pair<QString, QVector<double> *>> scheduleVectors(opt_constrains &c)
{
    // The pointers returned here point into c, so callers can write through them or compare them
    // with a fault's pointers. They are valid only while c lives. This order fixes the order of
    // the names that emptiedVectors returns, and the expected lists in
    // constraintsInUsePerMode_data follow that order.
    return {{"observation times", &c.design.observationTimes}, {"dose times", &c.design.doseTimes},
            {"infusion durations", &c.design.infusionDurations}, {"dose amounts", &c.design.doseAmounts},
            {"minimum doses", &c.minDoses}, {"maximum doses", &c.maxDoses},
            {"window starts", &c.windowStarts}, {"window ends", &c.windowEnds}};
}

// c is taken by value, so the function can inspect the temporary that constraintsInUse returns
// without touching the record. The pointers from scheduleVectors point into this local copy, which
// lives until the return.
QStringList emptiedVectors(opt_constrains c)
{
    QStringList names;
    for (const auto &v : scheduleVectors(c))
        if (v.second->isEmpty())
            names << v.first;
    return names;
}

// Where the schedule check put its problem, as "minimum doses[1] not above maximum doses"; "count" for a count.
QString faultText(opt_constrains &c, const scheduleFault &fault)
{
    // Names are found by comparing addresses, so a name is filled only when the fault's pointers
    // point into the same object passed as c. For example, values == &c.minDoses, limit ==
    // &c.maxDoses, index 1 and rule notAbove give "minimum doses[1] not above maximum doses".
    QString values;
    QString limit;
    for (const auto &v : scheduleVectors(c)) {
        if (v.second == fault.values)
            values = v.first;
        if (v.second == fault.limit)
            limit = v.first;
    }
    switch (fault.broken) {
    case scheduleFault::rule::count:
        // A count fault must name no vector and carry a negative index to read as plain "count".
        // If it carries a vector or an index, the text changes and the "count" row fails.
        return values.isEmpty() && fault.index < 0 ? QStringLiteral("count") : QStringLiteral("count with an entry");
    case scheduleFault::rule::atLeastZero:
        return QStringLiteral("%1[%2] at least 0").arg(values).arg(fault.index);
    case scheduleFault::rule::aboveZero:
        return QStringLiteral("%1[%2] above 0").arg(values).arg(fault.index);
    case scheduleFault::rule::notAbove:
        return QStringLiteral("%1[%2] not above %3").arg(values).arg(fault.index).arg(limit);
    }
    // Reached only when the rule is outside the four cases. The empty text then matches none of
    // the expected places.
    return QString();
}

} // namespace

// Each check has a _data slot that builds the rows and a test slot of the same name that runs
// them. QtTest pairs the two by name.
class tst_designrecord : public QObject
{
    Q_OBJECT

private slots:
    void checkModels_data();
    void checkModels();
    void checkParameters_data();
    void checkParameters();
    void constraintsInUsePerMode_data();
    void constraintsInUsePerMode();
    void checkScheduleMessages_data();
    void checkScheduleMessages();
    void checkScheduleFindsTheEntry_data();
    void checkScheduleFindsTheEntry();
    void checkScheduleWithoutModel();
};

void tst_designrecord::checkModels_data()
{
    QTest::addColumn<recordEdit>("edit");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("messages");

    // The rows show at most one message per model, chosen in order. A missing route is reported
    // before a missing PK model, and a missing PK model before a missing PD model.
    QTest::newRow("complete model") << recordEdit([](designRecord &) {}) << true << QStringList();
    // An empty model list gives no message at all, yet the expected verdict is still false.
    QTest::newRow("no model") << recordEdit([](designRecord &r) { r.models.clear(); }) << false << QStringList();
    QTest::newRow("route and PK model missing")
        << recordEdit([](designRecord &r) { r.models[0].route = 0; r.models[0].pkModel = 0; }) << false
        << QStringList{"Administration Route has not been selected."};
    QTest::newRow("both model choices missing")
        << recordEdit([](designRecord &r) { r.models[0].pkModel = 0; r.models[0].pdModel = 0; }) << false
        << QStringList{"PK Model has not been selected."};
    QTest::newRow("PD model missing") << recordEdit([](designRecord &r) { r.models[0].pdModel = 0; }) << false
                                      << QStringList{"PD Model has not been selected."};
    // The first model lacks its PD model. The copy keeps that gap and also loses its route, so it
    // reports the route instead. Messages come in model order, one per model.
    QTest::newRow("two failing models, one box each")
        << recordEdit([](designRecord &r) {
               r.models[0].pdModel = 0;
               r.models << r.models[0];
               r.models[1].route = 0;
           })
        << false << QStringList{"PD Model has not been selected.", "Administration Route has not been selected."};
    QTest::newRow("second model fails")
        << recordEdit([](designRecord &r) { r.models << r.models[0]; r.models[1].pkModel = 0; }) << false
        << QStringList{"PK Model has not been selected."};
}

void tst_designrecord::checkModels()
{
    QFETCH(recordEdit, edit);
    QFETCH(bool, valid);
    QFETCH(QStringList, messages);

    designRecord r = validRecord();
    // The flag is preset to the opposite of the expected verdict, so the last comparison proves
    // that checkModels writes the flag and does not merely leave it.
    r.modelsValid = !valid;
    edit(r);
    QCOMPARE(r.checkModels(), messages);
    QCOMPARE(r.modelsValid, valid);
}

void tst_designrecord::checkParameters_data()
{
    QTest::addColumn<recordEdit>("edit");
    QTest::addColumn<QString>("message"); // empty when the parameters pass

    // Parameter texts join the parameter name directly to "parameter has a problem" with no space,
    // as in "CLparameter has a problem".
    const QString residuals = "The residual errors are not set properly.";
    QTest::newRow("valid, negative guess accepted") << recordEdit([](designRecord &) {}) << QString();
    // Default-constructed groups have no names and no values. The rows show that such empty groups
    // pass rather than counting as a mismatch.
    QTest::newRow("empty groups pass") << recordEdit([](designRecord &r) { r.parameterSets[0] = parameters(); })
                                       << QString();
    QTest::newRow("zero guess") << recordEdit([](designRecord &r) { r.parameterSets[0].pk.values[1] = 0.0; })
                                << "CLparameter has a problem";
    QTest::newRow("NaN guess") << recordEdit([](designRecord &r) { r.parameterSets[0].pd.values[0] = notANumber; })
                               << "EC50parameter has a problem";
    QTest::newRow("infinite guess") << recordEdit([](designRecord &r) { r.parameterSets[0].pk.values[0] = infinity; })
                                    << "Vparameter has a problem";
    // Both PK values are zero, but only V is named: the scan reports the first bad value in a
    // group.
    QTest::newRow("first bad value of a group named")
        << recordEdit([](designRecord &r) { r.parameterSets[0].pk.values = {0.0, 0.0}; }) << "Vparameter has a problem";
    // Each group must have as many names as values. Here the administration group gains a name but
    // no value, which gives a group-level text instead of a parameter name.
    QTest::newRow("administration names and values differ")
        << recordEdit([](designRecord &r) { r.parameterSets[0].administration.names = QStringList{"ka"}; })
        << "Administration parameters have problems";
    QTest::newRow("PK names and values differ")
        << recordEdit([](designRecord &r) { r.parameterSets[0].pk.values << 1.0; }) << "PK parameters have problems";
    QTest::newRow("EC names and values differ")
        << recordEdit([](designRecord &r) { r.parameterSets[0].effectCompartment.values = {0.5}; })
        << "EC parameters have problems";
    QTest::newRow("PD names and values differ")
        << recordEdit([](designRecord &r) { r.parameterSets[0].pd.names.removeLast(); }) << "PD parameters have problems";
    // The bad value sits in a second, copied set. The check reads every set, not only the first.
    QTest::newRow("problem in a random set")
        << recordEdit([](designRecord &r) {
               r.parameterSets << r.parameterSets[0];
               r.parameterSets[1].pd.values[1] = 0.0;
           })
        << "Emaxparameter has a problem";
    QTest::newRow("PK proportional SD below 0") << recordEdit([](designRecord &r) { r.models[0].pkPropSd = -0.1; })
                                                << residuals;
    QTest::newRow("PK additive SD 0") << recordEdit([](designRecord &r) { r.models[0].pkAddSd = 0.0; }) << residuals;
    // The row name says PK only, yet with this PD choice an additive PD SD of 0 still fails.
    QTest::newRow("PD additive SD 0 with PK only")
        << recordEdit([](designRecord &r) { r.models[0].pdModel = 3; r.models[0].pdAddSd = 0.0; }) << residuals;
    QTest::newRow("PD proportional SD below 0") << recordEdit([](designRecord &r) { r.models[0].pdPropSd = -1.0; })
                                                << residuals;
    QTest::newRow("NaN residual SD") << recordEdit([](designRecord &r) { r.models[0].pkPropSd = notANumber; }) << residuals;
    QTest::newRow("infinite residual SD") << recordEdit([](designRecord &r) { r.models[0].pdAddSd = infinity; })
                                          << residuals;
    // Proportional SDs of 0 pass while additive SDs of 0 fail. Proportional SDs must be at least
    // 0, additive SDs above 0.
    QTest::newRow("proportional SDs of 0 pass")
        << recordEdit([](designRecord &r) { r.models[0].pkPropSd = 0.0; r.models[0].pdPropSd = 0.0; }) << QString();
    // A parameter problem and a residual problem are both present. The residual text is returned,
    // so the residual test runs after the parameter scan and its text replaces the earlier one.
    QTest::newRow("two problems, the later reported")
        << recordEdit([](designRecord &r) {
               r.parameterSets[0].pk.values[0] = 0.0;
               r.models[0].pkAddSd = -1.0;
           })
        << residuals;
    // An empty but non-null text is expected here. Because the verdict is compared with isNull, a
    // record without a model gets no text yet is still marked invalid.
    QTest::newRow("no model, no text") << recordEdit([](designRecord &r) { r.models.clear(); }) << "";
    // Without a model, a bad guess is still found and named.
    QTest::newRow("no model, parameter problem reported")
        << recordEdit([](designRecord &r) {
               r.models.clear();
               r.parameterSets[0].pk.values[0] = 0.0;
           })
        << "Vparameter has a problem";
}

void tst_designrecord::checkParameters()
{
    QFETCH(recordEdit, edit);
    QFETCH(QString, message);

    designRecord r = validRecord();
    edit(r);
    QCOMPARE(r.checkParameters(), message);
    // isNull, not isEmpty, separates a pass (null text) from the empty text of the "no model" row,
    // which must still fail.
    QCOMPARE(r.parametersValid, message.isNull());
}

void tst_designrecord::constraintsInUsePerMode_data()
{
    // Each row names the vectors that constraintsInUse leaves empty for one route and one pair of
    // optimisation flags. For example, infusion with doses only empties the dose amounts (they are
    // optimised) and both window vectors (times are fixed). Bolus adds infusion durations, and
    // route 0 empties them too.
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<bool>("times");
    QTest::addColumn<QStringList>("emptied");

    QTest::newRow("infusion, doses and times")
        << infusion << true << true << QStringList{"observation times", "dose amounts"};
    QTest::newRow("infusion, doses")
        << infusion << true << false << QStringList{"dose amounts", "window starts", "window ends"};
    QTest::newRow("infusion, times")
        << infusion << false << true << QStringList{"observation times", "minimum doses", "maximum doses"};
    QTest::newRow("infusion, neither")
        << infusion << false << false << QStringList{"minimum doses", "maximum doses", "window starts", "window ends"};
    QTest::newRow("bolus, doses and times")
        << bolus << true << true << QStringList{"observation times", "infusion durations", "dose amounts"};
    QTest::newRow("bolus, doses")
        << bolus << true << false
        << QStringList{"infusion durations", "dose amounts", "window starts", "window ends"};
    QTest::newRow("bolus, times")
        << bolus << false << true
        << QStringList{"observation times", "infusion durations", "minimum doses", "maximum doses"};
    QTest::newRow("no route, neither")
        << 0 << false << false
        << QStringList{"infusion durations", "minimum doses", "maximum doses", "window starts", "window ends"};
}

// A run reads the vectors of the mode chosen; the record keeps those of the other modes, as typed, and the check
// judges none of them: a value missing there (NaN) lets the schedule pass.
void tst_designrecord::constraintsInUsePerMode()
{
    QFETCH(int, route);
    QFETCH(bool, doses);
    QFETCH(bool, times);
    QFETCH(QStringList, emptied);

    designRecord r = validRecord(route, doses, times);
    // The comparison is between lists, so the order of the names matters as well as which vectors
    // are emptied.
    QCOMPARE(emptiedVectors(r.constraintsInUse()), emptied);
    for (const auto &v : scheduleVectors(r.constraints))
        if (emptied.contains(v.first))
            (*v.second)[1] = notANumber;
    // The schedule still passes, so the check reads only the vectors in use for the mode.
    QVERIFY(r.checkSchedule().isEmpty());
    QVERIFY(r.scheduleValid);
    // Neither constraintsInUse nor checkSchedule may clear the record's own vectors. Every vector
    // must still hold its values after both calls.
    QVERIFY(emptiedVectors(r.constraints).isEmpty());

    // Negative dose times fail every mode's dose test; the record keeps every vector all the same.
    r.constraints.design.doseTimes = {-1.0, -1.0};
    QVERIFY(!r.checkSchedule().isEmpty());
    QVERIFY(!r.scheduleValid);
    QVERIFY(emptiedVectors(r.constraints).isEmpty());
}

void tst_designrecord::checkScheduleMessages_data()
{
    // Rows are grouped by the test they reach. Dose-bound rows set doses, fixed-schedule rows
    // clear it, window rows set times, and observation-time rows clear it.
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<bool>("times");
    QTest::addColumn<recordEdit>("edit");
    QTest::addColumn<QString>("message"); // empty when the schedule passes

    const QString bounds = "The upper and lower bounds of the dosing amoount has not been set properly.";
    const QString maxDose = "Maximum dose amount has not been set properly.";
    const QString minDose = "Minimum dose amount has not been set properly.";
    const QString duration = "Infusion duration has not been set properly.";
    const QString boundDoseTime = "Dosing time has not been set properly.";
    const QString schedule = "The dosing schedule has not been set properly.";
    const QString doseTime = "The dosing time has not been set properly.";
    const QString amount = "Dosage has not been set properly.";
    const QString bins = "The observation time bin has not been set properly.";
    const QString binStart = "The observation time bin start has not been set properly.";
    const QString binEnd = "The observation time bin end has not been set properly.";
    const QString observations = "The observation schedule has not been set properly.";

    // Wraps an edit of the constraints alone into a record edit. f is captured by value because
    // the wrapper is stored in the row and outlives this call.
    auto c = [](std::function<void(opt_constrains &)> f) { return recordEdit([f](designRecord &r) { f(r.constraints); }); };

    // Dose bounds
    QTest::newRow("no maximum doses") << bolus << true << false << c([](opt_constrains &c) { c.maxDoses.clear(); }) << bounds;
    QTest::newRow("fewer minimum doses") << bolus << true << false << c([](opt_constrains &c) { c.minDoses = {0}; }) << bounds;
    QTest::newRow("fewer dose times") << bolus << true << true << c([](opt_constrains &c) { c.design.doseTimes = {0}; }) << bounds;
    QTest::newRow("fewer infusion durations")
        << infusion << true << false << c([](opt_constrains &c) { c.design.infusionDurations = {1}; }) << bounds;
    QTest::newRow("maximum dose 0") << bolus << true << false << c([](opt_constrains &c) { c.maxDoses[1] = 0; }) << maxDose;
    QTest::newRow("maximum dose NaN") << infusion << true << false << c([](opt_constrains &c) { c.maxDoses[0] = notANumber; }) << maxDose;
    QTest::newRow("maximum dose infinite") << bolus << true << false << c([](opt_constrains &c) { c.maxDoses[0] = infinity; }) << maxDose;
    QTest::newRow("minimum dose below 0") << bolus << true << false << c([](opt_constrains &c) { c.minDoses[0] = -1; }) << minDose;
    // A minimum above its maximum reuses the bounds text rather than a text of its own.
    QTest::newRow("minimum above maximum")
        << bolus << true << false << c([](opt_constrains &c) { c.minDoses[1] = 60; }) << bounds;
    QTest::newRow("minimum equal to maximum passes")
        << bolus << true << false << c([](opt_constrains &c) { c.minDoses[1] = 50; }) << QString();
    QTest::newRow("bounds: infusion duration below 0")
        << infusion << true << false << c([](opt_constrains &c) { c.design.infusionDurations[0] = -1; }) << duration;
    QTest::newRow("bounds: dose time below 0")
        << infusion << true << false << c([](opt_constrains &c) { c.design.doseTimes[1] = -1; }) << boundDoseTime;
    // With times fixed, the bad maximum at dose 0 ends the test, and the bad minimum at dose 1
    // goes unreported.
    QTest::newRow("bounds: first failing value ends the test")
        << infusion << true << false << c([](opt_constrains &c) { c.maxDoses[0] = 0; c.minDoses[1] = -1; }) << maxDose;
    // With times optimised too, every dose is scanned and each failure replaces the text, so dose
    // 1's minimum wins.
    QTest::newRow("bounds scanning every dose: the last failure wins")
        << infusion << true << true << c([](opt_constrains &c) { c.maxDoses[0] = 0; c.minDoses[1] = -1; }) << minDose;
    // At dose 1, both the maximum and the dose time fail. The dose-time text wins, so the dose
    // time is tested after the maximum within a dose.
    QTest::newRow("bounds scanning every dose: the last test of a dose wins")
        << infusion << true << true << c([](opt_constrains &c) { c.maxDoses[1] = 0; c.design.doseTimes[1] = -1; })
        << boundDoseTime;

    // Fixed dosing schedule
    QTest::newRow("no dose times") << bolus << false << false << c([](opt_constrains &c) { c.design.doseTimes.clear(); }) << schedule;
    QTest::newRow("fewer dose amounts") << bolus << false << true << c([](opt_constrains &c) { c.design.doseAmounts = {1}; }) << schedule;
    QTest::newRow("infusion: fewer durations")
        << infusion << false << false << c([](opt_constrains &c) { c.design.infusionDurations = {1}; }) << schedule;
    QTest::newRow("dose time below 0") << bolus << false << true << c([](opt_constrains &c) { c.design.doseTimes[0] = -2; }) << doseTime;
    QTest::newRow("dose time NaN") << infusion << false << false << c([](opt_constrains &c) { c.design.doseTimes[1] = notANumber; }) << doseTime;
    QTest::newRow("infusion: duration below 0")
        << infusion << false << false << c([](opt_constrains &c) { c.design.infusionDurations[1] = -1; }) << duration;
    QTest::newRow("infusion, times optimised: amount below 0")
        << infusion << false << true << c([](opt_constrains &c) { c.design.doseAmounts[0] = -1; }) << amount;
    // Evaluation runs the schedule as given: a negative amount there is refused as in every other mode.
    QTest::newRow("infusion, nothing optimised: amount below 0")
        << infusion << false << false << c([](opt_constrains &c) { c.design.doseAmounts[0] = -50; }) << amount;
    QTest::newRow("infusion, nothing optimised: amount NaN")
        << infusion << false << false << c([](opt_constrains &c) { c.design.doseAmounts[1] = notANumber; }) << amount;
    QTest::newRow("bolus, times optimised: amount infinite")
        << bolus << false << true << c([](opt_constrains &c) { c.design.doseAmounts[1] = infinity; }) << amount;
    QTest::newRow("bolus, nothing optimised: amount below 0")
        << bolus << false << false << c([](opt_constrains &c) { c.design.doseAmounts[1] = -50; }) << amount;
    // Dose 0 has a bad amount and dose 1 a bad time. The later dose's text wins.
    QTest::newRow("bolus, nothing optimised: every dose scanned, the last failure wins")
        << bolus << false << false
        << c([](opt_constrains &c) { c.design.doseAmounts[0] = -50; c.design.doseTimes[1] = -1; }) << doseTime;
    // Dose 1 has both a bad time and a bad amount. The amount text wins, so the amount is tested
    // after the time of the same dose.
    QTest::newRow("bolus, nothing optimised: an amount after a bad time of its dose")
        << bolus << false << false
        << c([](opt_constrains &c) { c.design.doseTimes[1] = -1; c.design.doseAmounts[1] = -50; }) << amount;

    // Observation windows
    QTest::newRow("no windows") << bolus << false << true << c([](opt_constrains &c) { c.windowStarts.clear(); }) << bins;
    QTest::newRow("fewer window ends") << bolus << false << true << c([](opt_constrains &c) { c.windowEnds = {4}; }) << bins;
    QTest::newRow("window start below 0") << bolus << false << true << c([](opt_constrains &c) { c.windowStarts[1] = -1; }) << binStart;
    QTest::newRow("window start NaN") << infusion << true << true << c([](opt_constrains &c) { c.windowStarts[0] = notANumber; }) << binStart;
    QTest::newRow("window end below 0") << bolus << false << true << c([](opt_constrains &c) { c.windowEnds[0] = -4; }) << binEnd;
    QTest::newRow("window end infinite") << bolus << true << true << c([](opt_constrains &c) { c.windowEnds[1] = infinity; }) << binEnd;
    // A start after its end gives the general bin text, not the start text.
    QTest::newRow("window start after its end")
        << bolus << false << true << c([](opt_constrains &c) { c.windowStarts[1] = 6; }) << bins;
    // Window 0's bad end stops the window test, so window 1's bad start is never reported.
    QTest::newRow("first failing window ends the test")
        << bolus << false << true << c([](opt_constrains &c) { c.windowEnds[0] = -1; c.windowStarts[1] = -1; }) << binEnd;

    // Observation times
    QTest::newRow("no observation times")
        << bolus << true << false << c([](opt_constrains &c) { c.design.observationTimes.clear(); }) << observations;
    QTest::newRow("observation time below 0")
        << infusion << false << false << c([](opt_constrains &c) { c.design.observationTimes[1] = -0.5; }) << observations;
    QTest::newRow("observation time NaN")
        << bolus << false << false << c([](opt_constrains &c) { c.design.observationTimes[0] = notANumber; }) << observations;

    // Both tests run; the later text is reported.
    QTest::newRow("dose and time problems")
        << bolus << false << false
        << c([](opt_constrains &c) { c.design.doseTimes[0] = -1; c.design.observationTimes.clear(); }) << observations;
    // A second model with a bolus route beside an infusion first model leaves the schedule
    // passing.
    QTest::newRow("two models of different routes")
        << infusion << false << false
        << recordEdit([](designRecord &r) { r.models << r.models[0]; r.models[1].route = bolus; }) << QString();
}

void tst_designrecord::checkScheduleMessages()
{
    QFETCH(int, route);
    QFETCH(bool, doses);
    QFETCH(bool, times);
    QFETCH(recordEdit, edit);
    QFETCH(QString, message);

    designRecord r = validRecord(route, doses, times);
    edit(r);
    QCOMPARE(r.checkSchedule(), message);
    // As with the parameters, a null text means pass and an empty text does not.
    QCOMPARE(r.scheduleValid, message.isNull());
}

void tst_designrecord::checkScheduleFindsTheEntry_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("doses");
    QTest::addColumn<bool>("times");
    QTest::addColumn<recordEdit>("edit");
    // The expected place uses faultText's format: vector name, index and rule.
    QTest::addColumn<QString>("where");

    auto c = [](std::function<void(opt_constrains &)> f) { return recordEdit([f](designRecord &r) { f(r.constraints); }); };
    QTest::newRow("infusion duration of the second dose")
        << infusion << false << false << c([](opt_constrains &c) { c.design.infusionDurations[1] = -2; })
        << "infusion durations[1] at least 0";
    QTest::newRow("maximum dose 0") << bolus << true << false << c([](opt_constrains &c) { c.maxDoses[1] = 0; })
                                    << "maximum doses[1] above 0";
    QTest::newRow("minimum over maximum") << infusion << true << false
                                          << c([](opt_constrains &c) { c.minDoses[1] = 100; c.maxDoses[1] = 10; })
                                          << "minimum doses[1] not above maximum doses";
    // The fault follows the reported text. It ends on dose 1's time, not on the maximum tested
    // earlier for the same dose.
    QTest::newRow("every dose scanned: the last failure")
        << infusion << true << true << c([](opt_constrains &c) { c.maxDoses[1] = 0; c.design.doseTimes[1] = -1; })
        << "dose times[1] at least 0";
    QTest::newRow("window start after its end") << bolus << false << true
                                                << c([](opt_constrains &c) { c.windowStarts[1] = 6; })
                                                << "window starts[1] not above window ends";
    QTest::newRow("window end below 0") << bolus << false << true << c([](opt_constrains &c) { c.windowEnds[0] = -4; })
                                        << "window ends[0] at least 0";
    // The observation fault replaces the earlier dose-time fault, just as the observation text
    // does.
    QTest::newRow("observation time after a dose problem")
        << bolus << false << false
        << c([](opt_constrains &c) { c.design.doseTimes[0] = -1; c.design.observationTimes[1] = -0.5; })
        << "observation times[1] at least 0";
    // One amount against two dose times is a count fault that names neither a vector nor an index.
    QTest::newRow("count") << bolus << false << false << c([](opt_constrains &c) { c.design.doseAmounts = {1}; })
                           << "count";
}

// The check tells where its problem lies, in the record's own vectors, so that the window can point at the cell.
void tst_designrecord::checkScheduleFindsTheEntry()
{
    QFETCH(int, route);
    QFETCH(bool, doses);
    QFETCH(bool, times);
    QFETCH(recordEdit, edit);
    QFETCH(QString, where);

    designRecord r = validRecord(route, doses, times);
    edit(r);
    // The fault is default-constructed here, and checkSchedule fills it through the pointer when
    // it finds a problem.
    scheduleFault fault;
    QVERIFY(!r.checkSchedule(&fault).isEmpty());
    // r.constraints is the same object the check inspected, so faultText's address comparison
    // finds the vectors.
    QCOMPARE(faultText(r.constraints, fault), where);
}

void tst_designrecord::checkScheduleWithoutModel()
{
    // Both doses and times are optimised, so nearly every vector is in use before the models are
    // removed.
    designRecord r = validRecord(bolus, true, true);
    r.models.clear();
    // Without a model the schedule check passes, and it still leaves every vector in place.
    QVERIFY(r.checkSchedule().isEmpty());
    QVERIFY(r.scheduleValid);
    QVERIFY(emptiedVectors(r.constraints).isEmpty());
}

// Runs the test class under a QCoreApplication without GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_designrecord)
#include "tst_designrecord.moc"
