// ODE integration of one dosing interval with Boost.Odeint, for models whose PK or PD part is an ODE: what callers
// use. The context's layout, the equations, the steppers and their checks are the module's own, in model/detail/.
#pragma once

#include "model/odecontext.h"
#include "model/odeerrors.h"
#include "model/odesteplog.h"

#include <QVector>

#include <vector>

// Integrates from relative time 0 to each requested time (ascending, h) with runge_kutta_dopri5 (solver 0)
// or rosenbrock4 (anything else). One series per state, PK states first, one value per requested time.
// Every state is kept to within 1e-9 of its unit for the interval (the amount of drug the interval holds and
// receives, or the larger of the effect's start and its additive SD) plus 1e-6 of itself, whatever the unit of
// amount or effect and whatever the other doses.
// Throws odeStalled when the time stops moving, odeStepLimit when the steps would not reach the last finite requested
// time within the solver's step limit, odeStopped on the calling thread's stop request, and odeReplayMismatch where
// the thread's replay does not fit the interval.
QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times);
