// Box-Muller deviates and correlated normal vectors through a Cholesky factor.
#include "design/normalsampler.h"

#include "design/choleskyfactor.h"
#include "design/random.h"
#include "model/enginelog.h"

#include <cmath>

double normalSampler::standardNormal() const
{
    // ln 0 would make the deviate infinite: a first number of 0 is drawn again, the rest of the sequence is kept.
    double u1 = vuvizUniform();
    while (u1 == 0.0)
        u1 = vuvizUniform();
    const double u2 = vuvizUniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

QVector<QVector<double>> normalSampler::cholesky(const QVector<QVector<double>> &A) const
{
    // No absolute value here: a negative radicand gives NaN, unlike the Fisher information's factor.
    const QVector<QVector<double>> L = choleskyFactor(A, [](double radicand) {
        qCDebug(samplerLog) << radicand;
        return std::sqrt(radicand);
    });
    qCDebug(samplerLog) << L;
    return L;
}

QVector<double> normalSampler::multivariateNormal(const QVector<QVector<double>> &C) const
{
    const int n = C.size();
    QVector<int> retained;
    retained.reserve(n);
    for (int i = 0; i < n; ++i) {
        double sumSquares = 0.0;
        for (double c : C[i])
            sumSquares += c * c;
        if (sumSquares != 0.0 && !std::isnan(sumSquares))
            retained.append(i);
    }

    const int m = retained.size();
    QVector<QVector<double>> reduced(m, QVector<double>(m));
    for (int a = 0; a < m; ++a) {
        double *row = reduced[a].data();
        for (int b = 0; b < m; ++b)
            row[b] = C[retained[a]][retained[b]];
    }
    const QVector<QVector<double>> L = cholesky(reduced);

    // x = L·z, drawing zᵢ just before xᵢ needs it.
    QVector<double> z(m);
    QVector<double> x(n, 0.0);
    for (int i = 0; i < m; ++i) {
        z[i] = standardNormal();
        double s = 0.0;
        for (int j = 0; j <= i; ++j)
            s += L[i][j] * z[j];
        x[retained[i]] = s;
    }
    return x;
}
