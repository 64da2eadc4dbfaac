// Allocation-free kernels of the Fisher information on contiguous storage, shared by fimResult and the scoring.
#pragma once

#include "design/choleskyfactor.h"

// fim (p × p, row-major) = Σₖ rows[i][k] · rows[j][k] / σₖ / σₖ over the m columns; the two divisions are applied
// one after the other, and the upper triangle is computed and mirrored so that the matrix is exactly symmetric.
inline void accumulateFim(const double *const *rows, int p, const double *sigma, int m, double *fim)
{
    for (int i = 0; i < p; ++i) {
        const double *ri = rows[i];
        for (int j = i; j < p; ++j) {
            const double *rj = rows[j];
            double sum = 0.0;
            for (int k = 0; k < m; ++k)
                sum += ri[k] * rj[k] / sigma[k] / sigma[k];
            fim[i * p + j] = sum;
            fim[j * p + i] = sum;
        }
    }
}

// fimResult::logDetCholesky on a row-major n × n matrix, factored in place (rows: n pointers of scratch), bit for
// bit the same value.
inline double logDetCholeskyInPlace(double *a, double **rows, int n)
{
    for (int i = 0; i < n; ++i)
        rows[i] = a + i * n;
    return logDetCholeskyRows(rows, rows, n);
}
