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
// Throws odeStalled when the integration cannot go on, and odeStopped on the calling thread's stop request.
QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times);

// Steps allowed between two requested times. The explicit stepper on a stiff model takes up to 1.5e7 steps between
// two times (receptor occupancy with KON 1e6 after 100 mg by mouth into 10 L, one time at 24 h: 16 s), so only a
// stepper that no longer gets anywhere comes near this.
constexpr long maxStepsBetweenTimes = 20000000;

// An integration that cannot go on: a step that leaves the time where it was (the step size has shrunk below the
// resolution of the time, as where the solution grows without bound), or more than maxStepsBetweenTimes steps
// without reaching the next requested time. `time` is where it stopped, h since the interval start.
class odeStalled : public std::runtime_error
{
public:
    explicit odeStalled(double time);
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
