// Session benchmark: the real libDevLinkSDK.so against simulated devices on
// loopback. Prints (1) the time until 100 devices logged in at once all
// report "logged in", and (2) the round-trip time of a parameter get and set
// against that of a plain TCP echo of the same size on the same link.
#include "sim/session/SessionServer.h"
#include "devices/DevLinkSdk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Guards g_loggedIn and g_failed, which the library's notice callback writes and LoginAll reads
// while it waits on g_cv.
std::mutex g_mutex;
std::condition_variable g_cv;
// Logon ids that reported success; a set, so a repeated success notice for the same id counts
// once.
std::set<int> g_loggedIn;
int g_failed = 0;

// The low 16 bits of message carry the notice kind and the high 16 the logon state; pending states
// are ignored, success adds the id, any other final state counts as a failure, and each final
// state wakes the waiter.
void OnMessage(int logonId, unsigned message, int, void*)
{
    if ((message & 0xFFFF) != DEVLINK_NOTIFY_LOGON_STATE || (message >> 16) == DEVLINK_LOGON_PENDING)
        return;
    std::lock_guard lock(g_mutex);
    if ((message >> 16) == DEVLINK_LOGON_OK)
        g_loggedIn.insert(logonId);
    else
        ++g_failed;
    g_cv.notify_all();
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median, mean, p99;
};

// Takes the samples by value so sorting leaves the caller's vector alone, and expects at least one
// sample; with 2000 samples the median is element 1000 and p99 element 1980.
Stats Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us)
        sum += v;
    return {us[us.size() / 2], sum / static_cast<double>(us.size()), us[us.size() * 99 / 100]};
}

// Logs in to every device at once; milliseconds until all are logged in.
double LoginAll(const std::vector<std::shared_ptr<SessionDevice>>& devices, std::vector<int>& ids)
{
    {
        std::lock_guard lock(g_mutex);
        g_loggedIn.clear();
        g_failed = 0;
    }
    // The clock starts before the first Logon, so the figure includes issuing every logon as well
    // as waiting for the notices.
    const auto start = Clock::now();
    for (const auto& d : devices)
        ids.push_back(DevLink().Logon("", d->Identity().ip.c_str(), "Admin", "1234", "", d->Identity().servicePort));
    std::unique_lock lock(g_mutex);
    // Ends when every device has reported success or failure, or after 60 s, whichever comes
    // first.
    const bool all =
        g_cv.wait_for(lock, std::chrono::seconds(60), [&] { return g_loggedIn.size() + g_failed >= devices.size(); });
    const double ms = Ms(Clock::now() - start);
    // Counts are printed only on a timeout or a failure; the elapsed time is returned either way.
    if (!all || g_failed)
        std::printf("  (%zu logged in, %d failed)\n", g_loggedIn.size(), g_failed);
    return ms;
}

// A plain TCP echo server on loopback; returns its port.
int StartEcho(std::atomic<bool>& stop)
{
    // sin_port stays zero from a{}, so bind lets the system choose a free port, which getsockname
    // then reads back.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    // Serves a single accepted connection; the loop ends when the client closes, as EchoRoundTrips
    // does, and stop is checked only between messages.
    std::thread([listener, &stop] {
        const int fd = accept(listener, nullptr, nullptr);
        const int on = 1;
        // No delay on both ends, so each small message leaves at once instead of waiting to be
        // coalesced, which would inflate the round trips.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[4096];
        ssize_t n;
        while (!stop && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            (void)!send(fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
        close(fd);
        close(listener);
    }).detach();
    return ntohs(a.sin_port);
}

// Round trips of `size`-byte messages through the echo server, in µs.
std::vector<double> EchoRoundTrips(int port, size_t size, int count)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> out(size, 'x'), in(size);
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        (void)!send(fd, out.data(), size, 0);
        size_t got = 0;
        // TCP may return the echo in pieces, so reading continues until all size bytes are back; a
        // closed or failed read ends the wait early.
        while (got < size) {
            const ssize_t n = recv(fd, in.data() + got, size - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        us.push_back(Ms(Clock::now() - start) * 1000);
    }
    close(fd);
    return us;
}

template <class Call> std::vector<double> CallRoundTrips(int count, Call call)
{
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        // A nonzero result is reported, but its time is still counted.
        if (call(i) != 0)
            std::printf("  call failed\n");
        us.push_back(Ms(Clock::now() - start) * 1000);
    }
    return us;
}

void Print(const char* name, const Stats& s, double echoMedian)
{
    std::printf("  %-6s median %7.1f us  mean %7.1f us  p99 %7.1f us  median/echo %5.2f\n", name, s.median, s.mean,
                s.p99, s.median / echoMedian);
}

} // namespace

int main(int argc, char** argv)
{
    // Optional arguments: the device count, then the number of calls per measurement.
    const int devicesWanted = argc > 1 ? std::atoi(argv[1]) : 100;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)) != 0)
        return 1;
    DevLink().Startup();
    // The callback is registered before any Logon so that no logon notice is missed.
    DevLink().SetNotifyFunctionEx(&OnMessage, nullptr, nullptr, nullptr);

    SessionServer server;
    server.Start();
    std::vector<std::shared_ptr<SessionDevice>> devices;
    for (int i = 0; i < devicesWanted; ++i) {
        SessionIdentity id;
        id.ip = "127.0.1." + std::to_string(1 + i % 250);
        id.servicePort = 0;
        devices.push_back(
            std::make_shared<SessionDevice>(id, *SessionProfile::Find(i % 2 ? "IPC-208" : "NVR-378"), "Admin", "1234"));
        server.AddDevice(devices.back());
    }

    std::printf("Logins: %d devices logged in at once (libDevLinkSDK.so, loopback)\n", devicesWanted);
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        std::vector<int> ids;
        rounds.push_back(LoginAll(devices, ids));
        std::printf("  round %d: all in state 0 after %.1f ms\n", round + 1, rounds.back());
        for (int id : ids)
            DevLink().Logoff(id);
    }
    // Three rounds sorted, so rounds[1] is the median.
    std::sort(rounds.begin(), rounds.end());
    std::printf("  median %.1f ms\n", rounds[1]);

    std::vector<int> one;
    // A fresh single login provides the logon id used for every get and set below.
    LoginAll({devices[0]}, one);
    const int id = one[0];
    std::atomic<bool> stop{false};
    const int echoPort = StartEcho(stop);
    // A get request is 28 bytes on the wire and its answer 24; a set 32 and 20.
    const Stats echo = Summarise(EchoRoundTrips(echoPort, 28, calls));
    int value = 0;
    const Stats get = Summarise(CallRoundTrips(calls, [&](int) { return DevLink().GetFrameRate(id, 0, &value, 0); }));
    const Stats set =
        Summarise(CallRoundTrips(calls, [&](int i) { return DevLink().SetFrameRate(id, 0, 5 + i % 20, 0); }));
    std::printf("Round trips: %d calls each, against a plain TCP echo of 28 bytes on loopback\n", calls);
    std::printf("  echo   median %7.1f us  mean %7.1f us  p99 %7.1f us\n", echo.median, echo.mean, echo.p99);
    Print("get", get, echo.median);
    Print("set", set, echo.median);
    stop = true;
    DevLink().Logoff(id);
    return 0;
}
