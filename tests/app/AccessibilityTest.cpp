// The real main window as a screen reader or a GUI robot meets it, through
// Qt's accessibility interfaces: every interactive control of every built
// page has a name, and each page button's default action shows its page.
#include "app/CQuellmarkDlg.h"
#include "app/MainWindowFixture.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Controls allowed to have no accessible name, as {page index, control id}
// None: a control without a name is a defect, so the table stays empty.
const std::vector<std::pair<int, int>> kAllowedWithoutName = {};

bool IsAllowedWithoutName(int page, int id)
{
    return std::any_of(kAllowedWithoutName.begin(), kAllowedWithoutName.end(),
                       [&](const auto& entry) { return entry.first == page && entry.second == id; });
}

bool IsInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Lists, tables and combo boxes are one control each: their rows and cells
// are not walked.
bool HoldsItems(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree ||
           role == QAccessible::ComboBox;
}

struct Walk {
    int interactive = 0;
    QStringList unnamed;
};

void WalkControls(QAccessibleInterface* node, int page, Walk& walk)
{
    if (!node || !node->isValid() || node->state().invisible)
        return;
    const QAccessible::Role role = node->role();
    if (IsInteractive(role)) {
        ++walk.interactive;
        const auto* widget = qobject_cast<const QWidget*>(node->object());
        const int id = ControlId(widget);
        if (node->text(QAccessible::Name).trimmed().isEmpty() && !IsAllowedWithoutName(page, id))
            walk.unnamed << QStringLiteral("page %1: %2 id %3 (%4)")
                                .arg(page)
                                .arg(widget ? QString::fromLatin1(widget->metaObject()->className()) : QString())
                                .arg(id)
                                .arg(static_cast<int>(role));
    }
    if (HoldsItems(role))
        return;
    for (int i = 0; i < node->childCount(); ++i)
        WalkControls(node->child(i), page, walk);
}

int CheckedPageButton(const CQuellmarkDlg& window, int* checkedCount)
{
    int checked = -1;
    *checkedCount = 0;
    for (int i = 0; i < CQuellmarkDlg::kPageCount; ++i) {
        if (FindControl<QPushButton>(&window, CQuellmarkDlg::kBtnFirstPage + i)->isChecked()) {
            checked = i;
            ++*checkedCount;
        }
    }
    return checked;
}

class AccessibilityTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        window = MakeWindow("full");
        window->show();
        ASSERT_TRUE(window->Initialise());
    }
    void TearDown() override
    {
        window.reset();
        MainWindowFixture::TearDown();
    }
    // Presses a page button the way an assistive tool does: its default action.
    void PressThroughAccessibility(int index)
    {
        auto* button = FindControl<QPushButton>(window.get(), CQuellmarkDlg::kBtnFirstPage + index);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        QAccessibleActionInterface* actions = node->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        actions->doAction(actions->actionNames().first());
        // A press action clicks after a short animation; a toggle acts at once.
        QDeadlineTimer until(1000);
        while (!until.hasExpired() && !button->isChecked() && window->Page(index))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<CQuellmarkDlg> window;
};

} // namespace

TEST_F(AccessibilityTest, EachPageButtonsDefaultActionShowsItsPage)
{
    for (int index : {4, 5, 0, 1, 2, 3, 5, 4}) {
        int checkedBefore = 0;
        const int before = CheckedPageButton(*window, &checkedBefore);
        PressThroughAccessibility(index);
        int checkedCount = 0;
        const int checked = CheckedPageButton(*window, &checkedCount);
        EXPECT_EQ(checkedCount, 1) << index;
        CLS_BasePage* page = window->Page(index);
        if (page) {
            EXPECT_EQ(checked, index);
            EXPECT_EQ(CQuellmarkDlg::CurrentPage(), page) << index;
            EXPECT_TRUE(page->isVisible()) << index;
        } else {
            // A page this build does not have: the page shown stays, and its button.
            EXPECT_EQ(checked, before) << index;
            EXPECT_EQ(CQuellmarkDlg::CurrentPage(), window->Page(checked)) << index;
        }
    }
}

TEST_F(AccessibilityTest, EveryInteractiveControlOfEveryPageHasAName)
{
    for (int language : {kLanguageEnglish, kLanguageChinese}) {
        if (window->LanguageIndex() != language) {
            Prompt::QueueAnswer(true);
            window->OnLanguageSelected(language);
        }
        for (int index = 0; index < CQuellmarkDlg::kPageCount; ++index) {
            PressThroughAccessibility(index);
            if (!window->Page(index))
                continue;
            Walk walk;
            WalkControls(QAccessible::queryAccessibleInterface(window.get()), index, walk);
            EXPECT_GT(walk.interactive, CQuellmarkDlg::kPageCount + 3) << index;
            EXPECT_TRUE(walk.unnamed.isEmpty()) << "language " << language << "\n"
                                                << walk.unnamed.join(u'\n').toStdString();
        }
    }
}
