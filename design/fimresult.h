// Fisher information of one design for one parameter vector, its standard errors, and the dense-matrix routines.
#pragma once

#include "model/odeintegration.h"

#include <QVector>

class experimentDesign;
class model;
class parameters;

// The matrix routines are pure functions of their arguments: they read and write no member, so the run's worker
// and the pool threads of the candidate scoring may call them at the same time. A matrix is a vector of rows; a
// lower-triangular factor is a full square matrix with zeros above the diagonal. Problems are reported as debug
// lines and in the values (infinities, NaN); nothing throws.
// Rows of the FIM, of J and the relative errors follow the parameter order administration, PK, effect
// compartment, PD; the columns of J and sigma hold the n concentrations, then the n effects.
class fimResult
{
public:
    // Predicts d at theta (m is simulated in place and keeps the nominal outputs), takes central differences of
    // step ±2⁻¹⁷·|θ| (±2⁻¹⁷ for θ = 0) for every parameter on a private copy of m, each integrated on the steps of
    // the nominal simulation, and evaluates them: 1 + 2p simulations in all. Calls for different model objects may
    // run on several threads at once.
    void computeFim(::model &m, const parameters &theta, const experimentDesign &d);
    // The simulations of computeFim, for callers that spread them over threads; computeFim is made of them, so a
    // caller gets its numbers bit for bit. predictNominal simulates d at theta on m (which keeps the predictions),
    // writes the 2n residual standard deviations (observation order) and records the steps of its ODE integrations
    // in `steps`. sensitivityRow writes the row of J of parameter `index` (FIM order): the parameter of `working`
    // is stepped up and down, each simulated on m along the nominal simulation's `steps`; `working` holds its values
    // again afterwards.
    static void predictNominal(::model &m, const parameters &theta, const experimentDesign &d, double *sigma,
                               odeStepLog &steps);
    static void sensitivityRow(::model &m, parameters &working, int index, const experimentDesign &d,
                               const odeStepLog &steps, double *row);
    // FIM and log10 det from sensitivities J (p rows) and residual standard deviations.
    void evaluate(const QVector<QVector<double>> &J, const QVector<double> &sigma);
    // Covariance and relative standard errors (SE / |θ|) for the set the FIM was computed from.
    void computeStandardErrors(const parameters &theta);
    // 1000 deviations from the covariance, drawn from the calling thread's generator.
    void drawParameterSamples();
    // The candidate's columns of one set's grid tables (p × 2G, 2G), evaluated with standard errors.
    static fimResult fromCandidateIndices(const QVector<int> &indices, const QVector<QVector<double>> &J,
                                          const QVector<double> &sigma, const parameters &theta);

    bool computed = false;
    bool hasStandardErrors = false;
    bool samplesDrawn = false;
    bool illConditioned = false;
    bool noFim = false;
    QVector<double> theta;
    QVector<QVector<double>> fim;
    QVector<QVector<double>> covariance;
    int parameterCount = 0;
    QVector<QVector<double>> sensitivities;
    QVector<double> relativeErrors;
    double logDetFim = 0;
    QVector<double> sigma;
    int fimSize = 0;
    QVector<QVector<double>> samples;
    bool fixUninterested = false;

    // Lower factor L with L·Lᵀ = A; reads only the lower triangle of A. A negative radicand contributes the root
    // of its magnitude, so a matrix that is not positive definite still gets a factor.
    static QVector<QVector<double>> choleskyDecompose(const QVector<QVector<double>> &A);

    // Natural logarithm of det A as 2·Σ ln Lᵢᵢ of the factor above; minus infinity at a zero pivot.
    static double logDetCholesky(const QVector<QVector<double>> &A);

    // L⁻¹ by forward substitution of L·X = I; a zero diagonal entry gives infinite or NaN entries.
    static QVector<QVector<double>> invertLowerTriangular(const QVector<QVector<double>> &L);

    // The symmetric products Lᵀ·L and L·Lᵀ, reading only the lower triangle of L; n × n zeros when a row does
    // not reach its diagonal.
    static QVector<QVector<double>> multiplyLtL(const QVector<QVector<double>> &L);
    static QVector<QVector<double>> multiplyLLt(const QVector<QVector<double>> &L);

    // A⁻¹ through the factor of A scaled to a unit diagonal, S = D^-1/2·A·D^-1/2; `ok` tells whether S⁻¹·S is the
    // identity within 2⁻¹³, a verdict no change of a parameter's unit moves. The inverse is returned either way: the
    // check is how callers learn that A has no usable inverse.
    static QVector<QVector<double>> invertCholesky(const QVector<QVector<double>> &A, bool &ok);

    // Aᵀ; it has as many rows as the last row of A has entries, and entries missing from shorter rows become 0.
    static QVector<QVector<double>> matrixTranspose(const QVector<QVector<double>> &A);

    // A − B, or a matrix without rows when the shapes differ or A has no rows.
    static QVector<QVector<double>> matrixSubtract(const QVector<QVector<double>> &A,
                                                   const QVector<QVector<double>> &B);

    // A·B, or a matrix without rows when the inner sizes differ, B is ragged or either has no rows.
    static QVector<QVector<double>> matrixMultiply(const QVector<QVector<double>> &A,
                                                   const QVector<QVector<double>> &B);
};

// Σ ln Lᵢᵢ of a triangular matrix: minus infinity as soon as a diagonal entry is ≤ 0, and 0 without rows.
double logDetTriangular(const QVector<QVector<double>> &L);
