// One study design of the window's design list, with the three input checks run when a step is left.
#pragma once

#include "design/optconstrains.h"
#include "model/model.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Measurements typed into the step-2 data tab; a missing measurement is NaN.
class observedData
{
public:
    QVector<double> pkTimes;
    QVector<double> pkValues;
    QVector<double> pdTimes;
    QVector<double> pdValues;
};

// Where the schedule check found the problem it reports: the entry `index` of the schedule vector `values` breaks
// `broken`; `limit` is the vector whose entry it may not exceed. A count that is wrong names no vector.
struct scheduleFault
{
    enum class rule { count, atLeastZero, aboveZero, notAbove };
    rule broken = rule::count;
    const QVector<double> *values = nullptr;
    int index = -1;
    const QVector<double> *limit = nullptr;
};

// Everything that describes one design: model, parameter sets, constraints with the design, name and verdicts.
class designRecord
{
public:
    // Each check sets its flag and returns what the user is to be told while the flag is down: one text per
    // failing model, or the last problem found among the parameters or in the schedule.
    QStringList checkModels();
    QString checkParameters();
    // Judges the schedule vectors of the chosen optimisation mode only; the others stay as typed. `at`, when given,
    // learns where the problem reported lies, in this record's constraints.
    QString checkSchedule(scheduleFault *at = nullptr);
    // The constraints as a run reads them: the schedule vectors of the other modes, and the infusion durations on
    // another route than the first model's, left empty. The record keeps them, so that the user finds them again
    // when the mode changes back.
    opt_constrains constraintsInUse() const;

    QVector<model> models;
    QVector<parameters> parameterSets;
    opt_constrains constraints;
    QString name;
    bool modelsValid = false;
    bool parametersValid = false;
    bool scheduleValid = false;
    bool reservedFlag = false;
    observedData observed;
};

// The residual SDs a study may run with (model::pkAddSd and the others): an additive SD above 0, since a prediction
// of 0 would otherwise be measured without error; a proportional SD of 0 or more.
bool acceptableAdditiveSd(double sd);
bool acceptableProportionalSd(double sd);
