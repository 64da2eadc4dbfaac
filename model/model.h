// The PK/PD model with its parameter records, and the simulation of a dosing and observation schedule.
#pragma once

#include "model/formulaparser.h"
#include "model/pdfunctions.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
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

    // The groups in the flat parameter order.
    std::array<parameterGroup *, 4> groups() { return {&administration, &pk, &effectCompartment, &pd}; }
    std::array<const parameterGroup *, 4> groups() const { return {&administration, &pk, &effectCompartment, &pd}; }
};

// The number of parameters of a set in the flat order, the sum of its groups' counts: the rows of its FIM and of the
// parameter tables.
inline int flatParameterCount(const parameters &set)
{
    int count = 0;
    for (const parameterGroup *group : set.groups())
        count += group->count;
    return count;
}

// Values of model::route (the step-1 route combo).
enum administrationRoute { routeNone = 0, routeBolus = 1, routeExtravascular = 2, routeInfusion = 3 };

// Values of model::pkModel (the step-1 PK combo). Models 1 and 2 have a closed form; 3 to 6 are integrated.
enum pkModelNumber {
    pkNone = 0,
    pkOneCompartment = 1,
    pkTwoCompartment = 2,
    pkThreeCompartment = 3,
    pkOneCompartmentMm = 4,
    pkTwoCompartmentMm = 5,
    pkThreeCompartmentMm = 6,
    pkConcentrationIsTime = 7   // no compartments: the central and effect-compartment states are a clock that
                                // reads the absolute time (h), so the concentration is the time and doses leave it
};

// Used when the administration or effect-compartment group has count 0 (1/h).
constexpr double defaultRateConstant = 0.1;

// The parameters that two compiled formulas name, each once: those of `first`, then those of `second` that `first`
// does not name.
QStringList jointParameterNames(const formulaParser &first, const formulaParser &second);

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

    // Predicts the states at the design's observation times for parameter set p; writes eventTimes, volume,
    // state, times, trajectory and the three obs series. The design's times may come in any order: the
    // results follow its observations. An error of the ODE library leaves it as an exception.
    void simulate(const experimentDesign &design, const parameters &p);
    // Zero PK amounts, then pdInitial.
    void buildInitialState();
    // One row of pkStates + pdStates values per relative time (h) of one dosing interval, starting from `state`
    // (reset to zeros when its length is wrong) with the interval's dose amount (mg) or infusion rate (mg/h).
    QVector<double> simulateInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                     QVector<double> &state, const parameters &p);
    // The same by the closed form (PK models 1, 2 and 7 with a direct-effect PD model).
    QVector<double> advanceInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                    QVector<double> state, const parameters &p) const;
    // The same by the ODE module (an ODE PK or PD part).
    QVector<double> integrateInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                      QVector<double> state, const parameters &p) const;

    // The PD group of a user PD model as its compiled formulas name it, each name once: the parameters of the effect
    // or dE/dt formula, then for a user ODE those of E(t=0) that dE/dt does not name. Both formulas read one value
    // per name.
    QStringList formulaParameterNames() const;

    // The PD baseline: the effect at time 0 before any dose.
    double pdInitialValue(const parameters &p) const;
    // The direct effect, or dE/dt of an ODE PD model, at time t since the interval start (h) and concentration C.
    QVector<double> pdEffect(double t, double C, const QVector<double> &E, const parameters &p) const;

    QVector<double> outputTimes() const;
    QVector<double> concentrationSeries() const;
    QVector<double> effectSiteConcentrationSeries() const;
    QVector<double> effectSeries() const;

    QString name;
    int route = 0;       // administrationRoute
    int pkModel = 0;     // pkModelNumber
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
    QVector<double> eventTimes;       // event times of the last simulation (h), the closing one included
    // Residual standard deviation = proportional (a fraction) · |prediction| + additive (mg/L for the concentration,
    // effect units for the effect).
    double pkPropSd = 0.0;
    double pkAddSd = 0.0;
    double pdPropSd = 0.0;
    double pdAddSd = 0.0;
    QVector<double> state;            // PK amounts (mg), then PD states; at the last event after a simulation
    // At each observation time of the last simulation: concentrations (mg/L) and the effect.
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
    QVector<double> times;            // absolute time of each trajectory row (h)
    QVector<double> trajectory;       // row-major, pkStates + pdStates columns per output time
    double volume = 1.0;              // V or V1 (L) of the last simulation; amount / volume = concentration
};
