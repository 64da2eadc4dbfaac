// The residual error model: the standard deviation of one observation from its prediction.
#pragma once

#include <cmath>

// proportional (a fraction) · |prediction| + additive, in the prediction's unit. The magnitude makes an effect below
// zero (a fall from baseline, a negative slope) as precise as its mirror image above.
inline double residualSdAt(double proportional, double additive, double prediction)
{
    return proportional * std::fabs(prediction) + additive;
}
