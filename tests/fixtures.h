// Builders of parameter sets, models, schedules and search constraints shared by the tests and the benchmarks.
#pragma once

#include "design/designoptimizer.h"
#include "model/experimentdesign.h"
#include "model/model.h"
#include "model/pdfunctions.h"

#include <QVector>

#include <random>

inline parameterGroup group(const QVector<double> &values, const QVector<bool> &interested)
{
    parameterGroup g;
    g.count = values.size();
    g.values = values;
    g.interested = interested;
    return g;
}

// Every parameter of interest.
inline parameterGroup group(const QVector<double> &values)
{
    return group(values, QVector<bool>(values.size(), true));
}

// ka (1/h) <= 0 leaves out the administration group (i.v. routes) and ke0 (1/h) <= 0 the effect compartment: the
// model then uses defaultRateConstant for them. pk and pd in the model's own order.
inline parameters parameterSet(double ka, const QVector<double> &pk, double ke0, const QVector<double> &pd = {})
{
    parameters p;
    if (ka > 0)
        p.administration = group({ka});
    p.pk = group(pk);
    if (ke0 > 0)
        p.effectCompartment = group({ke0});
    p.pd = group(pd);
    return p;
}

// PK model `number` (pkModelNumber) with its state count, integrated for models 3 to 6; no route, no PD part.
inline model pkModelOf(int number)
{
    static const int states[] = {0, 3, 4, 5, 3, 4, 5, 3};
    model m;
    m.pkModel = number;
    m.pkStates = states[number];
    m.pkOde = number >= pkThreeCompartment && number <= pkThreeCompartmentMm;
    return m;
}

// A one-state PD part starting at 0: the direct effect f, or with pdOde the rate dE/dt and its derivative by E.
inline void setPd(model &m, pdModelFunction f, pdDerivativeFunction derivative = nullptr, bool pdOde = false)
{
    m.pdStates = 1;
    m.pdInitial = {0.0};
    m.pdFunction = f;
    m.pdDerivative = derivative;
    m.pdOde = pdOde;
}

// PK model `number` by `route` with the direct effect `pd`, seen through an effect compartment if asked.
inline model pkPdModel(int route, int number, bool effectCompartment, pdModelFunction pd)
{
    model m = pkModelOf(number);
    m.route = route;
    m.effectCompartment = effectCompartment;
    setPd(m, pd);
    return m;
}

// dE/dt = KON·C·(100 − E) − KOFF·E with its analytic derivative by E.
inline void makeReceptorOccupancy(model &m)
{
    setPd(m, pdReceptorOccupancy, pdReceptorOccupancyDerivative, true);
}

// Proportional and additive standard deviations of the concentration (mg/L) and of the effect.
inline void setResidualError(model &m, double pkProp, double pkAdd, double pdProp, double pdAdd)
{
    m.pkPropSd = pkProp;
    m.pkAddSd = pkAdd;
    m.pdPropSd = pdProp;
    m.pdAddSd = pdAdd;
}

// One-compartment model with first-order absorption and the linear effect E = SLOPE · C: ka (1/h), V (L), CL (L/h),
// SLOPE.
inline model oralLinearModel()
{
    model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdLinear);
    setResidualError(m, 0.1, 0.05, 0.15, 0.2);
    return m;
}

// One-compartment model with first-order absorption and no PD part: ka (1/h), V (L), CL (L/h). Residual error
// 10 % proportional plus 0.05 mg/L additive on the concentration; the effect, always 0, has standard deviation 1.
inline model oralOneCompartmentModel()
{
    model m = pkPdModel(routeExtravascular, pkOneCompartment, false, pdNone);
    m.pdKind = QStringLiteral("Only PK (no PD model)");
    setResidualError(m, 0.1, 0.05, 0.0, 1.0);
    return m;
}

// A study of that model: ka 4.298 /h, V 4.6508 L, CL 0.27365 L/h; volumes, clearances and the dose are multiplied by
// `unitScale` (1000 for mL and µg in place of L and mg), which leaves every concentration as it is.
inline parameters oralOneCompartmentGuesses(double unitScale = 1.0)
{
    return parameterSet(4.298, {4.6508 * unitScale, 0.27365 * unitScale}, 0.0);
}

// Doses at `doseTimes` (h) of `amounts` (mg), each given over its duration (h; 0 for a bolus or an oral dose),
// observed at `observations` (h).
inline experimentDesign scheduleOf(const QVector<double> &doseTimes, const QVector<double> &durations,
                                   const QVector<double> &amounts, const QVector<double> &observations)
{
    experimentDesign d;
    d.doseTimes = doseTimes;
    d.infusionDurations = durations;
    d.doseAmounts = amounts;
    d.observationTimes = observations;
    return d;
}

// One dose of `amount` mg at time 0, bolus or oral, observed at `observations` (h).
inline experimentDesign singleDose(double amount, const QVector<double> &observations)
{
    return scheduleOf({0.0}, {0.0}, {amount}, observations);
}

// `count` times `step` h apart, the first at `step`.
inline QVector<double> evenTimes(int count, double step)
{
    QVector<double> times;
    for (int i = 1; i <= count; ++i)
        times.append(i * step);
    return times;
}

// Lets the search choose `numObs` of `gridPoints` times spread evenly over 0 to `windowEnd` h.
inline void searchTimes(opt_constrains &c, double windowEnd, int gridPoints, int numObs)
{
    c.windowStarts = {0.0};
    c.windowEnds = {windowEnd};
    c.buildTimeGrid(gridPoints, 0.0);
    c.numObs = numObs;
    c.optimizeTimes = true;
}

// Grid tables of sensitivities uniform in [−2, 2] and standard deviations uniform in [0.1, 1] for `sets` parameter
// sets of p parameters on G grid times, the same for every run with the same seed.
inline void fillRandomTables(designOptimizer &o, int sets, int p, int G, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> sensitivity(-2.0, 2.0);
    std::uniform_real_distribution<double> deviation(0.1, 1.0);
    o.gridSensitivities = QVector<QVector<QVector<double>>>(sets, QVector<QVector<double>>(p, QVector<double>(2 * G)));
    o.gridSigma = QVector<QVector<double>>(sets, QVector<double>(2 * G));
    for (int s = 0; s < sets; ++s) {
        for (QVector<double> &row : o.gridSensitivities[s])
            for (double &x : row)
                x = sensitivity(engine);
        for (double &x : o.gridSigma[s])
            x = deviation(engine);
    }
}

// `count` candidates of n grid indices below G, drawn uniformly.
inline QVector<QVector<int>> randomCandidates(int count, int n, int G, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> index(0, G - 1);
    QVector<QVector<int>> candidates(count, QVector<int>(n));
    for (QVector<int> &candidate : candidates)
        for (int &i : candidate)
            i = index(engine);
    return candidates;
}
