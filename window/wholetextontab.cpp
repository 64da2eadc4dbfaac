// Text fields that select their text when Tab enters them.
#include "window/wholetextontab.h"

#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A single instance watches every field of one area.
class wholeTextOnTab : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
        // Focus from a mouse click or for any other reason leaves the cursor where it was put.
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
            plain->selectAll();
        else if (auto *rich = qobject_cast<QTextEdit *>(watched))
            rich->selectAll();
        // Returning false lets the focus event reach the field as usual; the filter only adds the
        // selection.
        return false;
    }
};

} // namespace

void selectWholeTextOnTab(QWidget *area)
{
    // Parented to the area, the filter is deleted with it; fields created after this call are not
    // watched.
    auto *filter = new wholeTextOnTab(area);
    const QList<QPlainTextEdit *> plainFields = area->findChildren<QPlainTextEdit *>();
    for (QPlainTextEdit *field : plainFields)
        field->installEventFilter(filter);
    const QList<QTextEdit *> richFields = area->findChildren<QTextEdit *>();
    for (QTextEdit *field : richFields)
        field->installEventFilter(filter);
}
