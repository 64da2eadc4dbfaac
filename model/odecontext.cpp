// The calling thread's ODE context, what sets it and the scope of its stop request.
#include "model/odecontext.h"

#include "model/detail/odecontext.h"

namespace {

ode::pkRates ratesOf(const parameters &p, int pkModel)
{
    ode::pkRates k;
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

} // namespace

ode::context &ode::threadContext()
{
    thread_local context c;
    return c;
}

void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0)
{
    ode::context &c = ode::threadContext();
    c.p = p;
    c.m = m;
    c.givenRate = rate;
    c.givenVolume = volume;
    c.x0 = x0;
    c.givenRates = ratesOf(p, m.pkModel);
    // A compartment that nothing reads, or that starts empty and receives nothing, keeps its start: at the stand-in
    // rate of an absent group, 0.1 per unit of time, it would in minutes or seconds be the fastest of the model and
    // hold runge_kutta_dopri5's steps to its own. The empty depot then stays as it was, and the unread effect
    // compartment, shown nowhere, at its start.
    if (!m.effectCompartment)
        c.givenRates.ke0 = 0.0;
    if (x0.value(0) == 0.0)
        c.givenRates.ka = 0.0;
    c.effect.fill(0.0, qMax(1, m.pdStates));
    c.zeroEffect.fill(0.0, m.pdStates);
}

odeStopScope::odeStopScope(const std::atomic<bool> *stop) : previous(ode::threadContext().stop)
{
    ode::threadContext().stop = stop;
}

odeStopScope::~odeStopScope()
{
    ode::threadContext().stop = previous;
}
