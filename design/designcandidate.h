// A complete candidate design with its model, parameter sets and criterion settings, and its criterion.
#pragma once

#include "design/designoptimizer.h"
#include "model/experimentdesign.h"
#include "model/model.h"

#include <QVector>

// Everything needed to score one design without the optimizer's grid tables: the criterion simulates.
class designCandidate
{
public:
    designCandidate() = default;
    designCandidate(::model model, QVector<parameters> parameterSets, experimentDesign design, int robustCriterion,
                    QVector<QVector<double>> uninterestedIndices, QVector<QVector<double>> interestedIndices,
                    int focusCriterion);

    // Replaces the design's dose amounts.
    void setDoses(QVector<double> amounts);

    ::model model;
    QVector<parameters> parameterSets;
    experimentDesign design;
    int robustCriterion = robustMean;
    // Per set, overall parameter indices (FIM order) held as doubles; truncated to integers where used.
    QVector<QVector<double>> uninterestedIndices;
    QVector<QVector<double>> interestedIndices;
    int focusCriterion = focusDs;
};

// The candidate's criterion (larger is better): D, Ds or the block of the interesting parameters for every set,
// NaN values left out, aggregated over the sets.
double designCandidateCriterion(const designCandidate &candidate);

// Aggregation over the sets by the robust criterion, as aggregateOverParameterSets ranks the search's candidates,
// except that the mean counts a value at or below -1e10 as -1e10. No values: -inf.
double aggregateCandidateValues(QVector<double> values, int robustCriterion);
