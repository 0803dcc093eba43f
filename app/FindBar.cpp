/*
 * Lets the user find rows of a device list by text. Open binds the bar to a list; typing calls
 * Find(true), while Enter and the button call Find(false), and both search through NextMatch. The
 * list is held in a QPointer, so if it is deleted while the bar is open, searches stop instead of
 * touching it.
 */
#include "app/FindBar.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr unsigned kTxtFind = 48009;
constexpr unsigned kTxtNotFound = 48017;
constexpr unsigned kTxtFindNext = 48020;

bool Holds(const QTreeWidgetItem* item, const QString& text)
{
    for (int column = 0; column < item->columnCount(); ++column) {
        if (item->text(column).contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = NewControl<QLabel>(this, kLblFind);
    m_edit = NewControl<QLineEdit>(this, kEditFind);
    m_edit->setClearButtonEnabled(true);
    m_label->setBuddy(m_edit);
    m_next = NewControl<QPushButton>(this, kBtnFindNext);
    m_next->setAutoDefault(false);
    m_notFound = NewControl<QLabel>(this, kLblNotFound);
    row->addWidget(m_label);
    row->addWidget(m_edit, 1);
    row->addWidget(m_next);
    row->addWidget(m_notFound, 1);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { Find(true); });
    connect(m_edit, &QLineEdit::returnPressed, this, &FindBar::FindNext);
    connect(m_next, &QPushButton::clicked, this, &FindBar::FindNext);
    ApplyTexts();
    hide();
}

void FindBar::ApplyTexts()
{
    m_label->setText(GetText(kTxtFind));
    m_next->setText(GetText(kTxtFindNext));
    m_notFound->clear();
}

void FindBar::Open(QTreeWidget* list)
{
    m_list = list;
    if (!list) {
        hide();
        return;
    }
    m_notFound->clear();
    show();
    m_edit->setFocus();
    m_edit->selectAll();
}

void FindBar::FindNext()
{
    Find(false);
}

void FindBar::Find(bool fromCurrent)
{
    // Surrounding spaces are trimmed; an empty field, or no list, only clears the not-found
    // message.
    const QString text = m_edit->text().trimmed();
    m_notFound->clear();
    if (!m_list || text.isEmpty())
        return;
    QTreeWidgetItem* current = m_list->currentItem();
    // While typing, the current row stays current if it still holds the longer text, so narrowing
    // a search does not jump away; Find next always searches past it.
    QTreeWidgetItem* match = fromCurrent && current && Holds(current, text) ? current : nullptr;
    if (!match)
        match = NextMatch(m_list, text, current);
    if (!match) {
        m_notFound->setText(GetText(kTxtNotFound) + text);
        return;
    }
    m_list->setCurrentItem(match);
    m_list->scrollToItem(match);
}

QTreeWidgetItem* FindBar::NextMatch(QTreeWidget* list, const QString& text, QTreeWidgetItem* after)
{
    QTreeWidgetItem* first = nullptr;
    // Example: rows A, B, C where A and C match. After B, the loop passes B and returns C. After
    // C, only A has been seen, so A is returned, wrapping to the top.
    bool passed = after == nullptr;
    // NotHidden skips hidden rows, so a hidden `after` is never met and the search then runs from
    // the top.
    for (QTreeWidgetItemIterator it(list, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item == after) {
            passed = true;
            continue;
        }
        if (!Holds(item, text))
            continue;
        if (passed)
            return item;
        if (!first)
            first = item;
    }
    // When no other row matches, `after` itself is returned, provided it is visible and still
    // matches.
    if (!first && after && !after->isHidden() && Holds(after, text))
        return after;
    return first;
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Putting the bar away hands focus back to the list it searched, if that list still
        // exists.
        hide();
        if (m_list)
            m_list->setFocus();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
