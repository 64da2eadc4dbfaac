// Tests of the axis range rule of the plots: a margin on either side of the values, on a linear or a logarithmic
// axis, and a range for a single value.
#include "results/plots.h"

#include "tests/commontest.h"

#include <QtTest>
#include <qcustomplot.h>

#include <cmath>

class tst_plots : public QObject
{
    Q_OBJECT

private slots:
    void rangeWithMargin_data();
    void rangeWithMargin();
};

void tst_plots::rangeWithMargin_data()
{
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    QTest::newRow("linear, a twentieth of the width") << false << QVector<double>{-2, 8, 3} << -2.5 << 8.5;
    QTest::newRow("linear, one value") << false << QVector<double>{40, 40} << 38.0 << 42.0;
    QTest::newRow("linear, one negative value") << false << QVector<double>{-40} << -42.0 << -38.0;
    QTest::newRow("linear, zero alone") << false << QVector<double>{0} << -1.0 << 1.0;
    // Four decades: a fifth of a decade on either side.
    QTest::newRow("logarithmic, a twentieth of the decades")
            << true << QVector<double>{0.01, 100} << 0.01 / std::pow(10, 0.2) << 100 * std::pow(10, 0.2);
    QTest::newRow("logarithmic, one value") << true << QVector<double>{5} << 5 / std::pow(10, 0.05)
                                            << 5 * std::pow(10, 0.05);
}

// The range rule of every plot: the values with a margin on either side, never a range of no width.
void tst_plots::rangeWithMargin()
{
    QFETCH(bool, logarithmic);
    QFETCH(QVector<double>, values);
    QFETCH(double, lower);
    QFETCH(double, upper);

    QCustomPlot plot;
    if (logarithmic)
        plot.yAxis->setScaleType(QCPAxis::stLogarithmic);
    valueSpan span;
    span.include(values);
    setRangeWithMargin(plot.yAxis, span);
    QVERIFY(sameValue(plot.yAxis->range().lower, lower, relative(1e-12)));
    QVERIFY(sameValue(plot.yAxis->range().upper, upper, relative(1e-12)));

    // Nothing to hold: the range stays.
    setRangeWithMargin(plot.yAxis, valueSpan());
    QVERIFY(sameValue(plot.yAxis->range().lower, lower, relative(1e-12)));
}

QTEST_MAIN(tst_plots)
#include "tst_plots.moc"
