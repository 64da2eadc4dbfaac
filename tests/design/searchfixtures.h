// Models, parameter sets and constraints shared by the tests of the design searches, with the exact Fisher
// information of the one-compartment bolus model to compare against.
#pragma once

#include "design/designoptimizer.h"
#include "model/pdfunctions.h"

#include <QVector>

#include <cmath>

namespace searchfixtures {

// One-compartment model with i.v. bolus doses and no PD: C(t) = D/V · exp(−CL/V · t) (mg/L, t in h after the
// dose). The effect is 0 everywhere with standard deviation 1, so it adds nothing to the information.
inline ::model bolusModel(double pkPropSd, double pkAddSd)
{
    ::model m;
    m.route = routeBolus;
    m.pkModel = pkOneCompartment;
    m.pkStates = 3;
    m.pdStates = 1;
    m.pdKind = QStringLiteral("Only PK (no PD model)");
    m.pdInitial = {0.0};
    m.pdFunction = pdNone;
    m.pkPropSd = pkPropSd;
    m.pkAddSd = pkAddSd;
    m.pdPropSd = 0.0;
    m.pdAddSd = 1.0;
    return m;
}

// V (L) and CL (L/h), both of interest unless said otherwise.
inline parameters bolusParameters(double V, double CL, QVector<bool> interested = {true, true})
{
    parameters p;
    p.pk.names = QStringList{QStringLiteral("V"), QStringLiteral("CL")};
    p.pk.count = 2;
    p.pk.values = {V, CL};
    p.pk.interested = interested;
    return p;
}

// The exact FIM of the bolus model for doses `amount` (mg) at time 0 and observations at `times` (h), additive
// error σ (mg/L): Σ g gᵀ / σ² with g = (∂C/∂V, ∂C/∂CL) = C · (−1/V + CL·t/V², −t/V).
inline QVector<QVector<double>> bolusFim(double V, double CL, double amount, const QVector<double> &times,
                                         double sigma)
{
    QVector<QVector<double>> M(2, QVector<double>(2, 0.0));
    for (double t : times) {
        const double C = amount / V * std::exp(-CL / V * t);
        const double g[2] = {C * (-1.0 / V + CL * t / (V * V)), C * (-t / V)};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                M[i][j] += g[i] * g[j] / (sigma * sigma);
    }
    return M;
}

inline double log10Det2(const QVector<QVector<double>> &M)
{
    return std::log10(M[0][0] * M[1][1] - M[0][1] * M[1][0]);
}

// A bolus dose of `amount` mg at time 0, observed at `times`.
inline experimentDesign bolusDesign(double amount, const QVector<double> &times)
{
    experimentDesign d;
    d.doseTimes = {0.0};
    d.infusionDurations = {0.0};
    d.doseAmounts = {amount};
    d.observationTimes = times;
    return d;
}

} // namespace searchfixtures
