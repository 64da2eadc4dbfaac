// Test helper that answers the message boxes a call opens and keeps their titles and texts.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// While alive, every modal QMessageBox that comes up is recorded and answered by a polling timer: with the button
// `answer` where the box has it, else accepted.
class modalBoxes
{
public:
    explicit modalBoxes(QMessageBox::StandardButton answer = QMessageBox::NoButton)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            titles << box->windowTitle();
            texts << box->text();
            if (QAbstractButton *button = box->button(answer))
                button->click();
            else
                box->accept();
        });
        timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer timer;
};
