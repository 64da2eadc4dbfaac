// The candidate record and its criterion over the parameter sets, computed by simulating the design.
#include "design/designcandidate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The rows of J at the given (truncated) indices, in list order.
QVector<QVector<double>> selectRows(const QVector<QVector<double>> &J, const QVector<double> &indices)
{
    QVector<QVector<double>> rows;
    rows.reserve(indices.size());
    for (double index : indices)
        rows.append(J[int(index)]);
    return rows;
}

} // namespace

designCandidate::designCandidate(::model model, QVector<parameters> parameterSets, experimentDesign design,
                                 int robustCriterion, QVector<QVector<double>> uninterestedIndices,
                                 QVector<QVector<double>> interestedIndices, int focusCriterion)
    : model(std::move(model)), parameterSets(std::move(parameterSets)), design(std::move(design)),
      robustCriterion(robustCriterion), uninterestedIndices(std::move(uninterestedIndices)),
      interestedIndices(std::move(interestedIndices)), focusCriterion(focusCriterion)
{
}

void designCandidate::setDoses(QVector<double> amounts)
{
    design.doseAmounts = std::move(amounts);
}

double designCandidateCriterion(const designCandidate &candidate)
{
    fimResult fim;
    fimResult block;
    QVector<double> values;
    for (int s = 0; s < candidate.parameterSets.size(); ++s) {
        ::model working = candidate.model;
        fim.computeFim(working, candidate.parameterSets[s], candidate.design);
        const double K = fim.logDetFim;
        const QVector<double> uninterested = candidate.uninterestedIndices.value(s);
        double value = K;
        if (!uninterested.isEmpty() && candidate.focusCriterion == focusDs) {
            // Ds: log10 det FIM − log10 det of the FIM of the nuisance parameters.
            block.evaluate(selectRows(fim.sensitivities, uninterested), fim.sigma);
            value = K - block.logDetFim;
        } else if (!uninterested.isEmpty() && candidate.focusCriterion == focusFixUninterested) {
            block.evaluate(selectRows(fim.sensitivities, candidate.interestedIndices.value(s)), fim.sigma);
            value = block.logDetFim;
        }
        if (!std::isnan(value))
            values.append(value);
    }
    return aggregateCandidateValues(values, candidate.robustCriterion);
}

double aggregateCandidateValues(QVector<double> values, int robustCriterion)
{
    // A whole design's mean ranks a degenerate set at the floor, as minimum and median do, rather than letting one
    // singular set make every design alike at -inf.
    if (robustCriterion == robustMean)
        for (double &v : values)
            v = std::max(v, degenerateFloor);
    return aggregateOverParameterSets(values.data(), values.size(), robustCriterion);
}
