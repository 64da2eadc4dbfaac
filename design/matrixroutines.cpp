// Dense-matrix routines of the Fisher information: Cholesky factor, log determinant, inverse with identity check.
#include "design/fimresult.h"

#include "design/choleskyfactor.h"
#include "design/fourthrootepsilon.h"
#include "model/enginelog.h"

#include <QVarLengthArray>
#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

using Matrix = QVector<QVector<double>>;
using RowPointers = QVarLengthArray<double *, matrixStackRows>;

// Tolerance of the identity check A⁻¹·A ≈ I.
constexpr double identityTolerance = fourthRootEpsilon;

// n × n zeros, with a pointer to each row's storage (the rows are unshared, so writing through them is safe).
Matrix zeroSquare(int n, RowPointers &rows)
{
    Matrix m(n);
    rows.resize(n);
    for (int i = 0; i < n; ++i) {
        m[i] = QVector<double>(n, 0.0);
        rows[i] = m[i].data();
    }
    return m;
}

// The products of a lower-triangular matrix need every row to reach its diagonal; one debug line per row that
// does not.
bool rowsReachDiagonal(const Matrix &L, const char *failure)
{
    bool ok = true;
    for (int i = 0; i < L.size(); ++i) {
        if (L[i].size() <= i) {
            qCDebug(engineLog, "%s", failure);
            ok = false;
        }
    }
    return ok;
}

// A symmetric product of the lower-triangular L: entry(r, c) for c ≤ r fills (r, c) and its mirror. n × n zeros
// when a row of L does not reach its diagonal.
template <typename Entry>
Matrix symmetricProduct(const Matrix &L, const char *failure, Entry entry)
{
    const int n = L.size();
    RowPointers p;
    Matrix P = zeroSquare(n, p);
    if (!rowsReachDiagonal(L, failure))
        return P;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c <= r; ++c) {
            const double s = entry(r, c);
            p[r][c] = s;
            p[c][r] = s;
        }
    }
    return P;
}

} // namespace

Matrix fimResult::choleskyDecompose(const Matrix &A)
{
    return choleskyFactor(A, absoluteRoot);
}

double fimResult::logDetCholesky(const Matrix &A)
{
    const int n = A.size();
    QVarLengthArray<double, matrixStackRows * matrixStackRows> factor(n * n);
    QVarLengthArray<const double *, matrixStackRows> a(n);
    RowPointers rows(n);
    for (int i = 0; i < n; ++i) {
        Q_ASSERT(A[i].size() > i);
        a[i] = A[i].constData();
        rows[i] = factor.data() + i * n;
    }
    return logDetCholeskyRows(a.constData(), rows.constData(), n);
}

Matrix fimResult::invertLowerTriangular(const Matrix &L)
{
    const int n = L.size();
    RowPointers x;
    Matrix X = zeroSquare(n, x);
    // Forward substitution of L·X = I, row by row; X is lower triangular, so entries above the diagonal stay 0
    // and the sums start at the column index.
    for (int j = 0; j < n; ++j) {
        const double *lj = L[j].constData();
        for (int i = 0; i <= j; ++i) {
            double s = (i == j) ? 1.0 : 0.0;
            for (int k = i; k < j; ++k)
                s -= lj[k] * x[k][i];
            x[j][i] = s / lj[j];
        }
    }
    return X;
}

Matrix fimResult::multiplyLtL(const Matrix &L)
{
    // Entry (r, c) = Σ Lᵢᵣ·Lᵢc over the rows i = r … n−1; above row r, column r of L is 0.
    return symmetricProduct(L, "LTL failed: The matrix is not lower triangular matrix.", [&L](int r, int c) {
        double s = 0.0;
        for (int i = r; i < L.size(); ++i)
            s += L[i][r] * L[i][c];
        return s;
    });
}

Matrix fimResult::multiplyLLt(const Matrix &L)
{
    // Entry (r, c) = Σ Lᵣₖ·Lck over the columns k = 0 … c; past column c, row c of L is 0.
    return symmetricProduct(L, "LLT failed: The matrix is not lower triangular matrix.", [&L](int r, int c) {
        const double *lr = L[r].constData();
        const double *lc = L[c].constData();
        double s = 0.0;
        for (int k = 0; k <= c; ++k)
            s += lr[k] * lc[k];
        return s;
    });
}

Matrix fimResult::invertCholesky(const Matrix &A, bool &ok)
{
    // Factored, inverted and judged as S = D^-1/2·A·D^-1/2 with D the diagonal of A. A change of a parameter's unit
    // multiplies its row and column of A by one factor and leaves S as it is, so neither the verdict nor the rounding
    // of A⁻¹ = D^-1/2·S⁻¹·D^-1/2 depends on the units; on A itself the deviation of A⁻¹·A off the diagonal grows with
    // the ratio of two parameters' scales. A diagonal entry that is not positive and finite keeps its row as it is.
    const int n = A.size();
    QVarLengthArray<double, matrixStackRows> scale(n);
    for (int i = 0; i < n; ++i) {
        const double d = A[i][i];
        scale[i] = d > 0.0 && d < std::numeric_limits<double>::infinity() ? 1.0 / std::sqrt(d) : 1.0;
    }
    Matrix S(n);
    for (int i = 0; i < n; ++i) {
        S[i].resize(n);
        for (int j = 0; j < n; ++j)
            S[i][j] = scale[i] * A[i][j] * scale[j];
    }
    Matrix inverse = multiplyLtL(invertLowerTriangular(choleskyDecompose(S)));
    ok = true;
    for (int i = 0; i < n && ok; ++i) {
        const double *inverseRow = inverse[i].constData();
        for (int j = 0; j < n; ++j) {
            double q = 0.0;
            for (int k = 0; k < n; ++k)
                q += inverseRow[k] * S[k][j];
            const double deviation = q - (i == j ? 1.0 : 0.0);
            // Written so that NaN fails; a deviation of exactly the tolerance passes.
            if (!(deviation <= identityTolerance && deviation >= -identityTolerance)) {
                ok = false;
                break;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            inverse[i][j] = scale[i] * inverse[i][j] * scale[j];
    return inverse;
}

Matrix fimResult::matrixTranspose(const Matrix &A)
{
    const int m = A.size();
    if (m == 0)
        return {};
    const int columns = A.last().size();
    Matrix T(columns, QVector<double>(m, 0.0));
    for (int r = 0; r < m; ++r) {
        const int available = qMin(columns, A[r].size());
        for (int c = 0; c < available; ++c)
            T[c][r] = A[r][c];
    }
    return T;
}

Matrix fimResult::matrixSubtract(const Matrix &A, const Matrix &B)
{
    bool shapesMatch = !A.isEmpty() && A.size() == B.size();
    for (int i = 0; shapesMatch && i < A.size(); ++i)
        shapesMatch = A[i].size() == B[i].size();
    if (!shapesMatch) {
        qCDebug(engineLog, "matrix subtraction failed");
        return {};
    }
    Matrix D = A;
    for (int i = 0; i < D.size(); ++i) {
        double *d = D[i].data();
        const double *b = B[i].constData();
        for (int j = 0; j < D[i].size(); ++j)
            d[j] -= b[j];
    }
    return D;
}

Matrix fimResult::matrixMultiply(const Matrix &A, const Matrix &B)
{
    bool shapesMatch = !A.isEmpty() && !B.isEmpty();
    for (int i = 0; shapesMatch && i < A.size(); ++i)
        shapesMatch = A[i].size() == B.size();
    for (int k = 1; shapesMatch && k < B.size(); ++k)
        shapesMatch = B[k].size() == B[0].size();
    if (!shapesMatch) {
        qCDebug(engineLog, "matrix multiplication failed");
        return {};
    }
    const int columns = B[0].size();
    Matrix P(A.size(), QVector<double>(columns, 0.0));
    for (int i = 0; i < A.size(); ++i) {
        double *p = P[i].data();
        for (int k = 0; k < B.size(); ++k) {
            const double a = A[i][k];
            const double *b = B[k].constData();
            for (int j = 0; j < columns; ++j)
                p[j] += a * b[j];
        }
    }
    return P;
}

double logDetTriangular(const Matrix &L)
{
    double sumLog = 0.0;
    for (int i = 0; i < L.size(); ++i) {
        const double d = L[i][i];
        if (d <= 0.0)
            return -std::numeric_limits<double>::infinity();
        sumLog += std::log(d);
    }
    return sumLog;
}
