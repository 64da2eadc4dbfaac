// Tests of the residual error model derived from a measurement error and a limit of quantification.
#include "window/residualerror.h"

#include <QtTest>

#include <limits>

namespace {

const double floorSd = 0.0001220703125;   // 2^-13
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

class tst_residualerror : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
};

void tst_residualerror::rule_data()
{
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("loq");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("proportional");
    QTest::addColumn<double>("additive");

    QTest::newRow("percent: error and LOQ") << 10.0 << 0.05 << true << 0.1 << 0.05;
    QTest::newRow("percent: LOQ 0 gives the floor") << 10.0 << 0.0 << true << 0.1 << floorSd;
    QTest::newRow("percent: LOQ at the floor gives the floor") << 20.0 << floorSd << true << 0.2 << floorSd;
    QTest::newRow("percent: a negative error passes through") << -5.0 << 1.0 << true << -0.05 << 1.0;
    QTest::newRow("absolute: LOQ above the error") << 0.2 << 0.5 << false << 0.0 << 0.5;
    QTest::newRow("absolute: error above the LOQ") << 0.7 << 0.5 << false << 0.0 << 0.7;
    QTest::newRow("absolute: a tie takes the error") << 0.2 << 0.2 << false << 0.0 << 0.2;
    QTest::newRow("absolute: both 0 give the floor") << 0.0 << 0.0 << false << 0.0 << floorSd;
    QTest::newRow("absolute: both below the floor") << 1e-5 << 1e-6 << false << 0.0 << floorSd;
    QTest::newRow("absolute: error below the floor, LOQ above") << 1e-5 << 0.3 << false << 0.0 << 0.3;
    QTest::newRow("absolute: LOQ below the floor, error above") << 0.3 << 1e-5 << false << 0.0 << 0.3;
    QTest::newRow("absolute: a NaN LOQ is never greater") << 0.2 << notANumber << false << 0.0 << 0.2;
}

void tst_residualerror::rule()
{
    QFETCH(double, error);
    QFETCH(double, loq);
    QFETCH(bool, percent);
    QFETCH(double, proportional);
    QFETCH(double, additive);

    const residualSd sd = residualSdFrom(error, loq, percent);
    QCOMPARE(sd.proportional, proportional);
    QCOMPARE(sd.additive, additive);
}

QTEST_APPLESS_MAIN(tst_residualerror)
#include "tst_residualerror.moc"
