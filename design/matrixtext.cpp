// Display text of the candidate time grid and dose levels.
#include "design/matrixtext.h"

#include <QStringList>

QString rowToText(const QVector<double> &row)
{
    QStringList numbers;
    numbers.reserve(row.size());
    for (double value : row)
        numbers << QString::number(value, 'g', 6);
    return numbers.join(QStringLiteral(", "));
}

QString matrixToText(const QVector<QVector<double>> &matrix)
{
    QString text;
    for (const QVector<double> &row : matrix)
        text += rowToText(row) + QLatin1Char('\n');
    return text;
}
