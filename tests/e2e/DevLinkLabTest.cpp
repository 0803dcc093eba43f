// The real device client library in the network lab: devsim's devices in
// their namespace behind the lab switch, the library in the app namespace
// (this process's main thread moved there), logins and parameter writes over
// the lab link, and a capture of a login on the app's card.
#include "LabFixture.h"
#include "PacketCapture.h"
#include "common/BuildSettings.h"
#include "devlink/DevLinkLab.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using DevLinkLab::Recorder;

constexpr const char* kPassword = "Lab-Only-Secret-7391";
constexpr const char* kWrongPassword = "Wrong-Guess-0815";
constexpr int kServicePort = 3000;

// The 8-byte frame header up to the payload length: magic, version, kind,
// message type (little-endian) and flags.
std::string Header(int kind, int type)
{
    const char bytes[] = {
        'Q', 'S', 1, static_cast<char>(kind), static_cast<char>(type & 0xFF), static_cast<char>(type >> 8), 0, 0};
    return std::string(bytes, sizeof bytes);
}

// Fleet keys of a one-channel camera with the lab password.
std::string Camera(const std::string& extra = {})
{
    return R"("product_code":208,"channels":1,"password":")" + std::string(kPassword) + "\"" + extra;
}

} // namespace

class DevLinkInLab : public LabFixture {
protected:
    void TearDown() override
    {
        for (int id : m_ids)
            DevLink().Logoff(id);
        // Stopped while still in the app namespace: the next test's start
        // reads its own confinement.
        if (DevLink().Cleanup)
            DevLink().Cleanup();
        m_capture.Stop();
        LabFixture::TearDown();
    }

    // devsim with a camera on the first device of segment A and a silent one
    // on the second; then this thread moves into the app namespace, where
    // the library starts (its threads and sockets live there).
    void StartCameras()
    {
        const std::vector<LabDevice> a = Segment("a");
        ASSERT_GE(a.size(), 2u);
        m_camera = a[0];
        m_silent = a[1];
        const std::vector<std::string> entries = {Entry(m_camera, Camera()),
                                                  Entry(m_silent, Camera(R"(,"faults":{"silent":true})"))};
        ASSERT_TRUE(m_sim.Start(m_dir.path().toStdString(), Fleet(entries), {"--lab"})) << m_sim.Error();
        EnterApp(kLabConfine);
        DevLinkLab::LoadLibrary();
    }

    int Logon(const LabDevice& device, const char* password = kPassword)
    {
        const int id =
            DevLink().Logon("", device.ip.c_str(), BuildSettings::kDefaultUserName, password, "", kServicePort);
        m_ids.push_back(id);
        return id;
    }

    int LogonAndWait(const LabDevice& device)
    {
        const int id = Logon(device);
        return id >= 1 && m_recorder.WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s) ? id : -1;
    }

    Recorder& m_recorder = Recorder::Instance();
    LabDevice m_camera, m_silent;
    std::vector<int> m_ids;
    PacketCapture m_capture;
};

TEST_F(DevLinkInLab, LoginStatesOverTheLabLink)
{
    StartCameras();
    struct Case {
        const char* name;
        const LabDevice& device;
        const char* password;
        int state;
    };
    const Case cases[] = {{"right password", m_camera, kPassword, DEVLINK_LOGON_OK},
                          {"wrong password", m_camera, kWrongPassword, DEVLINK_LOGON_FAILED},
                          {"silent device", m_silent, kPassword, DEVLINK_LOGON_TIMEOUT}};
    std::vector<int> ids;
    for (const Case& c : cases) // all at once: the silent one sets the pace
        ids.push_back(Logon(c.device, c.password));
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_GE(ids[i], 1);
        ASSERT_TRUE(m_recorder.WaitFor(ids[i], DEVLINK_NOTIFY_LOGON_STATE, cases[i].state, 8s));
        EXPECT_EQ(m_recorder.Details(ids[i], DEVLINK_NOTIFY_LOGON_STATE), (std::vector<int>{1, cases[i].state}));
        EXPECT_EQ(DevLink().GetLogonStatus(ids[i]), cases[i].state);
    }
    int type = 0;
    EXPECT_EQ(DevLink().GetProductType(ids[0], &type), 0);
    EXPECT_EQ(type & 0xFFFF, 208);
}

TEST_F(DevLinkInLab, KilledDeviceProcessIsALostConnection)
{
    StartCameras();
    const int id = LogonAndWait(m_camera);
    ASSERT_GE(id, 1);
    ASSERT_EQ(kill(m_sim.Pid(), SIGKILL), 0); // the kernel closes the device's sockets
    ASSERT_TRUE(m_recorder.WaitFor(id, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 5s));
    m_sim.Stop(); // reaps it
    // Offline, or already trying to log in again.
    EXPECT_NE(DevLink().GetLogonStatus(id), DEVLINK_LOGON_OK);
    int rate = 0;
    errno = 0;
    EXPECT_EQ(DevLink().GetFrameRate(id, 0, &rate, 0), -1);
    EXPECT_EQ(errno, ENOTCONN);
}

TEST_F(DevLinkInLab, WritesAreReadBackWithTheirChangeType)
{
    StartCameras();
    const int id = LogonAndWait(m_camera);
    ASSERT_GE(id, 1);
    struct Case {
        const char* name;
        std::function<int()> write;
        int changeType;
        int changeData;
        std::function<bool()> readBack;
    };
    const Case cases[] = {
        {"frame rate", [&] { return DevLink().SetFrameRate(id, 0, 17, 1); }, 44, 1,
         [&] {
             int rate = 0;
             return DevLink().GetFrameRate(id, 0, &rate, 1) == 0 && rate == 17;
         }},
        {"osd text", [&] { return DevLink().SetOsdText(id, 0, "Lab gate", 3); }, 25, 0,
         [&] {
             char text[DEVLINK_OSD_TEXT_LEN] = {};
             int extra = 0;
             return DevLink().GetOsdText(id, 0, text, &extra) == 0 && std::string(text) == "Lab gate" && extra == 3;
         }},
        {"alarm recording", [&] { return DevLink().NetFileSetAlarmState(id, 0, 1); }, 55, 1,
         [&] {
             int state = 0;
             return DevLink().NetFileGetAlarmState(id, 0, &state) == 0 && state == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.write(), 0) << strerror(errno);
        const auto change = m_recorder.NextChange(id);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->channel, 0);
        EXPECT_EQ(change->type, c.changeType);
        EXPECT_EQ(change->data, c.changeData);
        EXPECT_TRUE(c.readBack());
    }
    // A refused value is not stored and announces nothing.
    errno = 0;
    EXPECT_EQ(DevLink().SetFrameRate(id, 0, 500, 1), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_FALSE(m_recorder.NextChange(id, 300ms));
    EXPECT_TRUE(cases[0].readBack());
}

TEST_F(DevLinkInLab, CapturedLoginsCarryNoPassword)
{
    if (!PacketCapture::Available())
        GTEST_SKIP() << "tcpdump is not installed (scripts/setup.sh)";
    StartCameras();
    const std::string path = m_dir.filePath(QStringLiteral("login.pcap")).toStdString();
    ASSERT_TRUE(m_capture.Start("eth1", "tcp port " + std::to_string(kServicePort), path)) << m_capture.Error();
    const int wrong = Logon(m_camera, kWrongPassword);
    ASSERT_TRUE(m_recorder.WaitFor(wrong, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_FAILED, 5s));
    const int id = LogonAndWait(m_camera);
    ASSERT_GE(id, 1);
    ASSERT_EQ(DevLink().SetFrameRate(id, 0, 9, 0), 0);
    ASSERT_TRUE(m_recorder.NextChange(id));
    ASSERT_EQ(DevLink().Logoff(id), 0);
    std::this_thread::sleep_for(300ms); // the last segments reach the capture
    m_capture.Stop();

    CapturedPackets captured;
    ASSERT_TRUE(PacketCapture::Read(path, &captured)) << m_capture.Log();
    std::printf("capture of two logins: %zu packets, %zu bytes; tcpdump: %s\n", captured.packets, captured.bytes.size(),
                m_capture.Log().c_str());
    // The capture is real: both logins' Hello (with the user name in it)
    // and Proof, the device's answers, the write and its change event.
    EXPECT_TRUE(captured.Contains(Header(1, 0x0001)));
    EXPECT_TRUE(captured.Contains(BuildSettings::kDefaultUserName));
    EXPECT_TRUE(captured.Contains(Header(1, 0x0002)));
    EXPECT_TRUE(captured.Contains(Header(2, 0x0002)));
    EXPECT_TRUE(captured.Contains(Header(1, 0x0202)));
    EXPECT_TRUE(captured.Contains(Header(3, 0x0301)));
    EXPECT_FALSE(captured.Contains(kPassword));
    EXPECT_FALSE(captured.Contains(kWrongPassword));
}
