// The right-hand sides of the integrated parts of a model (PK compartments, PD ODE, or both) and their Jacobians.
// Internal to the ODE module.
#pragma once

#include "model/detail/odecontext.h"

#include <boost/numeric/ublas/matrix.hpp>
#include <boost/numeric/ublas/vector.hpp>

#include <array>

namespace ode {

using state = boost::numeric::ublas::vector<double>;
using matrix = boost::numeric::ublas::matrix<double>;

// Right-hand side and Jacobian of an integrated part, on the context they read.
using contextRhs = void (*)(context &, const state &, state &, double);
using contextJacobian = void (*)(context &, const state &, matrix &, double, state &);

// The right-hand side of the compartments of PK model `pkModel`, with the PD state after them when `withPd`; a model
// without compartments of its own leaves the PK derivatives untouched. Looked up once per integration, not at every
// evaluation.
contextRhs compartmentsRhs(int pkModel, bool withPd);
// The Jacobians of the compartments, alone or with the PD state after them.
void pkJacobianOf(context &c, const state &x, matrix &J, double t, state &dfdt);
void pkPdJacobianOf(context &c, const state &x, matrix &J, double t, state &dfdt);
// The PD state alone, on the closed-form PK.
void analyticPkPdRhs(context &c, const state &x, state &dxdt, double t);
void analyticPkPdJacobianOf(context &c, const state &x, matrix &J, double t, state &dfdt);

// The PK amounts of the closed form at t, into the context's work storage.
const std::array<double, 5> &analyticPk(context &c, double t);

// The PD part sees the effect-site amount when the effect compartment is used, else the central one.
template <class Amounts>
double concentrationOf(const context &c, const Amounts &pk)
{
    return (c.m.effectCompartment ? pk[2] : pk[1]) / c.volume;
}

// The n states of a part with the time since the interval start as state n, τ' = 1, for rosenbrock4: Boost 1.74's
// rosenbrock4 keeps its fourth order only on a system that does not depend on t itself, even when given ∂f/∂t,
// and a PD rate does, through the closed-form concentration or a user formula in T. The part reads τ from the
// state, the stepper's t not at all; the Jacobian's column n is ∂f/∂τ by a forward difference. Allocates nothing
// once built; the stepper holds it by reference.
class autonomousPart
{
public:
    autonomousPart(context &c, contextRhs rhs, contextJacobian jacobian, int n);

    void operator()(const state &x, state &dxdt, double) const;
    void operator()(const state &x, matrix &J, double, state &dfdt) const;

private:
    context &c;
    const contextRhs rhs;
    const contextJacobian jacobian;
    const int n;
    // Work storage of the difference, overwritten by every Jacobian.
    mutable state later;
    mutable state now;
};

} // namespace ode
