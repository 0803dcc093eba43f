/*
 * Message boxes, a focus-loss hook and text and width helpers for calculator line edits.
 * OnFocusLost attaches a FocusLossFilter to the edit, and the filter runs the check on every
 * focus-out except those caused by window activation or a popup.
 */
#include "calc/CalcUiFun.h"

#include "common/LanguageManager.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>

namespace {

class FocusLossFilter : public QObject {
public:
    // Parenting the filter to the edit ties its lifetime to the edit, so it needs no separate
    // deletion.
    FocusLossFilter(QLineEdit* edit, std::function<void()> check) : QObject(edit), m_check(std::move(check)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Skipping these reasons keeps switching windows or opening a menu from running the
            // check.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_check();
        }
        // The event is passed on rather than consumed, so the edit still gets its own focus-out
        // handling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_check;
};

} // namespace

void ShowNote(QWidget* parent, unsigned textNumber)
{
    ShowNoteText(parent, GetText(textNumber));
}

void ShowNoteText(QWidget* parent, const QString& text)
{
    // Every note of the calculators refuses an input or a calculation.
    ShowNoteBox(parent, text, QMessageBox::Warning);
}

void OnFocusLost(QLineEdit* edit, std::function<void()> check)
{
    edit->installEventFilter(new FocusLossFilter(edit, std::move(check)));
}

void SetNumber(QLineEdit* edit, std::int64_t value)
{
    edit->setText(QString::number(value));
}

void FitDigits(QLineEdit* edit, int digits)
{
    // For example, five digits are measured as the text "00000" in the edit's font.
    const int textWidth = QFontMetrics(edit->font()).horizontalAdvance(QString(digits, u'0'));
    edit->setFixedWidth(textWidth + 16);
}
