// The errors of an ODE integration that cannot go on.
#include "model/odeerrors.h"

#include <QString>

// The message gives the time to 9 significant digits in 'g' format, so stalls at nearby times
// still read apart.
odeStalled::odeStalled(double time)
    : std::runtime_error(QStringLiteral("the ODE solver could not advance beyond %1 time units into a dosing interval.")
                                 .arg(time, 0, 'g', 9)
                                 .toStdString()),
      time(time)
{
}

// Solver 0 is reported as runge_kutta_dopri5 with explicitStepLimit, and any other value as
// rosenbrock4 with stiffStepLimit, as integrateModel chooses. QString::arg fills the
// lowest-numbered marker first, so the limit lands in %1 even though %2 comes earlier in the text.
odeStepLimit::odeStepLimit(int solver, double time)
    : std::runtime_error(
              (solver == 0 ? QStringLiteral("the model is too stiff for runge_kutta_dopri5: at %2 time units into a "
                                            "dosing interval its steps had become too small to end the interval "
                                            "within %1 steps.")
                           : QStringLiteral("rosenbrock4 gave up at %2 time units into a dosing interval: the "
                                            "solution changes too fast there for its steps to end the interval "
                                            "within %1 steps."))
                      .arg(solver == 0 ? explicitStepLimit : stiffStepLimit)
                      .arg(time, 0, 'g', 9)
                      .toStdString()),
      solver(solver), time(time)
{
}

// Carries only a fixed message and no time.
odeStopped::odeStopped() : std::runtime_error("the ODE integration was stopped") {}
