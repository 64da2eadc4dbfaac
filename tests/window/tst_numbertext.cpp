// Tests of the conversion of typed numbers.
#include "window/numbertext.h"

#include <QtTest>

#include <limits>

// Checks that typed text becomes a number only when it reads as one finite double, and that the
// finiteness test turns away NaN and both infinities. QtTest runs each _data slot first to fill
// the rows that its test slot of the same name then reads one at a time with QFETCH.
class tst_numbertext : public QObject
{
    Q_OBJECT

private slots:
    void finiteNumber_data();
    void finiteNumber();
    void isFiniteValue_data();
    void isFiniteValue();
};

void tst_numbertext::finiteNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "0.25" << true << 0.25;
    QTest::newRow("exponent") << "1.5e-3" << true << 0.0015;
    QTest::newRow("negative") << "-4" << true << -4.0;
    // Blanks around the digits are ignored, but any other trailing or inner text refuses the whole
    // entry.
    QTest::newRow("blanks around") << " 7 " << true << 7.0;
    QTest::newRow("largest double") << "1.7976931348623157e308" << true << std::numeric_limits<double>::max();
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("text") << "abc" << false << 0.0;
    QTest::newRow("trailing text") << "3x" << false << 0.0;
    // A comma is not read as a decimal point, so this row is refused.
    QTest::newRow("decimal comma") << "0,5" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("minus inf") << "-inf" << false << 0.0;
    // Text that parses but overflows a double is refused like an explicit infinity.
    QTest::newRow("overflow") << "1e999" << false << 0.0;
}

void tst_numbertext::finiteNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);

    const std::optional<double> number = ::finiteNumber(text);
    QCOMPARE(number.has_value(), accepted);
    // A refused text gives an empty optional, so the value is compared only for accepted rows.
    if (accepted)
        QCOMPARE(*number, value);
}

void tst_numbertext::isFiniteValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("finite");

    QTest::newRow("zero") << 0.0 << true;
    QTest::newRow("largest") << std::numeric_limits<double>::max() << true;
    // lowest() is the most negative finite double, so it counts as finite.
    QTest::newRow("lowest") << std::numeric_limits<double>::lowest() << true;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << false;
    QTest::newRow("minus inf") << -std::numeric_limits<double>::infinity() << false;
}

void tst_numbertext::isFiniteValue()
{
    QFETCH(double, value);
    QFETCH(bool, finite);
    QCOMPARE(::isFiniteValue(value), finite);
}

QTEST_MAIN(tst_numbertext)
#include "tst_numbertext.moc"
