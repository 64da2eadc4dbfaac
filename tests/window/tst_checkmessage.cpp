// Tests of the message box through which the window reports the checks' problems.
#include "window/checkmessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class tst_checkmessage : public QObject
{
    Q_OBJECT

private slots:
    void realBoxHasTextOnly();
    void installedFunctionReadsEveryText();
};

void tst_checkmessage::realBoxHasTextOnly()
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    bool hasParent = true;
    int buttons = -1;
    // showCheckMessage blocks until the modal box closes, so this zero timer, queued before the
    // call, runs inside the box's own event loop. It reads the box through activeModalWidget and
    // clicks Ok so the call can return; without the click the test would hang.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        hasParent = box->parentWidget() != nullptr;
        buttons = box->buttons().size();
        box->button(QMessageBox::Ok)->click();
    });
    showCheckMessage(QStringLiteral("Administration Route has not been selected."));

    QCOMPARE(text, QStringLiteral("Administration Route has not been selected."));
    QCOMPARE(title, QString());
    QCOMPARE(icon, QMessageBox::NoIcon);
    // The box has no parent widget, so it does not depend on any window being shown.
    QVERIFY(!hasParent);
    QCOMPARE(buttons, 1);
}

void tst_checkmessage::installedFunctionReadsEveryText()
{
    QStringList shown;
    // setCheckMessageFunction returns the function installed before. Restoring it afterwards keeps
    // later code from calling this lambda, which holds a reference to the local list.
    const checkMessageFunction previous = setCheckMessageFunction([&](const QString &text) { shown << text; });
    // The installed function is called once for each text, in list order, and each call is
    // recorded.
    showCheckMessages({QStringLiteral("first"), QStringLiteral("second")});
    setCheckMessageFunction(previous);
    QCOMPARE(shown, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

QTEST_MAIN(tst_checkmessage)
#include "tst_checkmessage.moc"
