// One concrete experiment: dosing and sampling schedule, and the predicted precision once it is evaluated.
#pragma once

#include <QVector>

// Times are on the dosing schedule's axis (h), amounts in the dose unit (mg). Plain value record.
class experimentDesign
{
public:
    bool prepared = false;
    bool evaluated = false;
    QVector<double> observationTimes;
    QVector<double> doseTimes;          // start of each dose; for an infusion the start of the infusion
    QVector<double> infusionDurations;  // one per dose, index-aligned with doseTimes
    QVector<double> doseAmounts;        // one per dose
    QVector<double> relativeErrors;     // SE / |θ|, one per model parameter in flat order
    QVector<QVector<double>> setRelativeErrors;
    QVector<bool> setIllConditioned;    // per set: its FIM had no usable inverse, its relative errors no estimate
    bool illConditioned = false;
    int fimSet = 0;                     // the parameter set whose FIM, covariance and samples these are
    QVector<QVector<double>> fim;
    QVector<QVector<double>> covariance;
    QVector<QVector<double>> parameterSamples;
    double logDetFim = 0.0;
    double criterion = 0.0;
};
