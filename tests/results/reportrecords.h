// Design records with set values for the tests of the report and the result tables: no engine numbers.
#pragma once

#include "tests/fixtures.h"
#include "design/designrecord.h"

#include <QStringList>
#include <QVector>

inline parameterGroup namedGroup(const QStringList &names, const QVector<double> &values,
                                 const QVector<bool> &interested = {})
{
    parameterGroup g;
    g.names = names;
    g.count = names.size();
    g.values = values;
    g.interested = interested.isEmpty() ? QVector<bool>(names.size(), true) : interested;
    return g;
}

// A record of one model with the given structure, parameter set 0 and design, evaluated with these relative errors.
inline designRecord study(int route, int pkModel, bool effectCompartment, const QString &pdFormula,
                          const parameters &guesses, const experimentDesign &design,
                          const QVector<double> &relativeErrors)
{
    designRecord r;
    model m;
    m.route = route;
    m.pkModel = pkModel;
    m.effectCompartment = effectCompartment;
    m.pdFormulaText = pdFormula;
    r.models = {m};
    r.parameterSets = {guesses};
    r.constraints.design = design;
    r.constraints.design.relativeErrors = relativeErrors;
    r.constraints.design.evaluated = true;
    return r;
}

// Oral one-compartment study with an Emax effect: ka (1/h); V (L), CL (L/h); EC50 (mg/L), EMAX. Two doses and
// four samples (h).
inline designRecord oralStudy()
{
    parameters p;
    p.administration = namedGroup({"ka"}, {1.2});
    p.pk = namedGroup({"V", "CL"}, {10, 2});
    p.pd = namedGroup({"EC50", "EMAX"}, {1.5, 80});
    return study(routeExtravascular, pkOneCompartment, false, "EMAX*C/(EC50+C)", p,
                 scheduleOf({0, 12}, {0, 0}, {100, 50}, {0.5, 2, 2.25, 24}), {0.125, 0.2500001, 0.4, 0.05, -0.333});
}

// Two-compartment infusion study with an effect compartment and an inhibitory effect: V1, V2 (L), CL, Q1 (L/h);
// ke0 (1/day); E0, IMAX, IC50 (mg/L). Two infusions and four samples (days).
inline designRecord infusionStudy()
{
    parameters p;
    p.pk = namedGroup({"V1", "V2", "CL", "Q1"}, {10, 30, 4, 6});
    p.effectCompartment = namedGroup({"ke0"}, {0.7});
    p.pd = namedGroup({"E0", "IMAX", "IC50"}, {100, 60, 3});
    return study(routeInfusion, pkTwoCompartment, true, "E0-IMAX*C/(IC50+C)", p,
                 scheduleOf({0, 1.5}, {0.5, 0.5}, {200, 200}, {0.25, 1, 2.5, 7}),
                 {0.1, 0.456, 0.2, 0.35, 1.5, 0.02, 0.3, 0.61});
}
