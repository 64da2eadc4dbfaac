// The Cholesky factor (Cholesky-Banachiewicz, row by row) and its log determinant, shared by the Fisher information,
// the candidate scoring and the sampler.
#pragma once

#include <QVarLengthArray>
#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <limits>

// Matrices up to 16 × 16 (model parameters) keep their row pointers and scratch space on the stack; larger ones
// fall back to the heap.
constexpr int matrixStackRows = 16;

// Fills L[i][0 … i−1] from row i of A (`a`) and the finished rows L[0 … i−1] (`l`, one pointer per row) and
// returns the radicand Aᵢᵢ − Σₖ Lᵢₖ², whose root the caller takes as Lᵢᵢ after its own treatment of a
// radicand ≤ 0. Reads only the lower triangle of A; a zero pivot above divides by 0 and is passed on as such.
inline double choleskyRowRadicand(const double *a, double *const *l, int i)
{
    double *li = l[i];
    for (int j = 0; j < i; ++j) {
        const double *lj = l[j];
        double s = a[j];
        for (int k = 0; k < j; ++k)
            s -= li[k] * lj[k];
        li[j] = s / lj[j];
    }
    double r = a[i];
    for (int k = 0; k < i; ++k)
        r -= li[k] * li[k];
    return r;
}

// Lᵢᵢ of the Fisher information's factor: the root of the radicand's magnitude, so that a matrix that is not
// positive definite still factors; a zero radicand gives 0 and NaN passes through.
inline double absoluteRoot(double radicand)
{
    return std::sqrt(std::fabs(radicand));
}

// ln det A as 2·Σ ln Lᵢᵢ of the factor with the absolute radicand, from the rows of A (`a`) into the rows of L
// (`l`); `a` and `l` may be the same rows, factoring in place, since row i's radicand reads entry j of A before
// it writes Lᵢⱼ there. A zero pivot means det A = 0: it returns minus infinity at once, because the rows below
// would divide by it and turn the sum into NaN; a NaN collected so far still wins.
inline double logDetCholeskyRows(const double *const *a, double *const *l, int n)
{
    double sumLog = 0.0;
    for (int i = 0; i < n; ++i) {
        const double pivot = absoluteRoot(choleskyRowRadicand(a[i], l, i));
        if (pivot == 0.0)
            return sumLog - std::numeric_limits<double>::infinity();
        l[i][i] = pivot;
        sumLog += std::log(pivot);
    }
    return 2.0 * sumLog;
}

// The lower factor of the rows of A (`a`) written into the rows of L (`l`), which may be the same rows, as in
// logDetCholeskyRows; `diagonal` turns each radicand into Lᵢᵢ. Entries above the diagonal are left as they are.
template <typename Diagonal>
void choleskyRows(const double *const *a, double *const *l, int n, Diagonal diagonal)
{
    for (int i = 0; i < n; ++i)
        l[i][i] = diagonal(choleskyRowRadicand(a[i], l, i));
}

// The whole lower factor of A, row i as long as row i of A with zeros above the diagonal; `diagonal` turns
// each radicand into Lᵢᵢ.
template <typename Diagonal>
QVector<QVector<double>> choleskyFactor(const QVector<QVector<double>> &A, Diagonal diagonal)
{
    const int n = A.size();
    QVector<QVector<double>> L(n);
    QVarLengthArray<const double *, matrixStackRows> aRows(n);
    QVarLengthArray<double *, matrixStackRows> rows(n);
    for (int i = 0; i < n; ++i) {
        Q_ASSERT(A[i].size() > i);
        L[i] = QVector<double>(A[i].size(), 0.0);
        aRows[i] = A[i].constData();
        rows[i] = L[i].data();
    }
    choleskyRows(aRows.data(), rows.data(), n, diagonal);
    return L;
}
