// The shared polling loop behind a progress dialog.
#include "results/progresswait.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>

void waitWithProgress(QProgressDialog &dialog, cancelAnswer answer, const std::function<bool()> &returned,
                      const std::function<void(bool cancelled)> &pass)
{
    // Input to the dialog's parent window stays blocked while events are handled here.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    const bool stayUp = answer == cancelAnswer::stayUpUntilReturned;
    // Cancel (the button, Escape or closing the dialog) would otherwise reset and hide the dialog.
    if (stayUp)
        QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
    bool cancelled = false;
    const QMetaObject::Connection onCancel =
            QObject::connect(&dialog, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    dialog.show();

    bool buttonRemoved = false;
    while (!returned()) {
        if (stayUp || !cancelled)
            QCoreApplication::processEvents();
        if (stayUp && cancelled && !buttonRemoved) {
            // The stop is asked for: a second Cancel would ask for nothing more.
            dialog.setCancelButton(nullptr);
            buttonRemoved = true;
        }
        if (stayUp && dialog.isHidden())
            dialog.show();
        pass(cancelled);
        QThread::msleep(10);
    }
    QObject::disconnect(onCancel);
}
