#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Rows tall enough for any script. A list with uniform row heights takes
// every row's height from its first row; when that row holds only Latin text,
// a later row in Chinese (drawn with a taller fallback font) loses the bottom
// of its glyphs. The height here is that of a line mixing both.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of one line of mixed Latin and Chinese text in the font.
    static int MixedLineHeight(const QFont& font);

private:
    mutable QFont m_measuredFont;
    mutable int m_measuredHeight = -1;
};
