// Fisher information of a design by central-difference sensitivities, its covariance and relative errors.
#include "design/fimresult.h"

#include "design/fimkernel.h"
#include "design/normalsampler.h"
#include "design/residualsd.h"
#include "model/decimallog.h"
#include "model/experimentdesign.h"
#include "model/model.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Central-difference step of a parameter, relative to its magnitude: 2⁻¹⁷ ≈ 7.6e-6, about the cube root of the machine
// epsilon, where the truncation error (h²·f‴/6, second order) and the rounding of the predictions (ε·|f|/h) are
// of a size, some 1e-10 of a sensitivity. A first-order difference at 2⁻¹³ errs by 1e-4: enough to break an exact
// collinearity, so that a design that cannot inform a parameter would pass the inverse's check with artefact errors.
// Scaling with the value keeps the sensitivities the same whatever units a study is typed in, and never steps a
// small parameter through 0.
constexpr double relativeStep = 0.00000762939453125;
static_assert(relativeStep * 131072 == 1.0, "the step is 2^-17");
constexpr int parameterSamples = 1000;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using Matrix = QVector<QVector<double>>;

// The parameter values in FIM order: the first `count` values of every group.
QVector<double> flatten(const parameters &p)
{
    QVector<double> values;
    for (const parameterGroup *group : p.groups())
        values += group->values.mid(0, group->count);
    return values;
}

// Prediction k of the 2n in observation order, the n concentrations then the n effects; a series that the
// simulation left short reads as NaN.
double predictionAt(const ::model &m, int n, int k)
{
    const QVector<double> &series = k < n ? m.obsConcentration : m.obsEffect;
    const int i = k < n ? k : k - n;
    return i < series.size() ? series[i] : notANumber;
}

// Value `index` of the set in FIM order: the first `count` values of every group, in group order.
double &valueAt(parameters &p, int index)
{
    for (parameterGroup *group : p.groups()) {
        if (index < group->count)
            return group->values[index];
        index -= group->count;
    }
    Q_UNREACHABLE();
}

Matrix squareOf(int n, double value)
{
    return Matrix(n, QVector<double>(n, value));
}

Matrix block(const Matrix &A, const QVector<int> &indices)
{
    Matrix B(indices.size(), QVector<double>(indices.size()));
    for (int a = 0; a < indices.size(); ++a)
        for (int b = 0; b < indices.size(); ++b)
            B[a][b] = A[indices[a]][indices[b]];
    return B;
}

void scatter(const Matrix &B, const QVector<int> &indices, Matrix &A)
{
    for (int a = 0; a < indices.size(); ++a)
        for (int b = 0; b < indices.size(); ++b)
            A[indices[a]][indices[b]] = B[a][b];
}

// The standard error over the parameter's magnitude: a parameter below zero (a negative slope) is as well known as
// its mirror image, and the summary over sets compares sizes.
double relativeError(double variance, double value)
{
    return std::sqrt(variance) / std::fabs(value);
}

QVector<int> range(int from, int to)
{
    QVector<int> indices;
    for (int i = from; i < to; ++i)
        indices.append(i);
    return indices;
}

} // namespace

void fimResult::computeFim(::model &m, const parameters &theta, const experimentDesign &d)
{
    parameters working = theta;
    ::model perturbed = m;

    const int n = d.observationTimes.size();
    sigma.resize(2 * n);
    odeStepLog steps;
    predictNominal(m, theta, d, sigma.data(), steps);

    this->theta = flatten(theta);
    const int p = this->theta.size();
    fimSize = parameterCount = p;
    Matrix J(p, QVector<double>(2 * n));
    for (int row = 0; row < p; ++row)
        sensitivityRow(perturbed, working, row, d, steps, J[row].data());
    evaluate(J, sigma);
}

void fimResult::predictNominal(::model &m, const parameters &theta, const experimentDesign &d, double *sigma,
                               odeStepLog &steps)
{
    {
        const odeStepRecording recording(steps);
        m.simulate(d, theta);
    }
    const int n = d.observationTimes.size();
    for (int k = 0; k < n; ++k) {
        sigma[k] = residualSdAt(m.pkPropSd, m.pkAddSd, predictionAt(m, n, k));
        sigma[n + k] = residualSdAt(m.pdPropSd, m.pdAddSd, predictionAt(m, n, n + k));
    }
}

void fimResult::sensitivityRow(::model &m, parameters &working, int index, const experimentDesign &d,
                               const odeStepLog &steps, double *row)
{
    const double value = valueAt(working, index);
    const double step = relativeStep * (value == 0.0 ? 1.0 : std::fabs(value));
    const double upper = value + step;
    const double lower = value - step;
    // However the simulations end. Taken again at each write: a simulation may have shared the values, and the write
    // must not reach its copy.
    const auto restore = qScopeGuard([&] { valueAt(working, index) = value; });
    const auto simulateAt = [&](double shifted) {
        valueAt(working, index) = shifted;
        const odeStepReplay replay(steps);
        m.simulate(d, working);
    };
    const int count = 2 * d.observationTimes.size();
    simulateAt(upper);
    for (int k = 0; k < count; ++k)
        row[k] = predictionAt(m, count / 2, k);
    simulateAt(lower);
    // Over the span as represented, so that rounding of the shifted values does not bias the quotient.
    const double span = upper - lower;
    for (int k = 0; k < count; ++k)
        row[k] = (row[k] - predictionAt(m, count / 2, k)) / span;
}

void fimResult::evaluate(const Matrix &J, const QVector<double> &sigma)
{
    sensitivities = J;
    this->sigma = sigma;
    const int p = J.size();
    fimSize = p;
    relativeErrors.resize(p);

    QVarLengthArray<const double *, matrixStackRows> rows(p);
    for (int i = 0; i < p; ++i) {
        Q_ASSERT(J[i].size() >= sigma.size());
        rows[i] = J[i].constData();
    }
    QVarLengthArray<double, matrixStackRows * matrixStackRows> flat(p * p);
    accumulateFim(rows.constData(), p, sigma.constData(), sigma.size(), flat.data());
    fim.resize(p);
    for (int i = 0; i < p; ++i)
        fim[i] = QVector<double>(flat.constData() + i * p, flat.constData() + (i + 1) * p);

    logDetFim = logDetCholesky(fim) / ln10;
    computed = true;
    hasStandardErrors = false;
    samplesDrawn = false;
}

void fimResult::computeStandardErrors(const parameters &theta)
{
    const int m = fim.size();
    if (!computed) {
        covariance = squareOf(m, std::numeric_limits<double>::infinity());
        relativeErrors = QVector<double>(m, std::numeric_limits<double>::infinity());
        noFim = true;
        hasStandardErrors = false;
        samplesDrawn = false;
        return;
    }
    this->theta = flatten(theta);
    parameterCount = this->theta.size();

    if (fixUninterested) {
        // Parameters not of interest are held fixed: zero covariance and a NaN relative error.
        QVector<int> interesting;
        int index = 0;
        for (const parameterGroup *group : theta.groups())
            for (bool flag : group->interested) {
                if (flag)
                    interesting.append(index);
                ++index;
            }
        bool ok = true;
        const Matrix inverse = invertCholesky(block(fim, interesting), ok);
        covariance = squareOf(index, 0.0);
        relativeErrors = QVector<double>(index, notANumber);
        scatter(inverse, interesting, covariance);
        for (int i : interesting)
            relativeErrors[i] = relativeError(covariance[i][i], this->theta[i]);
        illConditioned = !ok;
    } else {
        bool ok = true;
        covariance = invertCholesky(fim, ok);
        if (!ok) {
            // Keep what the two blocks of administration and PK, and of effect compartment and PD, still say
            // apart; their coupling is dropped.
            illConditioned = true;
            const int a = std::clamp(theta.administration.count + theta.pk.count, 0, m);
            bool blockOk = true;
            const Matrix upper = invertCholesky(block(fim, range(0, a)), blockOk);
            const Matrix lower = invertCholesky(block(fim, range(a, m)), blockOk);
            covariance = squareOf(m, 0.0);
            scatter(upper, range(0, a), covariance);
            scatter(lower, range(a, m), covariance);
        }
        relativeErrors.resize(m);
        if (this->theta.size() == m)
            for (int i = 0; i < m; ++i)
                if (this->theta[i] != 0)
                    relativeErrors[i] = relativeError(covariance[i][i], this->theta[i]);
    }
    hasStandardErrors = true;
    samplesDrawn = false;
}

void fimResult::drawParameterSamples()
{
    samples.clear();
    if (!hasStandardErrors) {
        samplesDrawn = false;
        return;
    }
    const normalSampler sampler;
    samples.reserve(parameterSamples);
    for (int i = 0; i < parameterSamples; ++i)
        samples.append(sampler.multivariateNormal(covariance));
    samplesDrawn = true;
}
