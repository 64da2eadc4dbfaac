// Test helper: the cells and headers of a table whose text reaches past the width of its column.
#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>

namespace wholeTexts {

// A cell's text is drawn inside a margin on either side, a header's inside the style's header margin.
inline int cellMargin(const QWidget *view)
{
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

inline int headerMargin(const QHeaderView *header)
{
    return 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
}

// Every cell and shown horizontal header whose text is longer than its column, as "text: room < need" (px).
inline QStringList cutTexts(const QTableWidget *table)
{
    QStringList cut;
    const QHeaderView *header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        const int room = table->columnWidth(c);
        if (!header->isHidden()) {
            const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
            const int need = header->fontMetrics().horizontalAdvance(text) + headerMargin(header);
            if (room < need)
                cut << QString("header %1: %2 < %3").arg(text).arg(room).arg(need);
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem *item = table->item(r, c);
            if (!item || item->text().isEmpty())
                continue;
            const QVariant font = item->data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>().resolve(table->font()) : table->font());
            const int need = metrics.horizontalAdvance(item->text()) + cellMargin(table);
            if (room < need)
                cut << QString("%1: %2 < %3").arg(item->text()).arg(room).arg(need);
        }
    }
    return cut;
}

} // namespace wholeTexts
