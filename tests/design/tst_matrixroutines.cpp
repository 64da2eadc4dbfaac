// Tests of the dense-matrix routines of fimResult against closed-form factors, determinants and inverses.
#include "design/fimresult.h"
#include "tests/commontest.h"

#include <QtConcurrent>
#include <QtTest>

#include <cmath>

using Matrix = QVector<QVector<double>>;
// Registering the nested vector lets QTest::addColumn and QFETCH carry whole matrices as row data;
// every matrix column below depends on it.
Q_DECLARE_METATYPE(Matrix)

namespace {

// Infinity and quiet NaN appear in the expected rows: -inf for the log determinant of a zero
// pivot, NaN for entries reached by a NaN input.
const double inf = qInf();
const double NaN = qQNaN();
const double sqrt2 = std::sqrt(2.0);
const double sqrt3 = std::sqrt(3.0);

// A = L0·L0ᵀ with L0 = [[2, 0, 0], [1, 3, 0], [−1, 0.5, 1]], so det A = (2·3·1)² = 36.
const Matrix factored3 = {{4, 2, -2}, {2, 10, 0.5}, {-2, 0.5, 2.25}};
// The L0 of the comment above, the expected factor of factored3; its diagonal 2, 3, 1 gives log
// det = 2·log 6 = log 36.
const Matrix factor3 = {{2, 0, 0}, {1, 3, 0}, {-1, 0.5, 1}};

// Log determinant, identity check and inverse of one matrix.
using Evaluation = QPair<double, QPair<bool, Matrix>>;
// Bundles the log determinant, the identity-check verdict and the inverse into one value, so
// concurrentCallsAgree can compare a whole evaluation with a single QCOMPARE.
Evaluation evaluate(const Matrix &A)
{
    bool ok = false;
    const Matrix inverse = fimResult::invertCholesky(A, ok);
    return qMakePair(fimResult::logDetCholesky(A), qMakePair(ok, inverse));
}

// Entries 1/(i+j+1): n = 2 gives [[1, 1/2], [1/2, 1/3]]. The condition number grows quickly with
// n, which the identity-check rows use to pass at 8 and fail at 10.
Matrix hilbert(int n)
{
    Matrix h(n, QVector<double>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            h[i][j] = 1.0 / (i + j + 1);
    return h;
}

} // namespace

class tst_matrixroutines : public QObject
{
    Q_OBJECT

private slots:
    void cholesky_data();
    void cholesky();
    void invertCholesky_data();
    void invertCholesky();
    void identityCheck_data();
    void identityCheck();
    void verdictAndInverseIgnoreUnits_data();
    void verdictAndInverseIgnoreUnits();
    void triangularProducts_data();
    void triangularProducts();
    void productsRejectRowsShortOfDiagonal_data();
    void productsRejectRowsShortOfDiagonal();
    void transpose_data();
    void transpose();
    void subtract_data();
    void subtract();
    void multiply_data();
    void multiply();
    void logDetTriangular_data();
    void logDetTriangular();
    void concurrentCallsAgree();
};

void tst_matrixroutines::cholesky_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<Matrix>("L");
    QTest::addColumn<double>("logDet");

    // Traced: L00 = √4 = 2, L10 = 2/2 = 1, L11 = √(3 − 1²) = √2, so det = (2·√2)² = 8.
    QTest::newRow("positive definite") << Matrix{{4, 2}, {2, 3}} << Matrix{{2, 0}, {1, sqrt2}} << std::log(8.0);
    // The −7 above the diagonal must be ignored; only the lower triangle, which matches the row
    // above, is read.
    QTest::newRow("upper triangle not read") << Matrix{{4, -7}, {2, 3}} << Matrix{{2, 0}, {1, sqrt2}}
                                             << std::log(8.0);
    QTest::newRow("3x3") << factored3 << factor3 << std::log(36.0);
    // Radicand 1 − 2² = −3, and the expected L11 is √3. The log determinant is then log (1·√3)² =
    // log 3, not NaN.
    QTest::newRow("indefinite: root of the radicand's magnitude")
        << Matrix{{1, 2}, {2, 1}} << Matrix{{1, 0}, {2, sqrt3}} << std::log(3.0);
    // A zero pivot gives log 0 = −inf.
    QTest::newRow("zero") << Matrix{{0.0}} << Matrix{{0.0}} << -inf;
    // L11 = √(1 − 1²) = 0, so the last pivot vanishes and the determinant with it.
    QTest::newRow("singular, zero last pivot") << Matrix{{1, 1}, {1, 1}} << Matrix{{1, 0}, {1, 0}} << -inf;
    // The rows below a zero pivot divide by it; the determinant is still 0, not NaN.
    QTest::newRow("all zero, zero first pivot")
        << Matrix{{0, 0}, {0, 0}} << Matrix{{0, 0}, {NaN, NaN}} << -inf;
    // The NaN in row 1 spreads through that row's factor entries and into the log determinant.
    QTest::newRow("NaN entry") << Matrix{{4, 0}, {NaN, 1}} << Matrix{{2, 0}, {NaN, NaN}} << NaN;
    // An empty matrix gives log 1 = 0, the log of the empty product.
    QTest::newRow("no rows") << Matrix{} << Matrix{} << 0.0;
}

void tst_matrixroutines::cholesky()
{
    QFETCH(Matrix, A);
    QFETCH(Matrix, L);
    QFETCH(double, logDet);

    // The factor and the log determinant are both checked from the same A, within 1e-14.
    const Matrix factor = fimResult::choleskyDecompose(A);
    const QString mismatch = matrixMismatch(factor, L, 1e-14);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const double actual = fimResult::logDetCholesky(A);
    // 17 significant digits, so a failure message shows the exact double.
    QVERIFY2(sameValue(actual, logDet, 1e-14), qPrintable(QString::number(actual, 'g', 17)));
}

void tst_matrixroutines::invertCholesky_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<Matrix>("inverse");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("ok");

    // Inverse of [[4, 2], [2, 3]] is 1/8·[[3, −2], [−2, 4]], i.e. [[0.375, −0.25], [−0.25, 0.5]].
    QTest::newRow("positive definite") << Matrix{{4, 2}, {2, 3}} << Matrix{{0.375, -0.25}, {-0.25, 0.5}} << 1e-15
                                       << true;
    // (L0⁻ᵀ·L0⁻¹) with L0⁻¹ = [[1/2, 0, 0], [−1/6, 1/3, 0], [7/12, −1/6, 1]].
    QTest::newRow("3x3") << factored3
                         << Matrix{{89.0 / 144, -11.0 / 72, 7.0 / 12},
                                   {-11.0 / 72, 5.0 / 36, -1.0 / 6},
                                   {7.0 / 12, -1.0 / 6, 1.0}}
                         << 1e-14 << true;
    // Condition number about 1.6e4: still within the identity check.
    QTest::newRow("Hilbert 4") << hilbert(4)
                               << Matrix{{16, -120, 240, -140},
                                         {-120, 1200, -2700, 1680},
                                         {240, -2700, 6480, -4200},
                                         {-140, 1680, -4200, 2800}}
                               << 1e-8 << true;
    // Inverse of the absolute-radicand factor [[1, 0], [2, √3]]: returned although it is no inverse of A.
    QTest::newRow("indefinite") << Matrix{{1, 2}, {2, 1}} << Matrix{{7.0 / 3, -2.0 / 3}, {-2.0 / 3, 1.0 / 3}}
                                << 1e-15 << false;
    // 1/0 gives an infinite entry and the verdict false; tolerance 0 demands exact equality.
    QTest::newRow("zero") << Matrix{{0.0}} << Matrix{{inf}} << 0.0 << false;
    // A NaN input makes every entry of the inverse NaN.
    QTest::newRow("NaN entry") << Matrix{{4, 0}, {NaN, 1}} << Matrix{{NaN, NaN}, {NaN, NaN}} << 0.0 << false;
    // An empty matrix passes with an empty inverse.
    QTest::newRow("no rows") << Matrix{} << Matrix{} << 0.0 << true;
}

void tst_matrixroutines::invertCholesky()
{
    QFETCH(Matrix, A);
    QFETCH(Matrix, inverse);
    QFETCH(double, tolerance);
    QFETCH(bool, ok);

    // The flag starts as the opposite of the expected verdict, so the comparison fails unless
    // invertCholesky writes it.
    bool actualOk = !ok;
    const Matrix actual = fimResult::invertCholesky(A, actualOk);
    const QString mismatch = matrixMismatch(actual, inverse, tolerance);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(actualOk, ok);
}

void tst_matrixroutines::identityCheck_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<bool>("ok");

    // Scaled to a unit diagonal, S⁻¹·S misses the identity by about 4e-6 for Hilbert 8 and 2e-3 for Hilbert 10,
    // against a tolerance of 1.2e-4.
    QTest::newRow("Hilbert 8, condition 1.5e10") << hilbert(8) << true;
    // Misses the identity by about 2e-3, above the tolerance, so the verdict must be false.
    QTest::newRow("Hilbert 10, condition 1.6e13") << hilbert(10) << false;
    // Scaled to a unit diagonal this is the identity, so the verdict depends on conditioning, not
    // on how small the entries are.
    QTest::newRow("tiny but well conditioned") << Matrix{{1e-200, 0}, {0, 1e-200}} << true;
    // An infinite entry must fail the check.
    QTest::newRow("infinite entry") << Matrix{{inf, 0}, {0, 1}} << false;
}

void tst_matrixroutines::identityCheck()
{
    QFETCH(Matrix, A);
    QFETCH(bool, ok);

    bool actualOk = !ok;
    // Only the verdict is tested here; the returned inverse is discarded.
    fimResult::invertCholesky(A, actualOk);
    QCOMPARE(actualOk, ok);
}

// A parameter typed in another unit multiplies its row and column of the FIM by one factor u (its sign too, for the
// mirror image of a parameter): the verdict stays, and the inverse is the same one divided by the factors. Judged on
// the unscaled FIM, the pair of scales 1e9 and 1e-9 failed the check for a matrix that inverts to 1e-10.
void tst_matrixroutines::verdictAndInverseIgnoreUnits_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<QVector<double>>("units");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("tolerance");   // of the inverse, relative to its diagonal

    // Eigenvalues 1 ± 0.999999, about 2 and 1e-6: condition near 2e6 before any scaling by units.
    const Matrix correlated{{1, 0.999999}, {0.999999, 1}};
    QTest::newRow("correlation 0.999999, amounts 1e9 and 1e-9") << correlated << QVector<double>{1e9, 1e-9} << true
                                                                      << 1e-9;
    QTest::newRow("correlation 0.999999, amounts 1e-9 and 1e9") << correlated << QVector<double>{1e-9, 1e9} << true
                                                                      << 1e-9;
    // Two parameters near 1e4 and 1e5 whose effects are nearly confounded, beside two well-determined ones.
    const Matrix confounded{{4, 1, 0.5, 0.5}, {1, 3, 0.2, 0.2}, {0.5, 0.2, 1, 0.9999}, {0.5, 0.2, 0.9999, 1}};
    QTest::newRow("nearly confounded pair, scales 1e-4 and 1e-5") << confounded << QVector<double>{1, 1, 1e-4, 1e-5}
                                                                  << true << 1e-9;
    // Negative units flip the signs of a row and column; the verdict and the unscaled inverse must
    // not change.
    QTest::newRow("mirror image of one parameter") << confounded << QVector<double>{1, -1, 1, -1e3} << true << 1e-9;
    QTest::newRow("Hilbert 8, scales 1e-6 to 1e8") << hilbert(8)
                                                   << QVector<double>{1e-6, 1e-4, 1e-2, 1, 1e2, 1e4, 1e6, 1e8} << true
                                                   << 1e-4;
    // Hilbert 10 fails at any common scale, just as it fails unscaled.
    QTest::newRow("Hilbert 10, every scale 1e6") << hilbert(10) << QVector<double>(10, 1e6) << false << 0.0;
    // A singular matrix must fail whatever the units.
    QTest::newRow("singular, scales 1e-9 and 1e9") << Matrix{{1, 1}, {1, 1}} << QVector<double>{1e-9, 1e9} << false
                                                   << 0.0;
}

void tst_matrixroutines::verdictAndInverseIgnoreUnits()
{
    QFETCH(Matrix, A);
    QFETCH(QVector<double>, units);
    QFETCH(bool, ok);
    QFETCH(double, tolerance);

    // units must hold one entry per row of A.
    const int n = A.size();
    Matrix scaled = A;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            scaled[i][j] = units[i] * A[i][j] * units[j];
    bool plainOk = !ok;
    const Matrix plain = fimResult::invertCholesky(A, plainOk);
    bool scaledOk = !ok;
    const Matrix inverse = fimResult::invertCholesky(scaled, scaledOk);
    QCOMPARE(plainOk, ok);
    QCOMPARE(scaledOk, ok);
    // For a failing verdict only the two flags are compared; there is no inverse to check.
    if (!ok)
        return;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Entry (i, j) in the units of A, against the size of its row and column there.
            const double back = units[i] * inverse[i][j] * units[j];
            // The bound scales with √(plain_ii·plain_jj), so small off-diagonal entries are not
            // held to a relative standard of their own.
            QVERIFY2(std::fabs(back - plain[i][j]) <= tolerance * std::sqrt(plain[i][i] * plain[j][j]),
                     qPrintable(QString("(%1, %2): %3 against %4").arg(i).arg(j).arg(back).arg(plain[i][j])));
        }
}

void tst_matrixroutines::triangularProducts_data()
{
    QTest::addColumn<Matrix>("L");
    QTest::addColumn<Matrix>("inverse");
    QTest::addColumn<Matrix>("LtL");
    QTest::addColumn<Matrix>("LLt");

    // LᵀL = [[2²+1², √2], [√2, 2]] = [[5, √2], [√2, 2]]; LLᵀ = [[4, 2], [2, 1+2]].
    QTest::newRow("2x2") << Matrix{{2, 0}, {1, sqrt2}} << Matrix{{0.5, 0}, {-0.5 / sqrt2, 1 / sqrt2}}
                         << Matrix{{5, sqrt2}, {sqrt2, 2}} << Matrix{{4, 2}, {2, 3}};
    // The 9 above the diagonal must leave the inverse and both products unchanged.
    QTest::newRow("upper triangle not read") << Matrix{{2, 9}, {1, sqrt2}} << Matrix{{0.5, 0}, {-0.5 / sqrt2, 1 / sqrt2}}
                                             << Matrix{{5, sqrt2}, {sqrt2, 2}} << Matrix{{4, 2}, {2, 3}};
    QTest::newRow("3x3") << factor3
                         << Matrix{{0.5, 0, 0}, {-1.0 / 6, 1.0 / 3, 0}, {7.0 / 12, -1.0 / 6, 1}}
                         << Matrix{{6, 2.5, -1}, {2.5, 9.25, 0.5}, {-1, 0.5, 1}} << factored3;
    // A zero diagonal inverts to an infinite entry, while both products stay 0.
    QTest::newRow("zero diagonal") << Matrix{{0.0}} << Matrix{{inf}} << Matrix{{0.0}} << Matrix{{0.0}};
    QTest::newRow("no rows") << Matrix{} << Matrix{} << Matrix{} << Matrix{};
}

void tst_matrixroutines::triangularProducts()
{
    QFETCH(Matrix, L);
    QFETCH(Matrix, inverse);
    QFETCH(Matrix, LtL);
    QFETCH(Matrix, LLt);

    // The inverse is compared within 1e-15 and the two products within 1e-14.
    QString mismatch = matrixMismatch(fimResult::invertLowerTriangular(L), inverse, 1e-15);
    QVERIFY2(mismatch.isEmpty(), qPrintable("inverse: " + mismatch));
    mismatch = matrixMismatch(fimResult::multiplyLtL(L), LtL, 1e-14);
    QVERIFY2(mismatch.isEmpty(), qPrintable("LtL: " + mismatch));
    mismatch = matrixMismatch(fimResult::multiplyLLt(L), LLt, 1e-14);
    QVERIFY2(mismatch.isEmpty(), qPrintable("LLt: " + mismatch));
}

void tst_matrixroutines::productsRejectRowsShortOfDiagonal_data()
{
    QTest::addColumn<Matrix>("L");
    QTest::addColumn<int>("shortRows");

    // Row i needs at least i+1 entries. Row 1 has only one, so one message is expected.
    QTest::newRow("second row of one entry") << Matrix{{1}, {2}, {3, 4, 5}} << 1;
    QTest::newRow("two rows short") << Matrix{{1, 0, 0}, {2}, {3, 4}} << 2;
    // One row with no entries is short of its diagonal too.
    QTest::newRow("empty first row") << Matrix{{}} << 1;
}

void tst_matrixroutines::productsRejectRowsShortOfDiagonal()
{
    QFETCH(Matrix, L);
    QFETCH(int, shortRows);

    // Expected result: an n×n zero matrix with n the row count, whatever the rows hold.
    const Matrix zeros(L.size(), QVector<double>(L.size(), 0.0));
    // Each product paired with the message it must log once per short row, so both get the same
    // check.
    const struct {
        Matrix (*product)(const Matrix &);
        const char *line;
    } products[] = {
        {fimResult::multiplyLtL, "LTL failed: The matrix is not lower triangular matrix."},
        {fimResult::multiplyLLt, "LLT failed: The matrix is not lower triangular matrix."},
    };
    for (const auto &p : products) {
        // A fresh DebugLines for each product, so each product's lines are counted on their own.
        DebugLines log;
        const Matrix result = p.product(L);
        // shortRows copies of the same line, converted to the QStringList that lines() is compared
        // with.
        QCOMPARE(log.lines(), QStringList(QVector<QString>(shortRows, QString::fromLatin1(p.line)).toList()));
        QCOMPARE(result, zeros);
    }
}

void tst_matrixroutines::transpose_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<Matrix>("transposed");

    // 3 rows of 2 become 2 rows of 3.
    QTest::newRow("3x2") << Matrix{{1, 2}, {3, 4}, {5, 6}} << Matrix{{1, 3, 5}, {2, 4, 6}};
    // The last row {2, 3} sets the width 2. Entry (0, 1) has no source in the first row and comes
    // out 0.
    QTest::newRow("ragged: width from the last row, missing entries 0")
        << Matrix{{1}, {2, 3}} << Matrix{{1, 2}, {0, 3}};
    // The last row {4} sets width 1, so only column 0 survives.
    QTest::newRow("ragged: longer rows cut to the last row") << Matrix{{1, 2, 3}, {4}} << Matrix{{1, 4}};
    QTest::newRow("no rows") << Matrix{} << Matrix{};
}

void tst_matrixroutines::transpose()
{
    QFETCH(Matrix, A);
    QFETCH(Matrix, transposed);
    QCOMPARE(fimResult::matrixTranspose(A), transposed);
}

void tst_matrixroutines::subtract_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<Matrix>("B");
    QTest::addColumn<Matrix>("difference");

    // Ragged rows are subtracted element by element as long as every row length matches.
    QTest::newRow("ragged but matching") << Matrix{{5, 7}, {1}} << Matrix{{1, 2}, {4}} << Matrix{{4, 5}, {-3}};
    // Any mismatch gives an empty matrix and one failure line.
    QTest::newRow("row lengths differ") << Matrix{{5, 7}, {1}} << Matrix{{1, 2}, {4, 0}} << Matrix{};
    QTest::newRow("row counts differ") << Matrix{{5, 7}} << Matrix{{1, 2}, {4, 0}} << Matrix{};
    QTest::newRow("no rows") << Matrix{} << Matrix{} << Matrix{};
}

void tst_matrixroutines::subtract()
{
    QFETCH(Matrix, A);
    QFETCH(Matrix, B);
    QFETCH(Matrix, difference);

    DebugLines log;
    QCOMPARE(fimResult::matrixSubtract(A, B), difference);
    // An empty expected result stands for failure, so even two empty inputs are expected to log
    // the failure line.
    QCOMPARE(log.lines(), difference.isEmpty() ? QStringList{"matrix subtraction failed"} : QStringList());
}

void tst_matrixroutines::multiply_data()
{
    QTest::addColumn<Matrix>("A");
    QTest::addColumn<Matrix>("B");
    QTest::addColumn<Matrix>("product");

    // Entry (0, 0) = 1·7 + 2·9 + 3·11 = 58; entry (1, 1) = 4·8 + 5·10 + 6·12 = 154.
    QTest::newRow("2x3 by 3x2") << Matrix{{1, 2, 3}, {4, 5, 6}} << Matrix{{7, 8}, {9, 10}, {11, 12}}
                                << Matrix{{58, 64}, {139, 154}};
    // A's second row has 2 entries against B's 3 rows.
    QTest::newRow("inner sizes differ") << Matrix{{1, 2, 3}, {4, 5}} << Matrix{{7, 8}, {9, 10}, {11, 12}}
                                        << Matrix{};
    // B's second row is short, so the product is refused.
    QTest::newRow("ragged B") << Matrix{{1, 2}} << Matrix{{7, 8}, {9}} << Matrix{};
    // A matrix without rows, on either side, gives the failure result.
    QTest::newRow("A without rows") << Matrix{} << Matrix{{1}} << Matrix{};
    QTest::newRow("B without rows") << Matrix{{}} << Matrix{} << Matrix{};
}

void tst_matrixroutines::multiply()
{
    QFETCH(Matrix, A);
    QFETCH(Matrix, B);
    QFETCH(Matrix, product);

    DebugLines log;
    QCOMPARE(fimResult::matrixMultiply(A, B), product);
    // As in subtract, an empty expected product goes with one failure line.
    QCOMPARE(log.lines(), product.isEmpty() ? QStringList{"matrix multiplication failed"} : QStringList());
}

void tst_matrixroutines::logDetTriangular_data()
{
    QTest::addColumn<Matrix>("L");
    QTest::addColumn<double>("logDet");

    // Only the diagonal counts: log(2·3) = log 6, and the 5 is ignored.
    QTest::newRow("positive diagonal") << Matrix{{2, 0}, {5, 3}} << std::log(6.0);
    QTest::newRow("zero diagonal") << Matrix{{0, 0}, {5, 3}} << -inf;
    // A negative diagonal entry gives −inf like a zero one; this is not the log of its absolute
    // value.
    QTest::newRow("negative diagonal") << Matrix{{2, 0}, {5, -3}} << -inf;
    // No rows give 0, the log of the empty product.
    QTest::newRow("no rows") << Matrix{} << 0.0;
}

void tst_matrixroutines::logDetTriangular()
{
    QFETCH(Matrix, L);
    QFETCH(double, logDet);
    // The global-namespace logDetTriangular from the included header, not a fimResult member.
    QVERIFY(sameValue(::logDetTriangular(L), logDet, 1e-15));
}

// The candidate scoring calls the routines from many pool threads at once: results must not depend on it.
void tst_matrixroutines::concurrentCallsAgree()
{
    // 12 sizes times 40 copies give 480 inputs. Hilbert 1 to 12 spans matrices that pass and that
    // fail the identity check.
    QVector<Matrix> inputs;
    for (int n = 1; n <= 12; ++n)
        for (int copy = 0; copy < 40; ++copy)
            inputs.append(hilbert(n));
    // blockingMapped runs evaluate on pool threads; each result is then compared with a serial
    // call on the same input.
    const QVector<Evaluation> parallel = QtConcurrent::blockingMapped<QVector<Evaluation>>(inputs, evaluate);
    for (int i = 0; i < inputs.size(); ++i)
        QCOMPARE(parallel[i], evaluate(inputs[i]));
}

// Runs the slots without an application object; the moc include is needed for a Q_OBJECT class
// declared in a .cpp file.
QTEST_APPLESS_MAIN(tst_matrixroutines)
#include "tst_matrixroutines.moc"
