/*
 * Raises each row's size hint to the height of a line of mixed Latin and Chinese text plus the
 * style's margins. The measurement is cached per font in mutable members.
 */
#include "common/ListRowDelegate.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

int ListRowDelegate::MixedLineHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("Ágj\u8bbe\u5907"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return static_cast<int>(std::ceil(line.height()));
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Measured again only when the option's font differs from the cached one.
    if (m_measuredHeight < 0 || m_measuredFont != option.font) {
        m_measuredFont = option.font;
        m_measuredHeight = MixedLineHeight(option.font);
    }
    // Keep the style's margins around the taller line.
    const int margins = std::max(0, size.height() - QFontMetrics(option.font).height());
    size.setHeight(std::max(size.height(), m_measuredHeight + margins));
    return size;
}
