// Exact solution of the linear one- and two-compartment PK models over a step of constant input rate
// (PK models 1 and 2); PK model 7 advances its clock states by the step.
#pragma once

#include <QVector>

class model;
class parameters;

// Writes the m.pkStates PK amounts at dt (h) into out; x0 holds at least the PK amounts at dt = 0.
// The rate is into the central compartment, in amount per hour. Allocates nothing.
void advanceLinearPk(double dt, double rate, const parameters &p, const double *x0, const model &m, double *out);

// The same as a vector; dt exactly 0 returns x0 whole, PD entries included.
QVector<double> advanceLinearPk(double dt, double rate, const parameters &p, const QVector<double> &x0,
                                const model &m);
