// The right-hand sides of the integrated parts and their Jacobians, in the units of the interval's context.
#include "model/detail/oderighthandsides.h"

#include "model/closedformpk.h"

#include <cmath>

namespace ode {

namespace {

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
void compartmentRhs(context &c, const state &x, state &dxdt, double)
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
void compartmentJacobian(const context &c, const state &x, matrix &J)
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

// dE/dt of the PD ODE at concentration C (mg/L), both effect and rate in integrated effect units.
double pdRate(context &c, double t, double C, double e)
{
    const double E = e * c.effectUnit;
    if (c.m.userFormula) {
        c.effect[0] = E;
        return c.m.pdFormula.evaluateModel(t, C, c.effect, c.p) / c.effectUnit;
    }
    return c.m.pdFunction(t, C, E, c.p.pd.values).at(0) / c.effectUnit;
}

// Difference step 2^-17 (about the cube root of the machine epsilon); 1/(2h) = 2^16 scales without rounding. A
// rosenbrock4 step depends on its Jacobian at second order in its length, so the Jacobian's rounding error (ε/h,
// 1.7e-8 at the square root's 2^-27) came out as noise in the predictions, which the Fisher information's
// differences of predictions at nearby parameter values magnified to RSEs 16 % off; at 2^-17 the rounding is 3e-11,
// and the truncation error that remains changes smoothly with the parameters.
constexpr double differenceStep = 7.62939453125e-06;

// d(dE/dt)/dE, the same in any unit of the effect. Without an analytic derivative: a central difference in the
// integrated effect, whose unit is the effect's own size, so that the step is as fine for an effect in mol/L as in
// µmol/L.
double pdRateSlope(context &c, double t, double C, double e)
{
    if (!c.m.userFormula && c.m.pdDerivative)
        return c.m.pdDerivative(t, C, e * c.effectUnit, c.p.pd.values).at(0);
    return (pdRate(c, t, C, e + differenceStep) - pdRate(c, t, C, e - differenceStep)) * 65536.0;
}

// The larger neighbour of v at the difference step scaled to |v|, taken as represented. Forward, because formulas in
// log C or C^h, or in log t, are undefined below 0.
double forwardNeighbour(double v)
{
    return v + differenceStep * std::max(1.0, std::abs(v));
}

// d(dE/dt)/dC by a forward difference; 0 where the difference is not finite.
double pdRateConcentrationSlope(context &c, double t, double C, double E)
{
    const double up = forwardNeighbour(C);
    const double slope = (pdRate(c, t, up, E) - pdRate(c, t, C, E)) / (up - C);
    return std::isfinite(slope) ? slope : 0.0;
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

void noCompartmentsRhs(context &, const state &, state &, double) {}

// The PK part `pk`, then dE/dt in the state after the PK states.
template <contextRhs pk>
void withPdRhs(context &c, const state &x, state &dxdt, double t)
{
    pk(c, x, dxdt, t);
    const int e = c.m.pkStates;
    dxdt[e] = pdRate(c, t, concentrationOf(c, x), x[e]);
}

} // namespace

const std::array<double, 5> &analyticPk(context &c, double t)
{
    advanceLinearPk(t, c.givenRate, c.p, c.x0.constData(), c.m, c.pk.data());
    return c.pk;
}

contextRhs compartmentsRhs(int pkModel, bool withPd)
{
    contextRhs rhs = withPd ? withPdRhs<noCompartmentsRhs> : noCompartmentsRhs;
    withCompartments(pkModel, [&](auto pk) {
        constexpr contextRhs pkOnly = compartmentRhs<decltype(pk)::peripherals, decltype(pk)::kind>;
        rhs = withPd ? withPdRhs<pkOnly> : pkOnly;
    });
    return rhs;
}

void pkJacobianOf(context &c, const state &x, matrix &J, double, state &dfdt)
{
    withCompartments(c.m.pkModel, [&](auto pk) {
        compartmentJacobian<decltype(pk)::peripherals, decltype(pk)::kind>(c, x, J);
    });
    for (int i = 0; i < c.m.pkStates; ++i)
        dfdt[i] = 0.0;
}

// The PD row includes the coupling to the concentration: rosenbrock4 keeps its order only with the exact Jacobian.
void pkPdJacobianOf(context &c, const state &x, matrix &J, double t, state &dfdt)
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

void analyticPkPdRhs(context &c, const state &x, state &dxdt, double t)
{
    dxdt[0] = pdRate(c, t, concentrationOf(c, analyticPk(c, t)), x[0]);
}

void analyticPkPdJacobianOf(context &c, const state &x, matrix &J, double t, state &dfdt)
{
    J(0, 0) = pdRateSlope(c, t, concentrationOf(c, analyticPk(c, t)), x[0]);
    dfdt[0] = 0.0;
}

autonomousPart::autonomousPart(context &c, contextRhs rhs, contextJacobian jacobian, int n)
    : c(c), rhs(rhs), jacobian(jacobian), n(n), later(n + 1), now(n + 1)
{
}

void autonomousPart::operator()(const state &x, state &dxdt, double) const
{
    rhs(c, x, dxdt, x[n]);
    dxdt[n] = 1.0;
}

void autonomousPart::operator()(const state &x, matrix &J, double, state &dfdt) const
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

} // namespace ode
