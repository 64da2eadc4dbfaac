// ODE integration of one dosing interval: the model right-hand sides and Jacobians, and dense-output stepping.
#include "model/odeintegration.h"

#include "model/closedformpk.h"
#include "model/model.h"

#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/dense_output_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4_controller.hpp>
#include <boost/numeric/odeint/stepper/rosenbrock4_dense_output.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <boost/numeric/odeint/util/ublas_wrapper.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

namespace odeint = boost::numeric::odeint;

// Both steppers: relative tolerance 1e-6, and absolute tolerance 1e-6 in the integration's unit (see amountUnit),
// first trial step 0.5 h.
constexpr double tolerance = 1e-6;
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

// The interval being integrated. Only setOdeContext writes it, apart from the work storage, which every
// evaluation overwrites before reading, and the stop request, which odeStopScope sets for the thread's later
// intervals; so a throw from the stepper leaves nothing behind. Amounts are in the integration's unit `unit` (mg).
struct odeContext
{
    const std::atomic<bool> *stop = nullptr;
    parameters p;
    model m;
    double unit = 1.0;
    double rate = 0.0;   // infusion into the central compartment, amount/h
    double volume = 0.0; // C = amount / volume: V (L) in the same unit as the amounts
    QVector<double> x0;
    pkRates k;
    QVector<double> effect;     // E argument of the user formula
    QVector<double> zeroEffect; // E argument of a direct-effect PD part
    std::array<double, 5> pk{}; // closed-form PK amounts
};

// Every thread integrates its own intervals: the GUI thread those of the preview, a run's worker and the threads of
// the global pool those of the parameter sets they were handed.
odeContext &threadContext()
{
    thread_local odeContext context;
    return context;
}

// The unit (mg) in which the PK amounts are integrated: the steppers' absolute tolerance of 1e-6 is 1e-6 of it, so
// 1e-8 of the largest dose, 1e-6 mg for doses of 100 mg. A tolerance fixed in the unit the doses are typed in would
// make the results depend on that unit: the same study typed in g instead of mg, with doses of 0.1, would keep only
// a few digits of its smaller amounts. Relative tolerance, rate constants and concentrations do not change with the
// unit, so a study in any unit is integrated step for step alike. Without a usable dose the unit is 1 mg.
double amountUnit(double largestDose)
{
    const double unit = largestDose / referenceDose;
    return unit > 0.0 && std::isfinite(unit) ? unit : 1.0;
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

// dE/dt of the PD ODE at concentration C.
double pdRate(odeContext &c, double t, double C, double E)
{
    if (c.m.userFormula) {
        c.effect[0] = E;
        return c.m.pdFormula.evaluateModel(t, C, c.effect, c.p);
    }
    return c.m.pdFunction(t, C, E, c.p.pd.values).at(0);
}

// Difference step 2^-27 (about the square root of the machine epsilon); 1/(2h) = 2^26 scales without rounding.
constexpr double differenceStep = 7.450580596923828e-09;

// d(dE/dt)/dE. Without an analytic derivative: a central difference.
double pdRateSlope(odeContext &c, double t, double C, double E)
{
    if (!c.m.userFormula && c.m.pdDerivative)
        return c.m.pdDerivative(t, C, E, c.p.pd.values).at(0);
    return (pdRate(c, t, C, E + differenceStep) - pdRate(c, t, C, E - differenceStep)) * 67108864.0;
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
    advanceLinearPk(t, c.rate, c.p, c.x0.constData(), c.m, c.pk.data());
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
// pace, steady over two stretches of paceSteps steps, would not bring it to its last requested time within that
// limit: a stiff model holds runge_kutta_dopri5 to the same tiny steps to the end, and rosenbrock4 creeps on where
// the solution has a singular point, so waiting for the limit itself would only cost time. A pace that falls by
// more than half from one stretch to the next is not judged: steps shrinking so fast either end at a time that no
// longer moves (a solution that grows without bound) or soon grow again (a fast start that they outgrow).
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
        if (steps >= limit || (steady && !(steps + (end - time) / pace * paceSteps < limit)))
            throw odeStepLimit(solver, time);
        previousPace = pace;
        stretchStart = time;
    }

private:
    static constexpr long paceSteps = 1000;
    const int solver;
    const long limit;
    const double end;
    long steps = 0;        // at the end of the last stretch
    long stretchLeft = paceSteps;
    double stretchStart = 0.0;
    double previousPace = std::numeric_limits<double>::infinity();
};

// One adaptive step that has to get somewhere: a stepper whose step no longer moves the time would step for ever,
// and one that would need more steps than its budget allows is too slow to wait for. The stop request is heard here
// too, so that an integration of any length gives way within one step.
template <class Stepper, class System>
void stepOn(Stepper &stepper, System &system, const std::atomic<bool> *stop, stepBudget &budget)
{
    const double before = stepper.current_time();
    stepper.do_step(system);
    if (!(stepper.current_time() > before))
        throw odeStalled(before);
    budget.count(stepper.current_time());
    if (stop && stop->load(std::memory_order_relaxed))
        throw odeStopped();
}

// Steps adaptively past each requested time and serves every time inside the last step by the stepper's
// dense output, so one integration covers the whole interval whatever the number of times.
// An infinite time is never stepped to: stepping would not end. It is served from the current step, whose
// interpolation there is not finite; the first step is taken before anything is served, so that this step exists.
template <class Stepper, class System, class Recorder>
void integrateAtTimes(Stepper &stepper, System system, const odeState &start, const std::vector<double> &times,
                      const std::atomic<bool> *stop, int solver, Recorder record)
{
    double end = 0.0;
    for (double t : times)
        if (std::isfinite(t))
            end = std::max(end, t);
    stepBudget budget(solver, end);
    stepper.initialize(start, 0.0, firstStep);
    stepOn(stepper, system, stop, budget);
    odeState x(start.size());
    std::size_t i = 0;
    while (i < times.size()) {
        while (times[i] >= stepper.current_time() && std::isfinite(times[i]))
            stepOn(stepper, system, stop, budget);
        do {
            stepper.calc_state(times[i], x);
            record(times[i], x);
            ++i;
        } while (i < times.size() && times[i] <= stepper.current_time());
    }
}

} // namespace

odeStalled::odeStalled(double time)
    : std::runtime_error(QStringLiteral("the ODE solver could not advance beyond %1 h into a dosing interval.")
                                 .arg(time, 0, 'g', 9)
                                 .toStdString()),
      time(time)
{
}

odeStepLimit::odeStepLimit(int solver, double time)
    : std::runtime_error(
              (solver == 0 ? QStringLiteral("the model is too stiff for runge_kutta_dopri5: at %2 h into a dosing "
                                            "interval its steps had become too small to end the interval within %1 "
                                            "steps.")
                           : QStringLiteral("rosenbrock4 gave up at %2 h into a dosing interval: the solution changes "
                                            "too fast there for its steps to end the interval within %1 steps."))
                      .arg(solver == 0 ? explicitStepLimit : stiffStepLimit)
                      .arg(time, 0, 'g', 9)
                      .toStdString()),
      solver(solver), time(time)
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

void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0,
                   double largestDose)
{
    odeContext &c = threadContext();
    // Only integrated amounts need the unit; closed-form ones are exact in any.
    c.unit = m.pkOde ? amountUnit(largestDose) : 1.0;
    c.p = p;
    c.m = m;
    c.rate = rate / c.unit;
    c.volume = volume / c.unit;
    c.x0 = x0;
    for (int i = 0; i < m.pkStates && i < x0.size(); ++i)
        c.x0[i] /= c.unit;
    c.k = ratesOf(p, m.pkModel);
    c.k.vmax /= c.unit;
    c.k.km /= c.unit;
    c.effect.fill(0.0, qMax(1, m.pdStates));
    c.zeroEffect.fill(0.0, m.pdStates);
}

void pkPdSystem(const odeState &x, odeState &dxdt, double t)
{
    odeContext &c = threadContext();
    compartmentsRhs(c.m.pkModel, true)(c, x, dxdt, t);
}

void pkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    pkPdJacobianOf(threadContext(), x, J, t, dfdt);
}

void analyticPkPdSystem(const odeState &x, odeState &dxdt, double t)
{
    analyticPkPdRhs(threadContext(), x, dxdt, t);
}

void analyticPkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    analyticPkPdJacobianOf(threadContext(), x, J, t, dfdt);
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
    // Neither the PK equations nor the built-in PD functions read t; the closed-form concentration and a user formula
    // may.
    const bool timeDependent =
        integrated == integratedStates::pd || (integrated == integratedStates::pkAndPd && m.userFormula);
    const bool stiff = solver != 0;
    // Time since the interval start, where it rides along as a state, starts at 0.
    odeState start(stiff && timeDependent ? size + 1 : size, 0.0);
    for (int i = 0; i < size; ++i)
        start[i] = c.x0[first + i];

    // The integrated amounts back in mg.
    auto record = [&](double t, const odeState &x) {
        switch (integrated) {
        case integratedStates::pkAndPd:
            for (int i = 0; i < pkStates; ++i)
                series[i].append(x[i] * c.unit);
            series[pkStates].append(x[pkStates]);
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
            series[pkStates].append(x[0]);
            break;
        }
        }
    };

    const auto part = [&c, rhs](const odeState &x, odeState &dxdt, double t) { rhs(c, x, dxdt, t); };
    if (!stiff) {
        // Dormand-Prince 5(4) with its 4th-order dense output; error weights of state and derivative both 1.
        using dopri5 = odeint::controlled_runge_kutta<odeint::runge_kutta_dopri5<odeState>>;
        odeint::dense_output_runge_kutta<dopri5> stepper(
            dopri5(dopri5::error_checker_type(tolerance, tolerance, 1.0, 1.0)));
        integrateAtTimes(stepper, part, start, times, c.stop, solver, record);
        return series;
    }
    // Rosenbrock method of order 4 with an embedded order-3 error estimate, for stiff models.
    using rosenbrock = odeint::rosenbrock4_controller<odeint::rosenbrock4<double>>;
    odeint::rosenbrock4_dense_output<rosenbrock> stepper(rosenbrock(tolerance, tolerance));
    if (timeDependent) {
        autonomousPart autonomous(c, rhs, jacobian, size);
        integrateAtTimes(stepper, std::make_pair(std::cref(autonomous), std::cref(autonomous)), start, times, c.stop,
                         solver, record);
    } else {
        const auto partJacobian = [&c, jacobian](const odeState &x, odeJacobian &J, double t, odeState &dfdt) {
            jacobian(c, x, J, t, dfdt);
        };
        integrateAtTimes(stepper, std::make_pair(part, partJacobian), start, times, c.stop, solver, record);
    }
    return series;
}
