// ODE integration of one dosing interval with Boost.Odeint, for models whose PK or PD part is an ODE.
#pragma once

#include <QVector>

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include <atomic>
#include <stdexcept>
#include <vector>

class model;
class parameters;

using odeState = boost::numeric::ublas::vector<double>;
using odeJacobian = boost::numeric::ublas::matrix<double>;

// The largest dose (mg) at which the amounts' absolute tolerance is 1e-6 mg, the tolerance of both steppers.
constexpr double referenceDose = 100.0;

// Stores the interval's context for the right-hand sides, the calling thread's own: each thread integrates its own
// intervals, and several threads may integrate at once. `largestDose` (mg) is the largest dose of the study: the
// integrated PK amounts get an absolute tolerance in proportion to it, so that the same study in another unit of
// amount is integrated to the same relative accuracy.
void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0,
                   double largestDose = referenceDose);

// Integrates from relative time 0 to each requested time (ascending, h) with runge_kutta_dopri5 (solver 0)
// or rosenbrock4 (anything else). One series per state, PK states first, one value per requested time.
// Throws odeStalled when the time stops moving, odeStepLimit when the steps would not reach the last finite requested
// time within the solver's step limit, and odeStopped on the calling thread's stop request.
QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times);

// Steps one integration may take. Non-stiff models need at most some 1e5 (absorption at 100 /h over a 3000 h
// interval) and each step costs runge_kutta_dopri5 one to a few microseconds, so no integration holds the window or a
// run for much more than a second. A stiff model, on which it would take hundreds of millions (receptor occupancy
// with KON 3e6 L/mg/h), is given up as soon as the pace of its steps shows that they would not reach the end of the
// interval within the limit. rosenbrock4 needs some hundreds of steps where runge_kutta_dopri5 needs a million, but
// each costs it up to ten microseconds, so that its limit takes about as long.
constexpr long explicitStepLimit = 1000000;
constexpr long stiffStepLimit = 200000;

// An integration whose step leaves the time where it was: the step size has shrunk below the resolution of the time,
// as where the solution grows without bound. `time` is where it stopped, h since the interval start.
class odeStalled : public std::runtime_error
{
public:
    explicit odeStalled(double time);
    double time;
};

// An integration whose steps would not reach the end of its interval within its solver's step limit: with solver 0 a
// model too stiff for the explicit stepper, with rosenbrock4 a solution that changes too fast to be followed. `time`
// is where it stopped, h since the interval start.
class odeStepLimit : public std::runtime_error
{
public:
    odeStepLimit(int solver, double time);
    int solver;
    double time;
};

// An integration given up because the calling thread's stop request was set.
class odeStopped : public std::runtime_error
{
public:
    odeStopped();
};

// For its lifetime, the calling thread's integrations give up with odeStopped at their next step once *stop reads
// true; the request in force before is restored after. A null stop asks for nothing.
class odeStopScope
{
public:
    explicit odeStopScope(const std::atomic<bool> *stop);
    ~odeStopScope();
    odeStopScope(const odeStopScope &) = delete;
    odeStopScope &operator=(const odeStopScope &) = delete;

private:
    const std::atomic<bool> *previous;
};

// Right-hand sides f(x, dxdt, t) and Jacobians j(x, J, t, dfdt) of the interval that setOdeContext set on the
// calling thread; t is the time since the interval start (h), the amounts in the integration's unit (mg times
// largestDose / referenceDose). None of them allocates.

// PK states followed by the one PD state.
void pkPdSystem(const odeState &x, odeState &dxdt, double t);
void pkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt);

// The one PD state, driven by the closed-form PK of the interval.
void analyticPkPdSystem(const odeState &x, odeState &dxdt, double t);
void analyticPkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt);
