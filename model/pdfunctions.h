// The built-in pharmacodynamic models: free functions of one signature, picked by the PD catalogue.
#pragma once

#include <QVector>

// Arguments: time since the start of the dosing interval (h), concentration C, current effect E,
// PD parameter values in catalogue order. Result: one element, the effect (or dE/dt for an ODE model).
typedef QVector<double> (*pdModelFunction)(double t, double C, double E, QVector<double> values);
// Same arguments; the element is d(dE/dt)/dE, used by the stiff solver's Jacobian.
typedef QVector<double> (*pdDerivativeFunction)(double t, double C, double E, QVector<double> values);

QVector<double> pdNone(double t, double C, double E, QVector<double> values);
QVector<double> pdLinear(double t, double C, double E, QVector<double> values);
QVector<double> pdLinearBaseline(double t, double C, double E, QVector<double> values);
QVector<double> pdLogLinear(double t, double C, double E, QVector<double> values);
QVector<double> pdLogLinearBaseline(double t, double C, double E, QVector<double> values);
QVector<double> pdEmaxUnit(double t, double C, double E, QVector<double> values);
QVector<double> pdEmax(double t, double C, double E, QVector<double> values);
QVector<double> pdIc50Imax100(double t, double C, double E, QVector<double> values);
QVector<double> pdIc50Imax(double t, double C, double E, QVector<double> values);
QVector<double> pdIc50HillImax100(double t, double C, double E, QVector<double> values);
QVector<double> pdIc50HillImax(double t, double C, double E, QVector<double> values);
QVector<double> pdSigmoidEmax(double t, double C, double E, QVector<double> values);
QVector<double> pdReceptorOccupancy(double t, double C, double E, QVector<double> values);
QVector<double> pdReceptorOccupancyDerivative(double t, double C, double E, QVector<double> values);
