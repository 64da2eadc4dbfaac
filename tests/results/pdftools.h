// Test helpers that read a PDF back with poppler's command-line tools: its text and its pages as images.
#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QVector>

// The output of a tool run to its end; empty when it failed.
inline QByteArray toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

inline QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(toolOutput("pdftotext", {"-layout", pdf, "-"}));
}

// Every page rendered at `dpi`, written beside the PDF (prefix "page") and loaded.
inline QVector<QImage> pdfPages(const QString &pdf, int dpi = 60)
{
    const QString prefix = pdf + "-page";
    toolOutput("pdftoppm", {"-png", "-r", QString::number(dpi), pdf, prefix});
    QVector<QImage> pages;
    const QFileInfo info(prefix);
    for (const QFileInfo &png : QDir(info.path()).entryInfoList({info.fileName() + "*.png"}, QDir::Files, QDir::Name))
        pages << QImage(png.filePath());
    return pages;
}

// Pixels of the image close to `colour` (each channel within `slack`).
inline int pixelsNear(const QImage &image, QColor colour, int slack = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - colour.red()) <= slack && qAbs(c.green() - colour.green()) <= slack
                 && qAbs(c.blue() - colour.blue()) <= slack;
        }
    return n;
}
