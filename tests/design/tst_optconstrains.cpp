// Tests of the candidate grids of opt_constrains: observation-time grids from windows and dose levels from bounds.
#include "design/matrixtext.h"
#include "design/optconstrains.h"
#include "tests/commontest.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// Each *_data slot fills a table whose rows QtTest feeds, one at a time, to the slot of the same
// name without the suffix; the other slots run once.
class tst_optconstrains : public QObject
{
    Q_OBJECT

private slots:
    void buildsTimeGrid_data();
    void buildsTimeGrid();
    void gridKeepsTheWindowEnd_data();
    void gridKeepsTheWindowEnd();
    void keepsGridWithoutPoints_data();
    void keepsGridWithoutPoints();
    void buildsDoseLevels_data();
    void buildsDoseLevels();
    void doseLevelsStayWithinBounds_data();
    void doseLevelsStayWithinBounds();
    void doseLevelsNeedOptimisedDoses();
    void mismatchedDoseBoundsLeaveLevels();
};

void tst_optconstrains::buildsTimeGrid_data()
{
    // The expected grids below show that a window [start, end] gives points after start up to end,
    // never start itself, and that a window whose start equals its end adds that single time.
    QTest::addColumn<QVector<double>>("starts");
    QTest::addColumn<QVector<double>>("ends");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("step");
    QTest::addColumn<QVector<double>>("expected");

    using v = QVector<double>;
    // 120 points over [0, 10] are spaced 10/120, so the first lies at 1/12 rather than at 0, and
    // the 120th lies at 10.
    v twelfths;
    for (int k = 1; k <= 120; ++k)
        twelfths.append(k * (10.0 / 120));
    QTest::newRow("one window, 120 points") << v{0} << v{10} << 120 << 0.0 << twelfths;
    QTest::newRow("one window, step 2.5") << v{0} << v{10} << 0 << 2.5 << v{2.5, 5, 7.5, 10};
    // Windows [0, 4] and [2, 6] are cut at each other's bounds into [0, 2], [2, 4] and [4, 6]; a
    // step of 1.5 fits once in each, giving 1.5, 3.5 and 5.5.
    QTest::newRow("overlapping windows, step restarts per piece") << v{0, 2} << v{4, 6} << 0 << 1.5
                                                                   << v{1.5, 3.5, 5.5};
    // With a count, the same windows span [0, 6] as one, so the spacing is 6 / 3 = 2.
    QTest::newRow("overlapping windows merge for even spacing") << v{0, 2} << v{4, 6} << 3 << 0.0 << v{2, 4, 6};
    QTest::newRow("single time and a window") << v{0, 5} << v{0, 10} << 5 << 0.0 << v{0, 6, 7, 8, 9, 10};
    // The spacing comes from the total length: (1 + 1) / 4 is 0.5, so each window gets two points.
    QTest::newRow("two windows share the count") << v{1, 4} << v{2, 5} << 4 << 0.0 << v{1.5, 2, 4.5, 5};
    // A total length of 3 over 3 points gives spacing 1; each window of 1.5 holds one point at its
    // start plus 1, and the half left over in the first window is not added to the second.
    QTest::newRow("remainders are not carried") << v{0, 3} << v{1.5, 4.5} << 3 << 0.0 << v{1, 4};
    QTest::newRow("nothing after the last covered piece") << v{0, 10} << v{5, 10} << 5 << 0.0
                                                          << v{1, 2, 3, 4, 5, 10};
    // The single time 5 and the spaced point 5 of [0, 10] are both kept, in rising order.
    QTest::newRow("single time on a spaced point twice") << v{0, 5} << v{10, 5} << 0 << 5.0 << v{5, 5, 10};
    QTest::newRow("no count: single times only") << v{0, 3} << v{10, 3} << 0 << 0.0 << v{3};
    // A count or step below zero yields no spaced points, as zero does.
    QTest::newRow("negative count and step") << v{0, 3} << v{10, 3} << -2 << -1.0 << v{3};
}

void tst_optconstrains::buildsTimeGrid()
{
    QFETCH(QVector<double>, starts);
    QFETCH(QVector<double>, ends);
    QFETCH(int, count);
    QFETCH(double, step);
    QFETCH(QVector<double>, expected);
    opt_constrains c;
    c.windowStarts = starts;
    c.windowEnds = ends;
    // Presetting the grid to 99 shows that buildTimeGrid replaces the grid rather than appending
    // to it.
    c.timeGrid = {99};
    c.buildTimeGrid(count, step);
    QCOMPARE(c.timeGrid, expected);
}

void tst_optconstrains::gridKeepsTheWindowEnd_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("last");

    QTest::newRow("0.1 over 0-24 h") << 0.0 << 24.0 << 0 << 0.1 << 240 << 24.0;
    QTest::newRow("0.01 over 0-120 h") << 0.0 << 120.0 << 0 << 0.01 << 12000 << 120.0;
    QTest::newRow("0.2 over 0-24 h") << 0.0 << 24.0 << 0 << 0.2 << 120 << 24.0;
    QTest::newRow("0.1 over 1-3 h") << 1.0 << 3.0 << 0 << 0.1 << 20 << 3.0;
    QTest::newRow("0.05 over 0.3-12.3 h") << 0.3 << 12.3 << 0 << 0.05 << 240 << 12.3;
    // 0.3, 0.6 and 0.9 fit in [0, 1]; a fourth point at 1.2 would pass the end, so the last point
    // is 0.9 and not 1.
    QTest::newRow("a spacing that does not divide") << 0.0 << 1.0 << 0 << 0.3 << 3 << 0.9;
    // 187 × (3 / 187) rounds above 3.
    QTest::newRow("187 points over 0-3 h") << 0.0 << 3.0 << 187 << 0.0 << 187 << 3.0;
}

// Each point is start + k·spacing, not a sum of spacings, and a spacing that divides the window ends on its end.
void tst_optconstrains::gridKeepsTheWindowEnd()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(int, count);
    QFETCH(double, step);
    QFETCH(int, points);
    QFETCH(double, last);
    opt_constrains c;
    c.windowStarts = {start};
    c.windowEnds = {end};
    c.buildTimeGrid(count, step);
    QCOMPARE(c.timeGrid.size(), points);
    QCOMPARE(c.timeGrid.last(), last);
    // This is the spacing the grid should use: the step when it is positive, otherwise the window
    // length over the count, e.g. 3 / 187 in the last row.
    const double spacing = step > 0.0 ? step : (end - start) / count;
    // The tolerance grows with the window end: for end 120 it is 4 × 2.2e-16 × 120, about 1.1e-13;
    // for ends below 1 it stays at 4 epsilon.
    const double rounding = 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(end));
    for (int k = 1; k <= points; ++k)
        QVERIFY2(std::fabs(c.timeGrid[k - 1] - (start + k * spacing)) <= rounding, qPrintable(QString::number(k)));
}

void tst_optconstrains::keepsGridWithoutPoints_data()
{
    QTest::addColumn<QVector<double>>("starts");
    QTest::addColumn<QVector<double>>("ends");
    QTest::newRow("no windows") << QVector<double>{} << QVector<double>{};
    // A single window [0, 10] with step 20 gets no point, because the first would fall at 20.
    QTest::newRow("windows yield no point") << QVector<double>{0} << QVector<double>{10};
}

// A step longer than every window, or no window at all, leaves the previous grid in place.
void tst_optconstrains::keepsGridWithoutPoints()
{
    QFETCH(QVector<double>, starts);
    QFETCH(QVector<double>, ends);
    opt_constrains c;
    c.windowStarts = starts;
    c.windowEnds = ends;
    c.timeGrid = {1, 2};
    c.buildTimeGrid(0, 20.0);
    QCOMPARE(c.timeGrid, (QVector<double>{1, 2}));
}

void tst_optconstrains::buildsDoseLevels_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("linear");
    QTest::addColumn<QVector<double>>("expected");

    using v = QVector<double>;
    // A level of 0 only where 0 is within the bounds.
    QTest::newRow("linear") << 10.0 << 100.0 << 4 << 3 << true << v{10, 40, 70, 100};
    QTest::newRow("logarithmic from 0") << 0.0 << 100.0 << 3 << 3 << false << v{0, 0.316, 100};
    // Logarithmic levels are evenly spaced in the logarithm: four levels from 1 to 1000 rise by a
    // factor of 10 each.
    QTest::newRow("logarithmic") << 1.0 << 1000.0 << 4 << 2 << false << v{1, 10, 100, 1000};
    // Digits count significant figures. The 30 linear levels lie about 3.1 apart, so at one digit
    // several round to the same multiple of 10, and only one copy of each is kept.
    QTest::newRow("1 digit: coinciding levels dropped")
        << 10.0 << 100.0 << 30 << 1 << true << v{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    // Only inner levels are rounded: 12.345 would be 12 at two digits but stays as typed.
    QTest::newRow("lower bound kept unrounded") << 12.345 << 50.0 << 2 << 2 << true << v{12.345, 50};
    // Of the levels 0, 2.5 and 5 at one digit, 2.5 rounds to 3, not to the even 2.
    QTest::newRow("halves round away from zero") << 0.0 << 5.0 << 3 << 1 << true << v{0, 3, 5};
    QTest::newRow("equal bounds") << 20.0 << 20.0 << 30 << 3 << true << v{20};
    // A level rounded past a bound is that bound as typed, merged with it where it is a level already.
    QTest::newRow("maximum rounded up") << 10.0 << 12355.0 << 3 << 3 << true << v{10, 6180, 12355};
    // The logarithmic middle is the square root of 10 × 12355, about 351.497, which rounds to 351
    // at three digits.
    QTest::newRow("maximum rounded up, logarithmic") << 10.0 << 12355.0 << 3 << 3 << false << v{10, 351, 12355};
    // 12345 rounds down to 12300, which lies inside the bounds and so replaces the maximum.
    QTest::newRow("maximum rounded down inside stays rounded") << 10.0 << 12345.0 << 3 << 3 << true
                                                               << v{10, 6180, 12300};
    // At three digits every level rounds to 1.00 or 1.01, both outside [1.001, 1.009], so each
    // becomes the bound it passed and the duplicates merge into two levels.
    QTest::newRow("narrow range rounds past both bounds") << 1.001 << 1.009 << 30 << 3 << true << v{1.001, 1.009};
    QTest::newRow("narrow range, logarithmic") << 1.001 << 1.009 << 30 << 3 << false << v{1.001, 1.009};
    QTest::newRow("equal bounds with more digits") << 125.5 << 125.5 << 3 << 3 << true << v{125.5};
    // At one digit every level, the maximum included, rounds to 100, which is below 101, so all
    // become 101 and one level remains.
    QTest::newRow("1 digit rounds below the minimum") << 101.0 << 109.0 << 3 << 1 << true << v{101};
    // Levels from 100.5 upward round to 101 at three digits, which passes 100.6, so the row ends
    // on the maximum as typed.
    QTest::newRow("many levels in a narrow range")
        << 99.5 << 100.6 << 1000 << 3 << true << v{99.5, 99.6, 99.7, 99.8, 99.9, 100, 100.6};
    // 2.5 at one digit is 3, above the maximum, so 2.5 stays.
    QTest::newRow("from 0, maximum rounded up") << 0.0 << 2.5 << 2 << 1 << true << v{0, 2.5};
    QTest::newRow("from 0, logarithmic, maximum rounded up") << 0.0 << 0.0355 << 3 << 1 << false
                                                             << v{0, 0.0001, 0.0355};
    // The step-3 check lets the minimum exceed the maximum: the levels stay between the two.
    QTest::newRow("minimum above maximum") << 100.0 << 10.0 << 4 << 3 << true << v{10, 40, 70, 100};
    QTest::newRow("minimum above maximum, rounded past one") << 109.0 << 101.0 << 3 << 1 << true << v{101, 109};
    // A single level is the lower bound, never the upper.
    QTest::newRow("count 1") << 20.0 << 50.0 << 1 << 3 << true << v{20};
    QTest::newRow("count 1 from 0") << 0.0 << 50.0 << 1 << 3 << false << v{0};
    QTest::newRow("zero bounds") << 0.0 << 0.0 << 5 << 3 << true << v{0};
}

void tst_optconstrains::buildsDoseLevels()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, count);
    QFETCH(int, digits);
    QFETCH(bool, linear);
    QFETCH(QVector<double>, expected);
    opt_constrains c;
    c.optimizeDoses = true;
    // Two dose times need two pairs of bounds; the second pair only makes the counts match, and
    // only the first row is checked.
    c.design.doseTimes = {0, 12};
    c.minDoses = {lower, 1};
    c.maxDoses = {upper, 2};
    c.buildDoseLevels(count, digits, linear);
    // There is one row of levels per dose time.
    QCOMPARE(c.doseLevels.size(), 2);
    QCOMPARE(c.doseLevels[0], expected);
}

void tst_optconstrains::doseLevelsStayWithinBounds_data()
{
    QTest::addColumn<bool>("linear");
    QTest::newRow("linear") << true;
    QTest::newRow("logarithmic") << false;
}

// Every pair of these bounds, either way round, at several counts and digits: each row holds the minimum, rises
// strictly and stays within the bounds. Bounds just past a power of ten or a rounding half are the ones that rounding
// carries over; below 1e-305 an amount is too small to be scaled to its digits.
void tst_optconstrains::doseLevelsStayWithinBounds()
{
    QFETCH(bool, linear);
    const QVector<double> bounds{0,   1e-306, 0.0355, 0.999, 1.001, 1.009, 9.96,  101,
                                 109, 125.5,  999.5,  12345, 12355, 99999, 1e300};
    // The four nested loops build 15 × 15 × 4 × 4 = 3600 rows of levels for each data row.
    for (const double lower : bounds) {
        for (const double upper : bounds) {
            for (const int count : {3, 7, 30, 1000}) {
                for (const int digits : {1, 2, 3, 6}) {
                    opt_constrains c;
                    c.optimizeDoses = true;
                    c.design.doseTimes = {0};
                    c.minDoses = {lower};
                    c.maxDoses = {upper};
                    c.buildDoseLevels(count, digits, linear);
                    const QVector<double> &row = c.doseLevels[0];
                    // least and most order the bounds, since lower may be the larger one.
                    const auto [least, most] = std::minmax(lower, upper);
                    const bool within = std::all_of(row.begin(), row.end(),
                                                    [&](double level) { return level >= least && level <= most; });
                    // greater_equal finds the first pair where a level does not exceed the one
                    // before it; finding none means the row rises strictly.
                    const bool rising =
                        std::adjacent_find(row.begin(), row.end(), std::greater_equal<double>()) == row.end();
                    // lower as typed must appear even when it is the larger bound.
                    QVERIFY2(within && rising && row.contains(lower),
                             qPrintable(QStringLiteral("[%1, %2], %3 levels, %4 digits: %5")
                                            .arg(lower)
                                            .arg(upper)
                                            .arg(count)
                                            .arg(digits)
                                            .arg(rowToText(row))));
                }
            }
        }
    }
}

// With optimizeDoses left unset, buildDoseLevels leaves the existing {{7}} as it is.
void tst_optconstrains::doseLevelsNeedOptimisedDoses()
{
    opt_constrains c;
    c.design.doseTimes = {0};
    c.minDoses = {1};
    c.maxDoses = {2};
    c.doseLevels = {{7}};
    c.buildDoseLevels(5, 3, true);
    QCOMPARE(c.doseLevels, (QVector<QVector<double>>{{7}}));
}

// Two minimum doses against one maximum make buildDoseLevels print a debug line and leave the
// levels as they were.
void tst_optconstrains::mismatchedDoseBoundsLeaveLevels()
{
    opt_constrains c;
    c.optimizeDoses = true;
    c.design.doseTimes = {0, 12};
    c.minDoses = {1, 1};
    c.maxDoses = {2};
    c.doseLevels = {{7}};
    // programOn lives until the end of the test, across the call that prints.
    const ProgramDebugOn programOn;
    // ignoreMessage also makes the test fail if this exact debug message is not printed.
    QTest::ignoreMessage(QtDebugMsg, "number of max dose and min dose does not match up");
    c.buildDoseLevels(5, 3, true);
    QCOMPARE(c.doseLevels, (QVector<QVector<double>>{{7}}));
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(tst_optconstrains)
#include "tst_optconstrains.moc"
