// Tests of the robust parameter sets: the automatic set count, the laws and spreads of the drawn factors, and the
// draw of a whole set.
#include "design/random.h"
#include "design/robustparametersets.h"
#include "model/model.h"

#include "tests/commontest.h"
#include "tests/fixtures.h"

#include <QtTest>

#include <cmath>
#include <functional>

// Registering guessDistribution as a metatype lets it serve as a QTest data column and be read
// back by QFETCH.
Q_DECLARE_METATYPE(guessDistribution)

namespace {

// Row tags indexed by confidence level, in the same order as baseCounts, countRules and the
// promised laws below.
const char *const levelNames[confidenceLevelCount] = {
    "certain", "5%", "30%", "50%", "100%", "1 decade", "3 decades", "CV 10%", "CV 30%", "CV 50%", "CV 100%", "prompt"};

// The base count a of each PK level, and the automatic count of each PD level as a function of a.
const int baseCounts[confidenceLevelCount] = {1, 10, 30, 50, 100, 200, 300, 10, 25, 25, 50, 1};
// countRules[pd] applied to baseCounts[pk] gives the expected automatic count. For example, PK
// "30%" has a = 30, and PD "5%" gives min(max(60, 10), 500) = 60. PK "3 decades" has a = 300, and
// PD "100%" gives min(max(3000, 100), 500) = 500, the cap.
const std::function<int(int)> countRules[confidenceLevelCount] = {
    [](int a) { return a; },
    [](int a) { return std::min(std::max(2 * a, 10), 500); },
    [](int a) { return std::min(std::max(3 * a, 25), 500); },
    [](int a) { return std::min(std::max(5 * a, 50), 500); },
    [](int a) { return std::min(std::max(10 * a, 100), 500); },
    [](int a) { return std::min(10 * a, 500); },
    [](int a) { return std::min(50 * a, 500); },
    [](int a) { return std::min(std::max(2 * a, 25), 500); },
    [](int a) { return std::min(std::max(3 * a, 25), 500); },
    [](int a) { return std::min(std::max(3 * a, 50), 500); },
    [](int a) { return std::min(std::max(5 * a, 100), 500); },
    [](int a) { return a; },
};

// Sample mean and standard deviation of a batch of draws, compared against the moments of a law.
struct moments
{
    double mean;
    double sd;
};

// The two passes compute the mean first and then the squared deviations from it. The divisor
// x.size() - 1 gives the sample standard deviation, so at least two values are needed.
moments momentsOf(const QVector<double> &x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v;
    const double mean = sum / x.size();
    double squares = 0.0;
    for (double v : x)
        squares += (v - mean) * (v - mean);
    return {mean, std::sqrt(squares / (x.size() - 1))};
}

// Mean and standard deviation of |1 + s·z|, z standard normal (a folded normal).
moments foldedNormal(double s)
{
    // A spread of 0 makes every value |1| = 1. This branch also keeps k = 1/s from dividing by
    // zero.
    if (s == 0.0)
        return {1.0, 0.0};
    const double k = 1.0 / s;
    const double density = std::exp(-0.5 * k * k) / std::sqrt(2.0 * M_PI);
    // This is E|1 + s·z|. For s = 0.1, k = 10, the density term is about 0 and erf(10/√2) is about
    // 1, so the mean is about 1.
    const double mean = 2.0 * s * density + std::erf(k / std::sqrt(2.0));
    // E[(1 + s·z)²] = 1 + s², so the variance is that minus the squared mean.
    return {mean, std::sqrt(1.0 + s * s - mean * mean)};
}

// The values of the four groups in flat order.
QVector<double> flatValues(const parameters &p)
{
    // The groups are joined in a fixed order, so two sets compare value by value as one vector.
    return p.administration.values + p.pk.values + p.effectCompartment.values + p.pd.values;
}

} // namespace

// Each private slot is run by QTest. A slot with a matching _data slot runs once per row that the
// _data slot adds.
class tst_robustparametersets : public QObject
{
    Q_OBJECT

private slots:
    void automaticCount_data();
    void automaticCount();
    void factorsFollowTheirLaw_data();
    void factorsFollowTheirLaw();
    void drawnValuesFromTheSequence_data();
    void drawnValuesFromTheSequence();
    void zeroStaysZero_data();
    void zeroStaysZero();
    void groupsFollowTheirLevel();
    void sameSeedSameSet();
};

void tst_robustparametersets::automaticCount_data()
{
    QTest::addColumn<int>("pkLevel");
    QTest::addColumn<int>("pdLevel");
    QTest::addColumn<int>("count");

    // Every pair of PK and PD levels gets a row, so the whole table of automatic counts is pinned.
    for (int pk = 0; pk < confidenceLevelCount; ++pk)
        for (int pd = 0; pd < confidenceLevelCount; ++pd)
            QTest::addRow("PK %s, PD %s", levelNames[pk], levelNames[pd]) << pk << pd << countRules[pd](baseCounts[pk]);
}

void tst_robustparametersets::automaticCount()
{
    QFETCH(int, pkLevel);
    QFETCH(int, pdLevel);
    QFETCH(int, count);
    QCOMPARE(automaticSetCount(pkLevel, pdLevel), count);
}

// A few thousand factors drawn for a guess of 1 at each level: their range, mean and spread are those of the law
// the level promises; log-uniform factors are judged by their decimal logarithm.
void tst_robustparametersets::factorsFollowTheirLaw_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<guessDistribution>("law");
    QTest::addColumn<double>("spread");

    // The law and spread each level must report. "certain" and "prompt" have spread 0, so their
    // factors must all be exactly 1.
    const std::pair<guessDistribution, double> promised[confidenceLevelCount] = {
        {guessDistribution::uniform, 0.0},    {guessDistribution::uniform, 0.05},
        {guessDistribution::uniform, 0.3},    {guessDistribution::uniform, 0.5},
        {guessDistribution::logUniform, 1.0}, {guessDistribution::logUniform, 1.0},
        {guessDistribution::logUniform, 3.0}, {guessDistribution::normal, 0.1},
        {guessDistribution::normal, 0.3},     {guessDistribution::normal, 0.5},
        {guessDistribution::normal, 1.0},     {guessDistribution::normal, 0.0}};
    for (int level = 0; level < confidenceLevelCount; ++level)
        QTest::newRow(levelNames[level]) << level << promised[level].first << promised[level].second;
}

void tst_robustparametersets::factorsFollowTheirLaw()
{
    QFETCH(int, level);
    QFETCH(guessDistribution, law);
    QFETCH(double, spread);

    const confidenceLevel &l = confidenceLevelAt(level);
    QCOMPARE(l.distribution, law);
    QCOMPARE(l.spread, spread);

    const int n = 4000;
    // A fixed seed makes the 4000 draws identical on every run, so the statistical checks cannot
    // flicker.
    vuvizSrand(0);
    QVector<double> x(n);
    for (double &v : x) {
        v = drawParameterValue(1.0, l.distribution, l.spread);
        // Factors are checked to be non-negative before the log-uniform ones are replaced by their
        // decimal logarithm.
        QVERIFY(v >= 0.0);
        if (law == guessDistribution::logUniform)
            v = std::log10(v);
    }

    const moments seen = momentsOf(x);
    moments expected = foldedNormal(spread);
    if (law != guessDistribution::normal) {
        // A uniform law on [m − s, m + s] has sd s/√3. Uniform factors centre on 1, and the
        // logarithms of log-uniform factors centre on 0. For "3 decades" the logarithms lie in
        // [−3, 3] with sd about 1.732.
        expected = {law == guessDistribution::uniform ? 1.0 : 0.0, spread / std::sqrt(3.0)};
        const double lowest = *std::min_element(x.begin(), x.end());
        const double highest = *std::max_element(x.begin(), x.end());
        // The 1e-12 slack absorbs rounding at the ends of the interval.
        QVERIFY(lowest >= expected.mean - spread - 1e-12);
        QVERIFY(highest <= expected.mean + spread + 1e-12);
        // The draws reach out to both ends.
        QVERIFY(highest - lowest >= 1.99 * spread);
    }
    // The tolerance is four standard errors of the mean. With spread 0 it is zero, so the mean and
    // sd must be exactly 1 and 0.
    const double standardError = expected.sd / std::sqrt(double(n));
    QVERIFY2(sameValue(seen.mean, expected.mean, 4.0 * standardError),
             qPrintable(QString("mean %1, expected %2").arg(seen.mean).arg(expected.mean)));
    QVERIFY2(sameValue(seen.sd, expected.sd, 4.0 * standardError),
             qPrintable(QString("sd %1, expected %2").arg(seen.sd).arg(expected.sd)));
}

// Each value takes one uniform number r for d = (r - 0.5)·2s, and under the normal law two more for Box-Muller;
// the value and what the draw leaves of the sequence are pinned.
void tst_robustparametersets::drawnValuesFromTheSequence_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<guessDistribution>("law");
    QTest::addColumn<double>("spread");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("next");

    // u scales an integer r from the generator to r/32767, the same number the draw is expected to
    // form.
    const auto u = [](int r) { return r / 32767.0; };
    const auto boxMuller = [&](int r1, int r2) {
        // The cosine form of Box-Muller, built from two numbers of the sequence.
        return std::sqrt(-2.0 * std::log(u(r1))) * std::cos(6.283185307179586 * u(r2));
    };
    // Seed 42 gives 19081, 17033, 15269, 25461; seed 50242 gives 18731, 0, 3049, 11610, 18573.
    const double d = (u(19081) - 0.5) * 2.0 * 0.5;
    // The guess is −4, so the factor multiplies a negative value. The uniform law uses only the
    // first number (19081), which leaves 17033 as the next number.
    QTest::newRow("uniform") << 42u << guessDistribution::uniform << 0.5 << -4.0 * (1.0 + d) << 17033;
    QTest::newRow("log-uniform") << 42u << guessDistribution::logUniform << 0.5 << -4.0 * std::pow(10.0, d)
                                 << 17033;
    // The normal law still takes the first number, then 17033 and 15269 for Box-Muller, which
    // leaves 25461 next.
    QTest::newRow("normal") << 42u << guessDistribution::normal << 0.5
                            << -4.0 * std::fabs(1.0 + 0.5 * boxMuller(17033, 15269)) << 25461;
    // Here the second number is 0, and log(u(0)) would be −∞. The draw instead takes the next
    // pair, 3049 and 11610, and leaves 18573.
    QTest::newRow("normal whose first number is 0 draws it again")
        << 50242u << guessDistribution::normal << 0.5 << -4.0 * std::fabs(1.0 + 0.5 * boxMuller(3049, 11610))
        << 18573;
}

void tst_robustparametersets::drawnValuesFromTheSequence()
{
    QFETCH(unsigned, seed);
    QFETCH(guessDistribution, law);
    QFETCH(double, spread);
    QFETCH(double, expected);
    QFETCH(int, next);

    vuvizSrand(seed);
    const double value = drawParameterValue(-4.0, law, spread);
    QVERIFY(std::isfinite(value));
    // A relative tolerance of 1e-15 requires the same arithmetic as the expectation, not just the
    // same law.
    QVERIFY(sameValue(value, expected, relative(1e-15)));
    // The next number shows how many numbers the draw took from the sequence.
    QCOMPARE(vuvizRand(), next);
}

void tst_robustparametersets::zeroStaysZero_data()
{
    QTest::addColumn<int>("level");
    for (int level = 0; level < confidenceLevelCount; ++level)
        QTest::newRow(levelNames[level]) << level;
}

void tst_robustparametersets::zeroStaysZero()
{
    QFETCH(int, level);
    vuvizSrand(7);
    // The first PK value and the PD value are 0. Because a drawn value is the guess times a
    // factor, they must stay 0 at every level.
    parameters p = parameterSet(0.0, {0.0, 2.0}, 0.0, {0.0});
    for (int i = 0; i < 200; ++i) {
        // Each draw starts from a fresh copy of the guesses, so factors never compound across
        // iterations.
        parameters set = p;
        drawParameterSet(set, level, level);
        QCOMPARE(set.pk.values[0], 0.0);
        QCOMPARE(set.pd.values[0], 0.0);
    }
}

// The administration and PK groups move only with the PK level, the effect compartment and PD only with the PD
// level; the names, counts and interest flags are kept.
void tst_robustparametersets::groupsFollowTheirLevel()
{
    // These indices match "certain" and "3 decades" in levelNames.
    const int certain = 0;
    const int threeDecades = 6;
    parameters guesses = parameterSet(1.5, {10.0, 2.0}, 0.3, {4.0, 0.5});
    guesses.pk.names = QStringList{"V", "CL"};
    guesses.pd.interested = {true, false};

    vuvizSrand(0);
    parameters pkOnly = guesses;
    // The PK level is "3 decades" and the PD level is "certain". The PK-side groups must change,
    // while the effect compartment and PD must stay bit-for-bit equal.
    drawParameterSet(pkOnly, threeDecades, certain);
    QVERIFY(pkOnly.administration.values != guesses.administration.values);
    QVERIFY(pkOnly.pk.values[0] != guesses.pk.values[0] && pkOnly.pk.values[1] != guesses.pk.values[1]);
    QCOMPARE(pkOnly.effectCompartment.values, guesses.effectCompartment.values);
    QCOMPARE(pkOnly.pd.values, guesses.pd.values);
    QCOMPARE(pkOnly.pk.names, guesses.pk.names);
    QCOMPARE(pkOnly.pd.interested, guesses.pd.interested);

    parameters pdOnly = guesses;
    drawParameterSet(pdOnly, certain, threeDecades);
    QCOMPARE(pdOnly.administration.values, guesses.administration.values);
    QCOMPARE(pdOnly.pk.values, guesses.pk.values);
    QVERIFY(pdOnly.effectCompartment.values != guesses.effectCompartment.values);
    QVERIFY(pdOnly.pd.values[0] != guesses.pd.values[0] && pdOnly.pd.values[1] != guesses.pd.values[1]);
}

void tst_robustparametersets::sameSeedSameSet()
{
    const parameters guesses = parameterSet(1.5, {10.0, 2.0, 3.0}, 0.3, {4.0, 0.5});
    QVector<double> first;
    QVector<double> second;
    // Both passes reseed to 0 and draw three sets, so equal vectors show the draws depend only on
    // the seed.
    for (QVector<double> *values : {&first, &second}) {
        vuvizSrand(0);
        for (int i = 0; i < 3; ++i) {
            parameters set = guesses;
            // Levels 8 and 5 are "CV 30%" for PK and "1 decade" for PD.
            drawParameterSet(set, 8, 5);
            *values += flatValues(set);
        }
    }
    QCOMPARE(first, second);
    // This guards against a draw that returns the guesses untouched.
    QVERIFY(first != flatValues(guesses) + flatValues(guesses) + flatValues(guesses));
}

// No application object is created; the tests need neither a GUI nor an event loop.
QTEST_APPLESS_MAIN(tst_robustparametersets)
#include "tst_robustparametersets.moc"
