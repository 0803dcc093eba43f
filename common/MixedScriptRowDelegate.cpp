/*
 * Raises each row's height hint to what the current style needs for a sample of mixed Latin and
 * Chinese text, keeping the width of the base hint.
 */
#include "common/MixedScriptRowDelegate.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

QSize MixedScriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The sample takes the row's own font, icon and features through initStyleOption, so only its
    // text differs from the real row.
    QStyleOptionViewItem sample = option;
    initStyleOption(&sample, index);
    sample.text = QStringLiteral("Ag_\u8BBE\u5907"); // Latin with descender and underscore, two Chinese glyphs
    // Without a view widget the application style does the measuring.
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QSize mixed = style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), option.widget);
    size.setHeight(std::max(size.height(), mixed.height()));
    return size;
}
