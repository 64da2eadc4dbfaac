// Writers of a matrix (the FIM or its inverse) as a comma-separated file.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// Line r holds entry r of every inner vector, in their order; "," between fields, "\n" after every line, numbers
// as QTextStream writes a double by default (six significant digits). An empty matrix writes nothing. False when
// the device refused the bytes.
bool writeCsv(QIODevice &device, const QVector<QVector<double>> &matrix);
// The same into a file, created or truncated. False, after the debug line "Error, unable to save", when the file
// cannot be opened or written.
bool writeCsv(const QString &fileName, const QVector<QVector<double>> &matrix);

// As writeCsv, after a line of the column names joined by ","; the last line has no line end.
bool writeCsvWithHeader(QIODevice &device, const QVector<QVector<double>> &matrix, const QStringList &header);
bool writeCsvWithHeader(const QString &fileName, const QVector<QVector<double>> &matrix, const QStringList &header);
