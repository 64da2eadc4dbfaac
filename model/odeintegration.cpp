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

namespace {

namespace odeint = boost::numeric::odeint;

// Both steppers: absolute and relative tolerance 1e-6, first trial step 0.5 h.
constexpr double tolerance = 1e-6;
constexpr double firstStep = 0.5;

// Rate constants of the interval's PK model (1/h) and its Michaelis-Menten pair; unused ones stay 0.
struct pkRates
{
    double ka = 0.0;
    double ke0 = 0.0;
    double k10 = 0.0;
    // Vm / V: the Michaelis-Menten elimination is vmax * x1 / (km + x1) (mg/h), x1 and km amounts (mg)
    double vmax = 0.0;
    double km = 0.0;
    double k12 = 0.0;
    double k21 = 0.0;
    double k13 = 0.0;
    double k31 = 0.0;
};

// The interval being integrated. Only setOdeContext writes it, apart from the work storage, which every
// evaluation overwrites before reading; so a throw from the stepper leaves nothing behind.
struct odeContext
{
    parameters p;
    model m;
    double rate = 0.0;   // infusion into the central compartment, amount/h
    double volume = 0.0; // C = amount / volume
    QVector<double> x0;
    pkRates k;
    QVector<double> effect;     // E argument of the user formula
    QVector<double> zeroEffect; // E argument of a direct-effect PD part
    std::array<double, 5> pk{}; // closed-form PK amounts
};

odeContext context;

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
double eliminationRate(double x1)
{
    const pkRates &k = context.k;
    return kind == elimination::linear ? k.k10 * x1 : k.vmax * x1 / (k.km + x1);
}

template <elimination kind>
double eliminationSlope(double x1)
{
    const pkRates &k = context.k;
    if (kind == elimination::linear)
        return k.k10;
    const double denominator = k.km + x1;
    return k.vmax * k.km / (denominator * denominator);
}

// Depot, central, effect compartment and 0 to 2 peripheral compartments (states 3 and 4).
template <int peripherals, elimination kind>
void compartmentRhs(const odeState &x, odeState &dxdt)
{
    const pkRates &k = context.k;
    double central = k.ka * x[0] - eliminationRate<kind>(x[1]) + context.rate;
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
void compartmentJacobian(const odeState &x, odeJacobian &J)
{
    const pkRates &k = context.k;
    constexpr int n = 3 + peripherals;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            J(i, j) = 0.0;
    J(0, 0) = -k.ka;
    J(1, 0) = k.ka;
    J(1, 1) = -eliminationSlope<kind>(x[1]);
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
double concentrationOf(const Amounts &pk)
{
    return (context.m.effectCompartment ? pk[2] : pk[1]) / context.volume;
}

// dE/dt of the PD ODE at concentration C.
double pdRate(double t, double C, double E)
{
    if (context.m.userFormula) {
        context.effect[0] = E;
        return context.m.pdFormula.evaluateModel(t, C, context.effect, context.p);
    }
    return context.m.pdFunction(t, C, E, context.p.pd.values).at(0);
}

// Difference step 2^-27 (about the square root of the machine epsilon); 1/(2h) = 2^26 scales without rounding.
constexpr double differenceStep = 7.450580596923828e-09;

// d(dE/dt)/dE. Without an analytic derivative: a central difference.
double pdRateSlope(double t, double C, double E)
{
    if (!context.m.userFormula && context.m.pdDerivative)
        return context.m.pdDerivative(t, C, E, context.p.pd.values).at(0);
    return (pdRate(t, C, E + differenceStep) - pdRate(t, C, E - differenceStep)) * 67108864.0;
}

// d(dE/dt)/dC by a forward difference, with the step scaled to C and taken as represented: a central one
// could reach below C = 0, where formulas in log C or C^h are undefined. 0 where the difference is not finite.
double pdRateConcentrationSlope(double t, double C, double E)
{
    const double up = C + differenceStep * std::max(1.0, std::abs(C));
    const double slope = (pdRate(t, up, E) - pdRate(t, C, E)) / (up - C);
    return std::isfinite(slope) ? slope : 0.0;
}

// The PK amounts of the closed form at t, into the context's work storage.
const std::array<double, 5> &analyticPk(double t)
{
    advanceLinearPk(t, context.rate, context.p, context.x0.constData(), context.m, context.pk.data());
    return context.pk;
}

// Which states the stepper integrates; the others come from closed forms at the requested times.
enum class integratedStates { pkAndPd, pk, pd };

using rhsFunction = void (*)(const odeState &, odeState &, double);
using jacobianFunction = void (*)(const odeState &, odeJacobian &, double, odeState &);

// Steps adaptively past each requested time and serves every time inside the last step by the stepper's
// dense output, so one integration covers the whole interval whatever the number of times.
// An infinite time is never stepped to: stepping would not end. It is served from the current step, whose
// interpolation there is not finite; the first step is taken before anything is served, so that this step exists.
template <class Stepper, class System, class Recorder>
void integrateAtTimes(Stepper &stepper, System system, const odeState &start, const std::vector<double> &times,
                      Recorder record)
{
    stepper.initialize(start, 0.0, firstStep);
    stepper.do_step(system);
    odeState x(start.size());
    std::size_t i = 0;
    while (i < times.size()) {
        while (times[i] >= stepper.current_time() && std::isfinite(times[i]))
            stepper.do_step(system);
        do {
            stepper.calc_state(times[i], x);
            record(times[i], x);
            ++i;
        } while (i < times.size() && times[i] <= stepper.current_time());
    }
}

} // namespace

void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0)
{
    context.p = p;
    context.m = m;
    context.rate = rate;
    context.volume = volume;
    context.x0 = x0;
    context.k = ratesOf(p, m.pkModel);
    context.effect.fill(0.0, qMax(1, m.pdStates));
    context.zeroEffect.fill(0.0, m.pdStates);
}

void pkThreeCompartmentLinearRhs(const odeState &x, odeState &dxdt, double)
{
    compartmentRhs<2, elimination::linear>(x, dxdt);
}

void pkOneCompartmentMmRhs(const odeState &x, odeState &dxdt, double)
{
    compartmentRhs<0, elimination::michaelisMenten>(x, dxdt);
}

void pkTwoCompartmentMmRhs(const odeState &x, odeState &dxdt, double)
{
    compartmentRhs<1, elimination::michaelisMenten>(x, dxdt);
}

void pkThreeCompartmentMmRhs(const odeState &x, odeState &dxdt, double)
{
    compartmentRhs<2, elimination::michaelisMenten>(x, dxdt);
}

void pkThreeCompartmentLinearJacobian(const odeState &x, odeJacobian &J, double, odeState &)
{
    compartmentJacobian<2, elimination::linear>(x, J);
}

void pkOneCompartmentMmJacobian(const odeState &x, odeJacobian &J, double, odeState &)
{
    compartmentJacobian<0, elimination::michaelisMenten>(x, J);
}

void pkTwoCompartmentMmJacobian(const odeState &x, odeJacobian &J, double, odeState &)
{
    compartmentJacobian<1, elimination::michaelisMenten>(x, J);
}

void pkThreeCompartmentMmJacobian(const odeState &x, odeJacobian &J, double, odeState &)
{
    compartmentJacobian<2, elimination::michaelisMenten>(x, J);
}

void pkSystem(const odeState &x, odeState &dxdt, double t)
{
    switch (context.m.pkModel) {
    case pkThreeCompartment:
        pkThreeCompartmentLinearRhs(x, dxdt, t);
        break;
    case pkOneCompartmentMm:
        pkOneCompartmentMmRhs(x, dxdt, t);
        break;
    case pkTwoCompartmentMm:
        pkTwoCompartmentMmRhs(x, dxdt, t);
        break;
    case pkThreeCompartmentMm:
        pkThreeCompartmentMmRhs(x, dxdt, t);
        break;
    default:
        break;
    }
}

void pkJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    switch (context.m.pkModel) {
    case pkThreeCompartment:
        pkThreeCompartmentLinearJacobian(x, J, t, dfdt);
        break;
    case pkOneCompartmentMm:
        pkOneCompartmentMmJacobian(x, J, t, dfdt);
        break;
    case pkTwoCompartmentMm:
        pkTwoCompartmentMmJacobian(x, J, t, dfdt);
        break;
    case pkThreeCompartmentMm:
        pkThreeCompartmentMmJacobian(x, J, t, dfdt);
        break;
    default:
        break;
    }
    for (int i = 0; i < context.m.pkStates; ++i)
        dfdt[i] = 0.0;
}

void pkPdSystem(const odeState &x, odeState &dxdt, double t)
{
    pkSystem(x, dxdt, t);
    const int e = context.m.pkStates;
    dxdt[e] = pdRate(t, concentrationOf(x), x[e]);
}

// The PD row includes the coupling to the concentration: rosenbrock4 keeps its order only with the exact
// Jacobian, and without this entry it misses the tolerance and takes some twenty times more steps.
void pkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    pkJacobian(x, J, t, dfdt);
    const int e = context.m.pkStates;
    for (int i = 0; i < e; ++i) {
        J(e, i) = 0.0;
        J(i, e) = 0.0;
    }
    const double C = concentrationOf(x);
    J(e, e) = pdRateSlope(t, C, x[e]);
    J(e, context.m.effectCompartment ? 2 : 1) = pdRateConcentrationSlope(t, C, x[e]) / context.volume;
    dfdt[e] = 0.0;
}

void analyticPkPdSystem(const odeState &x, odeState &dxdt, double t)
{
    dxdt[0] = pdRate(t, concentrationOf(analyticPk(t)), x[0]);
}

void analyticPkPdJacobian(const odeState &x, odeJacobian &J, double t, odeState &dfdt)
{
    J(0, 0) = pdRateSlope(t, concentrationOf(analyticPk(t)), x[0]);
    dfdt[0] = 0.0;
}

QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times)
{
    const model &m = context.m;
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
    rhsFunction rhs = pkPdSystem;
    jacobianFunction jacobian = pkPdJacobian;
    int first = 0;
    int size = pkStates + m.pdStates;
    if (integrated == integratedStates::pk) {
        rhs = pkSystem;
        jacobian = pkJacobian;
        size = pkStates;
    } else if (integrated == integratedStates::pd) {
        rhs = analyticPkPdSystem;
        jacobian = analyticPkPdJacobian;
        first = pkStates;
        size = 1;
    }
    odeState start(size);
    for (int i = 0; i < size; ++i)
        start[i] = context.x0[first + i];

    auto record = [&](double t, const odeState &x) {
        switch (integrated) {
        case integratedStates::pkAndPd:
            for (int i = 0; i < size; ++i)
                series[i].append(x[i]);
            break;
        case integratedStates::pk:
            for (int i = 0; i < pkStates; ++i)
                series[i].append(x[i]);
            if (m.pdStates > 0) {
                const QVector<double> effect = m.pdEffect(t, concentrationOf(x), context.zeroEffect, context.p);
                for (int j = 0; j < m.pdStates; ++j)
                    series[pkStates + j].append(effect[j]);
            }
            break;
        case integratedStates::pd: {
            const std::array<double, 5> &pk = analyticPk(t);
            for (int i = 0; i < pkStates; ++i)
                series[i].append(pk[i]);
            series[pkStates].append(x[0]);
            break;
        }
        }
    };

    if (solver == 0) {
        // Dormand-Prince 5(4) with its 4th-order dense output; error weights of state and derivative both 1.
        using dopri5 = odeint::controlled_runge_kutta<odeint::runge_kutta_dopri5<odeState>>;
        odeint::dense_output_runge_kutta<dopri5> stepper(
            dopri5(dopri5::error_checker_type(tolerance, tolerance, 1.0, 1.0)));
        integrateAtTimes(stepper, rhs, start, times, record);
    } else {
        // Rosenbrock method of order 4 with an embedded order-3 error estimate, for stiff models.
        using rosenbrock = odeint::rosenbrock4_controller<odeint::rosenbrock4<double>>;
        odeint::rosenbrock4_dense_output<rosenbrock> stepper(rosenbrock(tolerance, tolerance));
        integrateAtTimes(stepper, std::make_pair(rhs, jacobian), start, times, record);
    }
    return series;
}
