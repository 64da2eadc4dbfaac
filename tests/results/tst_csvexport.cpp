// Tests of the matrix writers behind the FIM export.
#include "results/csvexport.h"

#include "../commontest.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using matrix = QVector<QVector<double>>;

// Tests both writers against an in-memory device and against a file path, covering the bytes
// written, replacing earlier file contents and reporting failure.
class tst_csvexport : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void fileIsTruncated();
    void unwritableTargets();
};

// Each row gives a matrix and its expected bytes from writeCsv and from writeCsvWithHeader with
// the names "a" and "b". Only the plain form ends every line with a newline; the headed form has
// no newline after its last line.
void tst_csvexport::bytes_data()
{
    QTest::addColumn<matrix>("m");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("withHeader");

    QTest::newRow("symmetric 2x2") << matrix{{4, 1}, {1, 9}} << QByteArray("4,1\n1,9\n")
                                   << QByteArray("a,b\n4,1\n1,9");
    // Line r takes entry r of every inner vector: the inner vectors are the columns.
    QTest::newRow("inner vectors are columns") << matrix{{1, 2, 3}, {4, 5, 6}} << QByteArray("1,4\n2,5\n3,6\n")
                                               << QByteArray("a,b\n1,4\n2,5\n3,6");
    // Numbers keep six significant digits: 1.2345678e6 becomes 1.23457e+06 and 0.000123456789
    // becomes 0.000123457, while 12.5 and -1e-30 stay as they are.
    QTest::newRow("six significant digits")
        << matrix{{1.2345678e6, 0.000123456789}, {12.5, -1e-30}}
        << QByteArray("1.23457e+06,12.5\n0.000123457,-1e-30\n")
        << QByteArray("a,b\n1.23457e+06,12.5\n0.000123457,-1e-30");
    // Both names are written even though the matrix has only one column.
    QTest::newRow("one entry") << matrix{{7}} << QByteArray("7\n") << QByteArray("a,b\n7");
    // With an empty matrix the header is not written either, so both outputs are empty.
    QTest::newRow("no result yet") << matrix{} << QByteArray() << QByteArray();
}

void tst_csvexport::bytes()
{
    QFETCH(matrix, m);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, withHeader);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeCsv(buffer, m));
    QCOMPARE(buffer.data(), plain);

    QBuffer headed;
    headed.open(QIODevice::WriteOnly);
    QVERIFY(writeCsvWithHeader(headed, m, {"a", "b"}));
    QCOMPARE(headed.data(), withHeader);
}

// The old content is longer than the new one, so any leftover bytes after "1,9\n" would show that
// the file was not truncated.
void tst_csvexport::fileIsTruncated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("FIM.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("a much longer previous content\r\n");
    old.close();

    QVERIFY(writeCsv(path, matrix{{4, 1}, {1, 9}}));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("4,1\n1,9\n"));

    // A design without results leaves an empty file.
    QVERIFY(writeCsv(path, matrix{}));
    // Writing an empty matrix still truncates the file, leaving zero bytes.
    QCOMPARE(QFileInfo(path).size(), 0);
}

void tst_csvexport::unwritableTargets()
{
    QTemporaryDir dir;
    // A directory with the file's name makes the path impossible to open as a file. Each writer
    // must return false and log the error line once.
    QVERIFY(QDir(dir.path()).mkdir("FIM.csv"));
    {
        DebugLines debug;
        QVERIFY(!writeCsv(dir.filePath("FIM.csv"), matrix{{1}}));
        QVERIFY(!writeCsvWithHeader(dir.filePath("FIM.csv"), matrix{{1}}, {"a"}));
        QCOMPARE(debug.lines(), QStringList({"Error, unable to save", "Error, unable to save"}));
    }

    // A device that takes no bytes is a failure, not a silent success.
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // Qt warns when writing to a read-only buffer. The test expects that warning and still
    // requires writeCsv to report false.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!writeCsv(readOnly, matrix{{1}}));
}

QTEST_MAIN(tst_csvexport)
#include "tst_csvexport.moc"
