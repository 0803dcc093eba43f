#pragma once

#include <QStyledItemDelegate>

// Rows tall enough for a line that mixes Latin and Chinese text. A list with
// uniform row heights takes every row's height from its first row; when that
// row is Latin only, the Chinese glyphs of later rows (and the underscores
// under their Latin text) would be cut off.
class MixedScriptRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
