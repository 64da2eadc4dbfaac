// Studies whose Fisher information no unit of time or effect and no assay error of the effect may make costly or
// refused: a turnover and receptor occupancies on Michaelis-Menten or three-compartment PK, a long Michaelis-Menten
// study and a fast absorption, each buildable in hours or in seconds and at any additive SD of the effect.
#pragma once

#include "model/experimentdesign.h"
#include "model/model.h"
#include "tests/fixtures.h"

#include <QVector>

#include <algorithm>
#include <limits>

enum class unitStudy {
    turnoverOnMichaelisMenten,
    receptorOnMichaelisMenten,
    receptorOnThreeCompartmentsKon1,
    receptorOnThreeCompartmentsKon10,
    receptorOnThreeCompartmentsKon1000,
    michaelisMentenNinetyDays,
    threeCompartmentsFastAbsorption
};

struct unitStudyCase
{
    model m;
    parameters p;
    experimentDesign d;
};

// The last two studies have PK alone.
inline bool hasEffect(unitStudy which)
{
    return which < unitStudy::michaelisMentenNinetyDays;
}

// `hoursPerUnit` is the length of the study's time unit in hours (1, or 1/3600 for seconds): every rate, clearance and
// Vm is multiplied by it and every time divided. PK residual error 10 % + 0.01 mg/L; the effect's 5 % + pdAddSd.
// Samples after `lastHour` are left out, where a sanitizer build cannot afford the whole study.
inline unitStudyCase unitStudyOf(unitStudy which, double pdAddSd, double hoursPerUnit,
                                 double lastHour = std::numeric_limits<double>::infinity())
{
    const double k = hoursPerUnit;
    unitStudyCase c;
    double dose = 100.0;
    QVector<double> hours;
    // Oral Michaelis-Menten PK: ka 0.8 /h, V 20 L, Vm 200 mg/h, Km 10 mg.
    const auto michaelisMenten = [&](pdModelFunction pd) {
        c.m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pd);
        dose = 300.0;
        hours = {1, 2, 4, 8, 12, 24, 48, 72, 96};
        return parameterSet(0.8 * k, {20, 200 * k, 10}, 0.0);
    };
    // Oral three-compartment PK: ka 1 /h, V1 10, V2 20, V3 30 L, CL 2, Q1 5, Q2 2 L/h.
    const auto threeCompartments = [&](double ka, pdModelFunction pd) {
        c.m = pkPdModel(routeExtravascular, pkThreeCompartment, false, pd);
        return parameterSet(ka * k, {10, 20, 30, 2 * k, 5 * k, 2 * k}, 0.0);
    };
    // KON (L/mg/h), KOFF 0.1 /h.
    const auto receptorOnThree = [&](double kon, double last) {
        c.p = threeCompartments(1.0, nullptr);
        makeReceptorOccupancy(c.m);
        c.p.pd = group({kon * k, 0.1 * k});
        hours = {0.5, 1, 2, 4, 8, 24, 48, 96, 168, 240, 300};
        if (last > 300)
            hours << 480 << last;
    };
    switch (which) {
    case unitStudy::turnoverOnMichaelisMenten:
        // dE/dt = KIN·C − KOUT·E from 0: KIN 2 /h per mg/L, KOUT 0.2 /h.
        c.p = michaelisMenten(nullptr);
        setPd(c.m, nullptr, nullptr, true);
        c.m.userFormula = true;
        c.m.pdKind = "PD model given by an ODE with an Initial Condition";
        c.m.pdFormula = formulaParser("KIN*C-KOUT*E");
        c.m.pdFormula.parse();
        c.m.pdInitialFormula = formulaParser("0");
        c.m.pdInitialFormula.parse();
        c.p.pd = group({2 * k, 0.2 * k});
        break;
    case unitStudy::receptorOnMichaelisMenten:
        // KON 100 L/mg/h, KOFF 0.05 /h.
        c.p = michaelisMenten(nullptr);
        makeReceptorOccupancy(c.m);
        c.p.pd = group({100 * k, 0.05 * k});
        break;
    case unitStudy::receptorOnThreeCompartmentsKon1:
        receptorOnThree(1, 720);
        break;
    case unitStudy::receptorOnThreeCompartmentsKon10:
        receptorOnThree(10, 720);
        break;
    case unitStudy::receptorOnThreeCompartmentsKon1000:
        receptorOnThree(1000, 300);
        break;
    case unitStudy::michaelisMentenNinetyDays:
        // ka 0.05 /h, V 10 L, Vm 2 mg/h, Km 20 mg, sampled to 90 days.
        c.m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pdNone);
        c.p = parameterSet(0.05 * k, {10, 2 * k, 20}, 0.0);
        hours = {1, 6, 24, 72, 168, 336, 720, 1440, 2160};
        break;
    case unitStudy::threeCompartmentsFastAbsorption:
        // ka 1000 /h, sampled to 1500 h.
        c.p = threeCompartments(1000.0, pdNone);
        hours = {0.01, 0.1, 1, 4, 12, 24, 72, 168, 500, 1000, 1500};
        break;
    }
    setResidualError(c.m, 0.1, 0.01, hasEffect(which) ? 0.05 : 0.0, pdAddSd);
    hours.erase(std::remove_if(hours.begin(), hours.end(), [&](double t) { return t > lastHour; }), hours.end());
    for (double &t : hours)
        t /= k;
    c.d = singleDose(dose, hours);
    return c;
}
