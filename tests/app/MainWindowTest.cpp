/*
 * Drives the real main window over library doubles loaded from variant folders, checking what
 * happens at start and close and how the window routes events to its pages. The doubles log each
 * call made to them, and tests fetch that log through exported functions that
 * TestSupport::DoubleFunction looks up. This lets tests check the order of startup, callback
 * registration and shutdown. RecordingPage is installed in page slots, or set directly as the
 * current page, to count activations and capture the notices and parameter changes forwarded to
 * it. Other tests work through controls by their ids for page switching, the log pane, language,
 * tooltips, keys, sizes and the About box.
 */
#include "app/CAboutDlg.h"
#include "app/CQuellmarkDlg.h"
#include "app/MainWindowFixture.h"
#include "common/BuildSettings.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "devices/CredentialStore.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DiscoveryEngine.h"
#include "discovery/RegistryListing.h"
#include "support/TestSupport.h"
#include "doubles/DoubleControl.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts activations and text refreshes, and keeps the last notice and the last parameter change.
// The notice fields are atomics, so the test thread can read them whichever thread the double
// delivers the notice on.
class RecordingPage : public CLS_BasePage {
public:
    RecordingPage() : CLS_BasePage(0, nullptr) {}
    bool IsWaitingForLogons() const override { return waiting; }
    void OnActivate() override { ++activations; }
    void RefreshTexts(int) override { ++refreshes; }
    bool waiting = false;
    int activations = 0;
    int refreshes = 0;
    void OnDeviceNotice(const DeviceEvents::Notice& notice) override
    {
        lastLogonId = notice.sessionId;
        // Packs the code and detail back into one value, so a notice fired as (5 << 16) | 7 is
        // recorded as that same 327687.
        lastMessage = DeviceEvents::Pack(notice.code, notice.detail);
        lastParam = notice.param;
        ++messages;
    }
    void OnParamChanged(int, int, int paramType, void*) override { lastParamType = paramType; }
    std::atomic<int> messages{0};
    // Starts at -9, a value no test fires, so a recorded 3 shows the session id was written.
    std::atomic<int> lastLogonId{-9};
    std::atomic<unsigned> lastMessage{0};
    std::atomic<int> lastParam{0};
    std::atomic<int> lastParamType{0};
};

class MainWindowTest : public MainWindowFixture {};

} // namespace

TEST_F(MainWindowTest, MissingClientLibraryShowsItsMessageAndNoPages)
{
    // The nowhere folder yields no library, so Initialise fails with a single prompt and no page
    // becomes current.
    auto window = MakeWindow("nowhere");
    EXPECT_FALSE(window->Initialise());
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].text, QStringLiteral("Lack of DevLinkSDK.dll to start the program!"));
    EXPECT_EQ(Prompt::History()[0].caption, GetText(226));
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), nullptr);
}

TEST_F(MainWindowTest, LibraryOfAnUnknownVersionIsRefused)
{
    // A library of an unrecognised version gets the same message as a missing one, and device
    // access is never started.
    auto window = MakeWindow("v99");
    EXPECT_FALSE(window->Initialise());
    EXPECT_EQ(Prompt::LastText(), QStringLiteral("Lack of DevLinkSDK.dll to start the program!"));
    EXPECT_FALSE(DeviceAccess::Instance().Started());
}

TEST_F(MainWindowTest, StartsBothLibrariesAndRegistersTheCallbacks)
{
    auto window = MakeWindow("full");
    window->Initialise();
    EXPECT_TRUE(Prompt::History().empty());
    ASSERT_TRUE(DeviceAccess::Instance().Started());
    const QString path = TestSupport::DoublesFolder("full") + "/libDevLinkSDK.so";
    auto calls = TestSupport::DoubleFunction<const char* (*)()>(path, "DevLinkDouble_Calls");
    ASSERT_NE(calls, nullptr);
    // The log lists one call per line in order. So the prefix proves Startup came before the
    // callbacks were registered, with the second of the four pointer arguments left null.
    const QString log = QString::fromUtf8(calls());
    EXPECT_TRUE(log.startsWith(QStringLiteral("Startup()\nSetNotifyFunctionEx(ptr,null,ptr,ptr)")))
        << log.toStdString();
    auto lanCalls = TestSupport::DoubleFunction<const char* (*)()>(
        TestSupport::DoublesFolder("full") + "/libLanProbe.so", "LanProbeDouble_Calls");
    ASSERT_NE(lanCalls, nullptr);
    // Notification is switched on before the search for servers begins.
    EXPECT_TRUE(QString::fromUtf8(lanCalls()).contains(QStringLiteral("SetCommonNotify(1)\nSeekServers()")));
    // Control 1008 is filled with Admin and control 1011 with four characters; only the length of
    // the second is checked.
    EXPECT_EQ(FindControl<QLineEdit>(window.get(), 1008)->text(), QStringLiteral("Admin"));
    EXPECT_EQ(FindControl<QLineEdit>(window.get(), 1011)->text().size(), 4);
}

TEST_F(MainWindowTest, RegistryListingIsStartedByTheWindowNotByTheEngine)
{
    // The variable is set only around Initialise and removed straight after, so no later test sees
    // it.
    qputenv(RegistryListing::kVariable, "1");
    auto window = MakeWindow("full");
    window->Initialise();
    qunsetenv(RegistryListing::kVariable);
    EXPECT_EQ(window->findChildren<RegistryListing*>().size(), 1);
    EXPECT_TRUE(DiscoveryEngine::Instance().findChildren<RegistryListing*>().isEmpty());
}

TEST_F(MainWindowTest, ClosingShutsBothLibrariesDownAndStopsForwarding)
{
    auto window = MakeWindow("full");
    window->Initialise();
    window->StopLibraries();
    const auto devLinkCalls = TestSupport::DoubleFunction<const char* (*)()>(
        TestSupport::DoublesFolder("full") + "/libDevLinkSDK.so", "DevLinkDouble_Calls");
    const auto lanCalls = TestSupport::DoubleFunction<const char* (*)()>(
        TestSupport::DoublesFolder("full") + "/libLanProbe.so", "LanProbeDouble_Calls");
    ASSERT_NE(devLinkCalls, nullptr);
    ASSERT_NE(lanCalls, nullptr);
    EXPECT_TRUE(QString::fromUtf8(devLinkCalls()).endsWith(QStringLiteral("Cleanup()\n"))) << devLinkCalls();
    EXPECT_TRUE(QString::fromUtf8(lanCalls()).contains(QStringLiteral("Closeup()"))) << lanCalls();
    // A null current page is what keeps later notices from being forwarded.
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), nullptr);
}

TEST_F(MainWindowTest, NotificationsReachTheCurrentPageOrAreDropped)
{
    auto window = MakeWindow("full");
    window->Initialise();
    const QString path = TestSupport::DoublesFolder("full") + "/libDevLinkSDK.so";
    auto fire = TestSupport::DoubleFunction<void (*)(int, unsigned, int)>(path, "DevLinkDouble_FireMessage");
    auto fireParam = TestSupport::DoubleFunction<void (*)(int, int, int)>(path, "DevLinkDouble_FireParamChanged");
    ASSERT_NE(fire, nullptr);
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
    fire(3, 7, 0); // no page: dropped without harm

    RecordingPage page;
    CQuellmarkDlg::SetCurrentPageForTest(&page);
    // The packed message (5 << 16) | 7 and the parameter 11 are sent for session 3.
    fire(3, (5u << 16) | 7u, 11);
    // A parameter change goes to OnParamChanged, not OnDeviceNotice, so the message count stays at
    // 1.
    fireParam(3, 0, 116);
    EXPECT_EQ(page.messages.load(), 1);
    EXPECT_EQ(page.lastLogonId.load(), 3);
    EXPECT_EQ(page.lastMessage.load(), (5u << 16) | 7u);
    EXPECT_EQ(page.lastParam.load(), 11);
    EXPECT_EQ(page.lastParamType.load(), 116);
    // Cleared before page goes out of scope at the end of the test, so the window's static current
    // page never points at a destroyed object.
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
}

TEST_F(MainWindowTest, PasswordChangeUpdatesTheCurrentCredentials)
{
    auto window = MakeWindow("full");
    window->Initialise();
    // Setting the text is enough: the store is updated from the edit itself, with no button press.
    FindControl<QLineEdit>(window.get(), 1011)->setText(QStringLiteral("9876"));
    EXPECT_EQ(CredentialStore::Instance().Default().password.ToQString(), QStringLiteral("9876"));
    EXPECT_EQ(CredentialStore::Instance().Default().userName, QStringLiteral("Admin"));
}

TEST_F(MainWindowTest, CredentialsReachTheDiscoveryLibraryWheneverTheyChange)
{
    auto window = MakeWindow("full");
    window->Initialise();
    FindControl<QLineEdit>(window.get(), 1011)->setText(QStringLiteral("9876"));
    const auto lanCalls = TestSupport::DoubleFunction<const char* (*)()>(
        TestSupport::DoublesFolder("full") + "/libLanProbe.so", "LanProbeDouble_Calls");
    ASSERT_NE(lanCalls, nullptr);
    const QString calls = QString::fromUtf8(lanCalls());
    // The first SetCredentials goes out just after Startup with the initial user, and the last
    // line carries the new password.
    EXPECT_TRUE(calls.contains(QStringLiteral("Startup()\nSetCredentials(Admin,"))) << calls.toStdString();
    EXPECT_TRUE(calls.endsWith(QStringLiteral("SetCredentials(Admin,9876)\n"))) << calls.toStdString();
}

// A discovery library from before the credentials export loads and runs.
TEST_F(MainWindowTest, AnOlderDiscoveryLibraryWithoutCredentialsStillLoads)
{
    auto window = MakeWindow("older");
    EXPECT_TRUE(window->Initialise());
    EXPECT_TRUE(Prompt::History().empty());
    EXPECT_NE(LanProbe().Startup, nullptr);
    EXPECT_EQ(LanProbe().SetCredentials, nullptr);
    // The loader records the absent export by name in missing instead of failing the whole
    // library.
    EXPECT_EQ(LanProbe().missing, QStringList{QStringLiteral("LanProbe_SetCredentials")});
    FindControl<QLineEdit>(window.get(), 1011)->setText(QStringLiteral("9876"));
    // A password change still updates the store even though the library cannot be told about it.
    EXPECT_EQ(CredentialStore::Instance().Default().password.ToQString(), QStringLiteral("9876"));
}

TEST_F(MainWindowTest, PageIndexOutsideTheSixIsRefused)
{
    auto window = MakeWindow("full");
    window->Initialise();
    // Indexes below 0 or above 5 return -1.
    EXPECT_EQ(window->ShowPage(-1), -1);
    EXPECT_EQ(window->ShowPage(6), -1);
}

TEST_F(MainWindowTest, LogPaneDetachesAndDocksAgain)
{
    auto window = MakeWindow("full");
    window->Initialise();
    QWidget* pane = FindControl<QWidget>(window.get(), 1116);
    ASSERT_NE(pane, nullptr);
    auto* button = FindControl<QPushButton>(window.get(), 1126);
    button->click();
    EXPECT_TRUE(window->IsPaneDetached());
    // Detaching turns the pane into a top-level window.
    EXPECT_TRUE(pane->isWindow());
    pane->close(); // ignored: the detached pane cannot close itself
    EXPECT_TRUE(pane->isVisible());
    button->click();
    EXPECT_FALSE(window->IsPaneDetached());
    // Docking again returns the pane to the window as its parent.
    EXPECT_EQ(pane->parentWidget(), window.get());
}

TEST_F(MainWindowTest, LanguageSwitchAsksAndCancelChangesNothing)
{
    auto window = MakeWindow("full");
    window->Initialise();
    Prompt::QueueAnswer(false);
    window->OnLanguageSelected(0);
    // Index 1 is the English the fixture starts in; cancelling kept it, along with the English
    // caption of button 1000.
    EXPECT_EQ(window->LanguageIndex(), 1);
    EXPECT_EQ(FindControl<QPushButton>(window.get(), 1000)->text(), QStringLiteral("Network device search"));
    EXPECT_EQ(Prompt::LastText(), QStringLiteral("System will refresh after language changed, continue? "));

    Prompt::QueueAnswer(true);
    window->OnLanguageSelected(0);
    // With true queued, the switch happens and button 1000 now shows GetText(2000). The next check
    // proves that text is not the English one.
    EXPECT_EQ(window->LanguageIndex(), 0);
    EXPECT_EQ(FindControl<QPushButton>(window.get(), 1000)->text(), GetText(2000));
    EXPECT_NE(GetText(2000), QStringLiteral("Network device search"));
    ApplyLanguageChoice(kLanguageEnglish);
}

TEST_F(MainWindowTest, PagesAreMadeOnceThenHiddenAndShown)
{
    auto window = MakeWindow("full");
    window->Initialise();
    auto* first = new RecordingPage;
    auto* second = new RecordingPage;
    window->InstallPageForTest(2, first);
    window->InstallPageForTest(3, second);
    window->show();
    window->OnPageButton(2);
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), first);
    // The first show of a page activates it and refreshes its texts, once each.
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(first->refreshes, 1);
    EXPECT_TRUE(FindControl<QPushButton>(window.get(), 1002)->isChecked());

    window->OnPageButton(2); // already current: only the button look
    EXPECT_EQ(first->activations, 1);

    window->OnPageButton(3);
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), second);
    // Switching hides the old page rather than destroying it, and the checked button follows the
    // current page.
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), 1002)->isChecked());
    EXPECT_TRUE(FindControl<QPushButton>(window.get(), 1003)->isChecked());
}

TEST_F(MainWindowTest, BatchPagesRefuseToSwitchWhileTheOtherIsLoggingIn)
{
    auto window = MakeWindow("full");
    window->Initialise();
    auto* setup = new RecordingPage;
    auto* upgrade = new RecordingPage;
    window->InstallPageForTest(2, setup);
    window->InstallPageForTest(3, upgrade);
    window->OnPageButton(3);
    upgrade->waiting = true;
    // While the page at index 3 waits for logons, pressing page 2 keeps page 3 current and its
    // button checked.
    window->OnPageButton(2);
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), upgrade);
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), 1002)->isChecked());
    EXPECT_TRUE(FindControl<QPushButton>(window.get(), 1003)->isChecked());

    upgrade->waiting = false;
    window->OnPageButton(2);
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), setup);
    setup->waiting = true;
    // The rule works both ways: a waiting page 2 also blocks the move to page 3.
    window->OnPageButton(3);
    EXPECT_EQ(CQuellmarkDlg::CurrentPage(), setup);
}

TEST_F(MainWindowTest, MissingSearchPageIsLoggedAsAFailure)
{
    auto window = MakeWindow("full");
    window->Initialise();
    auto* pane = FindControl<QTreeWidget>(window.get(), 1116);
    window->OnPageButton(0);
    QCoreApplication::processEvents();
    // Only a build without the search page can show the failure, so the test is skipped otherwise.
    if (window->Page(0))
        GTEST_SKIP() << "the search page exists in this build";
    ASSERT_GT(pane->topLevelItemCount(), 0);
    // Column 1 of the newest row in the log pane must hold the text GetText(236).
    EXPECT_TRUE(pane->topLevelItem(pane->topLevelItemCount() - 1)->text(1).contains(GetText(236)));
}

TEST_F(MainWindowTest, CutOffCaptionsGetTheWholeCaptionAsTooltipExceptThePassword)
{
    auto window = MakeWindow("full");
    window->Initialise();
    auto* button = FindControl<QPushButton>(window.get(), 1004);
    // A 30-pixel width is narrow enough that the caption no longer fits.
    button->setFixedWidth(30);
    EXPECT_TRUE(IsTextCutOff(button));
    auto* password = FindControl<QLineEdit>(window.get(), 1011);
    password->setFixedWidth(10);
    QHelpEvent onButton(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &onButton);
    // The tooltip is the full caption, GetText(2004), that the button could not show.
    EXPECT_EQ(QToolTip::text(), GetText(2004));
    QHelpEvent onPassword(QEvent::ToolTip, QPoint(2, 2), password->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(password, &onPassword);
    // The password field's tooltip must differ from its text, so a narrowed field does not reveal
    // the password.
    EXPECT_NE(QToolTip::text(), password->text());
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheMainWindow)
{
    auto window = MakeWindow("full");
    window->show();
    window->Initialise();
    QWidget* controls[] = {
        FindControl<QWidget>(window.get(), CQuellmarkDlg::kEditPassword),
        FindControl<QWidget>(window.get(), CQuellmarkDlg::kEditUserName),
        FindControl<QWidget>(window.get(), CQuellmarkDlg::kBoxWriteFile),
        FindControl<QWidget>(window.get(), CQuellmarkDlg::kBtnFirstPage),
        FindControl<QWidget>(window.get(), CQuellmarkDlg::kBtnDetachLog),
        window.get(),
    };
    for (QWidget* control : controls) {
        ASSERT_NE(control, nullptr);
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(control, key);
            EXPECT_TRUE(window->isVisible()) << control->objectName().toStdString() << " key " << key;
            // result() staying 0 shows that no key accepted the dialog.
            EXPECT_EQ(window->result(), 0);
        }
    }
    // The desktop's quit keys and F1 (About) are the window's own shortcuts.
    QList<QKeySequence> keys;
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        keys << shortcut->key();
    EXPECT_TRUE(keys.contains(QKeySequence(QKeySequence::Quit)));
    EXPECT_TRUE(keys.contains(QKeySequence(Qt::Key_F1)));
    window->close();
    EXPECT_FALSE(window->isVisible()); // the close button still closes it
}

TEST_F(MainWindowTest, PageButtonsKeepTheirWidthWhenTheCurrentOneTurnsBold)
{
    auto window = MakeWindow("full");
    window->show();
    window->Initialise();
    auto widths = [&window] {
        // Events are processed first so the buttons have laid out again with the new bold caption.
        QCoreApplication::processEvents();
        QList<int> list;
        for (int i = 0; i < CQuellmarkDlg::kPageCount; ++i)
            list << FindControl<QPushButton>(window.get(), CQuellmarkDlg::kBtnFirstPage + i)->width();
        return list;
    };
    const QList<int> first = widths();
    for (int page : {4, 5, 0}) {
        window->OnPageButton(page);
        // The widths match the first ones whichever page, and so whichever button, is bold.
        EXPECT_EQ(widths(), first) << page;
    }
    for (int i = 0; i < CQuellmarkDlg::kPageCount; ++i) {
        auto* button = FindControl<QPushButton>(window.get(), CQuellmarkDlg::kBtnFirstPage + i);
        QFont bold = button->font();
        bold.setBold(true);
        // Each button is already as wide as its caption in bold, so turning bold needs no extra
        // room.
        EXPECT_GE(button->width(), QFontMetrics(bold).horizontalAdvance(button->text())) << i;
    }
}

TEST_F(MainWindowTest, DefaultWindowFitsASmallLaptopScreenOnEveryPage)
{
    auto window = MakeWindow("full");
    window->show();
    window->Initialise();
    // 1366x768 less a desktop panel and the title bar.
    const QSize available(1366, 768 - 32 - 32);
    for (int page = 0; page < CQuellmarkDlg::kPageCount; ++page) {
        window->OnPageButton(page);
        QCoreApplication::processEvents();
        EXPECT_LE(window->width(), available.width()) << page;
        EXPECT_LE(window->height(), available.height()) << page;
        // The minimum size hint must fit too, so the layout could still be squeezed onto that
        // screen.
        EXPECT_LE(window->minimumSizeHint().height(), available.height()) << page;
        EXPECT_LE(window->minimumSizeHint().width(), available.width()) << page;
    }
}

TEST_F(MainWindowTest, DetachedLogPaneLeavesThePageWhereItWas)
{
    auto window = MakeWindow("full");
    window->show();
    window->Initialise();
    QCoreApplication::processEvents();
    auto* frame = FindControl<QGroupBox>(window.get(), CQuellmarkDlg::kFramePages);
    auto* button = FindControl<QPushButton>(window.get(), CQuellmarkDlg::kBtnDetachLog);
    EXPECT_EQ(button->toolTip(), GetText(4602));
    EXPECT_FALSE(button->toolTip().isEmpty());
    // The page frame's docked geometry is the reference for both the detached state and the
    // docked-again state.
    const QRect docked = frame->geometry();
    button->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->IsPaneDetached());
    EXPECT_EQ(frame->geometry(), docked);
    auto* pane = FindControl<QWidget>(window.get(), CQuellmarkDlg::kListLog);
    EXPECT_EQ(pane, nullptr); // a window of its own now
    button->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->IsPaneDetached());
    EXPECT_EQ(frame->geometry(), docked);
}

TEST_F(MainWindowTest, AboutBoxAndDetachedPaneCarryTheTitlesProductName)
{
    auto window = MakeWindow("full");
    window->Initialise();
    for (int language : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(language);
        CAboutDlg about(window.get());
        EXPECT_EQ(about.windowTitle(), GetText(101)) << language;
        EXPECT_TRUE(GetText(101).contains(GetText(284))) << language;
        // One name, the desktop entry's, in both languages; the licence shown.
        EXPECT_EQ(GetText(284), QStringLiteral("Quellmark")) << language;
        bool licence = false;
        for (const QLabel* label : about.findChildren<QLabel*>())
            licence = licence || label->text().contains(QStringLiteral("GPL-3.0-or-later"));
        EXPECT_TRUE(licence) << language;
        EXPECT_EQ(FindControl<QLabel>(&about, CAboutDlg::kLblProduct)->text(), GetText(284)) << language;
        EXPECT_TRUE(FindControl<QLabel>(&about, CAboutDlg::kLblVersion)
                        ->text()
                        .endsWith(QString::fromLatin1(BuildSettings::kVersion)));
    }
    ApplyLanguageChoice(kLanguageEnglish);
    // With English restored, the window title and the application display name are just the
    // product name.
    EXPECT_EQ(window->windowTitle(), GetText(284));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), GetText(284));
    auto* pane = FindControl<QWidget>(window.get(), CQuellmarkDlg::kListLog);
    EXPECT_TRUE(pane->windowTitle().contains(GetText(284)));
}

TEST_F(MainWindowTest, StartsInTheChosenLanguage)
{
    for (int language : {kLanguageChinese, kLanguageEnglish}) {
        // Set before MakeWindow, so each new window starts in that language.
        SetStartLanguage(language);
        auto window = MakeWindow("full");
        window->Initialise();
        EXPECT_EQ(window->LanguageIndex(), language);
        // The window's index maps to the language manager's id: Chinese to kLangIdChinese, English
        // to kLangIdEnglish.
        EXPECT_EQ(LanguageManager::Instance().Language(),
                  language == kLanguageChinese ? kLangIdChinese : kLangIdEnglish);
        EXPECT_EQ(FindControl<QPushButton>(window.get(), CQuellmarkDlg::kBtnFirstPage)->text(), GetText(2000));
    }
}
