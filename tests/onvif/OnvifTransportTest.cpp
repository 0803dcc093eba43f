// The client's transport and login rules against a scripted HTTP peer on
// loopback: what a real camera rarely does but must not break us (Basic
// only, huge or endless replies, stale digest nonces, a wrong service
// address), and what we must never send.
#include "onvif/OnvifDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers each request with what the script returns for it (a whole HTTP
// response), one request per connection, and keeps the requests.
class ScriptedPeer {
public:
    using Script = std::function<std::string(const std::string& request, int index)>;

    // Binds a listening socket to loopback with port 0 (the value-initialised address leaves
    // sin_port zero), so the kernel picks a free port, and starts the serving thread only after
    // m_port is known.
    explicit ScriptedPeer(Script script) : m_script(std::move(script))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        // Reads back the port the kernel chose, since bind was given none.
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The serving thread uses m_listener and m_script, so it is started last, once both are
        // set.
        m_thread = std::thread([this] { Serve(); });
    }
    // The thread is joined before the listener is closed because Serve polls that descriptor;
    // Serve rechecks m_stop every 50 ms, but a script that is sleeping (the silent case sleeps
    // 2500 ms) holds up the join until it returns.
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    std::string Url() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Port() const { return m_port; }
    // Returns a copy under the lock because the serving thread may be appending at the same
    // moment.
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Handles one connection at a time: read one request, record it, ask the script, send the
    // whole reply, then close. A client that needs several exchanges therefore sees them strictly
    // in order, and each request's index is its position in m_requests.
    void Serve()
    {
        while (!m_stop) {
            pollfd fd{m_listener, POLLIN, 0};
            // The 50 ms timeout lets the loop notice m_stop even when no client ever connects.
            if (poll(&fd, 1, 50) <= 0)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const std::string request = ReadRequest(client);
            // The index is taken under the same lock as the push, so the first request gets 0, the
            // second 1, and so on, matching Requests().
            int index = 0;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                index = static_cast<int>(m_requests.size()) - 1;
            }
            // The script runs outside the lock, so a script that sleeps does not block Requests()
            // on the test thread.
            const std::string response = m_script(request, index);
            // Loops because send may take only part of a large reply (the three-megabyte case);
            // MSG_NOSIGNAL turns a client that has already closed into an error return instead of
            // SIGPIPE, which ends the loop.
            for (std::size_t sent = 0; sent < response.size() && !m_stop;) {
                const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            close(client);
        }
    }
    // Collects bytes until the header block is complete and the body named by Content-Length has
    // arrived. With headers ending at offset 200 and "Content-Length: 300", it waits for 200 + 4 +
    // 300 = 504 bytes. It returns whatever it has if the client closes or m_stop is set.
    std::string ReadRequest(int client)
    {
        std::string text;
        char buffer[4096];
        while (!m_stop) {
            const std::size_t end = text.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = text.find("Content-Length: ");
                // The header name is matched exactly, case and space included (16 characters);
                // stoul reads the digits after it and stops at the "\r". With no such header, the
                // body is taken as empty.
                const std::size_t body = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
                if (text.size() >= end + 4 + body)
                    break;
            }
            pollfd fd{client, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    // Shared between the test thread, which sets it in the destructor, and the serving thread,
    // which polls it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_requests only; m_script is called without it.
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// Builds a complete reply whose Content-Length always matches the body. Each extra header passed
// in must end in "\r\n", because only the single blank line that ends the header block follows it.
std::string Http(int status, const std::string& body, const std::string& headers = {})
{
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/soap+xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// Declares the SOAP 1.2 envelope with the tds, tt and trt prefixes, so content passed in may use
// those prefixes without declaring them.
std::string Soap(const std::string& content)
{
    return R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
           R"(xmlns:tds="http://www.onvif.org/ver10/device/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema" )"
           R"(xmlns:trt="http://www.onvif.org/ver10/media/wsdl"><s:Body>)" +
           content + "</s:Body></s:Envelope>";
}

// The operation, from the SOAP action in the Content-Type.
std::string Operation(const std::string& request)
{
    // Matches "/Name" followed by a closing quote, that is, the end of the action URI. For
    // example, "/GetServices\"" does not match an action ending in GetServiceCapabilities. Any
    // other operation yields an empty string.
    for (const char* name : {"GetSystemDateAndTime", "GetServices", "GetDeviceInformation", "GetProfiles"})
        if (request.find("/" + std::string(name) + "\"") != std::string::npos)
            return name;
    return {};
}

// A well-behaved device for the calls Connect makes, with its media service
// reported at `mediaXaddr`.
std::string Camera(const std::string& request, const std::string& mediaXaddr)
{
    // Operations not listed below fall through to a 500 reply with an empty body.
    const std::string operation = Operation(request);
    if (operation == "GetSystemDateAndTime")
        return Http(200, Soap("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual"
                              "</tt:DateTimeType></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>"));
    // Reports exactly one service, the media namespace at the given address, so the rewrite test
    // can check the single entry.
    if (operation == "GetServices")
        return Http(200, Soap("<tds:GetServicesResponse><tds:Service><tds:Namespace>http://www.onvif.org/ver10/media/"
                              "wsdl</tds:Namespace><tds:XAddr>" +
                              mediaXaddr + "</tds:XAddr></tds:Service></tds:GetServicesResponse>"));
    if (operation == "GetDeviceInformation")
        return Http(200, Soap("<tds:GetDeviceInformationResponse><tds:Model>M</tds:Model>"
                              "</tds:GetDeviceInformationResponse>"));
    if (operation == "GetProfiles")
        return Http(200, Soap(R"(<trt:GetProfilesResponse><trt:Profiles token="p1"/></trt:GetProfilesResponse>)"));
    return Http(500, "");
}

// Every device logs in as admin with password "pw", the string the Basic test searches for. The
// silent case sleeps 2500 ms, longer than either timeout value set here.
std::unique_ptr<OnvifDevice> Device(const ScriptedPeer& peer)
{
    auto device = std::make_unique<OnvifDevice>(peer.Url(), "admin", "pw");
    device->SetTimeouts(1000, 1500);
    return device;
}

// Scans the raw request text, so it catches the header whichever request carried it.
bool SentBasic(const std::vector<std::string>& requests)
{
    for (const std::string& request : requests)
        if (request.find("Authorization: Basic") != std::string::npos)
            return true;
    return false;
}

// Every reply is a 401 that offers only Basic. Connect must give up with NotSupported and name
// Basic in its reason, and the password text must not appear in any request sent, encoded or not.
TEST(OnvifTransport, ABasicOnlyDeviceNeverGetsThePassword)
{
    ScriptedPeer peer(
        [](const std::string&, int) { return Http(401, "", "WWW-Authenticate: Basic realm=\"cam\"\r\n"); });
    const OnvifStatus status = Device(peer)->Connect();
    EXPECT_EQ(status.error, OnvifError::NotSupported);
    EXPECT_NE(status.reason.find("Basic"), std::string::npos);
    EXPECT_FALSE(SentBasic(peer.Requests()));
    for (const std::string& request : peer.Requests())
        EXPECT_EQ(request.find("pw"), std::string::npos);
}

// Three stages keyed on the request text: no Digest header gets the first challenge, an answer
// that uses nonce "first" gets a stale=true challenge with nonce "second", and only an answer with
// the new nonce reaches the camera script. Connect succeeding shows that the client retried with
// the new nonce rather than reporting a wrong login.
TEST(OnvifTransport, AStaleNonceIsAnsweredAgainWithTheNewOne)
{
    ScriptedPeer peer([](const std::string& request, int) {
        const bool answered = request.find("Authorization: Digest") != std::string::npos;
        if (!answered)
            return Http(401, "", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"first\", qop=\"auth\"\r\n");
        if (request.find("nonce=\"first\"") != std::string::npos)
            return Http(401, "",
                        "WWW-Authenticate: Digest realm=\"cam\", nonce=\"second\", qop=\"auth\", stale=true\r\n");
        return Camera(request, "http://10.9.9.9:81/onvif/media");
    });
    auto device = Device(peer);
    const OnvifStatus status = device->Connect();
    ASSERT_TRUE(status.Ok()) << status.Words();
    EXPECT_TRUE(device->UsesDigest());
    EXPECT_FALSE(SentBasic(peer.Requests()));
}

// Each reply carries a different nonce ("n0", "n1", "n2", ...) and is marked stale. The client
// must stop after at most three requests and call it a wrong login rather than retrying without
// end.
TEST(OnvifTransport, ADeviceThatCallsEveryNonceStaleIsAWrongLoginNotALoop)
{
    ScriptedPeer peer([](const std::string&, int index) {
        return Http(401, "",
                    "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n" + std::to_string(index) + "\", stale=true\r\n");
    });
    EXPECT_EQ(Device(peer)->Connect().error, OnvifError::WrongLogin);
    EXPECT_LE(peer.Requests().size(), 3u);
}

// A device two hours ahead that wants a signed request even for its clock:
// only its Date header tells the time.
std::string LoginForEverything(const std::string& request)
{
    // The device clock runs 7200 s (two hours) ahead of the host.
    const std::time_t deviceNow = std::time(nullptr) + 7200;
    std::tm utc{};
    gmtime_r(&deviceNow, &utc);
    char date[64];
    // The format string includes the header's trailing "\r\n" because the result is passed to Http
    // as an extra header.
    std::strftime(date, sizeof date, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &utc);
    // "Created>" matches the end of the WS-Security Created opening tag whatever its prefix; the
    // timestamp after it is parsed as UTC to the second.
    const std::size_t at = request.find("Created>");
    std::tm created{};
    // A request counts as signed in time only if it has a Created element within 30 s of the
    // device clock. A client signing with host time would be 7200 s off and refused.
    const bool signedInTime = at != std::string::npos &&
                              strptime(request.c_str() + at + 8, "%Y-%m-%dT%H:%M:%S", &created) &&
                              std::abs(static_cast<long>(timegm(&created) - deviceNow)) < 30;
    // A refused request still carries the Date header; that header is the only source of the
    // device time available to the client.
    if (!signedInTime)
        return Http(400,
                    Soap("<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>ter:NotAuthorized</s:Value>"
                         "</s:Subcode></s:Code></s:Fault>"),
                    date);
    return Camera(request, "http://127.0.0.1:1/onvif/media");
}

TEST(OnvifTransport, ADeviceThatWantsALoginForItsClockIsTimedByItsDateHeader)
{
    ScriptedPeer peer([](const std::string& request, int) { return LoginForEverything(request); });
    auto device = Device(peer);
    const OnvifStatus status = device->Connect();
    ASSERT_TRUE(status.Ok()) << status.Words();
    // The offset count is divided by 1000 to compare in seconds. It must come out at 7200 s within
    // 5 s, learnt from the Date header alone.
    EXPECT_NEAR(device->ClockOffset().count() / 1000.0, 7200, 5);
}

// The device reports its media service at an address the test cannot reach. The client must keep
// only the path and put it under the host and port it actually connected to.
TEST(OnvifTransport, ServiceAddressesAreRewrittenToWhereTheDeviceWasReached)
{
    ScriptedPeer peer(
        [](const std::string& request, int) { return Camera(request, "http://10.9.9.9:81/onvif/media"); });
    auto device = Device(peer);
    ASSERT_TRUE(device->Connect().Ok());
    ASSERT_EQ(device->Services().size(), 1u);
    EXPECT_EQ(device->Services()[0].xaddr, "http://" + peer.Url() + "/onvif/media");
    std::vector<OnvifProfile> profiles;
    ASSERT_TRUE(device->GetProfiles(&profiles).Ok());
    EXPECT_EQ(profiles.at(0).token, "p1");
    // The last request is GetProfiles, and it must have been posted to the reported path on the
    // peer.
    EXPECT_NE(peer.Requests().back().find("POST /onvif/media "), std::string::npos);
}

TEST(OnvifTransport, OversizedSilentAndMalformedRepliesBecomeWords)
{
    struct Case {
        const char* name;
        std::function<std::string()> reply;
        OnvifError error;
    };
    // Each case gets its own peer and device. The silent case sleeps 2500 ms and then returns
    // nothing, so the peer closes without replying after the client has waited longer than its
    // timeouts.
    const Case cases[] = {
        {"three megabytes", [] { return Http(200, Soap(std::string(3 * 1024 * 1024, 'x'))); },
         OnvifError::NotUnderstood},
        {"silence",
         [] {
             std::this_thread::sleep_for(std::chrono::milliseconds(2500));
             return std::string();
         },
         OnvifError::TimedOut},
        {"html", [] { return Http(200, "<html><body>login</body></html>"); }, OnvifError::NotUnderstood},
        {"not found", [] { return Http(404, "no"); }, OnvifError::NotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda captures c by reference. This holds only because the peer, and its thread, is
        // destroyed at the end of each iteration, before c moves on.
        ScriptedPeer peer([&](const std::string&, int) { return c.reply(); });
        const OnvifStatus status = Device(peer)->Connect();
        EXPECT_EQ(status.error, c.error) << status.Words();
    }
}

} // namespace
