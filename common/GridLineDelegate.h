#pragma once

#include "common/ListRowDelegate.h"

// Draws grid lines along the bottom and right edge of each cell over the
// style's own drawing, so selection and focus keep the platform's colours
// (an item style sheet would switch the whole view to style-sheet painting).
class GridLineDelegate : public ListRowDelegate {
    Q_OBJECT
public:
    using ListRowDelegate::ListRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
