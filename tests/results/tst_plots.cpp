// Tests of the axis rules of the plots: a margin on either side of the values, on a linear or a logarithmic axis,
// a range for a single value, and the labels of a logarithmic axis at the sizes the window and the report draw.
#include "results/plots.h"

#include "tests/commontest.h"

#include <QtTest>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <numeric>

class tst_plots : public QObject
{
    Q_OBJECT

private slots:
    void rangeWithMargin_data();
    void rangeWithMargin();
    void logAxisLabels_data();
    void logAxisLabels();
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
    // Four decades: a fifth of a decade on either side, and below on to the decade under 0.0063.
    QTest::newRow("logarithmic, a twentieth of the decades, down to a decade")
            << true << QVector<double>{0.01, 100} << 0.001 << 100 * std::pow(10, 0.2);
    // Less than a decade: 75 / 1.047 = 71.6 goes on down to 10.
    QTest::newRow("logarithmic, within a decade") << true << QVector<double>{75, 150} << 10.0
                                                  << 150 * std::pow(2, 0.05);
    QTest::newRow("logarithmic, one value") << true << QVector<double>{5} << 1.0 << 5 * std::pow(10, 0.05);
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

void tst_plots::logAxisLabels_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("axisHeight");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("leastLabels");

    // Value axes of 134 px at the window's default size, 372 px at 1280 by 1000 and 156 px in a report's picture.
    // The curves of the README's first study: PK from 0.3 to 10 as first met, down to 0.006 in step 5 over its 150
    // sets; PD to 150 on the axis that crowded 75/100/125/150. The least numbers of labels hold for labels up to
    // 22 px high: the decades, and 1-2-5-10, 1-3-10 or 1-2-3-5-10 in a decade 112 to 310 px high.
    QTest::newRow("README PK, default size") << QVector<double>{0.3, 10} << 134 << false << 3;
    QTest::newRow("README PK, larger") << QVector<double>{0.3, 10} << 372 << false << 7;
    QTest::newRow("README PK, 150 sets, default size") << QVector<double>{0.0063, 12.9} << 134 << false << 3;
    QTest::newRow("README PK, 150 sets, report") << QVector<double>{0.0063, 12.9} << 156 << true << 3;
    QTest::newRow("README PD, default size") << QVector<double>{0.2, 150} << 134 << false << 4;
    QTest::newRow("less than a decade, default size") << QVector<double>{75, 150} << 134 << false << 3;
    QTest::newRow("less than a decade, larger") << QVector<double>{75, 150} << 372 << false << 5;
    QTest::newRow("less than a decade, report") << QVector<double>{75, 150} << 156 << true << 3;
    QTest::newRow("several decades, default size") << QVector<double>{1e-4, 1e3} << 134 << false << 3;
    QTest::newRow("fifteen decades, default size") << QVector<double>{1e-12, 1e3} << 134 << false << 3;
    QTest::newRow("fifteen decades, report") << QVector<double>{1e-12, 1e3} << 156 << true << 3;
}

// A curve over `values` on a logarithmic axis, first drawn on a tall plot and then with a value axis of the row's
// height (the widget resized, or a report's picture of it): the labels stand apart by more than their height, every
// decade is labelled where decades stand a label height and a half apart, and one at or below the lowest value is.
void tst_plots::logAxisLabels()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, axisHeight);
    QFETCH(bool, picture);
    QFETCH(int, leastLabels);

    QCustomPlot plot;
    plot.resize(509, 800);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QVector<double> times(values.size());
    std::iota(times.begin(), times.end(), 0.0);
    plot.addGraph()->setData(times, values);
    setLogarithmic(&plot, true);
    const int margins = plot.height() - plot.axisRect()->height();
    QVERIFY(margins < 100);
    if (picture) {
        plot.toPixmap(225, axisHeight + margins);
    } else {
        plot.resize(509, axisHeight + margins);
        plot.replot();
    }

    const QCPAxis *axis = plot.yAxis;
    QCOMPARE(axis->axisRect()->height(), axisHeight);
    const QVector<double> ticks = axis->tickVector();
    const QStringList labels = axis->tickVectorLabels().toList();
    QCOMPARE(labels.size(), ticks.size());
    QVERIFY2(ticks.size() >= leastLabels, qPrintable(labels.join(" ")));
    const double labelHeight = QFontMetricsF(axis->tickLabelFont()).height();
    for (int i = 1; i < ticks.size(); ++i) {
        const double apart = axis->coordToPixel(ticks[i - 1]) - axis->coordToPixel(ticks[i]);
        QVERIFY2(apart > labelHeight,
                 qPrintable(QString("%1 and %2 are %3 px apart").arg(labels[i - 1], labels[i]).arg(apart)));
    }

    const auto decadeOf = [](double v) { return std::round(std::log10(v)); };
    const auto isDecade = [decadeOf](double v) { return std::fabs(std::log10(v) - decadeOf(v)) < 1e-9; };
    const QCPRange range = axis->range();
    const double lowest = *std::min_element(values.begin(), values.end());
    QVERIFY2(std::any_of(ticks.begin(), ticks.end(),
                         [&](double t) { return isDecade(t) && t <= lowest && range.contains(t * (1 + 1e-12)); }),
             qPrintable(labels.join(" ")));

    const double decadeHeight = axisHeight / std::log10(range.upper / range.lower);
    if (decadeHeight >= 1.5 * labelHeight) {
        QSet<double> labelled;
        for (double t : ticks)
            if (isDecade(t))
                labelled << decadeOf(t);
        for (double e = std::ceil(std::log10(range.lower) - 1e-9); e <= std::log10(range.upper); ++e)
            QVERIFY2(labelled.contains(e), qPrintable(QString("10^%1 unlabelled: %2").arg(e).arg(labels.join(" "))));
    }
}

QTEST_MAIN(tst_plots)
#include "tst_plots.moc"
