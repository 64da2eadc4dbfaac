// Simulation of a dosing and observation schedule: dose events, dosing intervals, PD values and result series.
#include "model/model.h"

#include "model/closedformpk.h"
#include "model/experimentdesign.h"
#include "model/odeintegration.h"
#include "model/timeorder.h"

#include <algorithm>
#include <cmath>

namespace {

const QString userFunctionKind = QStringLiteral("UserDefined_function");
const QString userOdeKind = QStringLiteral("UserDefined_ODE");
const QString userOdeWithInitialKind = QStringLiteral("PD model given by an ODE with an Initial Condition");

// An infusion shorter than this (h), 2^-52, is given as a bolus.
constexpr double bolusDuration = 2.220446049250313e-16;

// The effect argument of a direct-effect PD model, which has no effect state of its own.
const QVector<double> zeroEffect{0.0};

// Dose events of a design in time order (h), each with its input: a dose amount (mg), or under the infusion route
// the rate (mg/h) that holds until the next event.
void scheduleEvents(const experimentDesign &design, int route, QVector<double> &times, QVector<double> &inputs)
{
    if (route != routeInfusion) {
        // Doses at equal times stay separate events; their zero-length intervals add up the amounts.
        times = design.doseTimes;
        inputs = design.doseAmounts;
        return;
    }
    const QVector<double> &starts = design.doseTimes;
    const QVector<double> &durations = design.infusionDurations;
    const QVector<double> &amounts = design.doseAmounts;
    QVector<double> boundaries = starts;
    for (int i = 0; i < starts.size(); ++i)
        boundaries.append(starts[i] + durations[i]);
    std::sort(boundaries.begin(), boundaries.end(), earlierTime);
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    times.clear();
    inputs.clear();
    for (int j = 0; j < boundaries.size(); ++j) {
        // An infusion without length is a bolus: a zero-length event just before the rate event at its start.
        for (int i = 0; i < starts.size(); ++i) {
            if (durations[i] <= 0.0 && starts[i] == boundaries[j]) {
                times.append(boundaries[j]);
                inputs.append(amounts[i]);
            }
        }
        // Overlapping infusions add up; the rate after the last boundary is 0.
        double rate = 0.0;
        if (j + 1 < boundaries.size()) {
            const double middle = 0.5 * (boundaries[j] + boundaries[j + 1]);
            for (int i = 0; i < starts.size(); ++i)
                if (durations[i] > 0.0 && starts[i] < middle && middle < starts[i] + durations[i])
                    rate += amounts[i] / durations[i];
        }
        times.append(boundaries[j]);
        inputs.append(rate);
    }
}

// Gives an interval's dose to `state` and returns the input rate into the central compartment that is left for
// the interval (mg/h).
double administer(const model &m, double amountOrRate, double duration, QVector<double> &state)
{
    if (m.pkModel == pkConcentrationIsTime)
        return 0.0;   // doses do not move the clock
    if (m.route == routeExtravascular) {
        state[0] += amountOrRate;
        return 0.0;
    }
    if (m.route != routeBolus && !(duration < bolusDuration))
        return amountOrRate;
    // Over an interval of positive length the value is an infusion rate (mg/h), even when the interval is a mere
    // rounding step between two infusion ends: it brings rate · length, not the rate, as an amount.
    state[1] += m.route != routeBolus && duration > 0.0 ? amountOrRate * duration : amountOrRate;
    return 0.0;
}

// The concentration that the PD part sees (amount / volume): effect compartment or central compartment.
double pdConcentration(const model &m, const double *row)
{
    return row[m.effectCompartment ? 2 : 1] / m.volume;
}

// The PD entry of a row of a direct-effect PD model: the PD function at the row's concentration. This is
// model::pdEffect without its result vector, which would cost an allocation per row for the user formula.
void setDirectEffect(const model &m, double t, const parameters &p, double *row)
{
    const double C = pdConcentration(m, row);
    row[m.pkStates] = m.pdKind == userFunctionKind ? m.pdFormula.evaluateModel(t, C, zeroEffect, p)
                                                   : m.pdFunction(t, C, 0.0, p.pd.values).constFirst();
}

// The state before any dose, at time `time` (h): empty compartments (for PK model 7 the clock reading `time`)
// and the PD baseline, which an ODE effect takes from `baseline` (taken once, since E(t=0) does not depend on time).
void setRestingState(model &m, double time, const parameters &p, double baseline)
{
    std::fill(m.state.begin(), m.state.begin() + m.pkStates, 0.0);
    if (m.pkModel == pkConcentrationIsTime)
        m.state[1] = m.state[2] = time;
    if (m.pdStates == 0)
        return;
    if (m.pdOde)
        m.state[m.pkStates] = baseline;
    else
        setDirectEffect(m, 0.0, p, m.state.data());
}

// One column of the trajectory, divided by `divisor`.
QVector<double> trajectoryColumn(const model &m, int column, double divisor)
{
    const int width = m.pkStates + m.pdStates;
    QVector<double> series(m.times.size());
    for (int i = 0; i < series.size(); ++i)
        series[i] = m.trajectory[i * width + column] / divisor;
    return series;
}

// Rows of `width` values in time order, moved back to the positions of the observations they belong to.
void restoreObservationOrder(QVector<double> &rows, int width, const QVector<int> &order)
{
    const QVector<double> sorted = rows;
    double *out = rows.data();
    for (int k = 0; k < order.size(); ++k)
        std::copy_n(sorted.constData() + k * width, width, out + order[k] * width);
}

// Simulates the design's schedule in time order, then gives every result row back its observation's position.
// Doses at equal times keep their order, so their amounts add up as they would in the design.
void simulateInTimeOrder(model &m, const experimentDesign &design, const parameters &p)
{
    const QVector<int> observationOrder = timeOrder(design.observationTimes);
    const QVector<int> doseOrder = timeOrder(design.doseTimes);
    experimentDesign sorted;
    sorted.observationTimes = reordered(design.observationTimes, observationOrder);
    sorted.doseTimes = reordered(design.doseTimes, doseOrder);
    sorted.infusionDurations = reordered(design.infusionDurations, doseOrder);
    sorted.doseAmounts = reordered(design.doseAmounts, doseOrder);
    m.simulate(sorted, p);
    if (m.times.size() != observationOrder.size())
        return;   // nothing was predicted
    restoreObservationOrder(m.times, 1, observationOrder);
    restoreObservationOrder(m.trajectory, m.pkStates + m.pdStates, observationOrder);
    for (QVector<double> *series : {&m.obsConcentration, &m.obsEffectSite, &m.obsEffect})
        restoreObservationOrder(*series, 1, observationOrder);
}

} // namespace

void model::simulate(const experimentDesign &design, const parameters &p)
{
    // Designs in time order, as the window keeps them and the searches build them, are simulated as they come;
    // any other order goes through a sorted copy.
    if (!inTimeOrder(design.observationTimes) || !inTimeOrder(design.doseTimes)) {
        simulateInTimeOrder(*this, design, p);
        return;
    }
    const QVector<double> &observations = design.observationTimes;
    volume = p.pk.values.isEmpty() ? 1.0 : p.pk.values.constFirst();
    QVector<double> inputs;
    scheduleEvents(design, route, eventTimes, inputs);
    buildInitialState();
    if (eventTimes.isEmpty() || observations.isEmpty()) {
        // Nothing to predict; no result of an earlier call may pass for this design's.
        times.clear();
        trajectory.clear();
        obsConcentration.clear();
        obsEffectSite.clear();
        obsEffect.clear();
        return;
    }
    const int n = observations.size();
    const int width = pkStates + pdStates;
    times.resize(n);
    trajectory.resize(n * width);
    // The last interval runs one hour past the last observation, so observations after the last dose are served.
    if (observations.constLast() >= eventTimes.constLast())
        eventTimes.append(observations.constLast() + 1.0);

    const double baseline = pdOde && pdStates > 0 ? pdInitialValue(p) : 0.0;
    int next = 0;
    for (; next < n && observations[next] < eventTimes.constFirst(); ++next) {
        setRestingState(*this, observations[next], p, baseline);
        std::copy(state.cbegin(), state.cend(), trajectory.begin() + next * width);
        times[next] = observations[next];
    }
    setRestingState(*this, eventTimes.constFirst(), p, baseline);

    // Every interval is simulated, with or without observations, so that the state reflects every dose.
    std::vector<double> relativeTimes;
    for (int k = 0; k + 1 < eventTimes.size(); ++k) {
        const double start = eventTimes[k];
        const double end = eventTimes[k + 1];
        const int first = next;
        relativeTimes.clear();
        // An observation at an event time belongs to the interval starting there: it sees that event's dose.
        for (; next < n && observations[next] < end; ++next)
            relativeTimes.push_back(observations[next] - start);
        relativeTimes.push_back(end - start);
        const QVector<double> rows =
            simulateInterval(inputs[k], route == routeInfusion ? end - start : 0.0, relativeTimes, state, p);
        std::copy(rows.cbegin(), rows.cend() - width, trajectory.begin() + first * width);
        for (int i = first; i < next; ++i)
            times[i] = relativeTimes[i - first] + start;
        std::copy(rows.cend() - width, rows.cend(), state.begin());
    }

    obsConcentration = concentrationSeries();
    obsEffectSite = effectSiteConcentrationSeries();
    obsEffect = effectSeries();
}

void model::buildInitialState()
{
    state.fill(0.0, pkStates + pdStates);
    std::copy_n(pdInitial.cbegin(), std::min(pdStates, pdInitial.size()), state.begin() + pkStates);
}

QVector<double> model::simulateInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                        QVector<double> &state, const parameters &p)
{
    if (state.size() != pkStates + pdStates)
        state.fill(0.0, pkStates + pdStates);
    if (pkOde || pdOde)
        return integrateInterval(amountOrRate, duration, relativeTimes, state, p);
    return advanceInterval(amountOrRate, duration, relativeTimes, state, p);
}

QVector<double> model::advanceInterval(double amountOrRate, double duration, const std::vector<double> &relativeTimes,
                                       QVector<double> state, const parameters &p) const
{
    const double rate = administer(*this, amountOrRate, duration, state);
    const int width = pkStates + pdStates;
    QVector<double> rows(int(relativeTimes.size()) * width);
    double *row = rows.data();
    for (double t : relativeTimes) {
        if (t == 0.0)
            std::copy(state.cbegin(), state.cend(), row);
        else
            advanceLinearPk(t, rate, p, state.constData(), *this, row);
        // At t = 0 too: the effect belongs to the concentration after the dose, not to the one before it.
        if (pdStates > 0)
            setDirectEffect(*this, t, p, row);
        row += width;
    }
    return rows;
}

QVector<double> model::integrateInterval(double amountOrRate, double duration,
                                         const std::vector<double> &relativeTimes, QVector<double> state,
                                         const parameters &p) const
{
    const double rate = administer(*this, amountOrRate, duration, state);
    setOdeContext(p, *this, rate, volume, state);
    const QVector<QVector<double>> series = integrateModel(odeSolver, relativeTimes);
    const int width = pkStates + pdStates;
    QVector<double> rows(int(relativeTimes.size()) * width);
    for (int i = 0; i < int(relativeTimes.size()); ++i) {
        double *row = rows.data() + i * width;
        if (relativeTimes[i] == 0.0) {
            // The solver's interpolation at 0 gives way to the exact start state.
            std::copy(state.cbegin(), state.cend(), row);
            if (!pdOde && pdStates > 0)
                setDirectEffect(*this, 0.0, p, row);
        } else {
            for (int s = 0; s < width; ++s)
                row[s] = series[s][i];
        }
    }
    return rows;
}

double model::pdInitialValue(const parameters &p) const
{
    if (pdKind == userOdeKind || pdKind == userOdeWithInitialKind) {
        // Each name of E(t=0) reads its value where the PD group lists it (jointParameterNames), so a name that
        // dE/dt names too is one parameter; time, concentration and effect are 0.
        const QStringList listed = jointParameterNames(pdFormula, pdInitialFormula);
        const QStringList &own = pdInitialFormula.variables;
        QVector<double> values(own.size(), 0.0);
        for (int k = 3; k < own.size(); ++k)
            values[k] = p.pd.values.value(listed.indexOf(own[k]));
        return pdInitialFormula.evaluate(values);
    }
    if (pdKind == userFunctionKind)
        return pdFormula.evaluateModel(0.0, 0.0, zeroEffect, p);
    if (pdOde || !pdFunction)
        return pdInitial.value(0);
    return pdFunction(0.0, 0.0, pdInitial.value(0), p.pd.values).constFirst();
}

QVector<double> model::pdEffect(double t, double C, const QVector<double> &E, const parameters &p) const
{
    if (pdKind == userFunctionKind)
        return {pdFormula.evaluateModel(t, C, E, p)};
    return pdFunction(t, C, E.constFirst(), p.pd.values);
}

QVector<double> model::outputTimes() const
{
    return times;
}

QVector<double> model::concentrationSeries() const
{
    return trajectoryColumn(*this, 1, volume);
}

QVector<double> model::effectSiteConcentrationSeries() const
{
    return trajectoryColumn(*this, 2, volume);
}

QVector<double> model::effectSeries() const
{
    // A model without a PD part has no effect; its rows end with the PK states.
    if (pdStates == 0)
        return QVector<double>(times.size(), 0.0);
    return trajectoryColumn(*this, pkStates, 1.0);
}
