// What crosses the wire: everything between the library and a simulated
// device passes through a recording relay. The password is nowhere in it,
// and an answer the relay changes so that it no longer fits its type ends
// the connection.
#include "devlink/DevLinkLab.h"
#include "devlink/proto/FrameParser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace DevLinkLab;

namespace {

// Relays one TCP connection from a loopback port to the device and keeps a
// copy of every byte in both directions. With an edit, the device's frames
// pass through it on their way to the client.
class RecordingRelay {
public:
    using Edit = std::function<void(SessionFrame&)>;

    explicit RecordingRelay(int devicePort, Edit edit = {}) : m_devicePort(devicePort), m_edit(std::move(edit))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listener, 1);
        socklen_t length = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~RecordingRelay()
    {
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    int Port() const { return m_port; }
    // Waits until the relay finished and returns what it saw.
    std::string Seen()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_seen;
    }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    void Run()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        const int device = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(m_devicePort);
        if (connect(device, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
            char buffer[4096];
            for (bool open = true; open && poll(fds, 2, 5000) > 0;) {
                for (int i = 0; i < 2 && open; ++i) {
                    if (!fds[i].revents)
                        continue;
                    const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    m_seen.append(buffer, static_cast<size_t>(n));
                    const std::string out =
                        i == 1 && m_edit ? Edited(buffer, static_cast<size_t>(n)) : std::string(buffer, size_t(n));
                    open = send(fds[1 - i].fd, out.data(), out.size(), MSG_NOSIGNAL) == ssize_t(out.size());
                }
            }
        }
        close(device);
        close(client);
    }

    // The complete frames among the device's bytes, each after the edit.
    std::string Edited(const char* data, size_t size)
    {
        m_fromDevice.Feed(reinterpret_cast<const uint8_t*>(data), size);
        std::string out;
        SessionFrame frame;
        while (m_fromDevice.Next(frame) == FrameParser::Result::Frame) {
            m_edit(frame);
            const auto bytes = EncodeFrame(frame.kind, frame.type, frame.seq, frame.payload);
            out.append(bytes.begin(), bytes.end());
        }
        return out;
    }

    int m_devicePort;
    Edit m_edit;
    FrameParser m_fromDevice;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_seen;
};

} // namespace

TEST(DevLinkWire, PasswordNeverCrossesTheWire)
{
    LoadLibrary();
    const std::string password = "Tr1cky-Pa55word";
    SessionServer server;
    ASSERT_TRUE(server.Start());
    SessionIdentity id;
    id.ip = "127.0.0.1";
    id.servicePort = 0;
    auto device = std::make_shared<SessionDevice>(id, *SessionProfile::Find("IPC-90"), "Admin", password);
    ASSERT_TRUE(server.AddDevice(device));
    RecordingRelay relay(device->Identity().servicePort);

    const int logon = DevLink().Logon("", "127.0.0.1", "Admin", password.c_str(), "", relay.Port());
    ASSERT_TRUE(Recorder::Instance().WaitFor(logon, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
    int rate = 0;
    EXPECT_EQ(DevLink().GetFrameRate(logon, 0, &rate, 0), 0);
    DevLink().Logoff(logon);
    const std::string seen = relay.Seen();

    EXPECT_NE(seen.find("Admin"), std::string::npos); // the relay did see the login
    EXPECT_EQ(seen.find(password), std::string::npos);
    std::string reversed(password.rbegin(), password.rend());
    EXPECT_EQ(seen.find(reversed), std::string::npos);
    EXPECT_EQ(seen.find("Pa55"), std::string::npos);
}

// One byte more in an answer whose size its type fixes (an empty answer, the
// network record, a refusal) is a breach: the call fails with EPROTO and the
// library ends the connection, as the device does with such a request. A
// parameter value of the wrong size fails only its call.
TEST(DevLinkWire, AnAnswerWithBytesLeftOverEndsTheConnection)
{
    LoadLibrary();
    SessionServer server;
    ASSERT_TRUE(server.Start());
    SessionIdentity id;
    id.ip = "127.0.0.1";
    id.servicePort = 0;
    auto device = std::make_shared<SessionDevice>(id, *SessionProfile::Find("IPC-90"), "Admin", kPassword);
    ASSERT_TRUE(server.AddDevice(device));
    DevLinkLanParam lan{};
    int rate = 0;
    const struct {
        const char* name;
        SessionProtocol::Msg type;
        std::function<int(int logon)> call; // nullptr: the keep-alive's answer
        bool ends;                          // false: only the call fails
    } cases[] = {
        {"GetLan", SessionProtocol::Msg::GetLan, [&](int logon) { return DevLink().GetLanParam(logon, 0, &lan); },
         true},
        {"SetTime", SessionProtocol::Msg::SetTime,
         [](int logon) { return DevLink().SetTime(logon, 2030, 1, 2, 3, 4, 5); }, true},
        {"SetParam", SessionProtocol::Msg::SetParam, [](int logon) { return DevLink().SetFrameRate(logon, 0, 20, 0); },
         true},
        // IPC-90 has no third stream: a refusal, which carries no body.
        {"GetParam refused", SessionProtocol::Msg::GetParam,
         [&](int logon) { return DevLink().GetFrameRate(logon, 0, &rate, 4); }, true},
        {"Ping", SessionProtocol::Msg::Ping, nullptr, true},
        // A value is sized by its parameter, which the call knows.
        {"GetParam value", SessionProtocol::Msg::GetParam,
         [&](int logon) { return DevLink().GetFrameRate(logon, 0, &rate, 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRelay relay(device->Identity().servicePort, [&](SessionFrame& frame) {
            if (frame.kind == SessionProtocol::Kind::Response && frame.type == static_cast<uint16_t>(c.type))
                frame.payload.push_back(0);
        });
        const int logon = DevLink().Logon("", "127.0.0.1", "Admin", kPassword, "", relay.Port());
        ASSERT_TRUE(Recorder::Instance().WaitFor(logon, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s));
        if (c.call) {
            errno = 0;
            EXPECT_EQ(c.call(logon), -1);
            EXPECT_EQ(errno, EPROTO);
        }
        if (c.ends)
            EXPECT_TRUE(Recorder::Instance().WaitFor(logon, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 5s));
        else
            EXPECT_EQ(DevLink().GetLogonStatus(logon), DEVLINK_LOGON_OK);
        DevLink().Logoff(logon);
    }
}
