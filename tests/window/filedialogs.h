// Test helper that answers the file dialogs a call opens and keeps what they showed.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

// While alive, every modal QFileDialog that comes up is recorded and answered by a polling timer: `answer` is
// selected and accepted, or the dialog is cancelled when `answer` is empty. The program's calls to the static
// QFileDialog functions then show Qt's own dialog. An existing file is replaced without asking.
class fileDialogs
{
public:
    explicit fileDialogs(const QString &answer)
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            captions << dialog->windowTitle();
            proposedNames << QFileInfo(dialog->selectedFiles().value(0)).fileName();
            filters << dialog->nameFilters().join(";;");
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                dialog->setOption(QFileDialog::DontConfirmOverwrite);
                dialog->selectFile(answer);
                static_cast<QDialog *>(dialog)->accept();
            }
        });
        timer.start();
    }

    QStringList captions;
    QStringList proposedNames;
    QStringList filters;

private:
    QTimer timer;
};
