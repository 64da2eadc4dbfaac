// Test helper that answers the popup menus a call opens and keeps the entries they showed.
#pragma once

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QtTest>

// While alive, every popup menu that comes up is recorded and answered by a polling timer: the entry with the
// text `choice` is chosen by the keyboard, or the menu is dismissed with Escape when no entry has that text.
class popupMenus
{
public:
    explicit popupMenus(const QString &choice)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, choice] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QStringList entries;
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                entries << a->text();
                if (a->text() == choice)
                    chosen = a;
            }
            shown << entries;
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        timer.start();
    }

    // The entries of each menu shown, one list per menu.
    QList<QStringList> shown;

private:
    QTimer timer;
};

// A right click on the table's cell area, as the mouse sends it.
inline void rightClick(QAbstractScrollArea *table, QPoint at = QPoint(5, 5))
{
    QContextMenuEvent click(QContextMenuEvent::Mouse, at);
    QApplication::sendEvent(table->viewport(), &click);
}
