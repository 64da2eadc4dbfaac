// Tests of the display text of the candidate time grid and dose levels.
#include "design/matrixtext.h"

#include <QtTest>

using matrix = QVector<QVector<double>>;

// Each _data slot fills the rows that QTest runs its matching slot once for.
class tst_matrixtext : public QObject
{
    Q_OBJECT

private slots:
    void matrixToText_data();
    void matrixToText();
};

void tst_matrixtext::matrixToText_data()
{
    QTest::addColumn<matrix>("rows");
    QTest::addColumn<QString>("text");

    // Entries joined by ", " and each row ending in a newline, so the last row also ends with one.
    QTest::newRow("two doses") << matrix{{10, 20}, {5}} << "10, 20\n5\n";
    QTest::newRow("empty matrix") << matrix{} << "";
    // A row with no entries still contributes its newline.
    QTest::newRow("empty row") << matrix{{}} << "\n";
    QTest::newRow("empty row between") << matrix{{1}, {}, {2}} << "1\n\n2\n";
    // Six significant digits, switching to exponent form: 1234567 becomes 1.23457e+06.
    QTest::newRow("six significant digits") << matrix{{1.0 / 12, 1234567, 0.000316228, 2.5e-9}}
                                            << "0.0833333, 1.23457e+06, 0.000316228, 2.5e-09\n";
}

void tst_matrixtext::matrixToText()
{
    QFETCH(matrix, rows);
    QFETCH(QString, text);
    QCOMPARE(::matrixToText(rows), text);
    // For a single row, rowToText plus a newline must equal the whole text, which ties the two
    // functions together.
    if (rows.size() == 1)
        QCOMPARE(rowToText(rows[0]) + "\n", text);
}

QTEST_APPLESS_MAIN(tst_matrixtext)
#include "tst_matrixtext.moc"
