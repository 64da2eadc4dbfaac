// The PK/PD model with its parameter records, and the simulation of a dosing and observation schedule.
#pragma once

#include "model/formulaparser.h"
#include "model/pdfunctions.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class experimentDesign;

// One group of model parameters (administration, PK, effect compartment or PD).
// `count` decides whether the group has a value, not the length of `values`.
class parameterGroup
{
public:
    QStringList names;
    int count = 0;
    QVector<double> values;
    QVector<bool> interested;
};

// One parameter vector of a model; the flat order everywhere is administration, PK, effect compartment, PD.
class parameters
{
public:
    bool flag = false;
    parameterGroup administration;
    parameterGroup pk;
    parameterGroup effectCompartment;
    parameterGroup pd;
};

// Used when the administration or effect-compartment group has count 0 (1/h).
constexpr double defaultRateConstant = 0.1;

// ka, or the default when the route has no absorption parameter.
double absorptionRate(const parameters &p);
// ke0, or the default when no effect compartment is used.
double effectCompartmentRate(const parameters &p);

// State layout: 0 depot, 1 central, 2 effect compartment, 3 and 4 peripheral, then the PD state.
// All PK states are amounts; a concentration is an amount divided by `volume`.
class model
{
public:
    // Residual error, structure and defaults set by the window for a fresh study.
    void resetDefaults();

    void simulate(experimentDesign design, parameters p);
    void buildInitialState();
    QVector<double> simulateInterval(double amountOrRate, double duration, std::vector<double> relativeTimes,
                                     QVector<double> &state, const parameters &p);
    QVector<double> advanceInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                    QVector<double> state, const parameters &p);
    QVector<double> integrateInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                      QVector<double> state, const parameters &p);

    double pdInitialValue(const parameters &p) const;
    QVector<double> pdEffect(double t, double C, const QVector<double> &E, const parameters &p) const;

    QVector<double> outputTimes() const;
    QVector<double> concentrationSeries() const;
    QVector<double> effectSiteConcentrationSeries() const;
    QVector<double> effectSeries() const;

    QString name;
    int route = 0;       // 0 none, 1 i.v. bolus, 2 extra-vascular, 3 i.v. infusion
    int pkModel = 0;     // index of the step-1 PK combo, 0 to 7
    bool pkOde = false;
    bool pdOde = false;
    int pkStates = 0;
    int pdModel = 0;
    int pdStates = 0;
    bool effectCompartment = false;
    QString auxTextA;
    QString pdKind;
    QString auxTextB;
    QVector<double> pdInitial;
    QVector<double> eventTimes;
    double pkPropSd = 0.0;
    double pkAddSd = 0.0;
    double pdPropSd = 0.0;
    double pdAddSd = 0.0;
    QVector<double> state;
    QVector<double> obsEffectSite;
    QVector<double> obsConcentration;
    QVector<double> obsEffect;
    formulaParser pdFormula;
    formulaParser pdInitialFormula;
    QString pdFormulaText;
    bool userFormula = false;
    pdModelFunction pdFunction = nullptr;
    pdDerivativeFunction pdDerivative = nullptr;
    int odeSolver = 0;   // 0 runge_kutta_dopri5, anything else rosenbrock4
    QVector<double> times;
    QVector<double> trajectory;
    double volume = 1.0;
};
