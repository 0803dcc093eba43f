// The upgrade engine without a window, against the test doubles of both
// device libraries: address moves, files in turn, the completion callback,
// the polled percentage, restarts, moving back, Stop.
#include "UpgradeTestSupport.h"

#include "batch/UpgradeEngine.h"
#include "common/LanguageManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using UpgradeTest::WaitFor;

namespace {

// Devices listed on this address are moved to a reserved address before their upgrade, while
// homeIp keeps this one; SetUp hands it to the engine through SetDefaultIp.
const QString kDefaultIp = QStringLiteral("192.168.1.2");

// Stands in for the window: it owns the rows, marks the ones the engine should handle through
// checked, and keeps the text the engine writes so tests can read it back.
class FakeView : public UpgradeView {
public:
    // Pointers come back in insertion order, which is the row order the reserved-address tests
    // depend on; ownership stays in tasks, so the pointers stay valid for the whole test.
    std::vector<UpgradeTask*> Tasks() const override
    {
        std::vector<UpgradeTask*> all;
        for (const auto& task : tasks)
            all.push_back(task.get());
        return all;
    }
    bool IsChecked(const UpgradeTask* task) const override { return checked.count(task) > 0; }
    // Each write replaces the earlier text for that task and column, so tests see only the latest
    // text of a cell.
    void SetCell(UpgradeTask* task, int column, const QString& text) override { cells[{task, column}] = text; }
    void StateChanged(UpgradeTask*) override {}
    void RunEnded() override { ++runEnded; }

    // A cell the engine never wrote reads as an empty QString, so an isEmpty check cannot tell
    // "never written" from "cleared".
    QString Cell(const UpgradeTask* task, int column) const
    {
        const auto it = cells.find({task, column});
        return it == cells.end() ? QString() : it->second;
    }

    std::vector<std::unique_ptr<UpgradeTask>> tasks;
    std::set<const UpgradeTask*> checked;
    std::map<std::pair<const UpgradeTask*, int>, QString> cells;
    // Counted rather than flagged, so a test can check that the run ended exactly once.
    int runEnded = 0;
};

class UpgradeEngineTest : public ::testing::Test {
protected:
    // The asserts stop the test before the engine exists if a double failed to load; English is
    // chosen so status texts can be compared with English literals.
    void SetUp() override
    {
        ASSERT_TRUE(devLink.Ready());
        ASSERT_TRUE(lanProbe.Ready());
        ASSERT_TRUE(dir.isValid());
        ApplyLanguageChoice(kLanguageEnglish);
        UpgradeEngine::Hooks hooks;
        // Records every probed address in order for tests that check the search path, and reports
        // an address as taken only when the test listed it in inUse.
        hooks.isAddressInUse = [this](const QString& address) {
            probed << address;
            return inUse.contains(address);
        };
        // The pump does nothing here; the tests drive the event loop themselves through Done and
        // WaitFor.
        hooks.pump = [] {};
        // Returns reportedVersion at the moment the engine asks, so a test can set it after
        // StartRun and still have the engine read the new value.
        hooks.reportedKernelVersion = [this](const UpgradeTask&) { return reportedVersion; };
        engine = std::make_unique<UpgradeEngine>(view, hooks);
        // Short timings let the timer-driven steps (polling, reconnect attempts, restore and
        // version watch) finish well within WaitFor's 5000 ms default.
        UpgradeEngine::Timing timing;
        timing.pollMs = 20;
        timing.reconnectMs = 5;
        timing.restoreMs = 10;
        timing.restoreSettleMs = 10;
        timing.versionWatchMs = 10;
        engine->SetTiming(timing);
        engine->SetDefaultIp(kDefaultIp);
    }

    // A listed, checked device; logged in unless it sits on the default IP.
    UpgradeTask* Device(const QString& ip, int logonId, const QString& mac = QStringLiteral("00:11:22:33:44:01"))
    {
        // Every network field is filled so that ChangeIP calls come out as
        // "ChangeIP(mac,ip,mask,gateway,dns)", which the tests compare as whole strings; homeIp
        // starts equal to ip.
        auto task = std::make_unique<UpgradeTask>();
        task->ip = task->homeIp = ip;
        task->mac = mac;
        task->mask = QStringLiteral("255.255.255.0");
        task->homeGateway = task->gateway = QStringLiteral("192.168.1.1");
        task->dns = QStringLiteral("8.8.8.8");
        task->port = 3000;
        task->logonId = logonId;
        task->logonState = DeviceEvents::kLoggedIn;
        task->kernelVersion = QStringLiteral("V1.0.0 IPC");
        // After this call an unrun task reads kIdle, which ReportsOfUnknownLogonIdsAreIgnored
        // relies on.
        UpgradeEngine::PrepareTask(*task);
        // The raw pointer is taken before the move, because task is empty afterwards.
        UpgradeTask* raw = task.get();
        view.tasks.push_back(std::move(task));
        // Every device made here is checked, so each one takes part in the next run.
        view.checked.insert(raw);
        return raw;
    }
    // Writes a fresh upgrade file in the temporary folder and returns its path; noRestart sets the
    // header bit that lets the engine start the next file without waiting for a restart.
    QString File(const char* name, bool noRestart = false)
    {
        return UpgradeTest::WriteUpgradeFile(dir.filePath(QString::fromLatin1(name)), noRestart);
    }
    QString Status(const UpgradeTask* task) const { return view.Cell(task, UpgradeEngine::kColProgress); }
    // The library's reports, as the page hands them on.
    void Done(int logonId, int result)
    {
        // The real callback posts to the engine: let the event loop deliver it.
        ASSERT_EQ(devLink.fireUpgradeDone(logonId, result), 0);
        // Without this pass the engine would not yet have handled the report, and checks made
        // right after Done would still see the earlier state.
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so engine is gone before these controls unload the
    // library doubles.
    UpgradeTest::DevLinkDoubleControl devLink;
    DiscoveryTest::LanProbeDoubleControl lanProbe;
    // Collects the log lines; Count(kind, name, text) tells how many matching lines were written.
    DiscoveryTest::LogCapture log;
    QTemporaryDir dir;
    FakeView view;
    std::unique_ptr<UpgradeEngine> engine;
    // Filled by the isAddressInUse hook in the order the engine probes.
    QStringList probed;
    // Addresses the hook reports as taken; all others count as free.
    QStringList inUse;
    QString reportedVersion;
};

// Reserved addresses: where the devices on the default IP go.
struct ReservedCase {
    const char* name;
    // The first reserved address passed to StartRun; the search goes up from here and skips
    // addresses listed in inUse.
    const char* start;
    QStringList inUse;
    // Each device is placed on the default IP with logon ID 10 + i and a MAC ending in its index.
    int devices;
    QStringList expectedMoves; // empty text: that device ends in state 9
};

class ReservedAddresses : public UpgradeEngineTest, public ::testing::WithParamInterface<ReservedCase> {};

// Devices on the default IP take free reserved addresses one after another, in row order; any
// device left without an address stays where it is and fails.
TEST_P(ReservedAddresses, MoveInRowOrderToFreeAddresses)
{
    const ReservedCase& c = GetParam();
    inUse = c.inUse;
    std::vector<UpgradeTask*> tasks;
    for (int i = 0; i < c.devices; ++i)
        tasks.push_back(Device(kDefaultIp, 10 + i, QStringLiteral("00:11:22:33:44:0%1").arg(i)));
    engine->AssignFiles(File("a.box"), false);
    engine->StartRun(QString::fromLatin1(c.start));
    const QStringList moves = lanProbe.CallsOf(QStringLiteral("ChangeIP"));
    // Counts only the devices that moved, because a device without a free address makes no
    // ChangeIP call, and indexing by i would shift the comparison.
    int moved = 0;
    for (int i = 0; i < c.devices; ++i) {
        const QString expected = c.expectedMoves.value(i);
        if (expected.isEmpty()) {
            EXPECT_EQ(tasks[i]->state, UpgradeTask::kNoFreeIp) << c.name << " device " << i;
            EXPECT_EQ(tasks[i]->finished, UpgradeTask::kEndedFailed);
            EXPECT_EQ(Status(tasks[i]), QStringLiteral("Failed to upgrade due to unavailable reserved IP."));
            EXPECT_EQ(tasks[i]->ip, kDefaultIp);
            continue;
        }
        ASSERT_LT(moved, moves.size()) << c.name;
        EXPECT_EQ(
            moves[moved++],
            QStringLiteral("ChangeIP(00:11:22:33:44:0%1,%2,255.255.255.0,192.168.1.1,8.8.8.8)").arg(i).arg(expected))
            << c.name;
        EXPECT_EQ(tasks[i]->ip, expected);
        EXPECT_EQ(tasks[i]->homeIp, kDefaultIp);
        EXPECT_TRUE(tasks[i]->ipChanged);
        EXPECT_EQ(tasks[i]->state, UpgradeTask::kMoved) << c.name;
        EXPECT_EQ(view.Cell(tasks[i], UpgradeEngine::kColIp), expected);
        // The success line names the old address glued straight to "Modified as" and then the new
        // one, with no spaces between them.
        EXPECT_EQ(log.Count("SUCC", expected,
                            QStringLiteral("%1Modified as%2,Device rebooting, please wait.").arg(kDefaultIp, expected)),
                  1);
    }
    // No ChangeIP call goes beyond the expected moves.
    EXPECT_EQ(moved, moves.size()) << c.name;
    // Logged-in devices on the default IP were logged off before the move.
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Logoff")).size(), c.devices);
}

// Worked cases: .100 is taken, so three devices get .101, .102 and .103; starting at .254, one
// device gets .254, but a second finds nothing because the search neither passes .254 nor wraps
// round; when .250 to .254 are all taken, both devices fail.
INSTANTIATE_TEST_SUITE_P(
    Table, ReservedAddresses,
    ::testing::Values(
        ReservedCase{
            "dot100 answers ARP",
            "192.168.1.100",
            {QStringLiteral("192.168.1.100")},
            3,
            {QStringLiteral("192.168.1.101"), QStringLiteral("192.168.1.102"), QStringLiteral("192.168.1.103")}},
        ReservedCase{"last free is 254", "192.168.1.254", {}, 1, {QStringLiteral("192.168.1.254")}},
        ReservedCase{"250 to 254 all taken",
                     "192.168.1.250",
                     {QStringLiteral("192.168.1.250"), QStringLiteral("192.168.1.251"), QStringLiteral("192.168.1.252"),
                      QStringLiteral("192.168.1.253"), QStringLiteral("192.168.1.254")},
                     2,
                     {QString(), QString()}},
        ReservedCase{"one free address for two", "192.168.1.254", {}, 2, {QStringLiteral("192.168.1.254"), QString()}}),
    [](const ::testing::TestParamInfo<ReservedCase>& entry) {
        // gtest accepts only letters, digits and underscores in parameter names, so "dot100
        // answers ARP" becomes "dot100_answers_ARP".
        QString name = QString::fromLatin1(entry.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

TEST_F(UpgradeEngineTest, RefusedChangeSkipsToTheNextAddress)
{
    UpgradeTask* task = Device(kDefaultIp, 10);
    // The next ChangeIP call returns 0, which the engine treats as a refusal at that address; the
    // later call at .101 goes through.
    lanProbe.queueResult("ChangeIP", 0);
    engine->AssignFiles(File("a.box"), false);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(task->ip, QStringLiteral("192.168.1.101"));
    // .100 was free yet refused, so the engine probes .101 next rather than ending the search.
    EXPECT_EQ(probed, (QStringList{QStringLiteral("192.168.1.100"), QStringLiteral("192.168.1.101")}));
}

// A wrong password is refused at every address alike: the device stays where
// it is, and its row says why instead of searching on to "no free address".
TEST_F(UpgradeEngineTest, AChangeRefusedForItsPasswordSaysSoAndStopsTheSearch)
{
    UpgradeTask* task = Device(kDefaultIp, 10);
    UpgradeTask* other = Device(QStringLiteral("192.168.1.30"), 11, QStringLiteral("00:11:22:33:44:02"));
    // -EACCES marks a refused password, unlike the plain 0 above, which only moves the search to
    // the next address.
    lanProbe.queueResult("ChangeIP", -EACCES);
    engine->AssignFiles(File("a.box"), false);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(task->ip, kDefaultIp);
    EXPECT_EQ(probed, QStringList{QStringLiteral("192.168.1.100")});
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ChangeIP")).size(), 1);
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    EXPECT_EQ(task->finished, UpgradeTask::kEndedFailed);
    // The row shows the failure text, then ", ", then the reason.
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColProgress),
              GetText(40044) + QStringLiteral(", ") + QStringLiteral("Wrong user name or password"));
    EXPECT_EQ(log.Count("FAIL", task->LogName(), QStringLiteral("Wrong user name or password")), 1);
    // This device is not on the default IP, so it starts upgrading without any move.
    EXPECT_EQ(other->state, UpgradeTask::kUpgrading); // the others go on
}

// A device that refuses the password at login ends its run in words; the
// same password is not tried again.
TEST_F(UpgradeEngineTest, ALoginRefusedForItsPasswordEndsTheDevicesRunInWords)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("system.box"), true);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    // system.box has no no-restart bit, so after success the engine waits for the device to drop
    // and log in again.
    Done(5, 0); // the device restarts after its file
    engine->OnConnectionLost(5);
    // The refusal arrives with the login after the restart, not at StartRun.
    engine->OnLogonState(5, DEVLINK_LOGON_FAILED, DEVLINK_REFUSED_CREDENTIALS);
    EXPECT_EQ(task->finished, UpgradeTask::kEndedFailed);
    EXPECT_TRUE(view.Cell(task, UpgradeEngine::kColProgress).endsWith(QStringLiteral("Wrong user name or password")));
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColLogin), GetText(3034));
}

TEST_F(UpgradeEngineTest, NoRestartBitStartsTheNextFileAtOnce)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    // web.bin carries the no-restart bit, so its success should start system.box at once, without
    // waiting for a drop and a login.
    engine->AssignFiles(File("web.bin", true), true);
    engine->AssignFiles(File("system.box"), true);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(task->state, UpgradeTask::kUpgrading);
    Done(5, 0);
    // The log name is the IP and MAC joined by a space, and the text is the file path followed
    // directly by "Upgrade Succeeded".
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.20 00:11:22:33:44:01"),
                        dir.filePath(QStringLiteral("web.bin")) + QStringLiteral("Upgrade Succeeded")),
              1);
    const QStringList upgrades = devLink.CallsOf(QStringLiteral("Upgrade_V4"));
    ASSERT_EQ(upgrades.size(), 2);
    // In call order, the field after the file name is 1 for the first file and 2 for the second.
    EXPECT_TRUE(upgrades[0].contains(QStringLiteral("web.bin,1,")));
    EXPECT_TRUE(upgrades[1].contains(QStringLiteral("system.box,2,")));
    EXPECT_EQ(task->state, UpgradeTask::kUpgrading);
}

TEST_F(UpgradeEngineTest, TwoFilesWithRestartsEndAllComplete)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("one.box"), true);
    engine->AssignFiles(File("two.box"), true);
    // The percentage is read during StartRun, so "40%" shows without waiting for pollMs.
    devLink.setResult("GetUpgradePercent", 40);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColFile), dir.filePath(QStringLiteral("one.box")));
    // Files left counts the files after the current one: 1 while one.box runs.
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColFilesLeft), QStringLiteral("1"));
    EXPECT_EQ(Status(task), QStringLiteral("40%"));
    for (const char* file : {"one.box", "two.box"}) {
        // Each success leaves the device in kFileDone until it has restarted and logged in again.
        Done(5, 0);
        EXPECT_EQ(task->state, UpgradeTask::kFileDone) << file;
        // The device restarts: the library reports the drop, then the login
        // it made again under the same logon ID.
        engine->OnConnectionLost(5);
        EXPECT_EQ(Status(task), QStringLiteral("Device rebooting, please wait."));
        EXPECT_EQ(view.Cell(task, UpgradeEngine::kColLogin), QStringLiteral("Offline"));
        engine->OnLogonState(5, DeviceEvents::kLoggingIn);
        engine->OnLogonState(5, DeviceEvents::kLoggedIn);
    }
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Upgrade_V4")).size(), 2);
    // After the second login no file is left, so the device ends as all done and the files-left
    // cell drops to 0.
    EXPECT_EQ(task->state, UpgradeTask::kAllDone);
    EXPECT_EQ(task->finished, UpgradeTask::kEndedDone);
    EXPECT_EQ(Status(task), QStringLiteral("All upgrade complete."));
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColFilesLeft), QStringLiteral("0"));
    // The run end is awaited with WaitFor, since the test does not assume it is reported within
    // the same call.
    EXPECT_TRUE(WaitFor([&] { return view.runEnded == 1; }));
}

TEST_F(UpgradeEngineTest, FailedFirstFileSkipsTheSecond)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("one.box"), true);
    engine->AssignFiles(File("two.box"), true);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    // A negative result fails the file; two.box is never sent, and the File column still shows
    // one.box.
    Done(5, -1);
    EXPECT_EQ(Status(task), QStringLiteral("Upgrade Failed"));
    EXPECT_EQ(task->finished, UpgradeTask::kEndedFailed);
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Upgrade_V4")).size(), 1);
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColFile), dir.filePath(QStringLiteral("one.box")));
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.20 00:11:22:33:44:01"),
                        dir.filePath(QStringLiteral("one.box")) + QStringLiteral("Upgrade Failed")),
              1); // the file's failure ends the device's run: logged once
}

struct PercentCase {
    int reported;
    QString shown;
};

class Percentages : public UpgradeEngineTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(Percentages, ShownCappedAt100)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("one.box"), false);
    // Set before StartRun, because the first poll happens during StartRun.
    devLink.setResult("GetUpgradePercent", GetParam().reported);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(Status(task), GetParam().shown);
}

// Worked cases: 57 shows as "57%"; 105 is capped to "100%"; -1 shows the preparation text instead
// of a percentage.
INSTANTIATE_TEST_SUITE_P(Table, Percentages,
                         ::testing::Values(PercentCase{0, QStringLiteral("0%")}, PercentCase{57, QStringLiteral("57%")},
                                           PercentCase{100, QStringLiteral("100%")},
                                           PercentCase{105, QStringLiteral("100%")},
                                           PercentCase{-1, QStringLiteral("Prepare for Upgrade")}));

TEST_F(UpgradeEngineTest, WrongEndingAndNotLoggedInFailAtOnce)
{
    UpgradeTask* text = Device(QStringLiteral("192.168.1.20"), 5);
    // notes.txt is never created; a device given a file with this ending fails at start.
    engine->AssignFiles(dir.filePath(QStringLiteral("notes.txt")), true);
    // This device is added after AssignFiles, so its file list is set by hand below.
    UpgradeTask* offline = Device(QStringLiteral("192.168.1.21"), 6);
    offline->logonState = DeviceEvents::kNotLoggedIn;
    offline->files = {File("one.box")};
    engine->StartRun(QStringLiteral("192.168.1.100"));
    for (UpgradeTask* task : {text, offline}) {
        EXPECT_EQ(task->state, UpgradeTask::kFailed);
        EXPECT_EQ(task->finished, UpgradeTask::kEndedFailed);
    }
    // Neither device gets as far as sending a file.
    EXPECT_TRUE(devLink.CallsOf(QStringLiteral("Upgrade_V4")).isEmpty());
    // The run still ends, and ends once, even though no device started an upgrade.
    EXPECT_TRUE(WaitFor([&] { return view.runEnded == 1; }));
}

TEST_F(UpgradeEngineTest, DropWhileUpgradingFails)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("one.box"), false);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    // The drop comes before any completion report, so it counts as a failure mid-upgrade.
    engine->OnConnectionLost(5);
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    EXPECT_EQ(task->logonState, DeviceEvents::kOffline);
    // Logging in again later does not start anything for an ended device.
    engine->OnLogonState(5, DeviceEvents::kLoggedIn);
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    // The only Upgrade_V4 call is the one made at StartRun.
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Upgrade_V4")).size(), 1);
}

TEST_F(UpgradeEngineTest, LibraryGivingUpAfterTheRestartFailsTheDevice)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->AssignFiles(File("one.box"), false);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    Done(5, 0);
    engine->OnConnectionLost(5);
    // Logging in after a restart keeps the device in kRebooting until the library reports the
    // result.
    engine->OnLogonState(5, DeviceEvents::kLoggingIn);
    EXPECT_EQ(task->state, UpgradeTask::kRebooting);
    // kOffline after kLoggingIn means the library gave up reconnecting, and that ends the device's
    // run as failed.
    engine->OnLogonState(5, DeviceEvents::kOffline);
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    EXPECT_EQ(task->finished, UpgradeTask::kEndedFailed);
}

TEST_F(UpgradeEngineTest, MovedDeviceIsUpgradedThenMovedBack)
{
    UpgradeTask* task = Device(kDefaultIp, 5);
    engine->AssignFiles(File("one.box"), false);
    // The login at the reserved address returns 31, so every later report for this device comes
    // under 31 rather than 5.
    devLink.setResult("Logon", 31);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    EXPECT_EQ(task->ip, QStringLiteral("192.168.1.100"));
    // Reconnecting is timer-driven, so the test lets the event loop run until the engine gets
    // there.
    ASSERT_TRUE(WaitFor([&] { return task->state == UpgradeTask::kReconnecting; }));
    // The status carries the attempt number, 1 for the first attempt.
    EXPECT_EQ(Status(task), QStringLiteral("Trying to re-connect, please wait.1..."));
    EXPECT_TRUE(devLink.CallsOf(QStringLiteral("Logon")).first().contains(QStringLiteral(",192.168.1.100,Admin,")));
    // The login under the new ID is what starts the upgrade at the reserved address.
    engine->OnLogonState(31, DeviceEvents::kLoggedIn);
    EXPECT_EQ(task->state, UpgradeTask::kUpgrading);
    Done(31, 0);
    engine->OnConnectionLost(31);
    engine->OnLogonState(31, DeviceEvents::kLoggedIn);
    // The last file is done: the device goes back to the default IP.
    EXPECT_EQ(Status(task), QStringLiteral("IP setup, rebooting..."));
    // Set only now, when the restore has begun; the hook reads it during the version watch.
    reportedVersion = QStringLiteral("V2.0.0 IPC");
    // Moving back, settling and watching the version all run on timers, so the test waits for the
    // device to finish.
    ASSERT_TRUE(WaitFor([&] { return task->finished != UpgradeTask::kRunning; }));
    EXPECT_EQ(task->ip, kDefaultIp);
    // The move back clears ipChanged, and ip returns to homeIp.
    EXPECT_FALSE(task->ipChanged);
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ChangeIP")).last(),
              QStringLiteral("ChangeIP(00:11:22:33:44:01,192.168.1.2,255.255.255.0,192.168.1.1,8.8.8.8)"));
    EXPECT_EQ(log.Count("SUCC", QStringLiteral("192.168.1.100"),
                        QStringLiteral("192.168.1.100Modified as192.168.1.2,Device rebooting, please wait.")),
              1);
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColIp), kDefaultIp);
    // After the move back the device is not logged in again.
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColLogin), QStringLiteral("Not logged in"));
    EXPECT_EQ(Status(task), QStringLiteral("All upgrade complete."));
    // The version the device reports now shows beside the old one.
    EXPECT_EQ(view.Cell(task, UpgradeEngine::kColKernel), QStringLiteral("V1.0.0 IPC \u2192 V2.0.0 IPC"));
    // The new version is kept apart from kernelVersion, which still holds the old one for the left
    // side of the arrow.
    EXPECT_EQ(task->reportedKernelVersion, QStringLiteral("V2.0.0 IPC"));
}

TEST_F(UpgradeEngineTest, MovedDeviceThatNeverComesBackStaysOnItsReservedAddress)
{
    UpgradeTask* task = Device(kDefaultIp, 5);
    engine->AssignFiles(File("one.box"), false);
    // Logon returns an ID, but no login report ever follows, so each reconnect attempt runs out
    // its time.
    devLink.setResult("Logon", 31);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    ASSERT_TRUE(WaitFor([&] { return task->finished != UpgradeTask::kRunning; }));
    // The engine stops after exactly kReconnectAttempts logins.
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Logon")).size(), UpgradeEngine::kReconnectAttempts);
    EXPECT_EQ(task->state, UpgradeTask::kFailed);
    // A device that failed after its move is left at the reserved address and not moved back.
    EXPECT_EQ(task->ip, QStringLiteral("192.168.1.100"));
    EXPECT_EQ(Status(task), QStringLiteral("Upgrade Failed, Left at reserved IP 192.168.1.100"));
    EXPECT_EQ(log.Count("FAIL", QStringLiteral("192.168.1.100 00:11:22:33:44:01"),
                        QStringLiteral("Left at reserved IP 192.168.1.100")),
              1);
    // Each attempt after the first lets the previous one go.
    EXPECT_EQ(devLink.CallsOf(QStringLiteral("Logoff")).size(), UpgradeEngine::kReconnectAttempts + 1);
}

TEST_F(UpgradeEngineTest, StopMidRunResetsRowsAndLogsInAgain)
{
    UpgradeTask* running = Device(QStringLiteral("192.168.1.20"), 5);
    UpgradeTask* moved = Device(kDefaultIp, 6, QStringLiteral("00:11:22:33:44:02"));
    engine->AssignFiles(File("one.box"), false);
    devLink.setResult("GetUpgradePercent", 30);
    engine->StartRun(QStringLiteral("192.168.1.100"));
    ASSERT_EQ(moved->ip, QStringLiteral("192.168.1.100"));
    // Set before Stop, so the logins Stop makes give both devices logon ID 40.
    devLink.setResult("Logon", 40);
    engine->Stop();
    for (UpgradeTask* task : {running, moved}) {
        EXPECT_EQ(view.Cell(task, UpgradeEngine::kColLogin), QStringLiteral("Not logged in"));
        for (int column : {UpgradeEngine::kColFile, UpgradeEngine::kColProgress, UpgradeEngine::kColFilesLeft})
            EXPECT_TRUE(view.Cell(task, column).isEmpty());
        EXPECT_EQ(task->state, UpgradeTask::kIdle);
        EXPECT_TRUE(task->files.isEmpty());
        EXPECT_EQ(task->logonId, 40);
    }
    // The moved device is sent back at once rather than forgotten on a
    // reserved address.
    EXPECT_EQ(moved->ip, kDefaultIp);
    // One ChangeIP moved the device out at StartRun, and one moved it back during Stop.
    EXPECT_EQ(lanProbe.CallsOf(QStringLiteral("ChangeIP")).size(), 2);
    EXPECT_FALSE(engine->IsRunning());
}

// Reports under an ID that matches no row change nothing, whether they are logon states, drops or
// completions.
TEST_F(UpgradeEngineTest, ReportsOfUnknownLogonIdsAreIgnored)
{
    UpgradeTask* task = Device(QStringLiteral("192.168.1.20"), 5);
    engine->OnLogonState(99, DeviceEvents::kLoggedIn);
    engine->OnConnectionLost(99);
    engine->OnUpgradeDone(99, 0);
    EXPECT_EQ(task->state, UpgradeTask::kIdle);
    EXPECT_EQ(task->logonState, DeviceEvents::kLoggedIn);
}

TEST(UpgradeTaskTest, FileEndingsAndHeaderBit)
{
    UpgradeTask task;
    // -1 marks a name whose ending is not an upgrade file, whether it is a short name like "a.b"
    // or a path.
    EXPECT_EQ(task.UpgradeFile(QStringLiteral("a.b")), -1);
    EXPECT_EQ(task.UpgradeFile(QStringLiteral("/x/readme.txt")), -1);
    QTemporaryDir dir;
    EXPECT_TRUE(UpgradeFileSkipsRestart(UpgradeTest::WriteUpgradeFile(dir.filePath(QStringLiteral("a.bin")), true)));
    EXPECT_FALSE(UpgradeFileSkipsRestart(UpgradeTest::WriteUpgradeFile(dir.filePath(QStringLiteral("b.bin")), false)));
    // A file that cannot be read counts as needing a restart.
    EXPECT_FALSE(UpgradeFileSkipsRestart(dir.filePath(QStringLiteral("missing.bin"))));
}

// The colour for kNoFreeIp in the progress column is the same as the one for a failed login;
// kAllDone gives 0 there.
TEST(UpgradeTaskTest, ColoursFollowTheStates)
{
    UpgradeTask task;
    task.logonState = DeviceEvents::kLoggedIn;
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColLogin, task, 0), 0x15692Du);
    task.logonState = DeviceEvents::kLoginFailed;
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColLogin, task, 0), 0xC62828u);
    task.logonState = DeviceEvents::kOffline;
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColLogin, task, 0), 0x00707Au);
    task.state = UpgradeTask::kNoFreeIp;
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColProgress, task, 0), 0xC62828u);
    task.state = UpgradeTask::kAllDone;
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColProgress, task, 0), 0u);
    // The third argument is column-specific: 1 colours the IP column, while the MAC column takes a
    // colour for 2 but not for 1.
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColIp, task, 1), 0xC62828u);
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColMac, task, 2), 0xC62828u);
    EXPECT_EQ(UpgradeEngine::CellColour(UpgradeEngine::kColMac, task, 1), 0u);
}

} // namespace
