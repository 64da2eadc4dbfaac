// The one-compartment bolus model shared by the tests of the design searches, with its exact Fisher information to
// compare against.
#pragma once

#include "tests/fixtures.h"

#include <QVector>

#include <atomic>
#include <cmath>

namespace searchfixtures {

// One-compartment model with i.v. bolus doses and no PD: C(t) = D/V · exp(−CL/V · t) (mg/L, t in h after the
// dose). The effect is 0 everywhere with standard deviation 1, so it adds nothing to the information.
inline ::model bolusModel(double pkPropSd, double pkAddSd)
{
    ::model m = pkPdModel(routeBolus, pkOneCompartment, false, pdNone);
    m.pdKind = QStringLiteral("Only PK (no PD model)");
    setResidualError(m, pkPropSd, pkAddSd, 0.0, 1.0);
    return m;
}

// V (L) and CL (L/h), both of interest.
inline parameters bolusParameters(double V, double CL)
{
    return parameterSet(0.0, {V, CL}, 0.0);
}

// The exact FIM of the bolus model for doses `amounts` (mg) at `doseTimes` and observations at `times` (h),
// additive error σ (mg/L): Σ g gᵀ / σ² with g = Σ over the doses given by then of (∂C/∂V, ∂C/∂CL), where one
// dose contributes C · (−1/V + CL·τ/V², −τ/V), C = A/V · exp(−CL/V · τ), τ the time since that dose.
inline QVector<QVector<double>> bolusFim(double V, double CL, const QVector<double> &doseTimes,
                                         const QVector<double> &amounts, const QVector<double> &times, double sigma)
{
    QVector<QVector<double>> M(2, QVector<double>(2, 0.0));
    for (double t : times) {
        double g[2] = {0.0, 0.0};
        for (int d = 0; d < doseTimes.size(); ++d) {
            const double tau = t - doseTimes[d];
            if (tau < 0.0)
                continue;
            const double C = amounts[d] / V * std::exp(-CL / V * tau);
            g[0] += C * (-1.0 / V + CL * tau / (V * V));
            g[1] += C * (-tau / V);
        }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                M[i][j] += g[i] * g[j] / (sigma * sigma);
    }
    return M;
}

// The same for one dose at time 0.
inline QVector<QVector<double>> bolusFim(double V, double CL, double amount, const QVector<double> &times,
                                         double sigma)
{
    return bolusFim(V, CL, {0.0}, {amount}, times, sigma);
}

// How far a computed log10 det FIM of the bolus model lies from the exact one. The central difference with the
// relative step 2⁻¹⁷·θ biases a sensitivity by a sixth of the step squared times C‴/C′, some 1e-10 of itself; with
// the rounding of the predictions, the designs of these tests stay within 1e-5 in log10 det.
constexpr double log10DetTolerance = 1e-5;

inline double log10Det2(const QVector<QVector<double>> &M)
{
    return std::log10(M[0][0] * M[1][1] - M[0][1] * M[1][0]);
}

// The optimizer whose stop stopOnSimulation requests.
inline designOptimizer *&optimizerToStop()
{
    static designOptimizer *optimizer = nullptr;
    return optimizer;
}

// The rows of optimizerToStop's grid tables that have to end before stopOnSimulation requests the stop.
inline int &rowsBeforeStop()
{
    static int rows = 0;
    return rows;
}

// A direct effect of 0 that requests optimizerToStop's stop whenever it is simulated once rowsBeforeStop rows of its
// grid tables have ended: as a PD function it makes the stop arrive inside a simulation of the grid tables, the
// first one unless told otherwise. The rows that end afterwards are those under way at the request and any begun
// after it.
inline QVector<double> stopOnSimulation(double, double, double, QVector<double>)
{
    designOptimizer *optimizer = optimizerToStop();
    if (optimizer && optimizer->gridRows.load() >= rowsBeforeStop())
        optimizer->stopRequested = true;
    return {0.0};
}

// Receptor occupancy whose rate counts its evaluations, on every thread, and those made once a request (stop or
// abandon) reads true: an integration hears a request at its next step, so it makes a step's few evaluations after
// it at most, where one that does not hear it goes on for millions. What the counts watch lives as long as the object.
class countedOccupancy
{
public:
    explicit countedOccupancy(const std::atomic<bool> &request)
    {
        evaluations().store(0);
        afterRequest().store(0);
        watched().store(&request);
    }
    ~countedOccupancy() { watched().store(nullptr); }
    countedOccupancy(const countedOccupancy &) = delete;
    countedOccupancy &operator=(const countedOccupancy &) = delete;

    // dE/dt = KON·C·(100 − E) − KOFF·E, counted.
    static void makeModel(::model &m) { setPd(m, rate, pdReceptorOccupancyDerivative, true); }

    static long total() { return evaluations().load(); }
    static long afterTheRequest() { return afterRequest().load(); }

private:
    static QVector<double> rate(double t, double C, double E, QVector<double> values)
    {
        evaluations().fetch_add(1, std::memory_order_relaxed);
        const std::atomic<bool> *request = watched().load();
        if (request && request->load(std::memory_order_relaxed))
            afterRequest().fetch_add(1, std::memory_order_relaxed);
        return pdReceptorOccupancy(t, C, E, std::move(values));
    }
    static std::atomic<long> &evaluations()
    {
        static std::atomic<long> count{0};
        return count;
    }
    static std::atomic<long> &afterRequest()
    {
        static std::atomic<long> count{0};
        return count;
    }
    static std::atomic<const std::atomic<bool> *> &watched()
    {
        static std::atomic<const std::atomic<bool> *> request{nullptr};
        return request;
    }
};

} // namespace searchfixtures
