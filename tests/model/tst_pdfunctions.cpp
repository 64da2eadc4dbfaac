// Tests of the built-in PD functions against their closed forms, at ordinary values and at the domain edges.
#include "model/pdfunctions.h"

#include "tests/commontest.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Each row of the table pairs a PD function pointer with a concentration C, an effect E and a
// parameter vector. closedForm calls the function at t = 0 and compares the one returned value
// with the worked expectation. It then calls it again at other times and, for every function but
// the receptor-occupancy rate, at another E, and requires the same value each time. The metatype
// declaration lets the table carry function pointers. A separate test checks the receptor
// derivative against a central difference of the rate.
Q_DECLARE_METATYPE(pdModelFunction)

namespace {

// Expected values of the edge rows: the log of zero, and the results of 0/0 or 0·(−∞).
const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

class tst_pdfunctions : public QObject
{
    Q_OBJECT

private slots:
    void closedForm_data();
    void closedForm();
    void receptorDerivativeMatchesDifference();
};

void tst_pdfunctions::closedForm_data()
{
    QTest::addColumn<pdModelFunction>("function");
    QTest::addColumn<double>("C");
    QTest::addColumn<double>("E");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("expected");

    // Powers of e make the log-linear rows come out whole: 2·ln(e) = 2 and 2·ln(e³) + 1 = 7.
    const double e = std::exp(1.0);
    // Parameter values are chosen unequal, so that reading them in the wrong order changes the result.
    QTest::newRow("none") << &pdNone << 3.0 << 5.0 << QVector<double>{} << 0.0;
    QTest::newRow("linear") << &pdLinear << 4.0 << 0.0 << QVector<double>{2.5} << 10.0;
    QTest::newRow("linear baseline") << &pdLinearBaseline << 3.0 << 0.0 << QVector<double>{2.0, 5.0} << 11.0;
    QTest::newRow("log-linear") << &pdLogLinear << e << 0.0 << QVector<double>{2.0} << 2.0;
    QTest::newRow("log-linear baseline") << &pdLogLinearBaseline << e * e * e << 0.0
                                         << QVector<double>{2.0, 1.0} << 7.0;
    // The Emax fraction here is 1/(3 + 1) = 0.25, which the scale 40 turns into 10; the inhibition
    // forms give 100·(1 − 0.25) = 75 and 40·0.75 = 30.
    QTest::newRow("Emax unit") << &pdEmaxUnit << 1.0 << 0.0 << QVector<double>{3.0} << 0.25;
    QTest::newRow("Emax") << &pdEmax << 1.0 << 0.0 << QVector<double>{3.0, 40.0} << 10.0;
    QTest::newRow("IC50 Imax 100") << &pdIc50Imax100 << 1.0 << 0.0 << QVector<double>{3.0} << 75.0;
    QTest::newRow("IC50 Imax") << &pdIc50Imax << 1.0 << 0.0 << QVector<double>{3.0, 40.0} << 30.0;
    // With the first value as exponent: 100·(1 − 3²/(1² + 3²)) = 10, and 80·0.1 = 8; the sigmoid
    // row gives 10·1.5²/(3² + 1.5²) = 2.
    QTest::newRow("IC50 Hill Imax 100") << &pdIc50HillImax100 << 3.0 << 0.0 << QVector<double>{2.0, 1.0} << 10.0;
    QTest::newRow("IC50 Hill Imax") << &pdIc50HillImax << 3.0 << 0.0 << QVector<double>{2.0, 1.0, 80.0} << 8.0;
    QTest::newRow("sigmoid Emax") << &pdSigmoidEmax << 1.5 << 0.0 << QVector<double>{2.0, 3.0, 10.0} << 2.0;
    // 0.5·4·(100 − 30) − 0.2·30 = 140 − 6 = 134; its derivative in E is −0.5·4 − 0.2 = −2.2.
    QTest::newRow("receptor occupancy") << &pdReceptorOccupancy << 4.0 << 30.0 << QVector<double>{0.5, 0.2}
                                        << 134.0;
    QTest::newRow("receptor derivative") << &pdReceptorOccupancyDerivative << 4.0 << 30.0
                                         << QVector<double>{0.5, 0.2} << -2.2;

    // At C = 0 the logarithm is −∞, so a zero slope yields 0·(−∞), which is NaN; a negative C has
    // no real logarithm.
    QTest::newRow("log-linear C=0") << &pdLogLinear << 0.0 << 0.0 << QVector<double>{2.0} << -inf;
    QTest::newRow("log-linear C=0 slope 0") << &pdLogLinear << 0.0 << 0.0 << QVector<double>{0.0} << notANumber;
    QTest::newRow("log-linear C<0") << &pdLogLinear << -1.0 << 0.0 << QVector<double>{2.0} << notANumber;
    QTest::newRow("log-linear baseline C=0") << &pdLogLinearBaseline << 0.0 << 0.0 << QVector<double>{2.0, 5.0}
                                             << -inf;
    QTest::newRow("log-linear baseline C<0") << &pdLogLinearBaseline << -1.0 << 0.0
                                             << QVector<double>{2.0, 5.0} << notANumber;
    // C = 0 with a zero EC50 or IC50 makes the fraction 0/0. With a nonzero one the fraction is 0,
    // so stimulation gives 0 and inhibition gives its full maximum.
    QTest::newRow("Emax unit C=0 EC50=0") << &pdEmaxUnit << 0.0 << 0.0 << QVector<double>{0.0} << notANumber;
    QTest::newRow("Emax C=0 EC50=0") << &pdEmax << 0.0 << 0.0 << QVector<double>{0.0, 40.0} << notANumber;
    QTest::newRow("IC50 Imax 100 C=0 IC50=0") << &pdIc50Imax100 << 0.0 << 0.0 << QVector<double>{0.0} << notANumber;
    QTest::newRow("IC50 Imax C=0 IC50=0") << &pdIc50Imax << 0.0 << 0.0 << QVector<double>{0.0, 40.0} << notANumber;
    QTest::newRow("Emax unit C=0") << &pdEmaxUnit << 0.0 << 0.0 << QVector<double>{3.0} << 0.0;
    QTest::newRow("Emax C=0") << &pdEmax << 0.0 << 0.0 << QVector<double>{3.0, 40.0} << 0.0;
    QTest::newRow("IC50 Imax 100 C=0") << &pdIc50Imax100 << 0.0 << 0.0 << QVector<double>{3.0} << 100.0;
    QTest::newRow("IC50 Imax C=0") << &pdIc50Imax << 0.0 << 0.0 << QVector<double>{3.0, 40.0} << 40.0;
    QTest::newRow("sigmoid Emax C=0") << &pdSigmoidEmax << 0.0 << 0.0 << QVector<double>{2.0, 3.0, 10.0} << 0.0;
    QTest::newRow("IC50 Hill Imax 100 C=0") << &pdIc50HillImax100 << 0.0 << 0.0 << QVector<double>{2.0, 1.0}
                                            << 100.0;
    QTest::newRow("IC50 Hill Imax C=0") << &pdIc50HillImax << 0.0 << 0.0 << QVector<double>{2.0, 1.0, 80.0}
                                        << 80.0;
    QTest::newRow("sigmoid Emax C=0 EC50=0") << &pdSigmoidEmax << 0.0 << 0.0 << QVector<double>{2.0, 0.0, 10.0}
                                             << notANumber;
    QTest::newRow("IC50 Hill Imax 100 C=0 IC50=0") << &pdIc50HillImax100 << 0.0 << 0.0
                                                   << QVector<double>{2.0, 0.0} << notANumber;
    QTest::newRow("IC50 Hill Imax C=0 IC50=0") << &pdIc50HillImax << 0.0 << 0.0
                                               << QVector<double>{2.0, 0.0, 80.0} << notANumber;
    // At E = 100 only the dissociation term is left, −0.2·100 = −20; at C = 0 only −0.2·30 = −6
    // remains.
    QTest::newRow("receptor occupancy E=100") << &pdReceptorOccupancy << 7.0 << 100.0
                                              << QVector<double>{0.5, 0.2} << -20.0;
    QTest::newRow("receptor occupancy C=0") << &pdReceptorOccupancy << 0.0 << 30.0
                                            << QVector<double>{0.5, 0.2} << -6.0;
}

// Also checks that no function reads the time, and that only the receptor-occupancy rate reads E.
void tst_pdfunctions::closedForm()
{
    QFETCH(pdModelFunction, function);
    QFETCH(double, C);
    QFETCH(double, E);
    QFETCH(QVector<double>, values);
    QFETCH(double, expected);

    // Each function returns its value in a vector of one. Here t is 0, and the loop below requires
    // that same value at a negative, a middle and a far time.
    const QVector<double> result = function(0.0, C, E, values);
    QCOMPARE(result.size(), 1);
    QVERIFY2(sameValue(result[0], expected, relative(1e-12)),
             qPrintable(QStringLiteral("got %1, expected %2").arg(result[0], 0, 'g', 17).arg(expected)));

    for (double t : {-3.0, 2.5, 1e9}) {
        const QVector<double> later = function(t, C, E, values);
        QCOMPARE(later.size(), 1);
        QVERIFY(sameValue(later[0], result[0], relative(1e-12)));
    }
    // The derivative row stays in this check, because −0.5·4 − 0.2 has no E in it.
    if (function != &pdReceptorOccupancy)
        QVERIFY(sameValue(function(0.0, C, E + 17.0, values)[0], result[0], relative(1e-12)));
}

// The stiff solver's Jacobian uses the derivative: it must be d(dE/dt)/dE of the rate, sign included.
void tst_pdfunctions::receptorDerivativeMatchesDifference()
{
    const QVector<double> values{0.8, 0.05};
    const double h = 1e-4;
    // The rate is linear in E, so the central difference with h = 1e-4 equals the slope up to
    // rounding. At C = 12 that slope is −0.8·12 − 0.05 = −9.65, and at C = 0 it is just −0.05.
    for (double C : {0.0, 1.5, 12.0}) {
        for (double E : {0.0, 40.0, 99.0}) {
            const double difference = (pdReceptorOccupancy(0, C, E + h, values)[0]
                                       - pdReceptorOccupancy(0, C, E - h, values)[0]) / (2 * h);
            QVERIFY(std::fabs(pdReceptorOccupancyDerivative(0, C, E, values)[0] - difference) < 1e-8);
        }
    }
}

QTEST_APPLESS_MAIN(tst_pdfunctions)
#include "tst_pdfunctions.moc"
