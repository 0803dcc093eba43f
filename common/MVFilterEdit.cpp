/*
 * Limits typing to m_limit characters and keeps the right mouse button from selecting or opening
 * the edit menu.
 */
#include "common/MVFilterEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

MVFilterEdit::MVFilterEdit(QWidget* parent) : QLineEdit(parent)
{
}

void MVFilterEdit::keyPressEvent(QKeyEvent* event)
{
    const bool backspace = event->key() == Qt::Key_Backspace;
    const bool paste = event->matches(QKeySequence::Paste);
    const bool printable = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (!backspace && (printable || paste)) {
        const int width = static_cast<int>(event->text().size());
        // A typed character is refused outright when it would pass the limit with the cursor at or
        // past the limit and nothing selected; for example, limit 5, text abcde, cursor 5.
        if (!paste && text().size() + width > m_limit && cursorPosition() >= m_limit && !hasSelectedText())
            return;
    }
    const QString previous = text();
    QLineEdit::keyPressEvent(event);
    // Pastes and insertions earlier in the text are checked afterwards: typing x at cursor 2 in
    // abcde gives abxcde, which is undone, and the cursor is set to 5.
    if (!backspace && text().size() > m_limit) {
        setText(previous);
        setCursorPosition(m_limit);
    }
}

void MVFilterEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    if (event->button() == Qt::LeftButton) {
        // A left click also activates the field's window before focusing the field.
        window()->activateWindow();
        setFocus(Qt::MouseFocusReason);
    }
    QLineEdit::mousePressEvent(event);
}

void MVFilterEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Ignored, so no menu opens here and the event goes on to the parent.
    event->ignore();
}
