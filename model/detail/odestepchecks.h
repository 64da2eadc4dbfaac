// What the steps of an ODE integration must pass: their solver's step limit and pace, a time that moves, and the
// calling thread's stop request. Internal to the ODE module.
#pragma once

#include "model/detail/odecontext.h"
#include "model/odeerrors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace ode {

// Throws odeStopped once *stop, the thread's stop request, reads true; a null stop asks for nothing.
inline void checkStop(const std::atomic<bool> *stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw odeStopped();
}

// The steps an integration may still take. Besides its solver's limit, an integration is given up as soon as its
// pace, steady over two stretches of paceSteps steps, would not bring it to its last requested time within
// hopelessFactor times that limit: a stiff model holds runge_kutta_dopri5 to the same tiny steps for as long as its
// drug stays, and rosenbrock4 creeps on where the solution has a singular point, so waiting for the limit itself
// would only cost time. The pace of a stretch is that of the stiffest part of the interval seen so far, and the
// stiffness falls with the concentration, so the projection overstates the work, by some ten times where a stiff
// effect follows a falling concentration: only a projection a hundred times the limit gives up early; anything less
// is given its chance up to the limit. A pace that falls by more than half from one
// stretch to the next is not judged: steps shrinking so fast either end at a time that no longer moves (a solution
// that grows without bound) or soon grow again (a fast start that they outgrow).
class stepBudget
{
public:
    stepBudget(int solver, double end) : solver(solver), limit(solver == 0 ? explicitStepLimit : stiffStepLimit),
                                         end(end)
    {
    }

    // Counts a step that ended at `time` (h).
    void count(double time)
    {
        if (--stretchLeft > 0)
            return;
        stretchLeft = paceSteps;
        steps += paceSteps;
        const double pace = time - stretchStart;   // h per paceSteps steps
        const bool steady = pace >= 0.5 * previousPace;
        if (steps >= limit || (steady && !(steps + (end - time) / pace * paceSteps < hopelessFactor * limit)))
            throw odeStepLimit(solver, time);
        previousPace = pace;
        stretchStart = time;
    }

private:
    static constexpr long paceSteps = 1000;
    static constexpr double hopelessFactor = 100.0;
    const int solver;
    const long limit;
    const double end;
    long steps = 0;        // at the end of the last stretch
    long stretchLeft = paceSteps;
    double stretchStart = 0.0;
    double previousPace = std::numeric_limits<double>::infinity();
};

// The last finite requested time (h), 0 without one.
inline double lastFiniteTime(const std::vector<double> &times)
{
    double end = 0.0;
    for (double t : times)
        if (std::isfinite(t))
            end = std::max(end, t);
    return end;
}

// What an adaptive step has to pass: a step that no longer moves the time would be followed by others for ever, and
// steps that would need more than the budget allows are too slow to wait for. The stop request is heard at every
// step, so that an integration of any length gives way within one step. Each accepted step's end goes to the
// thread's recording, if any.
class stepChecks
{
public:
    stepChecks(int solver, double end, const context &c) : budget(solver, end), stop(c.stop), log(c.recording) {}

    bool recording() const { return log != nullptr; }

    // A step from `before` to `now` (h).
    void accept(double before, double now)
    {
        if (!(now > before))
            throw odeStalled(before);
        budget.count(now);
        checkStop(stop);
        if (log)
            log->stepEnds.push_back(now);
    }

private:
    stepBudget budget;
    const std::atomic<bool> *const stop;
    odeStepLog *const log;
};

} // namespace ode
