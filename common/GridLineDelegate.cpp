/*
 * Paints the cell as the base delegate does, then draws the grid lines on top in the palette's
 * Midlight colour.
 */
#include "common/GridLineDelegate.h"

#include <QPainter>

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ListRowDelegate::paint(painter, option, index);
    // save and restore keep the pen change from reaching later cells drawn with the same painter.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}
