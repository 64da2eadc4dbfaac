// ODE integration of one dosing interval with Boost.Odeint, for models whose PK or PD part is an ODE.
#pragma once

#include <QVector>

#include <vector>

class model;
class parameters;

// Stores the interval's context for the right-hand sides; the module is not reentrant.
void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0);

// Integrates from relative time 0 to each requested time (ascending, h) with runge_kutta_dopri5 (solver 0)
// or rosenbrock4 (anything else). One series per state, PK states first, one value per requested time.
QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times);
