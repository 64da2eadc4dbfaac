// Numbers typed into the window: only finite values count, since Qt's conversion also reads "nan" and "inf".
#pragma once

#include <QString>

#include <optional>

// True when v is neither NaN nor infinite (the largest finite doubles included).
bool isFiniteValue(double v);

// The number the whole text spells (C locale, blanks around it allowed) when it is finite; nothing otherwise.
std::optional<double> finiteNumber(const QString &text);
