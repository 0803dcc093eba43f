// The batch setup page over the test doubles of both device libraries: list,
// logins and their limits, every refusal of Config, runs with mixed results
// and a stop, the template chooser and devices added by hand.
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_StartBatchSet.h"
#include "batch/TemplateFile.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "discovery/CLS_AddDevice.h"
#include "discovery/DiscoveryTestSupport.h"
#include "doubles/DoubleControl.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Status value passed to OnLogonReport for a finished login; a test below passes 1 for a device
// that is still logging in.
constexpr int kLoggedIn = 0;
// Parameter-change reports a device sends after the camera, common and
// channel sections (one type of each).
constexpr int kSectionReports[3] = {169, 269, 44};

// Path of the device-library double in the "full" doubles folder. SetUp loads the library from
// that same folder, so the control functions found here act on the library the page calls.
QString DevLinkPath()
{
    return TestSupport::DoublesFolder("full") + QStringLiteral("/libDevLinkSDK.so");
}

// Resolves an exported control function of the library double by name and returns it typed as Fn.
// The caller must give the function's true signature.
template <class Fn> Fn DevLinkControl(const char* name)
{
    return TestSupport::DoubleFunction<Fn>(DevLinkPath(), name);
}

// The double records each call as a line such as "Logoff(3)". Only lines whose name matches the
// regular expression name, followed directly by "(", are kept. So "Logon" matches "Logon(...)" but
// not "Logoff(...)", and "Reboot" does not match "RebootServer(...)".
QStringList DevLinkCalls(const QString& name)
{
    const QStringList all =
        QString::fromUtf8(DevLinkControl<const char* (*)()>("DevLinkDouble_Calls")()).split(u'\n', Qt::SkipEmptyParts);
    return all.filter(QRegularExpression(QStringLiteral("^") + name + QStringLiteral("\\(")));
}

QString Ip(int index)
{
    return QStringLiteral("10.1.%1.%2").arg(index / 200).arg(index % 200 + 2);
}

} // namespace

// Each test feeds devices to the discovery engine with AddDevices, then builds a fresh page with
// ShowPage. The page reads the discovered devices when it reloads, so the order matters.
class BatchSetPageTest : public ::testing::Test {
protected:
    // The library is reloaded only when it is not already open. Its recorded calls and queued
    // results are reset for every test. Pauses are made no-ops so runs do not sleep. English texts
    // let cells be compared with literals. Scripted prompts take their answers from a queue and
    // keep a history.
    void SetUp() override
    {
        ASSERT_TRUE(lanProbe.Ready());
        if (!DevLink().library.IsOpen()) {
            UnloadDevLinkSDKForTest();
            ASSERT_EQ(LoadDevLinkSDK(TestSupport::DoublesFolder("full")), 0);
        }
        DevLinkControl<void (*)()>("DevLinkDouble_Reset")();
        DeviceAccess::Instance().Listen({&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange});
        DeviceAccess::Instance().ResetForTest();
        DeviceAccess::SetPauseFunctionForTest([](int) {});
        DiscoveryEngine::Instance().ResetForTest();
        ApplyLanguageChoice(kLanguageEnglish);
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
    }
    // The dialog's current-page pointer is cleared before the page is destroyed, so the dialog is
    // never left holding a freed page.
    void TearDown() override
    {
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        page.reset();
        DeviceAccess::SetPauseFunctionForTest({});
        DiscoveryEngine::Instance().ResetForTest();
    }

    // m_added keeps counting across calls, so every device gets its own address and MAC. The last
    // two MAC bytes are m_added in upper-case hex. For example, 300 gives "02:00:00:00:01:2C".
    // type is handed to MakeInfo as the device's type.
    void AddDevices(int count, int type = 0)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray ip = Ip(m_added).toLatin1();
            const QByteArray mac = QStringLiteral("02:00:00:00:%1:%2")
                                       .arg(m_added / 256, 2, 16, QChar(u'0'))
                                       .arg(m_added % 256, 2, 16, QChar(u'0'))
                                       .toUpper()
                                       .toLatin1();
            DiscoveryEngine::Instance().AddAnswer(DiscoveryTest::MakeInfo({ip.constData(), mac.constData(), type}));
            ++m_added;
        }
    }
    // Shows the page and lets its delayed reload and automatic logins run
    // (logon IDs are the row numbers), then, unless told to stay, the end of
    // the refresh notice that keeps the window disabled.
    void ShowPage(bool endNotice = true)
    {
        // Results are queued before any timer fires, so each Logon call returns the next ID. 200
        // covers the largest list used here, which is 120 rows.
        for (int id = 1; id <= 200; ++id)
            DevLinkControl<void (*)(const char*, int)>("DevLinkDouble_QueueResult")("Logon", id);
        page = std::make_unique<CLS_BatchSet>();
        CQuellmarkDlg::SetCurrentPageForTest(page.get());
        page->show();
        // The timers are called directly rather than waited for, so the reload and automatic
        // logins happen at once and in this order.
        page->OnReloadTimer();
        page->OnAutoLogonTimer();
        if (endNotice)
            page->OnNoticeTimer();
        // The first hook runs OnSectionPause after every section. The second caps each wait at 300
        // ms and still processes messages, so reports fired by the double reach the page during
        // the run.
        page->SetRunWaits({[this](int) { OnSectionPause(); },
                           [](WaitEvent* event, int ms) { return WaitWithMessages(event, qMin(ms, 300)); }});
        // Prompts raised while showing are dropped, so each test counts only the prompts it
        // causes.
        Prompt::ClearHistory();
    }
    // The device of each row reports its login as the library would.
    void ReportLoggedIn(int rows)
    {
        // Reports status kLoggedIn for the logon ID stored in each row's record, for rows 0 to
        // rows-1.
        for (int row = 0; row < rows; ++row)
            page->OnLogonReport(page->RecordOfRow(row)->work.logonId, kLoggedIn);
    }
    // The logon ID the library was last called with by a write: the device
    // under way (address reads also check the other rows' devices).
    static int LastCalledLogonId()
    {
        // The negative lookahead leaves out GetLanParam, which the page also calls for rows other
        // than the one being set up.
        const QStringList calls = DevLinkCalls(QStringLiteral("(?!GetLanParam)\\w+"));
        if (calls.isEmpty())
            return -1;
        const QString& last = calls.last();
        // The ID is the first argument, between "(" and the first comma. For example,
        // "SetVideoPara(4,...)" gives 4.
        const qsizetype open = last.indexOf(u'(');
        return last.mid(open + 1, last.indexOf(u',', open) - open - 1).toInt();
    }
    // After each section the device under way confirms it, unless the test
    // silenced that section of that device.
    void OnSectionPause()
    {
        // Read before the counters move, while the last write still belongs to the device being
        // set up.
        const int logonId = LastCalledLogonId();
        // There are three pauses per device, so m_pauses cycles the section through 0, 1 and 2.
        // Each section 0 starts a new device, which makes the device index 1-based. For example,
        // the 7th pause has m_pauses 6, so it is section 0 of device 3.
        const int section = m_pauses++ % 3;
        if (section == 0)
            ++m_deviceIndex;
        // Lets a test act at a given device and section, for example pressing Stop.
        if (onDevicePause)
            onDevicePause(m_deviceIndex, section);
        // Fires, on channel 0, the report tied to this section. A (logon ID, section) pair in
        // silent suppresses it.
        if (!silent.contains({logonId, section}))
            DevLinkControl<void (*)(int, int, int)>("DevLinkDouble_FireParamChanged")(logonId, 0,
                                                                                      kSectionReports[section]);
    }
    // Marks the camera, common and channel video sections to be saved, with cameraKind as the
    // camera update type. The file is always site.json in the fixture's folder, so each call
    // overwrites the last. EXPECT is used because gtest's ASSERT only works in functions returning
    // void.
    QString WriteTemplate(int cameraKind = 0, bool camera = true)
    {
        tTempletParam record{};
        record.tProParam.m_blSave = camera;
        record.tProParam.m_iUpdateDevType = cameraKind;
        record.tComParam.m_blSave = true;
        record.tChannelParam.tVideoParam.m_blSave = true;
        const QString path = m_dir.filePath(QStringLiteral("site.json"));
        EXPECT_TRUE(SaveTemplate(path, record));
        return path;
    }
    void SetPath(const QString& path) { FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->setText(path); }
    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), CLS_BatchSet::kDeviceList); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    // Column 0's check state is the row selection that Config, Login, Logout and Delete act on,
    // and that select-all follows.
    void Check(int row, bool on = true)
    {
        List()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    void Click(int id) { FindControl<QPushButton>(page.get(), id)->click(); }
    // Texts of every prompt since the last ClearHistory, in the order they were asked.
    QStringList Messages() const
    {
        QStringList texts;
        for (const Prompt::Asked& asked : Prompt::History())
            texts << asked.text;
        return texts;
    }

    // Checked by SetUp before anything else. Records RebootServer calls made by MAC.
    DiscoveryTest::LanProbeDoubleControl lanProbe;
    // Counts log lines by level, address and text.
    DiscoveryTest::LogCapture log;
    std::unique_ptr<CLS_BatchSet> page;
    // Pairs in this set make OnSectionPause skip the report, so that device never confirms that
    // section.
    QSet<QPair<int, int>> silent; // (logon ID, section) that send no report
    // Called from OnSectionPause with the 1-based device index and the section.
    std::function<void(int device, int section)> onDevicePause;

private:
    // Lives as long as the fixture, so the template written stays readable through the test.
    QTemporaryDir m_dir;
    int m_added = 0;
    int m_pauses = 0;
    int m_deviceIndex = 0;
};

// Five devices of types 0, 19, 4, 2 and 18 are discovered. Only those at Ip(0), Ip(2) and Ip(4),
// of types 0, 4 and 18, are listed, while DevicesLoaded counts all five.
TEST_F(BatchSetPageTest, ListsCamerasAndServersWithTheirStatesButNoOnvifDevices)
{
    AddDevices(1, 0);
    AddDevices(1, 19);
    AddDevices(1, 4);
    AddDevices(1, 2);
    AddDevices(1, 18);
    // The refresh notice is left showing so the test can check its title and visibility.
    ShowPage(false);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(page->DevicesLoaded(), 5);
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColRow), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, CLS_BatchSet::kColIp), Ip(2));
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColIp), Ip(4));
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColLogon), QStringLiteral("Not logged in"));
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
    EXPECT_FALSE(Cell(0, CLS_BatchSet::kColMac).isEmpty());
    EXPECT_EQ(page->ProgressDialog()->windowTitle(), QStringLiteral("Batch Setup"));
    EXPECT_TRUE(page->ProgressDialog()->isVisible());

    // Only row 0 is reported; its text and colour change with the login.
    ReportLoggedIn(1);
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColLogon), QStringLiteral("Logged in"));
    EXPECT_EQ(List()->topLevelItem(0)->foreground(CLS_BatchSet::kColLogon).color(), QColor(21, 105, 45));
}

// Two devices on one address: whichever answers must be the one listed.
TEST_F(BatchSetPageTest, ARowAnsweredByAnotherDeviceIsRefusedAndLoggedOff)
{
    // The GetLanParam out data set per case decides which MAC the device at the row's address
    // answers with.
    AddDevices(2);
    ShowPage();
    const struct {
        int row;
        const char* reportedMac; // what the device answering the row's address says it is
        const char* shown;
    } cases[] = {{0, "02:00:00:00:99:99", "Another device answered at this address"}, {1, nullptr, "Logged in"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        DevLinkLanParam lan{};
        lan.size = sizeof lan;
        const QByteArray listed = Cell(c.row, CLS_BatchSet::kColMac).toLatin1();
        // The struct is zeroed and at most size-1 bytes are copied, so the MAC stays
        // NUL-terminated.
        std::strncpy(lan.mac, c.reportedMac ? c.reportedMac : listed.constData(), sizeof lan.mac - 1);
        DevLinkControl<void (*)(const char*, const void*, int)>("DevLinkDouble_SetOutData")("GetLanParam", &lan,
                                                                                            int(sizeof lan));
        const int logonId = page->RecordOfRow(c.row)->work.logonId;
        page->OnLogonReport(logonId, kLoggedIn);
        // Lets queued work from the report run before the cell is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(Cell(c.row, CLS_BatchSet::kColLogon), QString::fromUtf8(c.shown));
        // A Logoff for the row's ID is expected exactly when a foreign MAC was given.
        EXPECT_EQ(DevLinkCalls(QStringLiteral("Logoff")).contains(QStringLiteral("Logoff(%1)").arg(logonId)),
                  c.reportedMac != nullptr);
    }
    // The refused row counts as not logged in: Config does not take it.
    EXPECT_EQ(page->RecordOfRow(0)->work.logonId, -1);
}

// Two devices on one address: their rows are marked and the user is asked
// before the run; declining sets up nothing.
TEST_F(BatchSetPageTest, RowsSharingAnAddressAreMarkedAndAskedAboutBeforeTheRun)
{
    for (const char* mac : {"02:00:00:00:AA:01", "02:00:00:00:AA:02"})
        DiscoveryEngine::Instance().AddAnswer(DiscoveryTest::MakeInfo({"10.9.0.9", mac, 0}));
    AddDevices(1);
    ShowPage();
    ReportLoggedIn(3);
    for (int row = 0; row < 3; ++row)
        Check(row);
    SetPath(WriteTemplate());
    // Answers are consumed in the order the questions come: the camera question first, then the
    // shared-address one.
    Prompt::QueueAnswer(true);  // the camera section's question
    Prompt::QueueAnswer(false); // the shared address's
    Click(CLS_BatchSet::kConfigButton);
    // Two prompts and no more: declining the second stops before anything else is asked.
    ASSERT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages().last(),
              QStringLiteral("2 checked device(s) share an address with another listed device:\n10.9.0.9 "
                             "02:00:00:00:AA:01\n10.9.0.9 02:00:00:00:AA:02\nEach is checked after its login and "
                             "refused if another device answers. Go on?"));
    // Declining means no device received a video write.
    EXPECT_TRUE(DevLinkCalls(QStringLiteral("SetVideoPara")).isEmpty());
    for (int row = 0; row < 3; ++row) {
        const bool shared = Cell(row, CLS_BatchSet::kColIp) == QStringLiteral("10.9.0.9");
        // Only the two rows at the shared address are drawn in the marked colour; the third keeps
        // the plain one.
        EXPECT_EQ(List()->topLevelItem(row)->foreground(CLS_BatchSet::kColIp).color(),
                  shared ? QColor(198, 40, 40) : QColor(0, 0, 0))
            << row;
    }
}

// The refresh notice leaves the page usable: a press while it shows, by
// mouse or through the accessibility action, ends it and is carried out.
TEST_F(BatchSetPageTest, PressDuringTheRefreshNoticeIsCarriedOut)
{
    AddDevices(2);
    // The notice stays up, but the window is expected to stay enabled.
    ShowPage(false);
    ASSERT_TRUE(page->ProgressDialog()->isVisible());
    EXPECT_TRUE(page->window()->isEnabled());
    ReportLoggedIn(2);
    Check(0);
    auto* logout = FindControl<QPushButton>(page.get(), CLS_BatchSet::kLogoutButton);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(logout);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    // Pressing through the accessibility action must end the notice just as a mouse press does.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300); // the action animates the click
    // Only row 0 was checked, so a single Logoff is expected.
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logoff")).size(), 1);
    EXPECT_FALSE(page->ProgressDialog()->isVisible());
    EXPECT_FALSE(page->IsWaitingForLogons());

    Click(CLS_BatchSet::kRefreshButton); // a new notice; a mouse press ends it too
    // Refresh starts a new notice, which the reload timer then shows.
    page->OnReloadTimer();
    ASSERT_TRUE(page->ProgressDialog()->isVisible());
    Check(0);
    // Delete ends the notice and removes the one checked row, leaving one of two.
    Click(CLS_BatchSet::kDeleteButton);
    EXPECT_FALSE(page->ProgressDialog()->isVisible());
    EXPECT_EQ(Rows(), 1);
}

// A message fired by the library double with a logon ID must end up on that ID's row.
// processEvents lets it cross over before the cell is read.
TEST_F(BatchSetPageTest, LogonReportsFromTheLibraryThreadReachTheRow)
{
    AddDevices(2);
    ShowPage(false);
    const int logonId = page->RecordOfRow(1)->work.logonId;
    DevLinkControl<void (*)(int, unsigned, int)>("DevLinkDouble_FireMessage")(logonId, 7u | (5u << 16), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(1, CLS_BatchSet::kColLogon), QStringLiteral("Login Timeout"));
    EXPECT_EQ(page->ReportsReceived(), 1);
    // One report has arrived, but the page keeps waiting for logons until the notice timer ends
    // the wait.
    EXPECT_TRUE(page->IsWaitingForLogons());
    page->OnNoticeTimer();
    EXPECT_FALSE(page->IsWaitingForLogons());
    EXPECT_FALSE(page->ProgressDialog()->isVisible());
}

TEST_F(BatchSetPageTest, FirstTwentyThreeLogInByThemselvesAndLoginStopsAboveNinetyNine)
{
    // Of 120 devices, only rows 0 to 22 log in by themselves, Ip(0) through Ip(22).
    AddDevices(120);
    ShowPage();
    ASSERT_EQ(Rows(), 120);
    const QStringList logons = DevLinkCalls(QStringLiteral("Logon"));
    ASSERT_EQ(logons.size(), 23);
    EXPECT_TRUE(logons.first().contains(Ip(0)));
    EXPECT_TRUE(logons.last().contains(Ip(22)));
    ReportLoggedIn(23);

    // 23 logged in plus 97 checked would make 120, which is above 99, so Login is refused and no
    // new Logon call is made.
    for (int row = 23; row < 120; ++row)
        Check(row);
    Click(CLS_BatchSet::kLoginButton);
    ASSERT_EQ(Messages(), QStringList{QStringLiteral("Login number upper limit is 99!")});
    EXPECT_EQ(Prompt::History().back().caption, QStringLiteral("Note"));
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logon")).size(), 23);

    // 23 logged in and 76 checked make 99: all of those are logged in.
    for (int row = 99; row < 120; ++row)
        Check(row, false);
    Prompt::ClearHistory();
    Click(CLS_BatchSet::kLoginButton);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logon")).size(), 23 + 76);
}

TEST_F(BatchSetPageTest, ConfigRefusesEachWayWithItsNote)
{
    AddDevices(2);
    ShowPage();
    // Each click meets the next refusal in turn: nothing checked; a checked row whose status is
    // still logging in; no file; a file that does not exist.
    Click(CLS_BatchSet::kConfigButton);
    Check(0);
    page->OnLogonReport(page->RecordOfRow(0)->work.logonId, 1); // still logging in
    Click(CLS_BatchSet::kConfigButton);
    ReportLoggedIn(1);
    Click(CLS_BatchSet::kConfigButton); // no file chosen
    SetPath(QStringLiteral("/nonexistent/site.json"));
    Click(CLS_BatchSet::kConfigButton);
    EXPECT_EQ(Messages(),
              (QStringList{QStringLiteral("Please select device to setup!"),
                           QStringLiteral("There are devices not logged in on the list, please reselect!"),
                           QStringLiteral("Please select json file to setup!"),
                           QStringLiteral("Unable to complete upgrade due to upgrade file incorrect/revised!")}));
    for (const Prompt::Asked& asked : Prompt::History())
        EXPECT_EQ(asked.caption, QStringLiteral("Note"));
    EXPECT_TRUE(DevLinkCalls(QStringLiteral("SetVideoPara")).isEmpty());
}

TEST_F(BatchSetPageTest, UnknownCameraKindIsRefusedAfterTheRowsWereReset)
{
    AddDevices(1);
    ShowPage();
    ReportLoggedIn(1);
    Check(0);
    // Camera kind 0 asks the camera question, which is accepted, and the run succeeds.
    SetPath(WriteTemplate(0));
    Prompt::QueueAnswer(true);
    Click(CLS_BatchSet::kConfigButton);
    ASSERT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Setup Succeeded"));

    // Kind 2 is refused, yet the row already shows Unset, so the rows are reset before the kind is
    // checked.
    SetPath(WriteTemplate(2));
    Prompt::ClearHistory();
    Click(CLS_BatchSet::kConfigButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Please select correct config file!")});
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));

    // Without the camera section its kind is not looked at.
    SetPath(WriteTemplate(2, false));
    Prompt::ClearHistory();
    Click(CLS_BatchSet::kConfigButton);
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Setup Succeeded"));
}

TEST_F(BatchSetPageTest, CancelledCameraQuestionRunsNothing)
{
    AddDevices(1);
    ShowPage();
    ReportLoggedIn(1);
    Check(0);
    // Kind 1 asks the PTZ question; answering no leaves the device untouched and the row Unset.
    SetPath(WriteTemplate(1));
    Prompt::QueueAnswer(false);
    Click(CLS_BatchSet::kConfigButton);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                              "Starting PTZ batch update, please confirm devices selected are PTZ Camera!")});
    EXPECT_TRUE(DevLinkCalls(QStringLiteral("SetVideoPara")).isEmpty());
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
}

TEST_F(BatchSetPageTest, EachRowShowsWhetherItsDeviceConfirmedEverySection)
{
    AddDevices(4);
    ShowPage();
    ReportLoggedIn(4);
    for (int row = 0; row < 4; ++row)
        Check(row);
    // Row 2 takes the camera and common sections but ignores the channel
    // section; row 3 reports nothing at all; an unchecked row is left alone.
    silent.insert({page->RecordOfRow(1)->work.logonId, 2});
    for (int section = 0; section < 3; ++section)
        silent.insert({page->RecordOfRow(2)->work.logonId, section});
    // Row 3 is unchecked again after all four were checked.
    Check(3, false);
    SetPath(WriteTemplate());
    Prompt::QueueAnswer(true);
    Click(CLS_BatchSet::kConfigButton);

    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Setup Succeeded"));
    EXPECT_EQ(Cell(1, CLS_BatchSet::kColSetup), QStringLiteral("Setup Failed"));
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColSetup), QStringLiteral("Setup Failed"));
    EXPECT_EQ(Cell(3, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
    EXPECT_EQ(List()->topLevelItem(1)->foreground(CLS_BatchSet::kColSetup).color(), QColor(198, 40, 40));
    const QString path = FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->text();
    // Each result is logged once, with the row's address and the template path.
    EXPECT_EQ(log.Count("SUCC", Ip(0), path + QStringLiteral(" Setup Succeeded")), 1);
    EXPECT_EQ(log.Count("FAIL", Ip(1), path + QStringLiteral(" Setup Failed")), 1);
    EXPECT_EQ(log.Count("FAIL", Ip(2), path + QStringLiteral(" Setup Failed")), 1);
    EXPECT_FALSE(page->ProgressDialog()->isVisible());
    EXPECT_FALSE(page->IsRunning());
    // The reboot option is not ticked: no device is restarted.
    EXPECT_TRUE(DevLinkCalls(QStringLiteral("Reboot")).isEmpty());
    EXPECT_TRUE(lanProbe.CallsOf(QStringLiteral("RebootServer")).isEmpty());
}

// With the reboot option, only the devices set up are restarted, through the
// session and by MAC; a device that failed keeps running.
TEST_F(BatchSetPageTest, RebootOptionRestartsOnlyTheDevicesSetUp)
{
    AddDevices(3);
    ShowPage();
    ReportLoggedIn(3);
    for (int row = 0; row < 3; ++row)
        Check(row);
    for (int section = 0; section < 3; ++section)
        silent.insert({page->RecordOfRow(1)->work.logonId, section});
    // Ticking the reboot box is what makes the run restart devices.
    FindControl<QCheckBox>(page.get(), CLS_BatchSet::kRebootBox)->setChecked(true);
    SetPath(WriteTemplate());
    Prompt::QueueAnswer(true);
    Click(CLS_BatchSet::kConfigButton);

    ASSERT_EQ(Cell(1, CLS_BatchSet::kColSetup), QStringLiteral("Setup Failed"));
    QStringList reboots;
    QStringList byMac;
    for (int row : {0, 2}) {
        EXPECT_EQ(Cell(row, CLS_BatchSet::kColSetup), QStringLiteral("Setup Succeeded")) << row;
        reboots << QStringLiteral("Reboot(%1)").arg(page->RecordOfRow(row)->work.logonId);
        byMac << QStringLiteral("RebootServer(%1)").arg(Cell(row, CLS_BatchSet::kColMac));
    }
    // The order of the expected lists is row order, rows 0 then 2, both through the session ID and
    // by MAC.
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Reboot")), reboots);
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("RebootServer")), byMac);
}

// A value out of its field's range refuses the file before any device is
// touched, naming the field.
TEST_F(BatchSetPageTest, TemplateWithAValueOutOfRangeIsRefusedBeforeAnyDevice)
{
    AddDevices(2);
    ShowPage();
    ReportLoggedIn(2);
    Check(0);
    Check(1);
    tTempletParam record{};
    record.tChannelParam.tVideoParam.m_blSave = true;
    record.tChannelParam.tVideoParam.tStreamParam[0].m_blSave = true;
    // The largest int value is put in the first stream's bit rate, with both it and its parent
    // section marked to be saved.
    record.tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate = 2147483647;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("insane.json"));
    ASSERT_TRUE(SaveTemplate(path, record));
    SetPath(path);
    // Any call name at all, so the whole call record is compared before and after the click.
    const QString anyCall = QStringLiteral("[A-Za-z]+");
    const QStringList before = DevLinkCalls(anyCall);
    Click(CLS_BatchSet::kConfigButton);
    // The message is text 4620 followed by the path of the offending field.
    EXPECT_EQ(Messages(),
              QStringList{GetText(4620) + QStringLiteral("tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate")});
    ASSERT_FALSE(Prompt::History().empty());
    EXPECT_EQ(Prompt::History().front().icon, QMessageBox::Warning);
    EXPECT_EQ(DevLinkCalls(anyCall), before);
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
}

TEST_F(BatchSetPageTest, StopDuringTheThirdOfFiveDevicesEndsTheRunBeforeTheFourth)
{
    AddDevices(5);
    ShowPage();
    ReportLoggedIn(5);
    for (int row = 0; row < 5; ++row)
        Check(row);
    // Stop is pressed at the first pause of device 3. That device still finishes, and the fourth
    // is not started.
    onDevicePause = [this](int device, int section) {
        if (device == 3 && section == 0)
            page->ProgressDialog()->Cancel();
    };
    SetPath(WriteTemplate());
    Prompt::QueueAnswer(true);
    Click(CLS_BatchSet::kConfigButton);

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, CLS_BatchSet::kColSetup), QStringLiteral("Setup Succeeded")) << row;
    for (int row = 3; row < 5; ++row)
        EXPECT_EQ(Cell(row, CLS_BatchSet::kColSetup), QStringLiteral("Unset")) << row;
    EXPECT_EQ(log.Count("SUCC", QString(), QStringLiteral("Batch setting stopped!")), 1);
    // The stop flag is cleared again once the run ends.
    EXPECT_FALSE(page->ProgressDialog()->StopFlag());
    // Three devices, three video writes.
    EXPECT_EQ(DevLinkCalls(QStringLiteral("SetVideoPara")).size(), 3);
}

// The progress window counts the devices and has a Stop button one can see;
// the run ends with one summary line: set up, failed (which), skipped.
TEST_F(BatchSetPageTest, ProgressCountsTheDevicesAndTheRunEndsWithASummary)
{
    AddDevices(4);
    ShowPage();
    ReportLoggedIn(4);
    for (int row = 0; row < 4; ++row)
        Check(row);
    for (int section = 0; section < 3; ++section)
        silent.insert({page->RecordOfRow(1)->work.logonId, section});
    QStringList counts;
    bool stopShown = false;
    // At each device's first pause, the count text is recorded and the Stop button, found by ID 2,
    // is checked for being visible and labelled. Stop is clicked on device 3.
    onDevicePause = [&](int device, int section) {
        if (section != 0)
            return;
        counts << page->ProgressDialog()->CountText();
        auto* stop = FindControl<QPushButton>(page->ProgressDialog(), 2);
        stopShown = stop && stop->isVisible() && !stop->text().isEmpty();
        if (device == 3)
            stop->click();
    };
    SetPath(WriteTemplate());
    Prompt::QueueAnswer(true);
    Click(CLS_BatchSet::kConfigButton);

    EXPECT_EQ(counts, (QStringList{"Device 1 of 4", "Device 2 of 4", "Device 3 of 4"}));
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(Cell(3, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
    // Rows 0 and 2 are set up, row 1 failed, and row 3 is skipped after the stop. The summary is
    // logged at FAIL level and names Ip(1).
    EXPECT_EQ(log.Count("FAIL", QString(),
                        QStringLiteral("Batch setup finished: 2 set up, 1 failed, 1 skipped;  failed: ") + Ip(1)),
              1);
    // The progress window is at least as wide as its title text.
    EXPECT_GE(page->ProgressDialog()->minimumWidth(),
              page->ProgressDialog()->fontMetrics().horizontalAdvance(page->ProgressDialog()->windowTitle()));
}

TEST_F(BatchSetPageTest, ChosenFileWithCapitalExtensionGetsJsonAppended)
{
    AddDevices(1);
    ShowPage();
    // Each queued string answers the file chooser. An upper-case ".JSON" still gets ".json"
    // appended, so the extension check is case-sensitive.
    Prompt::QueueAnswer(QStringLiteral("/sites/north.JSON"));
    Click(CLS_BatchSet::kOpenButton);
    EXPECT_EQ(FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->text(),
              QStringLiteral("/sites/north.JSON.json"));
    Prompt::QueueAnswer(QStringLiteral("/sites/south.json"));
    Click(CLS_BatchSet::kOpenButton);
    EXPECT_EQ(FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->text(), QStringLiteral("/sites/south.json"));
    // An empty answer counts as cancelled.
    Prompt::QueueAnswer(QString()); // cancelled: the path stays
    Click(CLS_BatchSet::kOpenButton);
    EXPECT_EQ(FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->text(), QStringLiteral("/sites/south.json"));
}

TEST_F(BatchSetPageTest, DeviceAddedByHandIsListedOnceAndLoggedIn)
{
    AddDevices(2);
    ShowPage();
    const int logonsBefore = static_cast<int>(DevLinkCalls(QStringLiteral("Logon")).size());
    auto listed = std::make_unique<UpgradeTask>();
    listed->ip = Ip(1);
    listed->port = 3000;
    // An address already on the list (Ip(1)) adds no row.
    page->OnDeviceAdded(std::move(listed));
    EXPECT_EQ(Rows(), 2);

    auto fresh = std::make_unique<UpgradeTask>();
    fresh->ip = QStringLiteral("10.9.9.9");
    fresh->port = 3100;
    page->OnDeviceAdded(std::move(fresh));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColRow), QStringLiteral("3"));
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColIp), QStringLiteral("10.9.9.9"));
    // A device added by hand has no MAC or type until it is known.
    EXPECT_TRUE(Cell(2, CLS_BatchSet::kColMac).isEmpty());
    EXPECT_TRUE(Cell(2, CLS_BatchSet::kColType).isEmpty());
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColLogon), QStringLiteral("Not logged in"));
    EXPECT_EQ(Cell(2, CLS_BatchSet::kColSetup), QStringLiteral("Unset"));
    // A single SetDevConfig call with logon ID -1 is made when the new device is added.
    EXPECT_EQ(DevLinkCalls(QStringLiteral("SetDevConfig")),
              QStringList{QStringLiteral("SetDevConfig(-1,49,0,null,0)")});
    const QStringList logons = DevLinkCalls(QStringLiteral("Logon"));
    ASSERT_EQ(logons.size(), logonsBefore + 1);
    EXPECT_TRUE(logons.last().contains(QStringLiteral("10.9.9.9")));
    // The login uses the address and port given when it was added.
    EXPECT_TRUE(logons.last().endsWith(QStringLiteral(",3100)")));
    EXPECT_EQ(page->RecordOfRow(2)->work.sharedCopy, 0);
    EXPECT_EQ(page->AddDialog()->TargetWindow(), page.get());

    // Deleting it logs it off and frees its record.
    Check(2);
    Click(CLS_BatchSet::kDeleteButton);
    EXPECT_EQ(Rows(), 2);
    // Only the new row was checked, so only it is logged off. Rows 0 and 1 are left alone.
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logoff")).size(), 1);
    EXPECT_FALSE(FindControl<QCheckBox>(page.get(), CLS_BatchSet::kSelectAllBox)->isChecked());
}

TEST_F(BatchSetPageTest, LogoutResetsRowsAndSelectAllFollowsTheChecks)
{
    AddDevices(3);
    ShowPage();
    ReportLoggedIn(3);
    auto* selectAll = FindControl<QCheckBox>(page.get(), CLS_BatchSet::kSelectAllBox);
    // One click on select-all checks every row. Unchecking any row clears it, and checking that
    // row again sets it.
    selectAll->click();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(List()->topLevelItem(row)->checkState(0), Qt::Checked);
    Check(1, false);
    EXPECT_FALSE(selectAll->isChecked());
    Check(1);
    EXPECT_TRUE(selectAll->isChecked());
    Check(0, false);
    // Row 0 is unchecked, so Logout logs off rows 1 and 2 only, and their logon IDs are reset to
    // -1.
    Click(CLS_BatchSet::kLogoutButton);
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColLogon), QStringLiteral("Logged in"));
    EXPECT_EQ(Cell(1, CLS_BatchSet::kColLogon), QStringLiteral("Not logged in"));
    EXPECT_EQ(page->RecordOfRow(1)->work.logonId, -1);
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logoff")).size(), 2);
}

TEST_F(BatchSetPageTest, HidingThePageLogsEveryDeviceOffAndEmptiesTheList)
{
    AddDevices(3);
    ShowPage();
    // Hiding logs off every row that got a logon ID from the automatic logins, three here, even
    // though none reported being logged in.
    page->hide();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(DevLinkCalls(QStringLiteral("Logoff")).size(), 3);
}

TEST_F(BatchSetPageTest, ChineseTextsFillEveryCaption)
{
    AddDevices(1);
    ShowPage();
    ApplyLanguageChoice(kLanguageChinese);
    // The reload after the language switch refills the rows, so their cells take the Chinese texts
    // too.
    page->RefreshTexts(kLanguageChinese);
    page->OnReloadTimer();
    EXPECT_EQ(FindControl<QPushButton>(page.get(), CLS_BatchSet::kConfigButton)->text(), GetText(1002));
    EXPECT_EQ(List()->headerItem()->text(CLS_BatchSet::kColSetup), GetText(1041));
    EXPECT_EQ(Cell(0, CLS_BatchSet::kColLogon), GetText(3029));
    EXPECT_FALSE(List()->accessibleName().isEmpty());
    EXPECT_FALSE(FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->accessibleName().isEmpty());
}
