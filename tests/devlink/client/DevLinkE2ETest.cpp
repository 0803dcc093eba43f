// Logins, logon states, loss of a device and concurrency, through the real
// library against simulated devices on loopback.
#include "devlink/DevLinkLab.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace DevLinkLab;

namespace {

// Loads the library before each test and gives each test its own Fleet; recorder refers to the one
// Recorder instance, whose reports are looked up by logon ID.
class DevLinkSessions : public ::testing::Test {
protected:
    void SetUp() override { LoadLibrary(); }
    // Waits until the logon ID has had this many logon-state reports.
    bool WaitForCount(int id, size_t count, std::chrono::milliseconds limit)
    {
        // Polls every 20 ms against a steady-clock deadline, so wall-clock changes cannot shorten
        // or stretch the wait; false means the deadline passed with fewer than count reports.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (recorder.Details(id, DEVLINK_NOTIFY_LOGON_STATE).size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    Fleet fleet;
    Recorder& recorder = Recorder::Instance();
};

} // namespace

TEST_F(DevLinkSessions, LoginReportsLoggingInThenLoggedIn)
{
    auto device = fleet.Add("IPC-208");
    const int id = Logon(*device);
    ASSERT_GE(id, 1);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
    // 1 then 0 is pending then logged in, the order the reconnect tests spell with named
    // constants.
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_LOGON_STATE), (std::vector<int>{1, 0}));
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK);
    int type = 0, functions = -1;
    EXPECT_EQ(DevLink().GetProductType(id, &type), 0);
    // High word 0x0018, low word the model number: 0x0018 << 16 is 1,572,864, and adding 208 gives
    // 1,573,072.
    EXPECT_EQ(type, (0x0018 << 16) | 208);
    EXPECT_EQ(DevLink().GetFuncListArray(id, &functions), 0);
    EXPECT_EQ(functions, static_cast<int>(device->Settings().Profile().functionList));
    EXPECT_EQ(fleet.Server().SessionCount(*device), 1);
    EXPECT_EQ(DevLink().Logoff(id), 0);
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_NONE);
    // Clearing errno first keeps a value left by an earlier call from passing; a second Logoff of
    // the same ID fails with ENOENT.
    errno = 0;
    EXPECT_EQ(DevLink().Logoff(id), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DevLinkSessions, RecorderModelsCarryTheRecorderBit)
{
    auto device = fleet.Add("DVR-336");
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    int type = 0;
    ASSERT_EQ(DevLink().GetProductType(id, &type), 0);
    // Model number in the low word with bit 0x0100 set there; in the high word 0x0008 is set but
    // 0x0010 clear, where the IPC-208 value has both (0x0018).
    EXPECT_EQ(type & 0xFFFF, 336);
    EXPECT_TRUE(type & 0x0100);
    EXPECT_TRUE((type >> 16) & 0x0008);
    EXPECT_FALSE((type >> 16) & 0x0010);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, WrongCredentialsFail)
{
    auto device = fleet.Add();
    // Logon takes the password before the user: first a wrong password, then the right one with an
    // unknown user. Both must end pending then failed (1, 4) with the credentials reason.
    const int wrongPassword = Logon(*device, "4321");
    const int wrongUser = Logon(*device, kPassword, "Guest");
    for (int id : {wrongPassword, wrongUser}) {
        ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED, 5s));
        EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_LOGON_STATE), (std::vector<int>{1, 4}));
        EXPECT_EQ(recorder.ParamOf(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED), DEVLINK_REFUSED_CREDENTIALS);
        EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_FAILED);
        int type = 0;
        EXPECT_EQ(DevLink().GetProductType(id, &type), -1);
        DevLink().Logoff(id);
    }
}

TEST_F(DevLinkSessions, RefusingDeviceAndSessionLimitFail)
{
    // While first holds its session, a second logon is refused with the session-limit reason; the
    // Refuse fault below gives a different reason.
    auto limited = fleet.Add("IPC-90", 1);
    const int first = LogonAndWait(*limited);
    ASSERT_GE(first, 1);
    const int second = Logon(*limited);
    EXPECT_TRUE(recorder.WaitFor(second, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED, 5s));
    EXPECT_EQ(recorder.ParamOf(second, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED),
              DEVLINK_REFUSED_SESSION_LIMIT);

    auto refusing = fleet.Add();
    fleet.Server().SetFault(*refusing, SessionServer::Fault::Refuse);
    const int third = Logon(*refusing);
    EXPECT_TRUE(recorder.WaitFor(third, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED, 5s));
    EXPECT_EQ(recorder.ParamOf(third, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED), DEVLINK_REFUSED_NOW);
    for (int id : {first, second, third})
        DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, SilentDeviceTimesOut)
{
    auto device = fleet.Add();
    // Stall keeps the device from answering the login; the wait allows 8 s, but the timeout must
    // be reported within 6 s of Logon.
    fleet.Server().SetFault(*device, SessionServer::Fault::Stall);
    const auto start = std::chrono::steady_clock::now();
    const int id = Logon(*device);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_TIMEOUT, 8s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_TIMEOUT);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, NothingListeningIsOffline)
{
    auto device = fleet.Add();
    fleet.Server().SetFault(*device, SessionServer::Fault::Offline);
    const int id = Logon(*device);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OFFLINE, 5s));
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, KilledDeviceReportsConnectionLost)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    fleet.Server().RemoveDevice(*device); // every socket closes, as when the process dies
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    // Offline, or already trying to log in again.
    EXPECT_NE(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK);
    int rate = 0;
    // ENOTCONN marks a known ID without a connection, unlike the ENOENT of a logged-off ID.
    errno = 0;
    EXPECT_EQ(DevLink().GetFrameRate(id, 0, &rate, 0), -1);
    EXPECT_EQ(errno, ENOTCONN);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, SilentAfterLoginReportsConnectionLost)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    // The device stops answering after login, so the loss must be found with no socket closing,
    // again within 6 s.
    fleet.Server().SetFault(*device, SessionServer::Fault::Stall);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 8s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, RebootEndsTheSessionAndTheDeviceComesBack)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    EXPECT_EQ(DevLink().Reboot(id), 0) << strerror(errno);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    DevLink().Logoff(id);
    // Gives the rebooting device time to come back before a fresh logon under a new ID.
    std::this_thread::sleep_for(600ms);
    const int again = LogonAndWait(*device);
    EXPECT_GE(again, 1);
    DevLink().Logoff(again);
}

TEST_F(DevLinkSessions, DroppedSessionLogsInAgainUnderItsLogonId)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    // Only the connections close and the device stays, so the library logs in again under the same
    // ID, making four logon-state reports.
    fleet.Server().DropConnections(*device);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    // "Logging in" again, then "logged in", with the password the library kept.
    ASSERT_TRUE(WaitForCount(id, 4, 5s));
    const std::vector<int> states = recorder.Details(id, DEVLINK_NOTIFY_LOGON_STATE);
    EXPECT_EQ(states,
              (std::vector<int>{DEVLINK_LOGON_PENDING, DEVLINK_LOGON_OK, DEVLINK_LOGON_PENDING, DEVLINK_LOGON_OK}));
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK);
    int rate = 0;
    EXPECT_EQ(DevLink().GetFrameRate(id, 0, &rate, 0), 0) << strerror(errno);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, RebootedDeviceIsLoggedInAgainWhenItIsBack)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    ASSERT_EQ(DevLink().Reboot(id), 0) << strerror(errno);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 3s));
    // Logging in again while the device is away for its reboot time; a later
    // attempt finds it back.
    ASSERT_TRUE(WaitForCount(id, 4, 8s));
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_LOGON_STATE),
              (std::vector<int>{DEVLINK_LOGON_PENDING, DEVLINK_LOGON_OK, DEVLINK_LOGON_PENDING, DEVLINK_LOGON_OK}));
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, PasswordChangedMeanwhileEndsTheRetries)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    // Refuse is set before the drop, so the automatic login is refused and the ID ends failed
    // instead of retrying.
    fleet.Server().SetFault(*device, SessionServer::Fault::Refuse);
    fleet.Server().DropConnections(*device);
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED, 5s));
    EXPECT_EQ(DevLink().GetLogonStatus(id), DEVLINK_LOGON_FAILED);
    DevLink().Logoff(id);
}

TEST_F(DevLinkSessions, LoggedOffSessionsReportNothingMore)
{
    auto device = fleet.Add();
    const int id = LogonAndWait(*device);
    ASSERT_GE(id, 1);
    ASSERT_EQ(DevLink().Logoff(id), 0);
    // After Logoff a drop must bring no connection-lost report; the 300 ms sleep gives any such
    // report time to arrive.
    fleet.Server().DropConnections(*device);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(recorder.Details(id, DEVLINK_NOTIFY_CONNECTION_LOST).empty());
    int rate = 0;
    errno = 0;
    EXPECT_EQ(DevLink().GetFrameRate(id, 0, &rate, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DevLinkSessions, BadLogonArgumentsAreRefusedAtOnce)
{
    errno = 0;
    // Refused before any connection: an address that does not parse sets EINVAL, and port 0 or a
    // null user fail as well.
    EXPECT_EQ(DevLink().Logon("", "not an address", "Admin", kPassword, "", 3000), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(DevLink().Logon("", "127.0.0.1", "Admin", kPassword, "", 0), -1);
    EXPECT_EQ(DevLink().Logon("", "127.0.0.1", nullptr, kPassword, "", 3000), -1);
    // PRE_LOGON is accepted with ID -1 but refused with 5, which no logon in this test returned.
    EXPECT_EQ(DevLink().SetDevConfig(-1, DEVLINK_CMD_PRE_LOGON, 0, nullptr, 0), 0);
    EXPECT_EQ(DevLink().SetDevConfig(5, DEVLINK_CMD_PRE_LOGON, 0, nullptr, 0), -1);
}

TEST_F(DevLinkSessions, ManyDevicesAtOnceWithConcurrentCalls)
{
    constexpr int kDevices = 40;
    std::vector<std::shared_ptr<SessionDevice>> devices;
    std::vector<int> ids;
    for (int i = 0; i < kDevices; ++i)
        devices.push_back(fleet.Add(i % 2 ? "IPC-90" : "NVR-378"));
    for (auto& d : devices)
        ids.push_back(Logon(*d));
    for (int id : ids)
        ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 10s)) << id;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (size_t i = 0; i < ids.size(); ++i) {
                    // Rates stay within 5 to 24: t 1, round 2, i 3 give 5 + 10 % 20 = 15.
                    const int rate = 5 + (t * 5 + round + static_cast<int>(i)) % 20;
                    int back = 0;
                    // Four threads write the same channels, so the value read back is not
                    // compared; only a nonzero return counts as a failure.
                    if (DevLink().SetFrameRate(ids[i], 0, rate, 0) != 0 || DevLink().GetFrameRate(ids[i], 0, &back, 0))
                        ++failures;
                }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (int id : ids)
        EXPECT_EQ(DevLink().Logoff(id), 0);
}

// The library reads QUELLMARK_CONFINE each time it starts: a setting that
// does not parse refuses every connection, a later start with another
// setting is ruled by that one. Logon IDs are never reused across starts.
TEST_F(DevLinkSessions, ConfinementIsReadAtEachStart)
{
    auto device = fleet.Add("IPC-208");
    const struct {
        const char* setting;
        bool allowed;
    } cases[] = {
        {"10.0.0.0/8", false},   {"127.0.0.0/8", true}, {",", false},
        {"127.0.0.0/+8", false}, {"lo,eth0.100", true}, {"lo", true},
    };
    int lastId = 0;
    for (const auto& c : cases) {
        // Cleanup first and setenv before LoadLibrary, since the setting is read only when the
        // library starts.
        ASSERT_EQ(DevLink().Cleanup(), 0);
        setenv("QUELLMARK_CONFINE", c.setting, 1);
        LoadLibrary();
        errno = 0;
        const int id = Logon(*device);
        EXPECT_EQ(id >= 1, c.allowed) << c.setting;
        // A refused logon sets EPERM; an allowed one must not leave it.
        EXPECT_EQ(errno == EPERM, !c.allowed) << c.setting;
        if (id >= 1) {
            EXPECT_GT(id, lastId) << "a logon ID came again after a restart";
            lastId = id;
            DevLink().Logoff(id);
        }
    }
    // The last start is confined to lo, as every test is.
}

TEST_F(DevLinkSessions, IdleConnectionsOfOneHostDoNotLockOthersOut)
{
    auto device = fleet.Add("IPC-208");
    // Another host on the link opens connections and never logs in.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.9", &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(device->Identity().servicePort));
        inet_pton(AF_INET, device->Identity().ip.c_str(), &to.sin_addr);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        idle.push_back(fd);
    }
    EXPECT_GE(LogonAndWait(*device), 1);
    for (int fd : idle)
        close(fd);
}
