// Numbers typed into the window: only finite values count, since Qt's conversion also reads "nan" and "inf".
#pragma once

#include <QString>

#include <optional>

// True when v is neither NaN nor infinite (the largest finite doubles included).
bool isFiniteValue(double v);

// v itself when finite, else 0: a start value that is not a number would spoil every simulation from it.
inline double finiteOrZero(double v)
{
    return isFiniteValue(v) ? v : 0.0;
}

// The number the whole text spells (C locale, blanks around it allowed) when it is finite; nothing otherwise.
std::optional<double> finiteNumber(const QString &text);

// What the mark of a field says when its text is not one number in the field's range: "The <name> is not one number
// <range>: type one, such as <example>", for the caller to end.
QString notOneNumberText(const QString &name, const QString &range, const QString &example);
