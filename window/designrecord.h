// One study design of the window's design list, with the three input checks run when a step is left.
#pragma once

#include "design/optconstrains.h"
#include "model/model.h"

#include <QString>
#include <QVector>

#include <functional>

// Measurements typed into the step-2 data tab; a missing measurement is NaN.
class observedData
{
public:
    QVector<double> pkTimes;
    QVector<double> pkValues;
    QVector<double> pdTimes;
    QVector<double> pdValues;
};

// Everything that describes one design: model, parameter sets, constraints with the design, name and verdicts.
class designRecord
{
public:
    // Each check sets its flag and tells the user the (last) problem found in a modal message box.
    void checkModels();
    void checkParameters();
    // Also empties the schedule vectors that the chosen optimisation mode does not use, even on failure.
    void checkSchedule();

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

// Shows the text of a check in a message box without title or parent. Tests install their own function
// to read the texts; installing an empty function restores the real box. Returns the function replaced.
using checkMessageFunction = std::function<void(const QString &text)>;
checkMessageFunction setCheckMessageFunction(checkMessageFunction show);
// The box of the checks, which the window's other messages about the user's input and runs share.
void showCheckMessage(const QString &text);
