// Helpers of the calculator page tests.
#pragma once

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace CalcTest {

// Clean prompt script and English texts for every test. The language is set
// before the fixture's pages are made, as the main window does at start.
class Fixture : public ::testing::Test {
protected:
    Fixture() { ApplyLanguageChoice(kLanguageEnglish); }
    void SetUp() override
    {
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
    }
    void TearDown() override { ApplyLanguageChoice(kLanguageEnglish); }
};

// The user leaves an edit for another control.
inline void LeaveEdit(QLineEdit* edit)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// The messages shown so far, as "caption|text".
inline std::vector<QString> Messages()
{
    std::vector<QString> shown;
    for (const Prompt::Asked& asked : Prompt::History())
        shown.push_back(asked.caption + u'|' + asked.text);
    return shown;
}

inline QString Note(unsigned textNumber)
{
    return GetText(40032) + u'|' + GetText(textNumber);
}

inline QString Note(const QString& text)
{
    return GetText(40032) + u'|' + text;
}

template <class T> T* Control(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Captions that do not fit their control: the control is narrower than its
// text needs. Returns the ids of such controls.
inline std::vector<int> ClippedCaptions(const QWidget* window)
{
    std::vector<int> clipped;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || ControlId(w) == 0)
            continue;
        const bool caption = qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                             qobject_cast<const QComboBox*>(w);
        if (caption && w->width() < w->sizeHint().width())
            clipped.push_back(ControlId(w));
        if (auto group = qobject_cast<const QGroupBox*>(w);
            group && w->width() < QFontMetrics(group->font()).horizontalAdvance(group->title()))
            clipped.push_back(ControlId(w));
    }
    return clipped;
}

// Shows a window at its smallest size, laid out.
inline void ShowAtMinimumSize(QWidget* window)
{
    window->show();
    window->layout()->activate();
    window->resize(window->minimumSizeHint());
    window->layout()->activate();
    QApplication::processEvents();
}

} // namespace CalcTest
