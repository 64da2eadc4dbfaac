// The step-5 report printed to PDF with the plots embedded.
#include "results/pdfreport.h"

#include "results/guilog.h"
#include "results/reporthtml.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <qcustomplot.h>

namespace {

QPicture pictureOf(const QTextFormat &format)
{
    return format.property(QCPDocumentObject::PlotPictureProperty).value<QPicture>();
}

// QPainter::drawPicture already scales a picture by the device's resolution over its own (about 12 on a
// 1200 dpi printer); the sizes handed to and from the layout carry that factor so it is applied only once.
qreal resolutionScale(const QPaintDevice *device, const QPicture &picture)
{
    return device ? qreal(device->logicalDpiX()) / picture.logicalDpiX() : 1.0;
}

// QPrinter tells of a file it could not open but not of one it could not finish, on a full disk: every PDF it
// completes ends with the "%%EOF" line of the format's trailer.
bool completePdf(const QString &fileName)
{
    QFile file(fileName);
    const QByteArray end = "%%EOF\n";
    return file.open(QIODevice::ReadOnly) && file.seek(file.size() - end.size()) && file.read(end.size()) == end;
}

} // namespace

QCPDocumentObject::QCPDocumentObject(QObject *parent) : QObject(parent) {}

QTextCharFormat QCPDocumentObject::makePlotFormat(QCustomPlot *plot, int width, int height)
{
    QPicture picture;
    QCPPainter painter;
    painter.begin(&picture);
    plot->toPainter(&painter, width, height);
    painter.end();

    QTextCharFormat format;
    format.setObjectType(PlotObjectType);
    format.setProperty(PlotPictureProperty, QVariant::fromValue(picture));
    return format;
}

QSizeF QCPDocumentObject::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format)
{
    const QPicture picture = pictureOf(format);
    if (picture.isNull()) {
        qCDebug(guiLog) << Q_FUNC_INFO << "Plot object is empty";
        return QSizeF(10, 10);
    }
    const QPaintDevice *device = doc ? doc->documentLayout()->paintDevice() : nullptr;
    return QSizeF(picture.boundingRect().size()) * resolutionScale(device, picture);
}

void QCPDocumentObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                   const QTextFormat &format)
{
    const QPicture picture = pictureOf(format);
    if (picture.isNull())
        return;
    const QSize pictureSize = picture.boundingRect().size();
    const QSize fitted = pictureSize.scaled(rect.size().toSize(), Qt::KeepAspectRatio);
    const qreal scale = qreal(fitted.width()) / pictureSize.width() / resolutionScale(painter->device(), picture);

    // Moved to the rectangle before scaling, so that a picture scaled down still starts at its corner.
    painter->save();
    painter->translate(rect.topLeft());
    painter->scale(scale, scale);
    painter->setClipRect(QRectF(QPointF(0, 0), rect.size() / scale), Qt::ReplaceClip);
    painter->drawPicture(QPointF(0, 0), picture);
    painter->restore();
}

void embedPlot(QTextDocument &document, const QString &marker, QCustomPlot *plot)
{
    QTextCursor cursor = document.find(marker, 0, QTextDocument::FindCaseSensitively);
    while (!cursor.isNull()) {
        if (plot)
            cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                              QCPDocumentObject::makePlotFormat(plot, reportPlotWidth, reportPlotHeight));
        else
            cursor.removeSelectedText();
        cursor = document.find(marker, cursor, QTextDocument::FindCaseSensitively);
    }
}

bool printReport(const QString &html, QCustomPlot *pkPlot, QCustomPlot *pdPlot, const QString &fileName)
{
    QTextDocument document;
    // The handler must outlive the printing; as the document's child it does.
    auto *handler = new QCPDocumentObject(&document);
    document.documentLayout()->registerHandler(QCPDocumentObject::PlotObjectType, handler);
    document.setHtml(html);
    embedPlot(document, pkPlotMarker, pkPlot);
    embedPlot(document, pdPlotMarker, pdPlot);

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setOutputFileName(fileName);
    document.print(&printer);
    return printer.printerState() != QPrinter::Error && completePdf(fileName);
}
