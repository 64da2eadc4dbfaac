// The message box of the input checks and runs, replaceable by tests.
#include "window/checkmessage.h"

#include <QMessageBox>

namespace {

checkMessageFunction &installedMessageFunction()
{
    // Function-local static: one function, empty until set, shared by every call.
    static checkMessageFunction show;
    return show;
}

} // namespace

checkMessageFunction setCheckMessageFunction(checkMessageFunction show)
{
    // The replaced function goes back to the caller, who can reinstall it.
    checkMessageFunction previous = std::move(installedMessageFunction());
    installedMessageFunction() = std::move(show);
    return previous;
}

void showCheckMessage(const QString &text)
{
    if (installedMessageFunction()) {
        installedMessageFunction()(text);
        return;
    }
    // With nothing installed, the box is modal with no title or parent. exec blocks until it is
    // closed.
    QMessageBox box;
    box.setText(text);
    box.exec();
}

void showCheckMessages(const QStringList &texts)
{
    // Each box waits for the one before it to close.
    for (const QString &text : texts)
        showCheckMessage(text);
}
