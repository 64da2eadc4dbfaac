// Normal deviates and zero-mean normal vectors with a given covariance, drawn from the calling thread's generator.
#pragma once

#include <QVector>

// Stateless: instances are interchangeable, and the calling thread's seeding (vuvizSrand) decides the sequence.
class normalSampler
{
public:
    // One standard normal deviate (Box-Muller); uses two values of the thread's sequence, more only when the
    // first one is 0.
    double standardNormal() const;

    // A zero-mean normal vector with covariance C, through the lower Cholesky factor of the covariance of the other
    // parameters, which reads only its lower triangle; a negative radicand gives NaN. Writes each radicand and then
    // the factor to the debug log. Parameters whose covariance row is all zero (held fixed) or NaN get 0 and use no
    // random numbers.
    QVector<double> multivariateNormal(const QVector<QVector<double>> &C) const;
};
