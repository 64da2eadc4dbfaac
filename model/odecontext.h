// What sets the calling thread's ODE context, the interval that integrateModel takes next, and the scope of its stop
// request.
#pragma once

#include "model/model.h"

#include <QVector>

#include <atomic>

// Stores the interval's context for the right-hand sides, the calling thread's own: each thread integrates its own
// intervals, and several threads may integrate at once. rate: infusion into the central compartment (mg/h);
// volume: C = amount / volume (L); x0: the state after the interval's dose (mg, then the PD state).
void setOdeContext(const parameters &p, const model &m, double rate, double volume, const QVector<double> &x0);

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
