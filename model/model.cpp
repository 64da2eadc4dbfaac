// Defaults of the model record, the names of its user PD parameters and the rate constants that stand in for absent
// parameter groups.
#include "model/model.h"

#include <QSet>

double absorptionRate(const parameters &p)
{
    return p.administration.count == 0 ? defaultRateConstant : p.administration.values[0];
}

double effectCompartmentRate(const parameters &p)
{
    return p.effectCompartment.count == 0 ? defaultRateConstant : p.effectCompartment.values[0];
}

void model::resetDefaults()
{
    route = 0;
    pkModel = 0;
    pdModel = 0;
    effectCompartment = false;
    pkPropSd = 0.1;
    pkAddSd = 1.4901161193847656e-08; // 2^-26
    pdPropSd = 0.0;
    pdAddSd = 10.0;
}

QStringList jointParameterNames(const formulaParser &first, const formulaParser &second)
{
    // The first three variables of a compiled formula are time, concentration and effect.
    QStringList names = first.variables.mid(3);
    // A set keeps the scan linear in the number of names: a formula from a file may hold very many.
    QSet<QString> listed(names.cbegin(), names.cend());
    for (const QString &name : second.variables.mid(3)) {
        if (!listed.contains(name)) {
            listed.insert(name);
            names << name;
        }
    }
    return names;
}

QStringList model::formulaParameterNames() const
{
    return userFormula && pdOde ? jointParameterNames(pdFormula, pdInitialFormula) : pdFormula.variables.mid(3);
}
