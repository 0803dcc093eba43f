#pragma once

#include <QStyledItemDelegate>

// Draws a list's grid lines under each cell (the device lists).
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
