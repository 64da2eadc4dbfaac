// The step-5 report printed to PDF, with the two plots embedded as pictures through a text-object handler.
#pragma once

#include <QObject>
#include <QPicture>
#include <QTextObjectInterface>

class QCustomPlot;
class QTextCharFormat;
class QTextDocument;

Q_DECLARE_METATYPE(QPicture)

// Draws a plot picture that a text document carries as an inline object (one U+FFFC character).
class QCPDocumentObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    enum { PlotObjectType = QTextFormat::UserObject + 3902 };
    enum { PlotPictureProperty = 1 };

    explicit QCPDocumentObject(QObject *parent = nullptr);

    // The format of one embedded plot: the plot painted into a picture at width x height pixels.
    static QTextCharFormat makePlotFormat(QCustomPlot *plot, int width, int height);

    // The picture's size on the document's paint device; 10 x 10 for an object without a picture.
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    // The picture scaled into the rectangle, aspect ratio kept, from its top-left corner and clipped to it;
    // nothing without a picture.
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};

// Width and height (pixels) at which the plots are painted for the report.
constexpr int reportPlotWidth = 225;
constexpr int reportPlotHeight = 200;

// Every occurrence of `marker` in the document replaced by a fresh picture of the plot.
void embedPlot(QTextDocument &document, const QString &marker, QCustomPlot *plot);

// The report's HTML source printed to `fileName` with its markers (pkPlotMarker, pdPlotMarker) replaced by the
// two plots. A name ending in
// ".pdf" gives a PDF file. False when the file could not be opened for writing.
bool printReport(const QString &html, QCustomPlot *pkPlot, QCustomPlot *pdPlot, const QString &fileName);
