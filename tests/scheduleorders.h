// The study and the schedule orders of the tests that type one schedule in several orders: the results must not
// depend on the order.
#pragma once

#include "tests/fixtures.h"

#include <QtTest>

// The studies, by name: "oral", "bolus" and "infusion" give one compartment with an Emax effect in closed form;
// "ODE" is oral, with Michaelis-Menten elimination and receptor occupancy, both integrated. ka 1 /h; V 10 L,
// CL 2 L/h or Vm 20 mg/h, Km 5 mg/L; EC50 4 mg/L, EMAX 80 or KON 0.02, KOFF 0.1.
inline model orderStudyModel(const QString &name, parameters &p)
{
    const int route = name == "bolus" ? routeBolus : name == "infusion" ? routeInfusion : routeExtravascular;
    model m;
    if (name == "ODE") {
        m = pkPdModel(route, pkOneCompartmentMm, false, nullptr);
        makeReceptorOccupancy(m);
        p = parameterSet(1.0, {10, 20, 5}, 0.0, {0.02, 0.1});
    } else {
        m = pkPdModel(route, pkOneCompartment, false, pdEmax);
        p = parameterSet(route == routeExtravascular ? 1.0 : 0.0, {10, 2}, 0.0, {4, 80});
    }
    setResidualError(m, 0.1, 0.05, 0.0, 2.0);
    return m;
}

// The schedule in time order: doses at 0 and 12 h of 100 and 50 mg, infused over 1 and 2 h on the infusion
// route, and samples from 0.5 to 24 h.
const QVector<double> orderStudySamples{0.5, 1, 2, 4, 8, 13, 16, 24};
const QVector<double> orderStudyDoseTimes{0, 12};
const QVector<double> orderStudyDurations{1, 2};
const QVector<double> orderStudyAmounts{100, 50};

// The schedule typed in the given orders: entry k of an order is the index, in time order, of the k-th row typed.
inline experimentDesign orderStudySchedule(const QVector<int> &observationOrder, const QVector<int> &doseOrder)
{
    experimentDesign d;
    for (int i : observationOrder)
        d.observationTimes << orderStudySamples[i];
    for (int i : doseOrder) {
        d.doseTimes << orderStudyDoseTimes[i];
        d.infusionDurations << orderStudyDurations[i];
        d.doseAmounts << orderStudyAmounts[i];
    }
    return d;
}

const QVector<int> samplesInTimeOrder{0, 1, 2, 3, 4, 5, 6, 7};
const QVector<int> dosesInTimeOrder{0, 1};

// The studies by name, and the orders other than time order in which the tests type the schedule.
const QStringList orderStudies{"oral", "bolus", "infusion", "ODE"};

struct scheduleOrder
{
    const char *name;
    QVector<int> observations;
    QVector<int> doses;
};

inline QVector<scheduleOrder> scheduleOrders()
{
    return {{"a forgotten sample typed last", {0, 1, 2, 4, 5, 6, 7, 3}, dosesInTimeOrder},
            {"12 h dose typed first", samplesInTimeOrder, {1, 0}},
            {"everything reversed", {7, 6, 5, 4, 3, 2, 1, 0}, {1, 0}}};
}

// Columns "study", "observationOrder" and "doseOrder": every study typed in every order.
inline void addScheduleOrderRows()
{
    QTest::addColumn<QString>("study");
    QTest::addColumn<QVector<int>>("observationOrder");
    QTest::addColumn<QVector<int>>("doseOrder");
    for (const QString &study : orderStudies)
        for (const scheduleOrder &order : scheduleOrders())
            QTest::addRow("%s, %s", qPrintable(study), order.name) << study << order.observations << order.doses;
}
