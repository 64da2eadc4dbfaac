// The message box through which the window tells the user what the input checks and the runs found.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shows a text in a message box without title or parent. Tests install their own function to read the texts;
// installing an empty function restores the real box. Returns the function replaced.
using checkMessageFunction = std::function<void(const QString &text)>;
checkMessageFunction setCheckMessageFunction(checkMessageFunction show);
void showCheckMessage(const QString &text);
// One box per text, in order, as the model check reports one per failing model.
void showCheckMessages(const QStringList &texts);
