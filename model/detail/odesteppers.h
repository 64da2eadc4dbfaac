// The step drivers of one interval's integration: runge_kutta_dopri5 and rosenbrock4, each adaptive or along a
// recorded log, serving the requested times by dense output or at the ends of steps. Internal to the ODE module.
#pragma once

#include "model/detail/oderighthandsides.h"
#include "model/detail/odestepchecks.h"

#include <boost/numeric/odeint/integrate/max_step_checker.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4_controller.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <boost/numeric/odeint/util/ublas_wrapper.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace ode {

namespace odeint = boost::numeric::odeint;

// Error control of both steppers, in the units of setIntegrationUnits: every state is kept within 1e-9 of its unit
// plus 1e-6 of itself.
constexpr double absoluteTolerance = 1e-9;
constexpr double relativeTolerance = 1e-6;
// While steps are recorded, runge_kutta_dopri5 takes none longer than stabilityShare over the largest row sum of
// the Jacobian's diagonal blocks (explicitSteps). Every block of these models has a real spectrum, so each step times
// an eigenvalue lies in [−2.5, 0], inside the stepper's stability region, which ends at −3.31 on the real axis. Its
// stability function 1 + z + z²/2 + z³/6 + z⁴/24 + z⁵/120 + z⁶/600 is at most 0.25 in magnitude on [−2.5, −1.5]
// (0.24 at −2.5, 0.17 at −2): a stiff component shrinks at every step, however close the parameter values.
constexpr double stabilityShare = 2.5;
// First trial step (h).
constexpr double firstStep = 0.5;
// A depot holding at most this share of the interval's amount has emptied: what it still holds lies far below the
// absolute tolerance, and it is set to 0, where it stays whatever the step, so that its rate, often the fastest of the
// model (absorption at 1000 /h is over within a minute), bounds runge_kutta_dopri5's steps no longer.
constexpr double emptyLevel = 1e-12;
// A replayed runge_kutta_dopri5 step that the depot's rate times its length puts beyond this had no depot to keep
// stable when it was recorded (its bound kept every step with a depot to stabilityShare over that rate), so the
// depot had emptied by then: it is emptied too, before the stepper would multiply what is left at every step. The
// margin over stabilityShare takes in the perturbed rates; the stepper's stability ends at 3.31.
constexpr double replayedDepotLimit = 3.0;

// runge_kutta_dopri5 (Dormand-Prince 5(4), error weights of state and derivative both 1) around its current step,
// with the dense output of dense_output_runge_kutta: the state and derivative at both ends of the step, the
// derivative carried from step to step (first same as last). State 0 is the depot where the PK is integrated; it
// drains at the rate `depotRate` (1/h) and receives nothing within the interval.
template <class Rhs, class Jacobian>
class dopri5Steps
{
public:
    dopri5Steps(Rhs rhs, Jacobian jacobian, const ode::state &start, const context &c)
        : controlled(controlled_type::error_checker_type(absoluteTolerance, relativeTolerance, 1.0, 1.0)), rhs(rhs),
          jacobian(jacobian), depotRate(c.m.pkOde ? c.k.ka : 0.0), x(start), previous(start.size()),
          dxdt(start.size()), previousDxdt(start.size())
    {
        rhs(x, dxdt, 0.0);
    }

    double time() const { return now; }

    // The step to `end`, as given.
    void takeTo(double end)
    {
        if (!depotEmpty() && depotRate * (end - now) > replayedDepotLimit)
            emptyDepot();
        begin();
        controlled.stepper().do_step(rhs, previous, previousDxdt, before, x, dxdt, end - before);
        now = end;
    }

    void state(double t, ode::state &out)
    {
        controlled.stepper().calc_state(t, out, previous, previousDxdt, before, x, dxdt, now);
    }

protected:
    // A step under error control, first tried at `length`, which becomes the next step's proposal. Gives up as
    // dense_output_runge_kutta does, after 500 rejected attempts. A depot that has emptied is set empty after it.
    void tryStep(double &length)
    {
        begin();
        odeint::failed_step_checker failed;
        double t = before;
        while (controlled.try_step(rhs, previous, previousDxdt, t, x, dxdt, length) != odeint::success)
            failed();
        now = t;
        if (!depotEmpty() && std::abs(x[0]) <= emptyLevel)
            emptyDepot();
    }

    // Without a depot, or with one that holds exactly nothing, which no step changes.
    bool depotEmpty() const { return depotRate == 0.0 || x[0] == 0.0; }

    using controlled_type = odeint::controlled_runge_kutta<odeint::runge_kutta_dopri5<ode::state>>;
    controlled_type controlled;
    Rhs rhs;
    Jacobian jacobian;
    const double depotRate;
    double before = 0.0;
    double now = 0.0;
    ode::state x, previous, dxdt, previousDxdt;

private:
    void begin()
    {
        before = now;
        x.swap(previous);
        dxdt.swap(previousDxdt);
    }

    // Times inside the step just taken are interpolated toward the emptied end: they lose less than emptyLevel of the
    // interval's amount.
    void emptyDepot()
    {
        x[0] = 0.0;
        rhs(x, dxdt, now);
    }
};

// rosenbrock4 around its current step, with the dense output of its adaptive form, prepared after each step.
template <class Rhs, class Jacobian>
class rosenbrock4Steps
{
public:
    rosenbrock4Steps(Rhs rhs, Jacobian jacobian, const ode::state &start, const context &)
        : system(rhs, jacobian), x(start), previous(start.size()), error(start.size())
    {
    }

    double time() const { return now; }

    void takeTo(double end)
    {
        before = now;
        x.swap(previous);
        stepper.do_step(system, previous, before, x, end - before, error);
        stepper.prepare_dense_output();
        now = end;
    }

    void state(double t, ode::state &out) { stepper.calc_state(t, out, previous, before, x, now); }

private:
    odeint::rosenbrock4<double> stepper;
    std::pair<Rhs, Jacobian> system;
    double before = 0.0;
    double now = 0.0;
    ode::state x, previous, error;
};

// The steps of one recorded interval, [next, last), taken again on `Steps`. A schedule's intervals are those of its
// recording, so the recorded steps reach the requested times; where they do not, the replay does not fit its log.
template <class Steps>
class replayedSteps
{
public:
    template <class Rhs, class Jacobian>
    replayedSteps(Rhs rhs, Jacobian jacobian, const ode::state &start,
                  std::pair<const double *, const double *> interval, const context &c)
        : steps(rhs, jacobian, start, c), next(interval.first), last(interval.second), stop(c.stop)
    {
    }

    double time() const { return steps.time(); }

    // The next recorded step, wherever `target` lies.
    void step(double)
    {
        if (next == last)
            throw odeReplayMismatch();
        steps.takeTo(*next++);
        checkStop(stop);
    }

    void state(double t, ode::state &out) { steps.state(t, out); }

private:
    Steps steps;
    const double *next;
    const double *const last;
    const std::atomic<bool> *const stop;
};

// runge_kutta_dopri5 stepped by its controlled form, checked. While the thread records its steps for a replay, no
// step is longer than stabilityShare over the largest eigenvalue bound: the controller would hold a stiff model's
// steps at the edge of the stepper's stability, where the same steps at a parameter value 2⁻¹⁶ away can grow without
// bound and their difference measures the stepper, not the model. The bound is the largest row sum of the Jacobian's
// diagonal blocks, the PK states and the PD state: the Jacobian is block lower triangular (the effect reads the
// concentration, nothing reads the effect), so these blocks hold all its eigenvalues, and their entries are rates
// that no unit of amount or effect changes. The coupling ∂f/∂C, which grows as the effect's unit shrinks, moves no
// eigenvalue. An empty depot is left out: it holds exactly nothing, which any step keeps.
template <class Rhs, class Jacobian>
class explicitSteps : public dopri5Steps<Rhs, Jacobian>
{
public:
    explicitSteps(Rhs rhs, Jacobian jacobian, const ode::state &start, double end, const context &c)
        : dopri5Steps<Rhs, Jacobian>(rhs, jacobian, start, c), checks(0, end, c),
          pkStates(c.m.pkOde ? c.m.pkStates : 0), J(start.size(), start.size()), dfdt(start.size())
    {
    }

    // A step of the controller's choice: the dense output of order 4 serves the times it passes. Unrecorded, a depot
    // that holds drug still keeps each step stable for itself, so that it drains to emptyLevel: the error control
    // alone would let it hover at the edge of stability, some 1e-9 of the interval's amount, and hold every later step
    // to its rate.
    void step(double)
    {
        if (checks.recording())
            length = std::min(length, stableLength());
        else if (!this->depotEmpty() && this->depotRate > 0.0)
            length = std::min(length, stabilityShare / this->depotRate);
        this->tryStep(length);
        checks.accept(this->before, this->now);
    }

private:
    // Of the step from the current state.
    double stableLength()
    {
        this->jacobian(this->x, J, this->now, dfdt);
        const int n = int(J.size1());
        const int first = this->depotEmpty() && pkStates > 0 ? 1 : 0;
        double norm = 0.0;
        for (int i = first; i < n; ++i) {
            const bool pk = i < pkStates;
            double row = 0.0;
            for (int j = pk ? first : pkStates; j < (pk ? pkStates : n); ++j)
                row += std::abs(J(i, j));
            norm = std::max(norm, row);
        }
        return norm > 0.0 ? stabilityShare / norm : std::numeric_limits<double>::infinity();
    }

    stepChecks checks;
    const int pkStates; // integrated PK states, first in the state; the PD state follows
    double length = firstStep;
    matrix J;
    ode::state dfdt;
};

// rosenbrock4 (order 4 with an embedded order-3 error estimate) stepped by its controller, checked. While the thread
// records its steps, each step ends at the next requested time where it would pass it: the dense output is of order 3
// and outside the error control, so the Fisher information's times get the states that the error control accepted.
// Otherwise, as for a plot's many times, the dense output serves every time inside a step.
template <class Rhs, class Jacobian>
class stiffSteps
{
public:
    stiffSteps(Rhs rhs, Jacobian jacobian, const ode::state &start, double end, const context &c)
        : controlled(absoluteTolerance, relativeTolerance),
          system(rhs, jacobian), checks(1, end, c), x(start),
          previous(start.size())
    {
    }

    double time() const { return now; }

    // A step toward `target` (h), ending there where the proposed length would pass it and the steps are recorded.
    void step(double target)
    {
        const bool shortened = checks.recording() && target - now < length;
        double tried = shortened ? target - now : length;
        before = now;
        x.swap(previous);
        odeint::failed_step_checker failed;
        double t = before;
        bool rejected = false;
        while (controlled.try_step(system, previous, t, x, tried) != odeint::success) {
            failed();
            rejected = true;
        }
        // A step shortened to reach the target and taken at once says nothing against the proposed length; the
        // target is kept as given, not as before plus its distance rounds.
        if (!shortened || rejected || tried > length)
            length = tried;
        now = shortened && !rejected ? target : t;
        controlled.stepper().prepare_dense_output();
        checks.accept(before, now);
    }

    void state(double t, ode::state &out) { controlled.stepper().calc_state(t, out, previous, before, x, now); }

private:
    odeint::rosenbrock4_controller<odeint::rosenbrock4<double>> controlled;
    std::pair<Rhs, Jacobian> system;
    stepChecks checks;
    double length = firstStep;
    double before = 0.0;
    double now = 0.0;
    ode::state x, previous;
};

// The steps of each solver: adaptive, and along a log.
struct explicitSolver
{
    template <class Rhs, class Jacobian>
    using adaptive = explicitSteps<Rhs, Jacobian>;
    template <class Rhs, class Jacobian>
    using replayed = replayedSteps<dopri5Steps<Rhs, Jacobian>>;
};

struct stiffSolver
{
    template <class Rhs, class Jacobian>
    using adaptive = stiffSteps<Rhs, Jacobian>;
    template <class Rhs, class Jacobian>
    using replayed = replayedSteps<rosenbrock4Steps<Rhs, Jacobian>>;
};

// Steps toward each requested time and serves every time that the last step reached by the dense output, so one
// integration covers the whole interval whatever the number of times. An infinite time is never stepped to:
// stepping would not end. It is served from the current step, whose interpolation there is not finite; the first
// step is taken before anything is served, so that this step exists.
template <class Steps, class Recorder>
void integrateAtTimes(Steps &steps, std::size_t size, const std::vector<double> &times, Recorder record)
{
    const auto ahead = std::find_if(times.cbegin(), times.cend(), [](double t) { return t > 0.0; });
    steps.step(ahead != times.cend() ? *ahead : std::numeric_limits<double>::infinity());
    state x(size);
    std::size_t i = 0;
    while (i < times.size()) {
        while (times[i] > steps.time() && std::isfinite(times[i]))
            steps.step(times[i]);
        do {
            steps.state(times[i], x);
            record(times[i], x);
            ++i;
        } while (i < times.size() && times[i] <= steps.time());
    }
}

// Integrates the part (rhs, jacobian) from `start` with Solver: along the thread's replay if it has one, else
// adaptively, recording the steps if the thread records.
template <class Solver, class Rhs, class Jacobian, class Recorder>
void integrateWith(context &c, Rhs rhs, Jacobian jacobian, const ode::state &start, const std::vector<double> &times,
                   Recorder record)
{
    if (c.replay) {
        typename Solver::template replayed<Rhs, Jacobian> steps(rhs, jacobian, start, replayedInterval(c), c);
        integrateAtTimes(steps, start.size(), times, record);
        return;
    }
    typename Solver::template adaptive<Rhs, Jacobian> steps(rhs, jacobian, start, lastFiniteTime(times), c);
    integrateAtTimes(steps, start.size(), times, record);
    endRecordedInterval(c);
}

} // namespace ode
