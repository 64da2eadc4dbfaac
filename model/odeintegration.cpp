// ODE integration of one dosing interval: the model right-hand sides and Jacobians, and dense-output stepping.
#include "model/odeintegration.h"

#include "model/closedformpk.h"
#include "model/model.h"

#include <boost/numeric/odeint/integrate/max_step_checker.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4_controller.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4_dense_output.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <boost/numeric/odeint/util/ublas_wrapper.hpp>
#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

namespace odeint = boost::numeric::odeint;

using odeState = boost::numeric::ublas::vector<double>;
using odeJacobian = boost::numeric::ublas::matrix<double>;

// Error control of both steppers, in the units of setIntegrationUnits: every state is kept within 1e-9 of its unit
// plus 1e-6 of itself.
constexpr double absoluteTolerance = 1e-9;
constexpr double relativeTolerance = 1e-6;
// While steps are recorded, runge_kutta_dopri5 takes none longer than stabilityShare over the largest row sum of
// the Jacobian's diagonal blocks (stableLength). Every block of these models has a real spectrum, so each step times
// an eigenvalue lies in [−2.5, 0], inside the stepper's stability region, which ends at −3.31 on the real axis. Its
// stability function 1 + z + z²/2 + z³/6 + z⁴/24 + z⁵/120 + z⁶/600 is at most 0.25 in magnitude on [−2.5, −1.5]
// (0.24 at −2.5, 0.17 at −2): a stiff component shrinks at every step, however close the parameter values.
constexpr double stabilityShare = 2.5;
// First trial step (h).
constexpr double firstStep = 0.5;

// Rate constants of the interval's PK model (1/h) and its Michaelis-Menten pair; unused ones stay 0.
struct pkRates
{
    double ka = 0.0;
    double ke0 = 0.0;
    double k10 = 0.0;
    // Vm / V: the Michaelis-Menten elimination is vmax * x1 / (km + x1) (amount/h), x1 and km amounts
    double vmax = 0.0;
    double km = 0.0;
    double k12 = 0.0;
    double k21 = 0.0;
    double k13 = 0.0;
    double k31 = 0.0;
};

// The interval being integrated. Only setOdeContext and integrateModel write it, apart from the work storage, which
// every evaluation overwrites before reading, and the requests of the scopes (stop, recording, replay), which hold
// for the thread's later intervals; so a throw from the stepper leaves nothing behind.
struct odeContext
{
    const std::atomic<bool> *stop = nullptr;
    odeStepLog *recording = nullptr;
    const odeStepLog *replay = nullptr;
    std::size_t replayInterval = 0; // the interval of *replay that the next integration takes
    parameters p;
    model m;
    QVector<double> x0;      // the state after the dose, as given: mg, then the PD state
    double givenRate = 0.0;  // mg/h
    double givenVolume = 0.0; // L
    pkRates givenRates;
    // The interval in the units the stepper integrates in (setIntegrationUnits), set by integrateModel.
    double unit = 1.0;       // mg per integrated amount
    double effectUnit = 1.0; // effect per integrated effect
    double rate = 0.0;       // infusion into the central compartment, integrated amount/h
    double volume = 0.0;     // C = integrated amount / volume (mg/L)
    pkRates k;
    QVector<double> effect;     // E argument of the user formula
    QVector<double> zeroEffect; // E argument of a direct-effect PD part
    std::array<double, 5> pk{}; // closed-form PK amounts (mg)
};

// Every thread integrates its own intervals: the GUI thread those of the preview, a run's worker and the threads of
// the global pool those of the parameter sets they were handed.
odeContext &threadContext()
{
    thread_local odeContext context;
    return context;
}

pkRates ratesOf(const parameters &p, int pkModel)
{
    pkRates k;
    k.ka = absorptionRate(p);
    k.ke0 = effectCompartmentRate(p);
    const QVector<double> &v = p.pk.values;
    switch (pkModel) {
    case pkThreeCompartment: // V1, V2, V3, CL, Q1, Q2
        k.k10 = v[3] / v[0];
        k.k12 = v[4] / v[0];
        k.k21 = v[4] / v[1];
        k.k13 = v[5] / v[0];
        k.k31 = v[5] / v[2];
        break;
    case pkOneCompartmentMm: // V, Vm, Km
        k.vmax = v[1] / v[0];
        k.km = v[2];
        break;
    case pkTwoCompartmentMm: // V1, V2, Vm, Km, Q1
        k.vmax = v[2] / v[0];
        k.km = v[3];
        k.k12 = v[4] / v[0];
        k.k21 = v[4] / v[1];
        break;
    case pkThreeCompartmentMm: // V1, V2, V3, Vm, Km, Q1, Q2
        k.vmax = v[3] / v[0];
        k.km = v[4];
        k.k12 = v[5] / v[0];
        k.k21 = v[5] / v[1];
        k.k13 = v[6] / v[0];
        k.k31 = v[6] / v[2];
        break;
    default:
        break;
    }
    return k;
}

enum class elimination { linear, michaelisMenten };

// Elimination from the central compartment (amount/h) and its derivative by the central amount.
template <elimination kind>
double eliminationRate(const pkRates &k, double x1)
{
    return kind == elimination::linear ? k.k10 * x1 : k.vmax * x1 / (k.km + x1);
}

template <elimination kind>
double eliminationSlope(const pkRates &k, double x1)
{
    if (kind == elimination::linear)
        return k.k10;
    const double denominator = k.km + x1;
    return k.vmax * k.km / (denominator * denominator);
}

// Depot, central, effect compartment and 0 to 2 peripheral compartments (states 3 and 4).
template <int peripherals, elimination kind>
void compartmentRhs(odeContext &c, const odeState &x, odeState &dxdt, double)
{
    const pkRates &k = c.k;
    double central = k.ka * x[0] - eliminationRate<kind>(k, x[1]) + c.rate;
    dxdt[0] = -k.ka * x[0];
    dxdt[2] = k.ke0 * x[1] - k.ke0 * x[2];
    if (peripherals >= 1) {
        central += k.k21 * x[3] - k.k12 * x[1];
        dxdt[3] = k.k12 * x[1] - k.k21 * x[3];
    }
    if (peripherals == 2) {
        central += k.k31 * x[4] - k.k13 * x[1];
        dxdt[4] = k.k13 * x[1] - k.k31 * x[4];
    }
    dxdt[1] = central;
}

template <int peripherals, elimination kind>
void compartmentJacobian(const odeContext &c, const odeState &x, odeJacobian &J)
{
    const pkRates &k = c.k;
    constexpr int n = 3 + peripherals;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            J(i, j) = 0.0;
    J(0, 0) = -k.ka;
    J(1, 0) = k.ka;
    J(1, 1) = -eliminationSlope<kind>(k, x[1]);
    J(2, 1) = k.ke0;
    J(2, 2) = -k.ke0;
    if (peripherals >= 1) {
        J(1, 1) -= k.k12;
        J(1, 3) = k.k21;
        J(3, 1) = k.k12;
        J(3, 3) = -k.k21;
    }
    if (peripherals == 2) {
        J(1, 1) -= k.k13;
        J(1, 4) = k.k31;
        J(4, 1) = k.k13;
        J(4, 4) = -k.k31;
    }
}

// The PD part sees the effect-site amount when the effect compartment is used, else the central one.
template <class Amounts>
double concentrationOf(const odeContext &c, const Amounts &pk)
{
    return (c.m.effectCompartment ? pk[2] : pk[1]) / c.volume;
}

// dE/dt of the PD ODE at concentration C (mg/L), both effect and rate in integrated effect units.
double pdRate(odeContext &c, double t, double C, double e)
{
    const double E = e * c.effectUnit;
    if (c.m.userFormula) {
        c.effect[0] = E;
        return c.m.pdFormula.evaluateModel(t, C, c.effect, c.p) / c.effectUnit;
    }
    return c.m.pdFunction(t, C, E, c.p.pd.values).at(0) / c.effectUnit;
}

// Difference step 2^-27 (about the square root of the machine epsilon); 1/(2h) = 2^26 scales without rounding.
constexpr double differenceStep = 7.450580596923828e-09;

// d(dE/dt)/dE, the same in any unit of the effect. Without an analytic derivative: a central difference in the
// integrated effect, whose unit is the effect's own size, so that the step is as fine for an effect in mol/L as in
// µmol/L.
double pdRateSlope(odeContext &c, double t, double C, double e)
{
    if (!c.m.userFormula && c.m.pdDerivative)
        return c.m.pdDerivative(t, C, e * c.effectUnit, c.p.pd.values).at(0);
    return (pdRate(c, t, C, e + differenceStep) - pdRate(c, t, C, e - differenceStep)) * 67108864.0;
}

// The larger neighbour of v at the difference step scaled to |v|, taken as represented. Forward, because formulas in
// log C or C^h, or in log t, are undefined below 0.
double forwardNeighbour(double v)
{
    return v + differenceStep * std::max(1.0, std::abs(v));
}

// d(dE/dt)/dC by a forward difference; 0 where the difference is not finite.
double pdRateConcentrationSlope(odeContext &c, double t, double C, double E)
{
    const double up = forwardNeighbour(C);
    const double slope = (pdRate(c, t, up, E) - pdRate(c, t, C, E)) / (up - C);
    return std::isfinite(slope) ? slope : 0.0;
}

// The PK amounts of the closed form at t, into the context's work storage.
const std::array<double, 5> &analyticPk(odeContext &c, double t)
{
    advanceLinearPk(t, c.givenRate, c.p, c.x0.constData(), c.m, c.pk.data());
    return c.pk;
}

template <int peripheralCount, elimination eliminationKind>
struct compartments
{
    static constexpr int peripherals = peripheralCount;
    static constexpr elimination kind = eliminationKind;
};

// Calls visit with the compartments of PK models 3 to 6; any other model number calls nothing.
template <class Visitor>
void withCompartments(int pkModel, Visitor visit)
{
    switch (pkModel) {
    case pkThreeCompartment:
        visit(compartments<2, elimination::linear>());
        break;
    case pkOneCompartmentMm:
        visit(compartments<0, elimination::michaelisMenten>());
        break;
    case pkTwoCompartmentMm:
        visit(compartments<1, elimination::michaelisMenten>());
        break;
    case pkThreeCompartmentMm:
        visit(compartments<2, elimination::michaelisMenten>());
        break;
    default:
        break;
    }
}

// Right-hand side and Jacobian of an integrated part, on the context they read.
using contextRhs = void (*)(odeContext &, const odeState &, odeState &, double);
using contextJacobian = void (*)(odeContext &, const odeState &, odeJacobian &, double, odeState &);

void noCompartmentsRhs(odeContext &, const odeState &, odeState &, double) {}

// The PK part `pk`, then dE/dt in the state after the PK states.
template <contextRhs pk>
void withPdRhs(odeContext &c, const odeState &x, odeState &dxdt, double t)
{
    pk(c, x, dxdt, t);
    const int e = c.m.pkStates;
    dxdt[e] = pdRate(c, t, concentrationOf(c, x), x[e]);
}

// The right-hand side of the compartments of PK model `pkModel`, with the PD state after them when `withPd`; a model
// without compartments of its own leaves the PK derivatives untouched. Looked up once per integration: dispatching on
// the model at every evaluation cost runge_kutta_dopri5 up to 15 % of its time on a linear three-compartment model,
// as the compiler happened to inline it.
contextRhs compartmentsRhs(int pkModel, bool withPd)
{
    contextRhs rhs = withPd ? withPdRhs<noCompartmentsRhs> : noCompartmentsRhs;
    withCompartments(pkModel, [&](auto pk) {
        constexpr contextRhs pkOnly = compartmentRhs<decltype(pk)::peripherals, decltype(pk)::kind>;
        rhs = withPd ? withPdRhs<pkOnly> : pkOnly;
    });
    return rhs;
}

void pkJacobianOf(odeContext &c, const odeState &x, odeJacobian &J, double, odeState &dfdt)
{
    withCompartments(c.m.pkModel, [&](auto pk) {
        compartmentJacobian<decltype(pk)::peripherals, decltype(pk)::kind>(c, x, J);
    });
    for (int i = 0; i < c.m.pkStates; ++i)
        dfdt[i] = 0.0;
}

// The PD row includes the coupling to the concentration: rosenbrock4 keeps its order only with the exact
// Jacobian, and without this entry it misses the tolerance and takes some twenty times more steps.
void pkPdJacobianOf(odeContext &c, const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    pkJacobianOf(c, x, J, t, dfdt);
    const int e = c.m.pkStates;
    for (int i = 0; i < e; ++i) {
        J(e, i) = 0.0;
        J(i, e) = 0.0;
    }
    const double C = concentrationOf(c, x);
    J(e, e) = pdRateSlope(c, t, C, x[e]);
    J(e, c.m.effectCompartment ? 2 : 1) = pdRateConcentrationSlope(c, t, C, x[e]) / c.volume;
    dfdt[e] = 0.0;
}

void analyticPkPdRhs(odeContext &c, const odeState &x, odeState &dxdt, double t)
{
    dxdt[0] = pdRate(c, t, concentrationOf(c, analyticPk(c, t)), x[0]);
}

void analyticPkPdJacobianOf(odeContext &c, const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    J(0, 0) = pdRateSlope(c, t, concentrationOf(c, analyticPk(c, t)), x[0]);
    dfdt[0] = 0.0;
}

// Which states the stepper integrates; the others come from closed forms at the requested times.
enum class integratedStates { pkAndPd, pk, pd };

// The n states of a part with the time since the interval start as state n, τ' = 1, for rosenbrock4: Boost 1.74's
// rosenbrock4 keeps its fourth order only on a system that does not depend on t itself, even when given ∂f/∂t,
// and a PD rate does, through the closed-form concentration or a user formula in T. The part reads τ from the
// state, the stepper's t not at all; the Jacobian's column n is ∂f/∂τ by a forward difference. Allocates nothing
// once built; the stepper holds it by reference.
class autonomousPart
{
public:
    autonomousPart(odeContext &c, contextRhs rhs, contextJacobian jacobian, int n)
        : c(c), rhs(rhs), jacobian(jacobian), n(n), later(n + 1), now(n + 1)
    {
    }

    void operator()(const odeState &x, odeState &dxdt, double) const
    {
        rhs(c, x, dxdt, x[n]);
        dxdt[n] = 1.0;
    }

    void operator()(const odeState &x, odeJacobian &J, double, odeState &dfdt) const
    {
        const double tau = x[n];
        jacobian(c, x, J, tau, dfdt);
        const double step = forwardNeighbour(tau) - tau;
        rhs(c, x, now, tau);
        rhs(c, x, later, tau + step);
        for (int i = 0; i < n; ++i) {
            J(i, n) = (later[i] - now[i]) / step;
            J(n, i) = 0.0;
        }
        J(n, n) = 0.0;
        dfdt[n] = 0.0;
    }

private:
    odeContext &c;
    const contextRhs rhs;
    const contextJacobian jacobian;
    const int n;
    // Work storage of the difference, overwritten by every Jacobian.
    mutable odeState later;
    mutable odeState now;
};

// The steps an integration may still take. Besides its solver's limit, an integration is given up as soon as its
// pace, steady over two stretches of paceSteps steps, would not bring it to its last requested time within
// hopelessFactor times that limit: a stiff model holds runge_kutta_dopri5 to the same tiny steps for as long as its
// drug stays, and rosenbrock4 creeps on where the solution has a singular point, so waiting for the limit itself
// would only cost time. The pace of a stretch is that of the stiffest part of the interval seen so far, and the
// stiffness falls with the concentration: the projection overstates the work by a factor of about ten (receptor
// occupancy at KON 7,300 L/mg/h: projected 1.1e6 steps, taken 1.1e5), so only a projection a hundred times the limit
// gives up early; anything less is given its chance up to the limit. A pace that falls by more than half from one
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
double lastFiniteTime(const std::vector<double> &times)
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
    stepChecks(int solver, double end, const odeContext &c) : budget(solver, end), stop(c.stop), log(c.recording) {}

    bool recording() const { return log != nullptr; }

    // A step from `before` to `now` (h).
    void accept(double before, double now)
    {
        if (!(now > before))
            throw odeStalled(before);
        budget.count(now);
        if (stop && stop->load(std::memory_order_relaxed))
            throw odeStopped();
        if (log)
            log->stepEnds.push_back(now);
    }

private:
    stepBudget budget;
    const std::atomic<bool> *const stop;
    odeStepLog *const log;
};

// The steps of odeint's dense-output stepper (rosenbrock4's), checked.
template <class Stepper, class System>
class adaptiveSteps
{
public:
    adaptiveSteps(Stepper &stepper, System system, const odeState &start, int solver, double end,
                  const odeContext &c)
        : stepper(stepper), system(system), checks(solver, end, c)
    {
        stepper.initialize(start, 0.0, firstStep);
    }

    double time() const { return stepper.current_time(); }

    void step()
    {
        const double before = time();
        stepper.do_step(system);
        checks.accept(before, time());
    }

    void state(double t, odeState &x) { stepper.calc_state(t, x); }

private:
    Stepper &stepper;
    System system;
    stepChecks checks;
};

// The steps of one recorded interval, taken again by the bare stepper with the dense output of its adaptive form:
// runge_kutta_dopri5 carries its derivative from step to step (first same as last), rosenbrock4 prepares its
// interpolation after each step. A schedule's intervals are those of its recording, so the recorded steps reach the
// requested times; where they do not, the replay does not fit its log.
template <class Stepper, class System>
class replayedSteps
{
public:
    replayedSteps(System system, const odeState &start, const double *ends, const double *last, const odeContext &c)
        : system(system), next(ends), last(last), stop(c.stop), x(start), previous(start.size()), dxdt(start.size()),
          previousDxdt(start.size()), error(start.size())
    {
        if constexpr (firstSameAsLast)
            system(x, dxdt, 0.0);
    }

    double time() const { return now; }

    void step()
    {
        if (next == last)
            throw odeReplayMismatch();
        before = now;
        now = *next++;
        const double length = now - before;
        x.swap(previous);
        if constexpr (firstSameAsLast) {
            dxdt.swap(previousDxdt);
            stepper.do_step(system, previous, previousDxdt, before, x, dxdt, length);
        } else {
            stepper.do_step(system, previous, before, x, length, error);
            stepper.prepare_dense_output();
        }
        if (stop && stop->load(std::memory_order_relaxed))
            throw odeStopped();
    }

    void state(double t, odeState &out)
    {
        if constexpr (firstSameAsLast)
            stepper.calc_state(t, out, previous, previousDxdt, before, x, dxdt, now);
        else
            stepper.calc_state(t, out, previous, before, x, now);
    }

private:
    static constexpr bool firstSameAsLast = std::is_same_v<Stepper, odeint::runge_kutta_dopri5<odeState>>;
    Stepper stepper;
    System system;
    const double *next;
    const double *const last;
    const std::atomic<bool> *const stop;
    double before = 0.0;
    double now = 0.0;
    odeState x, previous, dxdt, previousDxdt, error;
};

// runge_kutta_dopri5 stepped by its controlled form, with the dense output of dense_output_runge_kutta, checked.
// While the thread records its steps for a replay, no step is longer than stabilityShare over the largest eigenvalue
// bound: the controller would hold a stiff model's steps at the edge of the stepper's stability, where the same steps
// at a parameter value 2⁻¹³ away can grow without bound and their difference measures the stepper, not the model
// (receptor occupancy at KON 1e3 L/mg/h: relative errors off by up to 98 %). The bound is the largest row sum of the
// Jacobian's diagonal blocks, the PK states and the PD state: the Jacobian is block lower triangular (the effect
// reads the concentration, nothing reads the effect), so these blocks hold all its eigenvalues, and their entries
// are rates that no unit of amount or effect changes. The coupling ∂f/∂C, which grows as the effect's unit shrinks,
// moves no eigenvalue. The effect compartment of a model that does not use it is left out: nothing reads it, and its
// built-in rate would bound the steps of a study typed in seconds.
template <class System, class Jacobian>
class explicitSteps
{
public:
    explicitSteps(System system, Jacobian jacobian, const odeState &start, double end, const odeContext &c)
        : controlled(controlled_type::error_checker_type(absoluteTolerance, relativeTolerance, 1.0, 1.0)),
          system(system), jacobian(jacobian), checks(0, end, c), pkStates(c.m.pkOde ? c.m.pkStates : 0),
          unusedState(pkStates > 2 && !c.m.effectCompartment ? 2 : -1), x(start), previous(start.size()),
          dxdt(start.size()), previousDxdt(start.size()), J(start.size(), start.size()), dfdt(start.size())
    {
        system(x, dxdt, 0.0);
    }

    double time() const { return now; }

    void step()
    {
        before = now;
        x.swap(previous);
        dxdt.swap(previousDxdt);
        if (checks.recording())
            length = std::min(length, stableLength());
        // Gives up as dense_output_runge_kutta does, after 500 rejected attempts.
        odeint::failed_step_checker failed;
        double t = before;
        while (controlled.try_step(system, previous, previousDxdt, t, x, dxdt, length) != odeint::success)
            failed();
        now = t;
        checks.accept(before, now);
    }

    void state(double t, odeState &out)
    {
        controlled.stepper().calc_state(t, out, previous, previousDxdt, before, x, dxdt, now);
    }

private:
    using controlled_type = odeint::controlled_runge_kutta<odeint::runge_kutta_dopri5<odeState>>;

    double stableLength()
    {
        jacobian(previous, J, before, dfdt);
        const int n = int(J.size1());
        double norm = 0.0;
        for (int i = 0; i < n; ++i) {
            if (i == unusedState)
                continue;
            const bool pk = i < pkStates;
            double row = 0.0;
            for (int j = pk ? 0 : pkStates; j < (pk ? pkStates : n); ++j)
                row += std::abs(J(i, j));
            norm = std::max(norm, row);
        }
        return norm > 0.0 ? stabilityShare / norm : std::numeric_limits<double>::infinity();
    }

    controlled_type controlled;
    System system;
    Jacobian jacobian;
    stepChecks checks;
    const int pkStates;   // integrated PK states, first in the state; the PD state follows
    const int unusedState; // a PK state that nothing reads, -1 without one
    double before = 0.0;
    double now = 0.0;
    double length = firstStep;
    odeState x, previous, dxdt, previousDxdt;
    odeJacobian J;
    odeState dfdt;
};

// Steps past each requested time and serves every time inside the last step by the dense output, so one
// integration covers the whole interval whatever the number of times. An infinite time is never stepped to:
// stepping would not end. It is served from the current step, whose interpolation there is not finite; the first
// step is taken before anything is served, so that this step exists.
template <class Steps, class Recorder>
void integrateAtTimes(Steps &steps, std::size_t size, const std::vector<double> &times, Recorder record)
{
    steps.step();
    odeState x(size);
    std::size_t i = 0;
    while (i < times.size()) {
        while (times[i] >= steps.time() && std::isfinite(times[i]))
            steps.step();
        do {
            steps.state(times[i], x);
            record(times[i], x);
            ++i;
        } while (i < times.size() && times[i] <= steps.time());
    }
}

// The steps of the interval that the thread's replay holds next, [first, last).
std::pair<const double *, const double *> replayedInterval(odeContext &c)
{
    const odeStepLog *log = c.replay;
    if (c.replayInterval >= log->intervalEnds.size())
        throw odeReplayMismatch();
    const std::size_t from = c.replayInterval == 0 ? 0 : log->intervalEnds[c.replayInterval - 1];
    const std::size_t to = log->intervalEnds[c.replayInterval++];
    return {log->stepEnds.data() + from, log->stepEnds.data() + to};
}

// Records the end of an interval's steps to the thread's recording.
void endRecordedInterval(odeContext &c)
{
    if (c.recording)
        c.recording->intervalEnds.push_back(c.recording->stepEnds.size());
}

// Integrates `system` from `start` with runge_kutta_dopri5: along the thread's replay if it holds this interval, else
// adaptively.
template <class System, class Jacobian, class Recorder>
void integrateExplicit(odeContext &c, System system, Jacobian jacobian, const odeState &start,
                       const std::vector<double> &times, Recorder record)
{
    if (c.replay) {
        const auto [first, last] = replayedInterval(c);
        replayedSteps<odeint::runge_kutta_dopri5<odeState>, System> steps(system, start, first, last, c);
        integrateAtTimes(steps, start.size(), times, record);
        return;
    }
    explicitSteps<System, Jacobian> steps(system, jacobian, start, lastFiniteTime(times), c);
    integrateAtTimes(steps, start.size(), times, record);
    endRecordedInterval(c);
}

// Integrates `system` from `start` with rosenbrock4: along the thread's replay if it holds this interval, else
// adaptively.
template <class System, class Recorder>
void integrateStiff(odeContext &c, System system, const odeState &start, const std::vector<double> &times,
                    Recorder record)
{
    if (c.replay) {
        const auto [first, last] = replayedInterval(c);
        replayedSteps<odeint::rosenbrock4<double>, System> steps(system, start, first, last, c);
        integrateAtTimes(steps, start.size(), times, record);
        return;
    }
    // Rosenbrock method of order 4 with an embedded order-3 error estimate.
    using controller = odeint::rosenbrock4_controller<odeint::rosenbrock4<double>>;
    odeint::rosenbrock4_dense_output<controller> stepper(controller(absoluteTolerance, relativeTolerance));
    adaptiveSteps<decltype(stepper), System> steps(stepper, system, start, 1, lastFiniteTime(times), c);
    integrateAtTimes(steps, start.size(), times, record);
    endRecordedInterval(c);
}

// Sets the units in which the interval's states are integrated: every PK amount in the interval's own amount (mg),
// what its compartments hold at the start plus what it infuses up to `end` (h), and the effect in the larger of its
// start value and its additive standard deviation. With both steppers' tolerances, each state is then kept to 1e-6
// of itself down to 1e-12 of its unit. So a study in any unit of amount or effect is integrated step for step alike;
// a dose a millionth of another's, before or long after it, is integrated as closely as alone; and an amount or
// effect far below anything measurable costs no steps. A unit of 0 (no drug, no effect) or not finite is 1.
void setIntegrationUnits(odeContext &c, double end)
{
    const auto usable = [](double unit) { return unit > 0.0 && std::isfinite(unit) ? unit : 1.0; };
    const model &m = c.m;
    double amount = std::abs(c.givenRate) * end;
    for (int i = 0; i < m.pkStates && i < c.x0.size(); ++i)
        amount += std::abs(c.x0[i]);
    c.unit = m.pkOde ? usable(amount) : 1.0;
    c.effectUnit = m.pdOde ? usable(std::max(std::abs(c.x0.value(m.pkStates)), std::abs(m.pdAddSd))) : 1.0;
    c.rate = c.givenRate / c.unit;
    c.volume = c.givenVolume / c.unit;
    c.k = c.givenRates;
    c.k.vmax /= c.unit;
    c.k.km /= c.unit;
}

} // namespace

odeStalled::odeStalled(double time)
    : std::runtime_error(QStringLiteral("the ODE solver could not advance beyond %1 time units into a dosing interval.")
                                 .arg(time, 0, 'g', 9)
                                 .toStdString()),
      time(time)
{
}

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

odeReplayMismatch::odeReplayMismatch()
    : std::runtime_error("an ODE integration did not fit the steps recorded for it to take again")
{
}

odeStopped::odeStopped() : std::runtime_error("the ODE integration was stopped") {}

odeStopScope::odeStopScope(const std::atomic<bool> *stop) : previous(threadContext().stop)
{
    threadContext().stop = stop;
}

odeStopScope::~odeStopScope()
{
    threadContext().stop = previous;
}

odeStepRecording::odeStepRecording(odeStepLog &log) : previous(threadContext().recording)
{
    log.stepEnds.clear();
    log.intervalEnds.clear();
    threadContext().recording = &log;
}

odeStepRecording::~odeStepRecording()
{
    threadContext().recording = previous;
}

odeStepReplay::odeStepReplay(const odeStepLog &log)
    : previous(threadContext().replay), previousInterval(threadContext().replayInterval)
{
    threadContext().replay = &log;
    threadContext().replayInterval = 0;
}

odeStepReplay::~odeStepReplay()
{
    threadContext().replay = previous;
    threadContext().replayInterval = previousInterval;
}

void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0)
{
    odeContext &c = threadContext();
    c.p = p;
    c.m = m;
    c.givenRate = rate;
    c.givenVolume = volume;
    c.x0 = x0;
    c.givenRates = ratesOf(p, m.pkModel);
    c.effect.fill(0.0, qMax(1, m.pdStates));
    c.zeroEffect.fill(0.0, m.pdStates);
}

QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times)
{
    odeContext &c = threadContext();
    const model &m = c.m;
    const int pkStates = m.pkStates;
    QVector<QVector<double>> series(pkStates + m.pdStates);
    for (QVector<double> &s : series)
        s.reserve(int(times.size()));
    if (times.empty())
        return series;

    Q_ASSERT(!m.pdOde || m.pdStates == 1);
    const integratedStates integrated = !m.pdOde ? integratedStates::pk
                                        : m.pkOde ? integratedStates::pkAndPd
                                                  : integratedStates::pd;
    contextRhs rhs = compartmentsRhs(m.pkModel, true);
    contextJacobian jacobian = pkPdJacobianOf;
    int first = 0;
    int size = pkStates + m.pdStates;
    if (integrated == integratedStates::pk) {
        rhs = compartmentsRhs(m.pkModel, false);
        jacobian = pkJacobianOf;
        size = pkStates;
    } else if (integrated == integratedStates::pd) {
        rhs = analyticPkPdRhs;
        jacobian = analyticPkPdJacobianOf;
        first = pkStates;
        size = 1;
    }
    setIntegrationUnits(c, lastFiniteTime(times));
    // Neither the PK equations nor the built-in PD functions read t; the closed-form concentration and a user formula
    // may.
    const bool timeDependent =
        integrated == integratedStates::pd || (integrated == integratedStates::pkAndPd && m.userFormula);
    const bool stiff = solver != 0;
    // Time since the interval start, where it rides along as a state, starts at 0.
    odeState start(stiff && timeDependent ? size + 1 : size, 0.0);
    for (int i = 0; i < size; ++i)
        start[i] = c.x0[first + i] / (first + i < pkStates ? c.unit : c.effectUnit);

    // The integrated states back in mg and effect units.
    auto record = [&](double t, const odeState &x) {
        switch (integrated) {
        case integratedStates::pkAndPd:
            for (int i = 0; i < pkStates; ++i)
                series[i].append(x[i] * c.unit);
            series[pkStates].append(x[pkStates] * c.effectUnit);
            break;
        case integratedStates::pk:
            for (int i = 0; i < pkStates; ++i)
                series[i].append(x[i] * c.unit);
            if (m.pdStates > 0) {
                const QVector<double> effect = m.pdEffect(t, concentrationOf(c, x), c.zeroEffect, c.p);
                for (int j = 0; j < m.pdStates; ++j)
                    series[pkStates + j].append(effect[j]);
            }
            break;
        case integratedStates::pd: {
            const std::array<double, 5> &pk = analyticPk(c, t);
            for (int i = 0; i < pkStates; ++i)
                series[i].append(pk[i]);
            series[pkStates].append(x[0] * c.effectUnit);
            break;
        }
        }
    };

    const auto part = [&c, rhs](const odeState &x, odeState &dxdt, double t) { rhs(c, x, dxdt, t); };
    const auto partJacobian = [&c, jacobian](const odeState &x, odeJacobian &J, double t, odeState &dfdt) {
        jacobian(c, x, J, t, dfdt);
    };
    if (!stiff) {
        // Dormand-Prince 5(4) with its 4th-order dense output; error weights of state and derivative both 1.
        integrateExplicit(c, part, partJacobian, start, times, record);
    } else if (timeDependent) {
        const autonomousPart autonomous(c, rhs, jacobian, size);
        integrateStiff(c, std::make_pair(std::cref(autonomous), std::cref(autonomous)), start, times, record);
    } else {
        integrateStiff(c, std::make_pair(part, partJacobian), start, times, record);
    }
    return series;
}
