// Tests of the plot-object handler and of the report printed to PDF with its embedded plots.
#include "results/pdfreport.h"
#include "results/reporthtml.h"

#include "../commontest.h"
#include "pdftools.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <qcustomplot.h>

namespace {

// Builds the character format that QCPDocumentObject treats as a plot. The object type selects the
// handler, and the picture travels in PlotPictureProperty as a QVariant, where the intrinsicSize
// and drawObject calls below look for it.
QTextCharFormat plotFormat(const QPicture &picture)
{
    QTextCharFormat format;
    format.setObjectType(QCPDocumentObject::PlotObjectType);
    format.setProperty(QCPDocumentObject::PlotPictureProperty, QVariant::fromValue(picture));
    return format;
}

// A 40 x 30 picture filled red.
QPicture redPicture()
{
    QPicture picture;
    QPainter painter(&picture);
    painter.fillRect(0, 0, 40, 30, Qt::red);
    // Ending the painter before the return completes the recording of the fill into the picture
    // that is copied out.
    painter.end();
    return picture;
}

// A plot with one thick curve of the colour over 0 to 10.
void drawCurve(QCustomPlot &plot, QColor colour)
{
    // 101 samples, i from 0 to 100, give x = 0, 0.1, … 10 and y = sin(x).
    QVector<double> x, y;
    for (int i = 0; i <= 100; ++i) {
        x << i * 0.1;
        y << std::sin(i * 0.1);
    }
    plot.addGraph();
    plot.graph(0)->setData(x, y);
    // A pen 4 wide leaves enough pixels of exactly this colour for pixelsNear to count in
    // printsBothPlots.
    plot.graph(0)->setPen(QPen(colour, 4));
    plot.rescaleAxes();
}

// Each embedded object appears in the plain text as one U+FFFC object replacement character, so
// counting that character counts the inserted plots.
int objectCount(const QTextDocument &document)
{
    return document.toPlainText().count(QChar::ObjectReplacementCharacter);
}

} // namespace

class tst_pdfreport : public QObject
{
    Q_OBJECT

private slots:
    void objectWithoutPicture();
    void intrinsicSizeIsThePicturesSize();
    void drawObject_data();
    void drawObject();
    void markersBecomeObjects_data();
    void markersBecomeObjects();
    void printsBothPlots();
    void unwritableFile();
};

void tst_pdfreport::objectWithoutPicture()
{
    // A plot-type format that has no picture property: the size query must answer 10 by 10 with
    // one debug line, and drawing must leave every pixel unchanged.
    QCPDocumentObject handler;
    QTextCharFormat empty;
    empty.setObjectType(QCPDocumentObject::PlotObjectType);
    {
        // The inner block limits the DebugLines object to the size query alone.
        DebugLines debug;
        QCOMPARE(handler.intrinsicSize(nullptr, 0, empty), QSizeF(10, 10));
        QCOMPARE(debug.lines().size(), 1);
        QVERIFY(debug.lines().first().endsWith("Plot object is empty"));
    }

    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // QImage is implicitly shared; painting detaches the image, so this copy keeps the white
    // pixels for the comparison after drawing.
    QImage before = image;
    QPainter painter(&image);
    handler.drawObject(&painter, QRectF(0, 0, 50, 50), nullptr, 0, empty);
    painter.end();
    QCOMPARE(image, before);
}

void tst_pdfreport::intrinsicSizeIsThePicturesSize()
{
    QCPDocumentObject handler;
    QTextDocument document;
    // The size reported is the picture's own 40 by 30 extent, not one taken from the document.
    QCOMPARE(handler.intrinsicSize(&document, 0, plotFormat(redPicture())), QSizeF(40, 30));
}

void tst_pdfreport::drawObject_data()
{
    // In each row, the red area keeps the picture's 4:3 shape and starts at the rect's top-left
    // corner. Where the rect is 80 by 30, only 40 of its width is used.
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("resolutionFactor"); // of the image over the picture's
    QTest::addColumn<QRect>("red");             // in device pixels

    QTest::newRow("own size") << QRectF(10, 5, 40, 30) << 1 << QRect(10, 5, 40, 30);
    QTest::newRow("twice as wide keeps scale 1 at the left edge") << QRectF(10, 5, 80, 30) << 1 << QRect(10, 5, 40, 30);
    QTest::newRow("half size stays at its corner") << QRectF(20, 10, 20, 15) << 1 << QRect(20, 10, 20, 15);
    QTest::newRow("device of twice the resolution") << QRectF(10, 5, 80, 60) << 2 << QRect(10, 5, 80, 60);
}

void tst_pdfreport::drawObject()
{
    QFETCH(QRectF, rect);
    QFETCH(int, resolutionFactor);
    QFETCH(QRect, red);

    const QPicture picture = redPicture();
    QImage image(120, 100, QImage::Format_ARGB32);
    // Logical DPI is per inch, and an inch is 0.0254 m. For a picture at 96 dpi with factor 2,
    // this is qRound(192 / 0.0254) = 7559 dots per metre, set on both axes.
    const int dotsPerMeter = qRound(picture.logicalDpiX() * resolutionFactor / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A temporary handler and a null document are all the call is given, so the result rests on
    // the format and the painter's device alone.
    QCPDocumentObject().drawObject(&painter, rect, nullptr, 0, plotFormat(picture));
    painter.end();

    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Edge pixels may be blended; the test looks at whole pixels inside and outside.
            const bool inside = red.adjusted(1, 1, -1, -1).contains(x, y);
            // For red (10,5,40,30), the inside test covers x 11 to 48, and the outside test
            // excludes x 9 to 50. A band two pixels wide at each edge is left unchecked.
            const bool outside = !red.adjusted(-1, -1, 1, 1).contains(x, y);
            if (inside)
                QVERIFY2(image.pixelColor(x, y) == QColor(Qt::red), qPrintable(QString("%1,%2").arg(x).arg(y)));
            else if (outside)
                QVERIFY2(image.pixelColor(x, y) == QColor(Qt::white), qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
}

void tst_pdfreport::markersBecomeObjects_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("pkObjects");
    QTest::addColumn<int>("pdObjects");

    // Both markers in one paragraph, separated by a space, must each become exactly one object.
    QTest::newRow("both") << "<p>__insert__PKPLOT__here__ __insert__PDPLOT__here__</p>" << 1 << 1;
    QTest::newRow("PK marker twice") << "<p>__insert__PKPLOT__here__</p><p>__insert__PKPLOT__here__ "
                                        "__insert__PDPLOT__here__</p>" << 2 << 1;
    QTest::newRow("PD marker deleted") << "<p>__insert__PKPLOT__here__</p>" << 1 << 0;
    // Matching is case-sensitive: a lower-case marker is left as text, and no object is inserted.
    QTest::newRow("marker in another case") << "<p>__insert__pkplot__here__</p>" << 0 << 0;
    QTest::newRow("no markers") << "<p>text</p>" << 0 << 0;
}

void tst_pdfreport::markersBecomeObjects()
{
    QFETCH(QString, html);
    QFETCH(int, pkObjects);
    QFETCH(int, pdObjects);

    // The plots are never given data. Only the number of objects and the size of their pictures
    // are checked.
    QCustomPlot pk, pd;
    QTextDocument document;
    document.setHtml(html);
    embedPlot(document, pkPlotMarker, &pk);
    // The count is checked after each call, so one marker's insertions cannot hide a shortfall in
    // the other's.
    QCOMPARE(objectCount(document), pkObjects);
    embedPlot(document, pdPlotMarker, &pd);
    QCOMPARE(objectCount(document), pkObjects + pdObjects);
    // Every occurrence is replaced, including the repeated PK marker.
    QVERIFY(!document.toPlainText().contains(pkPlotMarker));
    QVERIFY(!document.toPlainText().contains(pdPlotMarker));

    // Every object carries a picture of the report's plot size.
    QCPDocumentObject handler;
    // Every fragment of every block is visited. An object's format sits on the fragment that holds
    // its replacement character.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Text fragments have no object type and are passed over.
            if (format.objectType() == QCPDocumentObject::PlotObjectType)
                QCOMPARE(handler.intrinsicSize(&document, 0, format), QSizeF(reportPlotWidth, reportPlotHeight));
        }
}

void tst_pdfreport::printsBothPlots()
{
    QCustomPlot pk, pd;
    // Green and blue curves let each plot be told apart on the rendered page by its pixels.
    drawCurve(pk, QColor(0, 160, 0));
    drawCurve(pd, QColor(0, 0, 230));

    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    // The two markers stand next to each other with no space between them, and both must still be
    // replaced.
    QVERIFY(printReport("<h1>Design report</h1><p>Before the plots</p><p>__insert__PKPLOT__here__"
                        "__insert__PDPLOT__here__</p><p>After the plots</p>",
                        &pk, &pd, path));

    const QString text = pdfText(path);
    for (const char *expected : {"Design report", "Before the plots", "After the plots"})
        QVERIFY2(text.contains(expected), qPrintable(text));
    // No marker text may reach the PDF.
    QVERIFY(!text.contains("__insert__"));

    const QVector<QImage> pages = pdfPages(path);
    // The whole report, plots included, must fit on one page.
    QCOMPARE(pages.size(), 1);
    // More than 50 pixels near each curve's colour shows that both pictures were drawn into the
    // page, not just given space.
    QVERIFY(pixelsNear(pages[0], QColor(0, 160, 0)) > 50);
    QVERIFY(pixelsNear(pages[0], QColor(0, 0, 230)) > 50);
}

void tst_pdfreport::unwritableFile()
{
    QCustomPlot pk, pd;
    QTemporaryDir dir;
    // The subdirectory does not exist in the fresh temporary directory, so the PDF painter cannot
    // begin. QTest expects this warning, and the test fails if it is not emitted.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QVERIFY(!printReport("<p>x</p>", &pk, &pd, dir.filePath("missing/report.pdf")));
}

QTEST_MAIN(tst_pdfreport)
#include "tst_pdfreport.moc"
