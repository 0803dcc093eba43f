// What crosses the wire during a login: everything between the library and
// a simulated device passes through a recording relay, and the password is
// nowhere in it.
#include "devlink/DevLinkLab.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace DevLinkLab;

namespace {

// Relays one TCP connection from a loopback port to the device and keeps a
// copy of every byte in both directions.
class RecordingRelay {
public:
    explicit RecordingRelay(int devicePort) : m_devicePort(devicePort)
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
                    open = n > 0 && send(fds[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
                    if (n > 0)
                        m_seen.append(buffer, static_cast<size_t>(n));
                }
            }
        }
        close(device);
        close(client);
    }

    int m_devicePort;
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
