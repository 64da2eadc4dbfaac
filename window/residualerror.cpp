// The residual error model derived from a measurement error and a limit of quantification.
#include "window/residualerror.h"

#include "design/fourthrootepsilon.h"

residualSd residualSdFrom(double measurementError, double loq, bool percent)
{
    const double floor = fourthRootEpsilon;
    if (percent)
        return {measurementError / 100.0, loq > floor ? loq : floor};
    if (loq > floor && loq > measurementError)
        return {0.0, loq};
    if (measurementError > floor && !(measurementError < loq))
        return {0.0, measurementError};
    return {0.0, floor};
}
