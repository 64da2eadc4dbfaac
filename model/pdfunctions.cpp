// The built-in pharmacodynamic models; each returns a fresh one-element vector and reads no time.
#include "model/pdfunctions.h"

#include <cmath>

// Values are read by position without a length check: the PD catalogue sizes the group for the model.
// Out-of-domain arithmetic (log of 0, 0/0) gives the IEEE result on purpose; callers pass it on unchanged.

QVector<double> pdNone(double, double, double, QVector<double>)
{
    return {0.0};
}

QVector<double> pdLinear(double, double C, double, QVector<double> values)
{
    return {values.at(0) * C};
}

QVector<double> pdLinearBaseline(double, double C, double, QVector<double> values)
{
    return {values.at(0) * C + values.at(1)};
}

QVector<double> pdLogLinear(double, double C, double, QVector<double> values)
{
    return {values.at(0) * std::log(C)};
}

QVector<double> pdLogLinearBaseline(double, double C, double, QVector<double> values)
{
    return {values.at(0) * std::log(C) + values.at(1)};
}

QVector<double> pdEmaxUnit(double, double C, double, QVector<double> values)
{
    return {C / (values.at(0) + C)};
}

QVector<double> pdEmax(double, double C, double, QVector<double> values)
{
    return {values.at(1) * C / (values.at(0) + C)};
}

QVector<double> pdIc50Imax100(double, double C, double, QVector<double> values)
{
    return {(1.0 - C / (values.at(0) + C)) * 100.0};
}

QVector<double> pdIc50Imax(double, double C, double, QVector<double> values)
{
    return {values.at(1) * (1.0 - C / (values.at(0) + C))};
}

// C^Hill / (C^Hill + X50^Hill), shared by the three Hill forms.
static double hillFraction(double C, double hill, double x50)
{
    const double cHill = std::pow(C, hill);
    return cHill / (cHill + std::pow(x50, hill));
}

QVector<double> pdIc50HillImax100(double, double C, double, QVector<double> values)
{
    return {(1.0 - hillFraction(C, values.at(0), values.at(1))) * 100.0};
}

QVector<double> pdIc50HillImax(double, double C, double, QVector<double> values)
{
    return {values.at(2) * (1.0 - hillFraction(C, values.at(0), values.at(1)))};
}

QVector<double> pdSigmoidEmax(double, double C, double, QVector<double> values)
{
    return {values.at(2) * hillFraction(C, values.at(0), values.at(1))};
}

// Receptor occupancy in percent: binding at Kon * C onto the free 100 - E, release at Koff.
QVector<double> pdReceptorOccupancy(double, double C, double E, QVector<double> values)
{
    return {values.at(0) * C * (100.0 - E) - values.at(1) * E};
}

QVector<double> pdReceptorOccupancyDerivative(double, double C, double, QVector<double> values)
{
    return {-values.at(0) * C - values.at(1)};
}
