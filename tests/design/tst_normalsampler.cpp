// Tests of normalSampler: seeded Box-Muller deviates, and correlated normal vectors with their logged factor.
#include "design/normalsampler.h"
#include "design/random.h"
#include "tests/commontest.h"

#include <QtTest>

#include <cmath>

using Matrix = QVector<QVector<double>>;
// Lets the test columns carry whole covariance matrices and factors.
Q_DECLARE_METATYPE(Matrix)

namespace {

// Expected factor entry where a radicand is negative.
const double NaN = qQNaN();

// The first values after vuvizSrand(1).
const QVector<int> seedOneSequence = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};

} // namespace

class tst_normalsampler : public QObject
{
    Q_OBJECT

private slots:
    void standardNormal_data();
    void standardNormal();
    void multivariateNormal_data();
    void multivariateNormal();
    void multivariateNormalHasTheCovariance();
};

void tst_normalsampler::standardNormal_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("next");

    // first and second are the first two values after seed 1; next is the third, which the deviate
    // must leave undrawn.
    QTest::newRow("seed 1") << 1u << 16838 << 5758 << 10113;
    // A first value of 0 would give log 0, an infinite deviate, so it must be skipped and the next
    // values used.
    QTest::newRow("seed 0: first value 0 drawn again") << 0u << 21468 << 9988 << 22117;
    QTest::newRow("two zeros drawn again") << 225070530u << 11265 << 9619 << 8927;
}

// Box-Muller from the two values that follow any zeros; the deviate uses no further value.
void tst_normalsampler::standardNormal()
{
    QFETCH(unsigned, seed);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, next);

    // The sampler draws from the generator that vuvizSrand seeds, so vuvizRand afterwards shows
    // how many values were consumed.
    vuvizSrand(seed);
    const double z = normalSampler().standardNormal();
    // u1 = first/32767 and u2 = second/32767; z = √(−2·ln u1)·cos(2π·u2), the cosine branch only.
    const double expected = std::sqrt(-2.0 * std::log(first / 32767.0)) * std::cos(2.0 * M_PI * second / 32767.0);
    QVERIFY(std::isfinite(z));
    QCOMPARE(z, expected);
    QCOMPARE(vuvizRand(), next);
}

void tst_normalsampler::multivariateNormal_data()
{
    QTest::addColumn<Matrix>("C");
    QTest::addColumn<Matrix>("M");
    QTest::addColumn<QStringList>("lines");

    const double sqrt2 = std::sqrt(2.0);
    // The logged lines are each pivot's radicand, 4 then 3 − 1² = 2, then the factor.
    QTest::newRow("correlated pair") << Matrix{{4, 2}, {2, 3}} << Matrix{{2, 0}, {1, sqrt2}}
                                     << QStringList{"4", "2", "QVector(QVector(2, 0), QVector(1, 1.41421))"};
    QTest::newRow("upper triangle not read") << Matrix{{4, 8}, {2, 3}} << Matrix{{2, 0}, {1, sqrt2}}
                                             << QStringList{"4", "2", "QVector(QVector(2, 0), QVector(1, 1.41421))"};
    // Radicand 1 − 2² = −3; its square root is NaN, and the NaN is logged in the factor.
    QTest::newRow("negative radicand gives NaN") << Matrix{{1, 2}, {2, 1}} << Matrix{{1, 0}, {2, NaN}}
                                                 << QStringList{"1", "-3", "QVector(QVector(1, 0), QVector(2, nan))"};
    // The zero row and column are dropped: M keeps a zero row and only two columns, so that
    // parameter's draw is 0.
    QTest::newRow("fixed parameter between two others")
        << Matrix{{4, 0, 2}, {0, 0, 0}, {2, 0, 3}} << Matrix{{2, 0}, {0, 0}, {1, sqrt2}}
        << QStringList{"4", "2", "QVector(QVector(2, 0), QVector(1, 1.41421))"};
    // Only one parameter is retained, so M has a single column; the radicand 9 gives 3.
    QTest::newRow("first parameter fixed") << Matrix{{0, 0}, {0, 9}} << Matrix{{0}, {3}}
                                           << QStringList{"9", "QVector(QVector(3))"};
    // A NaN diagonal is dropped like a fixed parameter, not propagated.
    QTest::newRow("NaN row dropped") << Matrix{{NaN, 0}, {0, 4}} << Matrix{{0}, {2}}
                                     << QStringList{"4", "QVector(QVector(2))"};
    // Nothing is retained: no deviates, rows without entries, and only the empty factor logged.
    QTest::newRow("all fixed") << Matrix{{0, 0}, {0, 0}} << Matrix{{}, {}} << QStringList{"QVector()"};
    // A negative variance is kept rather than dropped; its square root is NaN.
    QTest::newRow("negative variance") << Matrix{{-1}} << Matrix{{NaN}}
                                       << QStringList{"-1", "QVector(QVector(nan))"};
}

// x = M·z with z the deviates that the same seed yields; each retained parameter uses two random values.
void tst_normalsampler::multivariateNormal()
{
    QFETCH(Matrix, C);
    QFETCH(Matrix, M);
    QFETCH(QStringList, lines);

    // Columns of M equal the retained parameters, one deviate each. A row count of 0 is never
    // used, since M[0] must exist.
    const int deviates = M[0].size();
    // Reseeding gives the reference deviates the same random values that multivariateNormal will
    // draw after the second reseed.
    vuvizSrand(1);
    QVector<double> z;
    for (int j = 0; j < deviates; ++j)
        z.append(normalSampler().standardNormal());
    // expected = M·z, row by row.
    QVector<double> expected(M.size(), 0.0);
    for (int i = 0; i < M.size(); ++i)
        for (int j = 0; j < deviates; ++j)
            expected[i] += M[i][j] * z[j];

    vuvizSrand(1);
    DebugLines log;
    const QVector<double> x = normalSampler().multivariateNormal(C);
    const QString mismatch = vectorMismatch(x, expected, 1e-15);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(log.lines(), lines);
    // Two values per deviate: with two retained parameters the next value is seedOneSequence[4].
    // All fixed gives index 0, so nothing is drawn.
    QCOMPARE(vuvizRand(), seedOneSequence[2 * deviates]);
}

// Sample means and covariances of many draws against C, within five standard errors; a fixed parameter is
// exactly 0 in every draw.
void tst_normalsampler::multivariateNormalHasTheCovariance()
{
    // Parameter 1 has a zero row and column, so it is fixed.
    const Matrix C = {{4, 0, 1.2, -0.6}, {0, 0, 0, 0}, {1.2, 0, 1, 0.1}, {-0.6, 0, 0.1, 0.5}};
    const int n = C.size();
    const int draws = 20000;

    vuvizSrand(0);
    QVector<double> sum(n, 0.0);
    Matrix products(n, QVector<double>(n, 0.0));
    {
        // Each draw logs its radicands and factor; the DebugLines in this block takes those lines
        // until the statistics begin.
        DebugLines log;
        for (int d = 0; d < draws; ++d) {
            const QVector<double> x = normalSampler().multivariateNormal(C);
            // A fixed parameter must be exactly 0, not merely small.
            QCOMPARE(x[1], 0.0);
            for (int i = 0; i < n; ++i) {
                sum[i] += x[i];
                for (int j = 0; j < n; ++j)
                    products[i][j] += x[i] * x[j];
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const double mean = sum[i] / draws;
        // Standard error of a mean is √(C_ii/draws): for C00 = 4 the bound is 5·√(4/20000) ≈
        // 0.071. For the fixed parameter the bound is 0.
        QVERIFY2(std::fabs(mean) <= 5.0 * std::sqrt(C[i][i] / draws), qPrintable(QString::number(mean)));
        for (int j = 0; j < n; ++j) {
            const double covariance = products[i][j] / draws;
            // Variance of one product x_i·x_j of zero-mean normals is C_ii·C_jj + C_ij². For (0,
            // 2): √((4 + 1.44)/20000) ≈ 0.0165, bound ≈ 0.082.
            const double standardError = std::sqrt((C[i][i] * C[j][j] + C[i][j] * C[i][j]) / draws);
            QVERIFY2(std::fabs(covariance - C[i][j]) <= 5.0 * standardError,
                     qPrintable(QStringLiteral("(%1, %2): %3 against %4").arg(i).arg(j).arg(covariance).arg(C[i][j])));
        }
    }
}

// The slots run without an application object; moc output is included for the Q_OBJECT class in
// this file.
QTEST_APPLESS_MAIN(tst_normalsampler)
#include "tst_normalsampler.moc"
