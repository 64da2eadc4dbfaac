// The errors of an ODE integration that cannot go on, and the step limits that some of them name.
#pragma once

#include <stdexcept>

// Steps one integration may take. Non-stiff models need at most some 1e5 (an effect compartment at ke0 100 /h over a
// 3000 h interval) and each step costs runge_kutta_dopri5 one to a few microseconds, so no integration holds the
// window or a run for much more than a second. rosenbrock4 needs some hundreds of steps where runge_kutta_dopri5 needs
// a million, but each costs it up to ten microseconds, so that its limit takes about as long.
constexpr long explicitStepLimit = 1000000;
constexpr long stiffStepLimit = 200000;

// An integration whose step leaves the time where it was: the step size has shrunk below the resolution of the time,
// as where the solution grows without bound. `time` is where it stopped, since the interval start.
class odeStalled : public std::runtime_error
{
public:
    explicit odeStalled(double time);
    double time;
};

// An integration whose steps would not reach the end of its interval within its solver's step limit: with solver 0 a
// model too stiff for the explicit stepper, with rosenbrock4 a solution that changes too fast to be followed. `time`
// is where it stopped, since the interval start.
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
