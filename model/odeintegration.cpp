// The entry point of ODE integration: one dosing interval in the units it is integrated in.
#include "model/odeintegration.h"

#include "model/detail/oderighthandsides.h"
#include "model/detail/odesteppers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

// Which states the stepper integrates; the others come from closed forms at the requested times.
enum class integratedStates { pkAndPd, pk, pd };

// Sets the units in which the interval's states are integrated: every PK amount in the interval's own amount (mg),
// what its compartments hold at the start plus what it infuses up to `end` (h), and the effect in the larger of its
// start value and its additive standard deviation. With both steppers' tolerances, each state is then kept to 1e-6
// of itself down to 1e-12 of its unit. So a study in any unit of amount or effect is integrated step for step alike;
// a dose a millionth of another's, before or long after it, is integrated as closely as alone; and an amount or
// effect far below anything measurable costs no steps. A unit of 0 (no drug, no effect) or not finite is 1.
void setIntegrationUnits(ode::context &c, double end)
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

QVector<QVector<double>> integrateModel(int solver, const std::vector<double> &times)
{
    ode::context &c = ode::threadContext();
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
    ode::contextRhs rhs = ode::compartmentsRhs(m.pkModel, true);
    ode::contextJacobian jacobian = ode::pkPdJacobianOf;
    int first = 0;
    int size = pkStates + m.pdStates;
    if (integrated == integratedStates::pk) {
        rhs = ode::compartmentsRhs(m.pkModel, false);
        jacobian = ode::pkJacobianOf;
        size = pkStates;
    } else if (integrated == integratedStates::pd) {
        rhs = ode::analyticPkPdRhs;
        jacobian = ode::analyticPkPdJacobianOf;
        first = pkStates;
        size = 1;
    }
    setIntegrationUnits(c, ode::lastFiniteTime(times));
    // Neither the PK equations nor the built-in PD functions read t; the closed-form concentration and a user formula
    // may.
    const bool timeDependent =
        integrated == integratedStates::pd || (integrated == integratedStates::pkAndPd && m.userFormula);
    const bool stiff = solver != 0;
    // Time since the interval start, where it rides along as a state, starts at 0.
    ode::state start(stiff && timeDependent ? size + 1 : size, 0.0);
    for (int i = 0; i < size; ++i)
        start[i] = c.x0[first + i] / (first + i < pkStates ? c.unit : c.effectUnit);

    // The integrated states back in mg and effect units.
    auto record = [&](double t, const ode::state &x) {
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
                const QVector<double> effect = m.pdEffect(t, ode::concentrationOf(c, x), c.zeroEffect, c.p);
                for (int j = 0; j < m.pdStates; ++j)
                    series[pkStates + j].append(effect[j]);
            }
            break;
        case integratedStates::pd: {
            const std::array<double, 5> &pk = ode::analyticPk(c, t);
            for (int i = 0; i < pkStates; ++i)
                series[i].append(pk[i]);
            series[pkStates].append(x[0] * c.effectUnit);
            break;
        }
        }
    };

    const auto part = [&c, rhs](const ode::state &x, ode::state &dxdt, double t) { rhs(c, x, dxdt, t); };
    const auto partJacobian = [&c, jacobian](const ode::state &x, ode::matrix &J, double t, ode::state &dfdt) {
        jacobian(c, x, J, t, dfdt);
    };
    if (!stiff) {
        ode::integrateWith<ode::explicitSolver>(c, part, partJacobian, start, times, record);
    } else if (timeDependent) {
        const ode::autonomousPart autonomous(c, rhs, jacobian, size);
        ode::integrateWith<ode::stiffSolver>(c, std::cref(autonomous), std::cref(autonomous), start, times, record);
    } else {
        ode::integrateWith<ode::stiffSolver>(c, part, partJacobian, start, times, record);
    }
    return series;
}
