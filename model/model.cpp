// Defaults of the model record and the rate constants that stand in for absent parameter groups.
#include "model/model.h"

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
