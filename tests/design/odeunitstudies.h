// Studies whose work and Fisher information no unit of time or effect and no assay error of the effect may change:
// a turnover and receptor occupancies on Michaelis-Menten or three-compartment PK, long Michaelis-Menten and
// three-compartment studies by bolus, infusion and mouth, and fast absorptions, each buildable in any unit of time
// and at any additive SD of the effect.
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
    threeCompartmentsFastAbsorption,
    bolusThreeCompartmentsThreeDoses,
    bolusThreeCompartmentsSixMonths,
    infusionThreeCompartmentsFortnightly,
    threeCompartmentsFastAbsorptionToThreeThousandHours
};

struct unitStudyCase
{
    model m;
    parameters p;
    experimentDesign d;
};

inline bool hasEffect(unitStudy which)
{
    return which < unitStudy::michaelisMentenNinetyDays;
}

// The additive SD of the effect at which a study's effect is known most closely (the turnover's effect lies near
// 100, the occupancies' between 0 and 100), 1 for a study without an effect.
inline double smallEffectSd(unitStudy which)
{
    return which == unitStudy::turnoverOnMichaelisMenten ? 0.001 : hasEffect(which) ? 0.05 : 1.0;
}

// `hoursPerUnit` is the length of the study's time unit in hours (1, or 1/3600 for seconds): every rate, clearance and
// Vm is multiplied by it and every time divided. PK residual error 10 % + 0.01 mg/L; the effect's 5 % + pdAddSd.
// Samples after `lastHour` are left out, where a sanitizer build cannot afford the whole study.
inline unitStudyCase unitStudyOf(unitStudy which, double pdAddSd, double hoursPerUnit,
                                 double lastHour = std::numeric_limits<double>::infinity())
{
    const double k = hoursPerUnit;
    unitStudyCase c;
    QVector<double> doseHours = {0};
    QVector<double> durationHours = {0};
    QVector<double> doses = {100};
    QVector<double> hours;
    // Oral Michaelis-Menten PK: ka 0.8 /h, V 20 L, Vm 200 mg/h, Km 10 mg.
    const auto michaelisMenten = [&](pdModelFunction pd) {
        c.m = pkPdModel(routeExtravascular, pkOneCompartmentMm, false, pd);
        doses = {300};
        hours = {1, 2, 4, 8, 12, 24, 48, 72, 96};
        return parameterSet(0.8 * k, {20, 200 * k, 10}, 0.0);
    };
    // Three-compartment PK by `route`: ka (/h, by mouth only), V1 10, V2 20, V3 30 L, CL 2, Q1 5, Q2 2 L/h.
    const auto threeCompartments = [&](int route, double ka, pdModelFunction pd) {
        c.m = pkPdModel(route, pkThreeCompartment, false, pd);
        return parameterSet(ka * k, {10, 20, 30, 2 * k, 5 * k, 2 * k}, 0.0);
    };
    // KON (L/mg/h), KOFF 0.1 /h.
    const auto receptorOnThree = [&](double kon, double last) {
        c.p = threeCompartments(routeExtravascular, 1.0, nullptr);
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
        c.p = threeCompartments(routeExtravascular, 1000.0, pdNone);
        hours = {0.01, 0.1, 1, 4, 12, 24, 72, 168, 500, 1000, 1500};
        break;
    case unitStudy::bolusThreeCompartmentsThreeDoses:
        // 100 mg at 0, 24 and 48 h, sampled to a week.
        c.p = threeCompartments(routeBolus, 0.0, pdNone);
        doseHours = {0, 24, 48};
        durationHours = {0, 0, 0};
        doses = {100, 100, 100};
        hours = {0.5, 2, 8, 23, 26, 47, 50, 72, 96, 168};
        break;
    case unitStudy::bolusThreeCompartmentsSixMonths:
        // A slow disposition: V1 3, V2 3, V3 2 L, CL 0.01, Q1 0.03, Q2 0.01 L/h, sampled to six months.
        c.m = pkPdModel(routeBolus, pkThreeCompartment, false, pdNone);
        c.p = parameterSet(0.0, {3, 3, 2, 0.01 * k, 0.03 * k, 0.01 * k}, 0.0);
        hours = {1, 24, 168, 720, 1440, 2880, 4380};
        break;
    case unitStudy::infusionThreeCompartmentsFortnightly:
        // 100 mg over 1 h every two weeks, four times, sampled to eight weeks.
        c.p = threeCompartments(routeInfusion, 0.0, pdNone);
        doseHours = {0, 336, 672, 1008};
        durationHours = {1, 1, 1, 1};
        doses = {100, 100, 100, 100};
        hours = {1, 12, 168, 335, 337, 671, 673, 1007, 1009, 1176, 1344};
        break;
    case unitStudy::threeCompartmentsFastAbsorptionToThreeThousandHours:
        // ka 1000 /h: the depot is empty within the first minute, long before the first sample.
        c.p = threeCompartments(routeExtravascular, 1000.0, pdNone);
        hours = {1, 24, 168, 3000};
        break;
    }
    setResidualError(c.m, 0.1, 0.01, hasEffect(which) ? 0.05 : 0.0, pdAddSd);
    hours.erase(std::remove_if(hours.begin(), hours.end(), [&](double t) { return t > lastHour; }), hours.end());
    for (QVector<double> *times : {&hours, &doseHours, &durationHours})
        for (double &t : *times)
            t /= k;
    c.d = scheduleOf(doseHours, durationHours, doses, hours);
    return c;
}
