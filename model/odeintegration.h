// ODE integration of one dosing interval with Boost.Odeint, for models whose PK or PD part is an ODE.
#pragma once

#include <QVector>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

class model;
class parameters;

// Stores the interval's context for the right-hand sides, the calling thread's own: each thread integrates its own
// intervals, and several threads may integrate at once. rate: infusion into the central compartment (mg/h);
// volume: C = amount / volume (L); x0: the state after the interval's dose (mg, then the PD state).
void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0);

// Integrates from relative time 0 to each requested time (ascending, h) with runge_kutta_dopri5 (solver 0)
// or rosenbrock4 (anything else). One series per state, PK states first, one value per requested time.
// Every state is kept to within 1e-9 of its unit for the interval (the amount of drug the interval holds and
// receives, or the larger of the effect's start and its additive SD) plus 1e-6 of itself, whatever the unit of
// amount or effect and whatever the other doses.
// Throws odeStalled when the time stops moving, odeStepLimit when the steps would not reach the last finite requested
// time within the solver's step limit, and odeStopped on the calling thread's stop request.
QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times);

// Steps one integration may take. Non-stiff models need at most some 1e5 (absorption at 100 /h over a 3000 h
// interval) and each step costs runge_kutta_dopri5 one to a few microseconds, so no integration holds the window or a
// run for much more than a second. rosenbrock4 needs some hundreds of steps where runge_kutta_dopri5 needs a million,
// but each costs it up to ten microseconds, so that its limit takes about as long.
constexpr long explicitStepLimit = 1000000;
constexpr long stiffStepLimit = 200000;

// The accepted steps of one simulation's integrations: where each ended (h since its interval start), interval
// after interval, and how many steps the intervals up to each one took in all.
struct odeStepLog
{
    std::vector<double> stepEnds;
    std::vector<std::size_t> intervalEnds;
};

// For its lifetime, the calling thread's integrations append their accepted steps to *log, which starts empty, and
// runge_kutta_dopri5 keeps its steps stable enough to be taken again at nearby parameter values.
class odeStepRecording
{
public:
    explicit odeStepRecording(odeStepLog &log);
    ~odeStepRecording();
    odeStepRecording(const odeStepRecording &) = delete;
    odeStepRecording &operator=(const odeStepRecording &) = delete;

private:
    odeStepLog *previous;
};

// For its lifetime, the calling thread's integrations take the steps of *log, interval after interval, in place of
// steps of their own choice; one that finds no interval or no step left throws odeReplayMismatch. The Fisher information differences predictions at parameter values 2⁻¹³ apart: each
// with steps of its own, their difference would hold the two integrations' different errors, magnified some 8,000
// times; on the same steps it is the derivative of one smooth map, as accurate as the predictions are.
class odeStepReplay
{
public:
    explicit odeStepReplay(const odeStepLog &log);
    ~odeStepReplay();
    odeStepReplay(const odeStepReplay &) = delete;
    odeStepReplay &operator=(const odeStepReplay &) = delete;

private:
    const odeStepLog *previous;
    std::size_t previousInterval;
};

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

// A replay that does not fit its log: an integration past the log's intervals, or one whose requested times lie past
// its interval's steps. Either would step on without error control or budget, where the recording chose no steps.
class odeReplayMismatch : public std::runtime_error
{
public:
    odeReplayMismatch();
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
