// Box-Muller deviates and correlated normal vectors through a Cholesky factor.
#include "design/normalsampler.h"

#include "design/choleskyfactor.h"
#include "design/random.h"
#include "model/enginelog.h"

#include <QVarLengthArray>

#include <algorithm>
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

namespace {

// Lᵢᵢ from its radicand, which goes to the debug log first. No absolute value here: a negative radicand gives NaN,
// unlike the Fisher information's factor.
double loggedRoot(double radicand)
{
    qCDebug(samplerLog) << radicand;
    return std::sqrt(radicand);
}

// The factor in m row pointers as nested vectors, as the debug log shows matrices.
QVector<QVector<double>> nested(const double *const *rows, int m)
{
    QVector<QVector<double>> L(m);
    for (int i = 0; i < m; ++i)
        L[i] = QVector<double>(rows[i], rows[i] + m);
    return L;
}

} // namespace

QVector<double> normalSampler::multivariateNormal(const QVector<QVector<double>> &C) const
{
    // Drawn a thousand times for a design's scatter plot: the reduced covariance and its factor live on the stack.
    const int n = C.size();
    QVarLengthArray<int, matrixStackRows> retained;
    for (int i = 0; i < n; ++i) {
        double sumSquares = 0.0;
        for (double c : C[i])
            sumSquares += c * c;
        if (sumSquares != 0.0 && !std::isnan(sumSquares))
            retained.append(i);
    }

    const int m = retained.size();
    QVarLengthArray<double, matrixStackRows * matrixStackRows> reduced(m * m);
    QVarLengthArray<double *, matrixStackRows> L(m);
    for (int a = 0; a < m; ++a) {
        L[a] = reduced.data() + a * m;
        for (int b = 0; b < m; ++b)
            L[a][b] = C[retained[a]][retained[b]];
    }
    // Factored in place; the entries above the diagonal still hold the covariance.
    choleskyRows(L.data(), L.data(), m, loggedRoot);
    for (int i = 0; i < m; ++i)
        std::fill(L[i] + i + 1, L[i] + m, 0.0);
    qCDebug(samplerLog) << nested(L.constData(), m);

    // x = L·z, drawing zᵢ just before xᵢ needs it.
    QVarLengthArray<double, matrixStackRows> z(m);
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
