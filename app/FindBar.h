#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Find in the device list of the page shown: typing makes the first row
// from the current one that holds the text (in any column, any case) the
// current row; Enter or "Find next" goes on to the next, round to the top.
// Rows are only made current, never hidden or ticked: what a page does with
// its current row is what a click on it would do. Escape puts the bar away.
class FindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLblFind = 5201;
    static constexpr int kEditFind = 5202;
    static constexpr int kBtnFindNext = 5203;
    static constexpr int kLblNotFound = 5204;

    explicit FindBar(QWidget* parent);

    // Shows the bar over this list (none: the bar stays away) with the focus in its field.
    void Open(QTreeWidget* list);
    void FindNext();
    void ApplyTexts();

    // The first visible row after `after` (from the top when null) holding
    // the text, round to the top and to `after` itself; null when none does.
    static QTreeWidgetItem* NextMatch(QTreeWidget* list, const QString& text, QTreeWidgetItem* after);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Find(bool fromCurrent);

    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_notFound = nullptr;
    QPointer<QTreeWidget> m_list;
};
