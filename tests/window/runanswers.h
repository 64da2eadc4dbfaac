// Test helper that answers the window's message boxes as a user would while steps are changed and runs are made:
// the question on entering step 5 with a chosen button, every other box with its only or default button.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

class runAnswers
{
public:
    // Go clicks "Optimize" or "Evaluate" in the question; otherwise "Cancel" is clicked.
    explicit runAnswers(bool go = true) : go(go)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    // The texts of the boxes answered, in the order they came up.
    QStringList texts;
    bool go;
    // Called with each box before it is answered, to look at the window behind it.
    std::function<void()> look;

    // How many times the question of a run was asked.
    int questions() const
    {
        return texts.filter(QStringLiteral("Now Vuviz eror is ready to")).size();
    }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        texts << box->text();
        if (look)
            look();
        const QStringList wanted = go ? QStringList{"Optimize", "Evaluate"} : QStringList{"Cancel"};
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons) {
            if (wanted.contains(button->text())) {
                button->click();
                return;
            }
        }
        if (buttons.size() == 1)
            buttons.first()->click();
        else
            box->accept();
    }

    QTimer timer;
};
