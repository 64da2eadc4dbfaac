// The calling thread's ODE context: the interval being integrated, in the units it is integrated in, and the requests
// of the scopes (stop, recording, replay) that hold for the thread's later intervals. Internal to the ODE module.
#pragma once

#include "model/model.h"
#include "model/odesteplog.h"

#include <QVector>

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace ode {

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
struct context
{
    const std::atomic<bool> *stop = nullptr;
    odeStepLog *recording = nullptr;
    const odeStepLog *replay = nullptr;
    std::size_t replayInterval = 0; // the interval of *replay that the next integration takes
    parameters p;
    model m;
    QVector<double> x0;       // the state after the dose, as given: mg, then the PD state
    double givenRate = 0.0;   // mg/h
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
context &threadContext();

// The steps of the interval that the thread's replay holds next, [first, last); throws odeReplayMismatch when the
// replay holds no further interval.
std::pair<const double *, const double *> replayedInterval(context &c);
// Records the end of an interval's steps to the thread's recording, if any.
void endRecordedInterval(context &c);

} // namespace ode
