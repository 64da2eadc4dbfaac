// Design records as step 5 receives them after a run: valid input, the design evaluated by the engine.
#pragma once

#include "tests/fixtures.h"
#include "tests/results/reportrecords.h"
#include "design/designrecord.h"

#include <QComboBox>

// Evaluates the record's design by the optimizer's final evaluation (no search), as a run with step 3's
// "evaluation only" does, and stores the result as the run driver does.
inline void evaluate(designRecord &r)
{
    designOptimizer optimizer;
    optimizer.run(r.models[0], r.parameterSets, r.constraints);
    r.constraints.design = optimizer.result;
    r.constraints.design.evaluated = true;
}

// Set 0 holds the guesses; set i > 0 scales every guess by 1 + 0.1 i, so the curves of a robust design differ.
inline QVector<parameters> robustSets(const parameters &guesses, int count)
{
    QVector<parameters> sets(count, guesses);
    for (int i = 1; i < count; ++i)
        for (parameterGroup *group : sets[i].groups())
            for (double &v : group->values)
                v *= 1.0 + 0.1 * i;
    return sets;
}

// A record whose three checks passed: `m` with the residual error the window starts with on the PD side
// (proportional 0, additive 10), the sets and the design.
inline designRecord validRecord(const QString &name, model m, const QVector<parameters> &sets,
                                const experimentDesign &design)
{
    setResidualError(m, 0.1, 0.05, 0.0, 10.0);
    designRecord r;
    r.name = name;
    r.models = {m};
    r.parameterSets = sets;
    r.constraints.design = design;
    r.modelsValid = r.parametersValid = r.scheduleValid = true;
    return r;
}

// Oral one-compartment study with an Emax effect, ka (1/h); V (L), CL (L/h); EC50 (mg/L), EMAX: 100 mg at 0 h,
// samples in time order as the window stores them (h).
inline designRecord oralRecord(const QString &name, int sets)
{
    parameters p;
    p.administration = namedGroup({"ka"}, {1.2});
    p.pk = namedGroup({"V", "CL"}, {10, 2});
    p.pd = namedGroup({"EC50", "EMAX"}, {4, 80});
    return validRecord(name, pkPdModel(routeExtravascular, pkOneCompartment, false, pdEmax), robustSets(p, sets),
                       singleDose(100, {0.5, 1, 2, 4, 8}));
}

// Two-compartment infusion study seen through an effect compartment, V1, V2 (L), CL, Q1 (L/h); ke0 (1/h);
// EC50 (mg/L), EMAX: two infusions of 1 and 2 h.
inline designRecord infusionRecord(const QString &name)
{
    parameters p;
    p.pk = namedGroup({"V1", "V2", "CL", "Q1"}, {10, 30, 4, 6});
    p.effectCompartment = namedGroup({"ke0"}, {0.7});
    p.pd = namedGroup({"EC50", "EMAX"}, {2, 60});
    return validRecord(name, pkPdModel(routeInfusion, pkTwoCompartment, true, pdEmax), {p},
                       scheduleOf({0, 12}, {1, 2}, {100, 50}, {0.5, 1, 2, 4, 8, 13, 16, 24}));
}

inline designRecord evaluated(designRecord r)
{
    evaluate(r);
    return r;
}

// The design list as the run driver fills it after a run: one item per record, then the current one chosen.
inline void fillDesignList(QComboBox *list, int records, int current)
{
    list->clear();
    for (int i = 0; i < records; ++i)
        list->addItem(QString("Design %1:").arg(i));
    list->setCurrentIndex(current);
}
