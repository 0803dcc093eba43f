// End to end on loopback: the search page driven by a test, the real
// discovery library, devsim playing the fleet. Everything stays on 127.x.
#include "LanProbeFixture.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/BuildSettings.h"
#include "common/CDataTipListCtrl.h"
#include "common/CIpAddressEdit.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "devices/CredentialStore.h"
#include "common/LanguageManager.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DeviceNameTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

namespace {

// The five MAC strings are the keys that RowOf, Check and IpOf search for, so each must differ
// from the others. kMacX serves only as the bystander in the ARP test, and kMacOnvif only as the
// ONVIF-only device.
const char* kMacA = "02:51:4D:00:01:0A";
const char* kMacB = "02:51:4D:00:01:0B";
const char* kMacC = "02:51:4D:00:01:0C";
const char* kMacX = "02:51:4D:00:01:1F";
const char* kMacOnvif = "02:51:4D:00:01:F1";

// Collects the operation log while a test runs.
class LogLines : public LogPane {
public:
    // Reports the number of captured lines as the pane's row count, so the operation log sees a
    // pane holding exactly what AddRow stored.
    int RowCount() const override { return static_cast<int>(lines.size()); }
    void DeleteAllRows() override { lines.clear(); }
    // Only the text argument is kept, and the rest is dropped. Tests therefore filter on the whole
    // formatted line, such as "SUCC  <address>   <operation text>".
    void AddRow(int, const QString&, const QString& line) override { lines << line; }
    QStringList lines;
};

// Each test starts a simulated fleet and waits until the discovery registry holds every answer. It
// then drives the page through its controls by id and checks the list cells, the captured log
// lines and the scripted prompt history.
class SearchPageE2E : public LanProbeFixture {
protected:
    void SetUp() override
    {
        LanProbeFixture::SetUp();
        // English is chosen so that GetText returns the same strings the page displays, which the
        // tests compare against.
        ApplyLanguageChoice(kLanguageEnglish);
        // Scripted prompts take their answers from QueueAnswer and record each box in History
        // instead of blocking the test.
        Prompt::SetScripted(true);
        ResetSortMemoryForTest();
        OperationLog::Instance().ResetForTest(m_dir.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        // Log lines go to the fixture's LogLines, with debugger output turned off, so every test
        // starts from an empty log in its own directory.
        OperationLog::Instance().SetLogPane(&log);
    }
    void TearDown() override
    {
        // The page is destroyed first, while the operation log and the fixture it was built on
        // still exist.
        page.reset();
        OperationLog::Instance().ResetForTest(m_dir.path());
        LanProbeFixture::TearDown();
    }

    // Builds a devsim JSON fragment that sets the device's password to the build's default device
    // password. It yields "password":"<default>" for use in a Device's extra fields.
    static std::string Password()
    {
        return std::string(R"("password":")") + BuildSettings::kDefaultDevicePassword + "\"";
    }

    // Starts the fleet and the page; the engine's own timers are stopped so
    // that no purge falls between a search and a list build.
    void Start(const std::string& fleet, size_t expected)
    {
        StartAll(fleet);
        DiscoveryEngine::Instance().ResetForTest();
        // A fatal assertion here returns only from Start, not from the test. The registry size
        // streamed on failure shows how many devices did answer.
        ASSERT_TRUE(SearchUntil([expected](const auto& r) { return r.size() == expected; })) << Registry().size();
        page = std::make_unique<CLS_LanProbe>();
        // Each pause the page asks for is capped at 300 ms and spent processing events. A request
        // of 1000 ms therefore waits 300.
        page->SetPause([](int ms) { WaitWithMessages(nullptr, std::min(ms, 300)); });
        // With no settle time after a cross-segment change, the range test does not wait after its
        // click.
        page->SetCrossSegmentSettleMs(0);
        Rebuild(expected);
        // The history is cleared so that Asked and Shown only see boxes raised by the test's own
        // clicks.
        Prompt::ClearHistory();
    }
    // Searches until the registry holds the expected number of answers, then
    // lets the page build its list at once (the refresh timer's work).
    void Rebuild(size_t expected)
    {
        ASSERT_TRUE(SearchUntil([expected](const auto& r) { return r.size() == expected; })) << Registry().size();
        // The refresh handler is called directly instead of waiting for its timer, so the list
        // matches the registry as it stands right after the search.
        page->OnRefreshTimer();
    }
    // Rows are top-level items. Column 1 holds the MAC, which RowOf matches, and column 2 holds
    // the address.
    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), 1114); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    // Linear scan of column 1. It returns -1 when no row carries that MAC, which Check turns into
    // a failed assertion.
    int RowOf(const char* mac) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, 1) == QLatin1String(mac))
                return row;
        return -1;
    }
    void Check(const char* mac)
    {
        const int row = RowOf(mac);
        ASSERT_GE(row, 0) << mac;
        // Ticking column 0 is how the tests choose devices before clicking an action button.
        List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
    }
    // Makes the device's row the current item, which is separate from ticking its check box.
    void ClickRow(const char* mac) { List()->setCurrentItem(List()->topLevelItem(RowOf(mac))); }
    QLineEdit* Edit(int id) const { return FindControl<QLineEdit>(page.get(), id); }
    void Click(int id) { FindControl<QPushButton>(page.get(), id)->click(); }
    // Waits until the page has shown a message box with this text.
    static bool Shown(const QString& text, int timeoutMs = 3000)
    {
        // Polls the scripted history for up to timeoutMs (3 s by default). Only boxes of kind
        // "message" count, not the "question" boxes that QueueAnswer answers.
        return WaitFor(
            [&] {
                const auto& history = Prompt::History();
                return std::any_of(history.begin(), history.end(),
                                   [&](const Prompt::Asked& a) { return a.kind == "message" && a.text == text; });
            },
            timeoutMs);
    }
    // The texts of the boxes of one kind shown so far.
    static QStringList Asked(const QString& kind)
    {
        QStringList texts;
        // Texts are kept in the order the boxes were shown, which the batch test compares entry by
        // entry.
        for (const Prompt::Asked& asked : Prompt::History())
            if (asked.kind == kind)
                texts << asked.text;
        return texts;
    }
    static std::string IpOf(const char* mac)
    {
        const auto found = Find(Registry(), mac);
        // Returns an empty string unless exactly one registry entry has the MAC. A missing or
        // duplicated device therefore fails the comparison instead of one entry being picked.
        return found.size() == 1 ? std::string(found[0].info.ip) : std::string();
    }

    LogLines log;
    std::unique_ptr<CLS_LanProbe> page;
};

} // namespace

TEST_F(SearchPageE2E, TheFleetAppearsWithConflictsAndOnvifDevices)
{
    // A sits alone at .10, B and C share .11 to make an address conflict, and the ONVIF-only
    // camera is at .12. That gives four answers in total.
    Start(Fleet({Device(kMacA, Net() + "10", R"("device_type":10,"product_code":260,"channels":16)"),
                 Device(kMacB, Net() + "11", R"("device_type":18)"), Device(kMacC, Net() + "11"),
                 Device(kMacOnvif, Net() + "12", R"("onvif_only":true,"onvif_name":"Gate")")}),
          4);
    ASSERT_EQ(Rows(), 3); // the ONVIF camera only with the box ticked
    EXPECT_EQ(Cell(RowOf(kMacA), 2), QString::fromStdString(Net() + "10"));
    EXPECT_EQ(Cell(RowOf(kMacA), 6), QStringLiteral("16"));
    EXPECT_EQ(Cell(RowOf(kMacA), 14), GetDeviceTypeName(10));
    EXPECT_EQ(Cell(RowOf(kMacB), 14), GetDeviceTypeName(18));
    // Red text in column 2 marks the conflict. A's address is unique, so its text must not be red.
    const QColor red(255, 0, 0);
    const bool redB = List()->topLevelItem(RowOf(kMacB))->foreground(2).color() == red;
    const bool redC = List()->topLevelItem(RowOf(kMacC))->foreground(2).color() == red;
    EXPECT_NE(redB, redC); // the later of the two answers from one address
    EXPECT_NE(List()->topLevelItem(RowOf(kMacA))->foreground(2).color(), red);
    // Entry 1 of the adapter combo is the loopback interface, written as its name followed by the
    // address in brackets.
    EXPECT_EQ(FindControl<QComboBox>(page.get(), 1033)->itemText(1), QStringLiteral("lo (127.0.0.1)"));

    // Ticking the box brings up the progress dialog. The refresh inside Rebuild hides it once the
    // four-row list is built.
    FindControl<QCheckBox>(page.get(), 1107)->click();
    EXPECT_TRUE(page->ProgressDialog()->isVisible());
    Rebuild(4);
    EXPECT_FALSE(page->ProgressDialog()->isVisible());
    ASSERT_EQ(Rows(), 4);
    // On loopback the camera's MAC is not known; it is the row of type ONVIF.
    int onvif = -1;
    // Keeps the last row of type ONVIF. Only one such row is expected.
    for (int row = 0; row < Rows(); ++row)
        if (Cell(row, 14) == QStringLiteral("ONVIF"))
            onvif = row;
    ASSERT_GE(onvif, 0);
    EXPECT_EQ(Cell(onvif, 2), QString::fromStdString(Net() + "12"));
    EXPECT_EQ(Cell(onvif, 8), QStringLiteral("Gate"));
}

TEST_F(SearchPageE2E, ChangingADevicesPortsShowsAfterItsReboot)
{
    Start(Fleet({Device(kMacA, Net() + "20")}), 1);
    Check(kMacA);
    // The three port fields, after the device's reboot, show up in columns 12, 13 and 15 of the
    // list.
    Edit(1021)->setText(QStringLiteral("3100"));
    Edit(1022)->setText(QStringLiteral("6100"));
    Edit(1023)->setText(QStringLiteral("8100"));
    // One queued yes answers the confirmation, so the click carries on without a real dialog.
    Prompt::QueueAnswer(true);
    Click(1032);
    const QString name = QString::fromStdString(Net() + "20");
    // The log line reads result, two spaces, address, three spaces and the operation's text.
    // Exactly one success line must appear.
    EXPECT_EQ(log.lines.filter(QStringLiteral("SUCC  %1   %2").arg(name, GetText(3016))).size(), 1)
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(Shown(GetText(254)));
    // The old answer is purged, so the search passes only once the device answers with service
    // port 3100, that is after it restarts; it waits up to 5 s.
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1 && r[0].info.servicePort == 3100; }, 5000));
    Rebuild(1);
    EXPECT_EQ(Cell(0, 12), QStringLiteral("3100"));
    EXPECT_EQ(Cell(0, 13), QStringLiteral("6100"));
    EXPECT_EQ(Cell(0, 15), QStringLiteral("8100"));
}

TEST_F(SearchPageE2E, BatchIpGivesThreeDevicesConsecutiveAddresses)
{
    Start(Fleet({Device(kMacA, Net() + "31", Password()), Device(kMacB, Net() + "32", Password()),
                 Device(kMacC, Net() + "33", Password())}),
          3);
    for (const char* mac : {kMacA, kMacB, kMacC})
        Check(mac);
    // The start address is Net(6).10 in another segment, and the devices take consecutive
    // addresses from there.
    Edit(1012)->setText(QString::fromStdString(Net(6) + "10"));
    for (int i = 0; i < 3; ++i) // the batch, then .11 and .12
        Prompt::QueueAnswer(true);
    Click(1034);
    // The first question states the count and lists each device as "address (MAC)", one per line.
    // After it comes one question per further address, .11 and then .12.
    EXPECT_EQ(Asked(QStringLiteral("question")),
              (QStringList{GetText(40100) + u'\n' + GetText(4619) + QStringLiteral("3\n") +
                               QString::fromStdString(Net() + "31 (" + kMacA + ")\n" + Net() + "32 (" + kMacB + ")\n" +
                                                      Net() + "33 (" + kMacC + ")"),
                           GetText(293) + QString::fromStdString(Net(6) + "11,") + GetText(1067),
                           GetText(293) + QString::fromStdString(Net(6) + "12,") + GetText(1067)}));
    // Each accepted block is confirmed by the device's result notification: a
    // log line each, no box that would stop the batch.
    EXPECT_TRUE(WaitFor([this] {
        return log.lines.filter(GetText(3017) + u' ' + GetText(254)).filter(QStringLiteral("SUCC")).size() == 3;
    })) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(Asked(QStringLiteral("message")).isEmpty());
    Purge();
    // After the purge, all three must answer again, now from their new addresses.
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 3; }, 5000));
    EXPECT_EQ(IpOf(kMacA), Net(6) + "10");
    EXPECT_EQ(IpOf(kMacB), Net(6) + "11");
    EXPECT_EQ(IpOf(kMacC), Net(6) + "12");
}

TEST_F(SearchPageE2E, BatchIpSkipsAnAddressThatAnswersArp)
{
    // kMacX already holds Net(7).11, which is the second address the batch would hand out.
    Start(Fleet({Device(kMacA, Net() + "41", Password()), Device(kMacB, Net() + "42", Password()),
                 Device(kMacC, Net() + "43", Password()), Device(kMacX, Net(7) + "11")}),
          4);
    // Without an answer from the address check this scenario cannot happen, so the test is skipped
    // rather than failed.
    if (!IsAddressInUse(QString::fromStdString(Net(7) + "11")))
        GTEST_SKIP() << "IsAddressInUse gives no answer for a loopback device yet";
    for (const char* mac : {kMacA, kMacB, kMacC})
        Check(mac);
    Edit(1012)->setText(QString::fromStdString(Net(7) + "10"));
    for (int i = 0; i < 3; ++i)
        Prompt::QueueAnswer(true);
    Click(1034);
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 4; }, 5000));
    EXPECT_EQ(IpOf(kMacA), Net(7) + "10");
    // B gets .12 because .11 answered, and C moves on to .13. X keeps .11.
    EXPECT_EQ(IpOf(kMacB), Net(7) + "12");
    EXPECT_EQ(IpOf(kMacC), Net(7) + "13");
    EXPECT_EQ(IpOf(kMacX), Net(7) + "11");
}

TEST_F(SearchPageE2E, RebootSilencesTheDeviceAndItsRuntimeStartsAgain)
{
    // The page is built by hand rather than by Start, so it keeps its default pause and
    // cross-segment settle settings.
    StartAll(Fleet({Device(kMacA, Net() + "50", R"("start_time":1000)")}, 1500));
    DiscoveryEngine::Instance().ResetForTest();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    page = std::make_unique<CLS_LanProbe>();
    Rebuild(1);
    Prompt::ClearHistory();
    EXPECT_GT(Cell(0, 7).toLongLong(), 1000000);
    Prompt::QueueAnswer(true);
    Click(1035);
    // The first box is the reboot confirmation, built like the batch question: the action text,
    // the count 1, then "address (MAC)".
    EXPECT_EQ(Prompt::History()[0].text, GetText(40092) + u'\n' + GetText(4619) + QStringLiteral("1\n") +
                                             QString::fromStdString(Net() + "50") + QStringLiteral(" (") +
                                             QString::fromLatin1(kMacA) + u')');
    EXPECT_TRUE(Shown(GetText(254)));
    Purge();
    LanProbe().SeekServers();
    // A WaitFor whose condition is always false is simply a 200 ms wait. After it the manual
    // search must still have found nothing.
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(Registry().empty()); // silent while it reboots
    Rebuild(1);
    // A runtime below 10 in column 7 shows that the device's runtime started again after the
    // reboot.
    EXPECT_LT(Cell(0, 7).toInt(), 10);
}

// The page's port change and reboot prove the main window's password: with
// a wrong one the device refuses both and stays as it was.
TEST_F(SearchPageE2E, PortChangeAndRebootNeedTheWindowsPassword)
{
    Start(Fleet({Device(kMacA, Net() + "55", R"("password":"s3cret","start_time":1000)")}), 1);
    const auto useCredentials = [](const QString& password) {
        CredentialStore::Instance().SetDefault({QStringLiteral("Admin"), SecretText(password)});
        HandCredentialsToLanProbe();
    };
    // The guard puts back the store's default password captured at the start, even when an
    // assertion ends the test early.
    const auto restore = qScopeGuard(
        [&, before = CredentialStore::Instance().Default().password.ToQString()] { useCredentials(before); });
    const QString name = QString::fromStdString(Net() + "55");
    Check(kMacA);
    ClickRow(kMacA);
    Edit(1021)->setText(QStringLiteral("3100"));
    // The wrong password reaches the probe before both the port change and the reboot.
    useCredentials(QStringLiteral("guess"));
    Prompt::QueueAnswer(true);
    Click(1032);
    EXPECT_EQ(log.lines.filter(QStringLiteral("FAIL  %1   %2").arg(name, GetText(3016))).size(), 1)
        << log.lines.join('\n').toStdString();
    Prompt::QueueAnswer(true);
    Click(1035);
    // The device's refusals of the proof, each said in words: the password was wrong.
    EXPECT_TRUE(WaitFor([] { return Asked(QStringLiteral("message")).count(GetText(47001)) == 2; }));
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1; }));
    // The service port is still 3000 and the runtime still exceeds 1000000, so neither refused
    // action took effect.
    EXPECT_EQ(Registry()[0].info.servicePort, 3000);
    EXPECT_GT(Registry()[0].info.runtime, 1000000) << "not rebooted";

    // With the device's real password, the same two actions now succeed.
    useCredentials(QStringLiteral("s3cret"));
    Prompt::QueueAnswer(true);
    Click(1032);
    EXPECT_EQ(log.lines.filter(QStringLiteral("SUCC  %1   %2").arg(name, GetText(3016))).size(), 1)
        << log.lines.join('\n').toStdString();
    Purge();
    ASSERT_TRUE(SearchUntil([](const auto& r) { return r.size() == 1 && r[0].info.servicePort == 3100; }, 5000));
    Prompt::ClearHistory();
    Prompt::QueueAnswer(true);
    Click(1035);
    EXPECT_TRUE(Shown(GetText(254)));
}

TEST_F(SearchPageE2E, PasswordRecoveryWithAWrongThenTheRightCode)
{
    Start(Fleet({Device(kMacA, Net() + "60", R"("password":"changed","recovery_code":"RC-123")")}), 1);
    // This code does not match the device's "RC-123", so the page must show text 1043.
    Edit(1109)->setText(QStringLiteral("RC-999"));
    Click(1110);
    EXPECT_TRUE(Shown(GetText(1043)));
    // The history is cleared so that the following Shown cannot be satisfied by a box from the
    // failed attempt.
    Prompt::ClearHistory();
    Edit(1109)->setText(QStringLiteral("RC-123"));
    Click(1110);
    EXPECT_TRUE(Shown(GetText(254)));
}

TEST_F(SearchPageE2E, CrossSegmentRangeFindsTheThirdSubnet)
{
    Start(Fleet({Device(kMacA, Net() + "70"), Device(kMacB, Net(9) + "77")}), 2);
    auto* start = FindControl<CIpAddressEdit>(page.get(), 1147);
    // Setting the start address fills the end field with .255 of the same segment.
    start->setText(QString::fromStdString(Net(9) + "1"));
    EXPECT_EQ(FindControl<CIpAddressEdit>(page.get(), 1148)->text(), QString::fromStdString(Net(9) + "255"));
    // Starting the range clears the list, and the engine's current range becomes host values 1 to
    // 255.
    Click(1121);
    EXPECT_EQ(Rows(), 0);
    const CrossSegmentRange range = DiscoveryEngine::Instance().CurrentRange();
    EXPECT_EQ(range.firstValue, 1);
    EXPECT_EQ(range.endValue, 255);
    // One search tick: the broadcast and one probe per address of the range.
    Purge();
    DiscoveryEngine::Instance().SearchTick();
    ASSERT_TRUE(WaitFor([] { return Find(Registry(), kMacB).size() == 1; }));
    page->OnRefreshTimer();
    ASSERT_GE(RowOf(kMacB), 0);
    EXPECT_EQ(Cell(RowOf(kMacB), 2), QString::fromStdString(Net(9) + "77"));
}
