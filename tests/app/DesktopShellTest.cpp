// The desktop shell around the pages: the menu bar and its shortcuts, find
// in the device list, the status bar, the documentation link, the window's
// steady width, and what the window and the file choosers remember from one
// run to the next.
#include "app/CAboutDlg.h"
#include "app/CQuellmarkDlg.h"
#include "app/FindBar.h"
#include "app/MainMenuBar.h"
#include "app/MainStatusBar.h"
#include "app/MainWindowFixture.h"
#include "common/BuildSettings.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "discovery/CLS_LanProbe.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A page with a device list and a refresh button under the search page's
// control ids, so the window treats it as the search page.
class ListPage : public CLS_BasePage {
public:
    ListPage() : CLS_BasePage(0, nullptr)
    {
        list = NewControl<QTreeWidget>(this, CLS_LanProbe::kListDevices);
        list->setColumnCount(2);
        for (const char* mac : {"00:AA:00:00:00:01", "00:BB:00:00:00:02", "00:AA:00:00:00:03"})
            new QTreeWidgetItem(
                list, {QStringLiteral("192.168.1.%1").arg(list->topLevelItemCount() + 1), QString::fromLatin1(mac)});
        refresh = NewControl<QPushButton>(this, CLS_LanProbe::kBtnRefresh);
        // Counts clicks on the refresh button, so a test can tell whether F5 reached it.
        QObject::connect(refresh, &QPushButton::clicked, [this] { ++refreshes; });
    }
    // Returns the waiting field, so a test can make the page look busy logging devices in, as the
    // status bar test does.
    bool IsWaitingForLogons() const override { return waiting; }
    QTreeWidget* list = nullptr;
    QPushButton* refresh = nullptr;
    int refreshes = 0;
    bool waiting = false;
};

class DesktopShellTest : public MainWindowFixture {
protected:
    // A window over stand-in pages: no library is started.
    std::unique_ptr<CQuellmarkDlg> WindowWithListPage()
    {
        auto window = MakeWindow("full");
        page = new ListPage;
        window->InstallPageForTest(0, page);
        window->show();
        // Showing page 0 makes this page current, so F5 and Ctrl+F act on it.
        window->ShowPage(0);
        return window;
    }
    static QAction* Action(const CQuellmarkDlg& window, int id) { return window.MenuBar()->Action(id); }
    // Presses a key on the window as the user would, through the shortcut map.
    static void Press(CQuellmarkDlg& window, const QKeySequence& keys)
    {
        // Key sequences go through the shortcut map only for an active window, so the helper
        // activates it and stops if the window never becomes active.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keySequence(&window, keys);
        QCoreApplication::processEvents();
    }

    ListPage* page = nullptr;
};

} // namespace

TEST_F(DesktopShellTest, MenusCarryTheirTitlesAndTheUsualShortcutsInBothLanguages)
{
    auto window = MakeWindow("full");
    ASSERT_TRUE(window->Initialise());
    MainMenuBar* bar = window->MenuBar();
    QStringList titles;
    for (const QAction* menu : bar->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Tools", "&Help"}));
    const struct {
        int action;
        QKeySequence keys;
    } shortcuts[] = {
        {MainMenuBar::kActRefresh, QKeySequence(Qt::Key_F5)},
        {MainMenuBar::kActFind, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {MainMenuBar::kActFirstPage + 3, QKeySequence(Qt::CTRL | Qt::Key_4)},
    };
    for (const auto& s : shortcuts)
        EXPECT_TRUE(Action(*window, s.action)->shortcuts().contains(s.keys)) << s.keys.toString().toStdString();
    // About's key is the window's own shortcut; the menu shows it.
    EXPECT_TRUE(Action(*window, MainMenuBar::kActAbout)->text().endsWith(QStringLiteral("\tF1")));
    EXPECT_TRUE(Action(*window, MainMenuBar::kActEnglish)->isChecked());

    // The language from the View menu asks first; Cancel keeps the tick where it was.
    Prompt::QueueAnswer(false);
    Action(*window, MainMenuBar::kActChinese)->trigger();
    EXPECT_EQ(window->LanguageIndex(), kLanguageEnglish);
    EXPECT_TRUE(Action(*window, MainMenuBar::kActEnglish)->isChecked());
    // A true answer confirms, so the second trigger switches to Chinese and moves the tick.
    Prompt::QueueAnswer(true);
    Action(*window, MainMenuBar::kActChinese)->trigger();
    EXPECT_EQ(window->LanguageIndex(), kLanguageChinese);
    EXPECT_TRUE(Action(*window, MainMenuBar::kActChinese)->isChecked());
    // After the switch, the first menu title comes from the Chinese text, with its mnemonic in
    // parentheses.
    EXPECT_EQ(bar->actions().first()->text(), QStringLiteral("文件(&F)"));
    // The first page's action has the same text, GetText(2000), as the first page button.
    EXPECT_EQ(Action(*window, MainMenuBar::kActFirstPage)->text(), GetText(2000));
}

TEST_F(DesktopShellTest, F5PressesThePagesOwnRefreshAndPagesWithoutOneOfferNone)
{
    auto window = WindowWithListPage();
    Press(*window, QKeySequence(Qt::Key_F5));
    EXPECT_EQ(page->refreshes, 1);
    // A refresh the page refuses for now stays refused.
    page->refresh->setEnabled(false);
    // Calling RefreshCurrentPage directly, rather than through F5, checks that the window's own
    // entry point also respects the disabled button.
    window->RefreshCurrentPage();
    EXPECT_EQ(page->refreshes, 1);

    auto* other = new ListPage;
    window->InstallPageForTest(4, other); // a calculator's place: no refresh, no device list
    window->ShowPage(4);
    // Page 4 holds a ListPage with the same refresh and list ids, yet both actions are disabled
    // and its refresh is never pressed. So the choice follows the page index, not the controls the
    // page has.
    EXPECT_FALSE(Action(*window, MainMenuBar::kActRefresh)->isEnabled());
    EXPECT_FALSE(Action(*window, MainMenuBar::kActFind)->isEnabled());
    window->RefreshCurrentPage();
    EXPECT_EQ(other->refreshes, 0);
    window->ShowPage(0);
    EXPECT_TRUE(Action(*window, MainMenuBar::kActRefresh)->isEnabled());
}

TEST_F(DesktopShellTest, CtrlFFindsRowsInTurnRoundToTheTopAndSaysWhenNoneHolds)
{
    auto window = WindowWithListPage();
    // Row 1, whose MAC contains 00:BB, is made current so the search starts from somewhere other
    // than the top.
    page->list->setCurrentItem(page->list->topLevelItem(1));
    Press(*window, QKeySequence::Find);
    auto* bar = window->findChild<FindBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    auto* field = FindControl<QLineEdit>(bar, FindBar::kEditFind);
    // The find field takes focus at once, so typing straight after Ctrl+F goes into it.
    EXPECT_TRUE(field->hasFocus());
    auto current = [this] { return page->list->indexOfTopLevelItem(page->list->currentItem()); };

    // The search runs as the text is typed. Starting at row 1, the first row that contains aa:00
    // in any case is row 2, whose MAC has 00:AA:00.
    QTest::keyClicks(field, QStringLiteral("aa:00"));
    EXPECT_EQ(current(), 2); // from the current row on, any case
    // Return moves past row 2. No later row matches, so the search wraps and stops at row 0, the
    // other 00:AA row.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(current(), 0); // round to the top
    FindControl<QPushButton>(bar, FindBar::kBtnFindNext)->click();
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(FindControl<QLabel>(bar, FindBar::kLblNotFound)->text().isEmpty());

    field->clear();
    QTest::keyClicks(field, QStringLiteral("192.168.1.2"));
    EXPECT_EQ(current(), 1);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("zz"));
    EXPECT_EQ(current(), 1); // stays where it was
    EXPECT_EQ(FindControl<QLabel>(bar, FindBar::kLblNotFound)->text(), QStringLiteral("Not found: zz"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(window->isVisible()); // Escape put the bar away, not the window

    // Hidden rows are never found.
    page->list->topLevelItem(0)->setHidden(true);
    // With row 0 hidden, row 2 is the only visible row that contains 00:AA, so NextMatch from row
    // 2 can only return row 2.
    EXPECT_EQ(FindBar::NextMatch(page->list, QStringLiteral("00:AA"), page->list->topLevelItem(2)),
              page->list->topLevelItem(2));
}

TEST_F(DesktopShellTest, StatusBarShowsDevicesFoundBusyStateAndTheLastResult)
{
    auto window = MakeWindow("full");
    ASSERT_TRUE(window->Initialise());
    auto* devices = FindControl<QLabel>(window.get(), MainStatusBar::kLblDevices);
    auto* busy = FindControl<QLabel>(window.get(), MainStatusBar::kLblBusy);
    auto* last = FindControl<QLabel>(window.get(), MainStatusBar::kLblLastResult);
    ASSERT_TRUE(devices && busy && last);
    EXPECT_EQ(devices->text(), QStringLiteral("Devices found: 0"));
    EXPECT_EQ(busy->text(), QStringLiteral("Ready"));

    for (const char* ip : {"192.168.1.7", "192.168.1.8"}) {
        // The struct is zero-initialised, then the address also fills the MAC field, so the two
        // answers differ in both.
        DeviceSearchInfo info{};
        std::strcpy(info.ip, ip);
        std::strcpy(info.mac, ip);
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    auto* waiting = new ListPage;
    waiting->waiting = true;
    // The page at index 2 reports that it is waiting for logons. After UpdateStatus, the busy
    // label names that state.
    window->InstallPageForTest(2, waiting);
    window->UpdateStatus();
    EXPECT_EQ(devices->text(), QStringLiteral("Devices found: 2"));
    EXPECT_EQ(busy->text(), QStringLiteral("Busy: logging in devices"));

    WriteLogEntry(kLogFail, QStringLiteral("192.168.1.7"), QStringLiteral("Format disk"), 0);
    // Posted and pending events are delivered first, so the label update has run before the label
    // is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(last->text().startsWith(QStringLiteral("Last result: "))) << last->text().toStdString();
    EXPECT_TRUE(last->text().contains(QStringLiteral("192.168.1.7"))) << last->text().toStdString();
    EXPECT_TRUE(last->text().contains(QStringLiteral("Format disk")));
}

TEST_F(DesktopShellTest, AboutAndTheHelpMenuLeadToTheDocumentation)
{
    auto window = MakeWindow("full");
    ASSERT_TRUE(window->Initialise());
    const QString url = QString::fromLatin1(BuildSettings::kDocumentationUrl);
    // An empty URL would let the href and history checks pass trivially, so the test stops here
    // instead.
    ASSERT_FALSE(url.isEmpty());
    for (int language : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(language);
        CAboutDlg about(window.get());
        auto* link = FindControl<QLabel>(&about, CAboutDlg::kLblDocumentation);
        ASSERT_NE(link, nullptr);
        // The URL is HTML-escaped here because the label holds it inside a rich-text href
        // attribute.
        EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"%1\"").arg(url.toHtmlEscaped())));
        EXPECT_TRUE(link->text().contains(GetText(48014))) << language;
        // Clearing the history first lets the size check prove that one activation gives exactly
        // one url prompt.
        Prompt::ClearHistory();
        emit link->linkActivated(url);
        ASSERT_EQ(Prompt::History().size(), 1u);
        EXPECT_EQ(Prompt::History().back().kind, QStringLiteral("url"));
        EXPECT_EQ(Prompt::History().back().text, url);
    }
    ApplyLanguageChoice(kLanguageEnglish);
    // No opener on the desktop: the user is told, with the link to go to.
    Prompt::SetDesktopOpens(false);
    Prompt::ClearHistory();
    Action(*window, MainMenuBar::kActDocumentation)->trigger();
    // The opener is switched back on before any assertion, so a failing ASSERT cannot leave later
    // tests without it.
    Prompt::SetDesktopOpens(true);
    ASSERT_EQ(Prompt::History().size(), 2u);
    EXPECT_EQ(Prompt::History().back().kind, QStringLiteral("message"));
    EXPECT_EQ(Prompt::History().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(Prompt::History().back().text.endsWith(url));
}

TEST_F(DesktopShellTest, WindowKeepsItsWidthWhicheverPageIsShown)
{
    auto window = MakeWindow("full");
    window->show();
    ASSERT_TRUE(window->Initialise());
    QCoreApplication::processEvents();
    // The width is taken after the first layout pass, and it must not change on any page in either
    // language.
    const int width = window->width();
    for (int language : {kLanguageEnglish, kLanguageChinese}) {
        if (window->LanguageIndex() != language) {
            Prompt::QueueAnswer(true);
            window->OnLanguageSelected(language);
        }
        for (int index : {1, 2, 3, 4, 5, 0}) {
            window->OnPageButton(index);
            QCoreApplication::processEvents();
            EXPECT_EQ(window->width(), width) << "page " << index << " language " << language;
        }
    }
}

TEST_F(DesktopShellTest, WindowPageColumnsAndWriteFileTickComeBackAfterARestart)
{
    QRect geometry;
    int typeWidth = 0;
    {
        auto first = MakeWindow("full");
        first->show();
        ASSERT_TRUE(first->Initialise());
        // This size differs from the default, so falling back to the default would fail the size
        // check.
        first->resize(1000, 640);
        QCoreApplication::processEvents();
        geometry = first->geometry();
        QTreeWidget* list = FindControl<QTreeWidget>(first->Page(0), CLS_LanProbe::kListDevices);
        // Section 14 is widened by 37 pixels so its width differs from whatever the page would
        // choose itself.
        list->header()->resizeSection(14, list->header()->sectionSize(14) + 37);
        typeWidth = list->header()->sectionSize(14);
        list->header()->moveSection(2, 1); // the address before the MAC
        FindControl<QCheckBox>(first.get(), CQuellmarkDlg::kBoxWriteFile)->setChecked(true);
        // Page 4 is current at close, and the second window must open on it.
        first->OnPageButton(4);
        first->close();
    }
    auto second = MakeWindow("full");
    second->show();
    ASSERT_TRUE(second->Initialise());
    QCoreApplication::processEvents();
    EXPECT_EQ(second->size(), geometry.size());
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), second->Page(4));
    auto* writeFile = FindControl<QCheckBox>(second.get(), CQuellmarkDlg::kBoxWriteFile);
    EXPECT_TRUE(writeFile->isChecked());
    QTreeWidget* list = FindControl<QTreeWidget>(second->Page(0), CLS_LanProbe::kListDevices);
    EXPECT_EQ(list->header()->sectionSize(14), typeWidth);
    // Logical section 2 was moved to visual position 1 before closing, and it is found there
    // again.
    EXPECT_EQ(list->header()->visualIndex(2), 1);
    // Switching pages keeps them too, though a page sizes its columns each time it shows.
    second->OnPageButton(0);
    EXPECT_EQ(list->header()->sectionSize(14), typeWidth);
    writeFile->setChecked(false); // the log's file flag is the process's own
}

TEST_F(DesktopShellTest, FileChoosersStartWhereTheLastChoiceOfTheirKindWas)
{
    QTemporaryDir firmware;
    QTemporaryDir exports;
    const QString boxFilter = QStringLiteral("box Files (*.box);;bin Files (*.bin)");
    const QString csvFilter = QStringLiteral("csv files(*.csv)");
    // Each queued answer is the file the dialog returns. The folder of the chosen file is
    // remembered separately for each filter.
    Prompt::QueueAnswer(firmware.filePath(QStringLiteral("V5.box")));
    Prompt::OpenFileName(nullptr, QStringLiteral("Open"), boxFilter);
    Prompt::QueueAnswer(exports.filePath(QStringLiteral("devices.csv")));
    Prompt::SaveFileName(nullptr, QStringLiteral("Export"), csvFilter);
    Prompt::QueueAnswer(QString()); // cancelled: remembers nothing
    Prompt::OpenFileName(nullptr, QStringLiteral("Open"), boxFilter);

    Prompt::ClearHistory();
    Prompt::OpenFileName(nullptr, QStringLiteral("Open"), boxFilter);
    Prompt::SaveFileName(nullptr, QStringLiteral("Export"), csvFilter, QStringLiteral("list.csv"));
    Prompt::OpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("json Files (*.json)"));
    Prompt::OpenFileName(nullptr, QStringLiteral("Open"), boxFilter, QStringLiteral("/given"));
    ASSERT_EQ(Prompt::History().size(), 4u);
    // Reopened with the box filter, the chooser starts in the folder of V5.box, and the cancelled
    // open in between did not clear it.
    EXPECT_EQ(Prompt::History()[0].folder, firmware.path());
    // A default file name is joined to the remembered export folder rather than replacing it.
    EXPECT_EQ(Prompt::History()[1].folder, QDir(exports.path()).filePath(QStringLiteral("list.csv")));
    EXPECT_TRUE(Prompt::History()[2].folder.isEmpty()); // another kind of file
    // A folder passed in by the caller is used as given, ahead of the remembered one.
    EXPECT_EQ(Prompt::History()[3].folder, QStringLiteral("/given"));
}
