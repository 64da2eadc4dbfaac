// Writers of a matrix as a comma-separated file.
#include "results/csvexport.h"

#include "results/guilog.h"

#include <QFile>
#include <QTextStream>

#include <functional>

namespace {

// The lines of the matrix; `lastLineEnd` says whether the last line gets its "\n".
void writeLines(QTextStream &out, const QVector<QVector<double>> &matrix, bool lastLineEnd)
{
    // The line count comes from the first column; the callers return early on an empty matrix, so
    // first() always has a column to read.
    const int lines = matrix.first().size();
    for (int r = 0; r < lines; ++r) {
        // Every column but the last is followed by a comma: columns {1, 2} and {3, 4} give
        // "1,3\n2,4\n".
        for (int c = 0; c + 1 < matrix.size(); ++c)
            out << matrix[c][r] << ',';
        out << matrix.last()[r];
        // Without lastLineEnd the final line stays open, as writeCsvWithHeader asks.
        if (r + 1 < lines || lastLineEnd)
            out << '\n';
    }
}

bool writeThrough(QIODevice &device, const std::function<void(QTextStream &)> &write)
{
    QTextStream out(&device);
    write(out);
    // The buffered text is flushed before the status is read, so a device that refuses it shows up
    // as a failed status.
    out.flush();
    return out.status() == QTextStream::Ok;
}

// Opened write-only, so that an existing file is truncated and no line end is translated.
bool writeFile(const QString &fileName, const std::function<bool(QIODevice &)> &write)
{
    QFile file(fileName);
    // The && chain stops at the first failure, so no write is tried on a file that did not open.
    const bool written = file.open(QIODevice::WriteOnly) && write(file) && file.flush();
    if (!written)
        qCDebug(guiLog) << "Error, unable to save";
    return written;
}

} // namespace

bool writeCsv(QIODevice &device, const QVector<QVector<double>> &matrix)
{
    // An empty matrix returns true without writing to the device.
    if (matrix.isEmpty())
        return true;
    return writeThrough(device, [&](QTextStream &out) { writeLines(out, matrix, true); });
}

bool writeCsv(const QString &fileName, const QVector<QVector<double>> &matrix)
{
    return writeFile(fileName, [&](QIODevice &device) { return writeCsv(device, matrix); });
}

bool writeCsvWithHeader(QIODevice &device, const QVector<QVector<double>> &matrix, const QStringList &header)
{
    if (matrix.isEmpty())
        return true;
    return writeThrough(device, [&](QTextStream &out) {
        // The header line is written even when it has fewer or more names than the matrix has
        // columns.
        out << header.join(',') << '\n';
        writeLines(out, matrix, false);
    });
}

bool writeCsvWithHeader(const QString &fileName, const QVector<QVector<double>> &matrix, const QStringList &header)
{
    return writeFile(fileName, [&](QIODevice &device) { return writeCsvWithHeader(device, matrix, header); });
}
