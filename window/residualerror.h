// The residual error model of one kind of measurement (concentration or effect), derived from its measurement
// error and its limit of quantification (LOQ).
#pragma once

// Residual SD = proportional (a fraction) · |prediction| + additive (the measurement's unit).
struct residualSd
{
    double proportional;
    double additive;
};

// An error in percent of the measurement is proportional, and the LOQ is then the additive SD. An absolute
// error is additive and competes with the LOQ: the larger of the two above the floor wins (the error on a tie).
// No additive SD is below the floor 2^-13, the fourth root of the machine epsilon.
residualSd residualSdFrom(double measurementError, double loq, bool percent);
