// Shared by the upgrade benchmarks: simulated devices with their media side
// on loopback or on a lab link (a veth pair between two network namespaces
// made and removed here, with no route anywhere else, shaped by tc), the
// library's upgrade of every device at once, and a plain TCP transfer of
// the same file to the same addresses for comparison.
#pragma once

#include "devices/DevLinkSdk.h"
#include "sim/media/FirmwareMaker.h"
#include "sim/media/MediaServer.h"
#include "sim/session/SessionServer.h"
#include "sim/devsim/SimNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace UpgradeBench {

using Clock = std::chrono::steady_clock;

// g_mutex guards g_results, and g_cv wakes UpgradeAll whenever OnDone adds a result. Both are
// shared by every upgrade in a round.
inline std::mutex g_mutex;
inline std::condition_variable g_cv;
inline std::vector<int> g_results;

// This is the completion callback given to Upgrade_V4. It ignores its first argument, appends the
// result code under the lock and notifies, so UpgradeAll can count one entry per started upgrade.
inline void OnDone(int, int result)
{
    std::lock_guard lock(g_mutex);
    g_results.push_back(result);
    g_cv.notify_all();
}

// Where the devices are: loopback, or the device side of the lab link.
struct Link {
    std::string prefix = "127.0.2."; // device i is prefix + (11 + i)
    std::string deviceNs;            // empty: the current namespace
    std::string clientNs;
    std::string veth;

    std::string Address(int i) const { return prefix + std::to_string(11 + i); }
    // Every device-side listener (session server, media server, PlainTcp sinks) comes from here,
    // so in lab mode they all live in the device namespace.
    int DeviceSocket() const { return SimNamespace::CreateSocket(deviceNs, AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
};
inline Link g_link;

// Builds a null-terminated argv whose pointers stay valid while args lives, which covers the whole
// call. Returns true only on exit status 0.
inline bool Run(std::vector<std::string> args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return SimNamespace::Run({}, argv.data()) == 0;
}

// Skips empty names, so on loopback it does nothing. Deleting a namespace also removes the veth
// end inside it.
inline void RemoveLab()
{
    for (const std::string& ns : {g_link.deviceNs, g_link.clientNs})
        if (!ns.empty())
            Run({"ip", "netns", "del", ns});
}

// Two namespaces joined by a veth pair, shaped to the rate; this thread (and
// every thread it starts from now on) moves to the client side.
inline bool MakeLab(const std::string& rate, int count)
{
    // Names and subnet come from the pid so parallel runs differ. For example, pid 12345 gives
    // 12345 % 200 + 20 = 165, so the prefix is 10.213.165.
    const std::string tag = "qmupg" + std::to_string(getpid());
    const int net = getpid() % 200 + 20;
    g_link.prefix = "10.213." + std::to_string(net) + ".";
    g_link.deviceNs = tag + "d";
    g_link.clientNs = tag + "c";
    const std::string& d = g_link.deviceNs;
    const std::string& c = g_link.clientNs;
    // Registered before any command runs, so a partly built lab is still removed at exit.
    std::atexit(RemoveLab);
    // The && chain stops at the first failing command and leaves ok false. Every later step is
    // guarded by ok as well.
    bool ok = Run({"ip", "netns", "add", d}) && Run({"ip", "netns", "add", c}) &&
              Run({"ip", "-n", d, "link", "add", "qmd", "type", "veth", "peer", "name", "qmc", "netns", c}) &&
              Run({"ip", "-n", d, "link", "set", "lo", "up"}) && Run({"ip", "-n", c, "link", "set", "lo", "up"}) &&
              Run({"ip", "-n", c, "addr", "add", g_link.prefix + "2/24", "dev", "qmc"});
    // Device addresses start at .11. The client holds .2, so the two never clash within the /24.
    for (int i = 0; ok && i < count; ++i)
        ok = Run({"ip", "-n", d, "addr", "add", g_link.Address(i) + "/24", "dev", "qmd"});
    ok = ok && Run({"ip", "-n", d, "link", "set", "qmd", "up"}) && Run({"ip", "-n", c, "link", "set", "qmc", "up"});
    // A tbf qdisc goes on both veth ends, so traffic in each direction is limited to the rate.
    for (const auto& [ns, dev] : {std::pair{d, std::string("qmd")}, {c, std::string("qmc")}})
        ok = ok && Run({"tc", "-n", ns, "qdisc", "add", "dev", dev, "root", "tbf", "rate", rate, "burst", "1mb",
                        "latency", "50ms"});
    // setns affects only the calling thread. The fd is closed whether or not setns succeeded.
    const int fd = open(("/run/netns/" + c).c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    // This overrides the "lo" value main set earlier with the lab's /24. It runs even when ok is
    // false.
    setenv("QUELLMARK_CONFINE", (g_link.prefix + "0/24").c_str(), 1);
    return ok;
}

inline std::string Address(int i)
{
    return g_link.Address(i);
}

// The shared_ptrs in devices keep each device alive as long as the Lab.
struct Lab {
    SessionServer sessions;
    MediaServer media;
    std::vector<std::shared_ptr<SessionDevice>> devices;
};

// Both servers are started before devices are added. Each device pairs a session part with a media
// extension that reads its version as "V1"/"P1". The socket factories read g_link when called, so
// they follow the link MakeLab set.
inline void AddDevices(Lab& lab, int count)
{
    lab.sessions.Start();
    lab.media.Start();
    for (int i = 0; i < count; ++i) {
        SessionIdentity id;
        id.ip = Address(i);
        id.servicePort = 0;
        auto device = std::make_shared<SessionDevice>(id, *SessionProfile::Find("IPC-208"), "Admin", "1234");
        auto media =
            std::make_shared<MediaDevice>(208, FirmwareVersions{"V1", "P1"}, std::vector<SimDisk>{},
                                          std::vector<DigitalChannel>{}, MediaDeviceConfig{}, MediaDevice::Hooks{});
        device->SetExtension(media);
        lab.sessions.AddDevice(device, [] { return g_link.DeviceSocket(); });
        lab.media.AddDevice(media, id.ip, 0, [] { return g_link.DeviceSocket(); });
        lab.devices.push_back(device);
    }
}

// Seconds until every device took the file; 0 on failure.
inline double UpgradeAll(const std::vector<int>& ids, const std::string& path)
{
    {
        std::lock_guard lock(g_mutex);
        g_results.clear();
    }
    // The clock starts before the first Upgrade_V4, so issuing the requests is counted. If any
    // start fails, the function returns 0 at once.
    const auto start = Clock::now();
    for (int id : ids)
        if (DevLink().Upgrade_V4(id, path.c_str(), 2, &OnDone) != 0)
            return 0;
    std::unique_lock lock(g_mutex);
    // Waits up to five minutes for one result per id; the predicate is rechecked on every notify.
    // Any nonzero result code makes the round return 0.
    if (!g_cv.wait_for(lock, std::chrono::minutes(5), [&] { return g_results.size() == ids.size(); }))
        return 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return std::all_of(g_results.begin(), g_results.end(), [](int r) { return r == 0; }) ? seconds : 0;
}

// The same bytes over plain TCP: one sender and one sink thread a connection.
inline double PlainTcp(int count, const std::string& path, uint64_t size)
{
    // Each listener binds its device address with port 0. getsockname then reads back the port the
    // kernel chose.
    std::vector<int> listeners;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = g_link.DeviceSocket();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, Address(i).c_str(), &a.sin_addr);
        socklen_t length = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 1);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        listeners.push_back(fd);
        ports.push_back(ntohs(a.sin_port));
    }
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        // The sink reads until it has size bytes, or until recv reports end or an error.
        threads.emplace_back([fd = listeners[i], size] {
            const int c = accept(fd, nullptr, nullptr);
            std::vector<uint8_t> buffer(256 * 1024);
            uint64_t got = 0;
            while (got < size) {
                const ssize_t n = recv(c, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                got += static_cast<uint64_t>(n);
            }
            close(c);
        });
        // Connects from the calling thread's namespace, which is the client side after MakeLab.
        // Partial sends loop until the chunk is out. MSG_NOSIGNAL keeps a broken connection from
        // raising SIGPIPE, and shutdown gives the sink its end of stream.
        threads.emplace_back([i, port = ports[i], &path] {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, Address(i).c_str(), &a.sin_addr);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            FILE* file = std::fopen(path.c_str(), "rb");
            std::vector<uint8_t> buffer(256 * 1024);
            size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
                for (size_t off = 0; off < n;) {
                    const ssize_t sent = send(fd, buffer.data() + off, n - off, MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    off += static_cast<size_t>(sent);
                }
            std::fclose(file);
            shutdown(fd, SHUT_WR);
            close(fd);
        });
    }
    // The measured time runs from before any thread starts until all are joined, so accept and
    // connect are included. Capturing path by reference is fine because every thread is joined
    // here.
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int fd : listeners)
        close(fd);
    return seconds;
}

// Command line: [--lab [rate]] [--onvif] [devices] [megabytes].
struct Options {
    std::string rate;   // empty: loopback
    bool onvif = false; // simulated ONVIF cameras (devsim) instead of our devices
    int count = 16;
    uint64_t megabytes = 64;
};

inline Options ParseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    // The word after --lab is taken as the rate only if it does not start with '-' and does not
    // end in a digit. So "--lab 100mbit 8" gives rate 100mbit and 8 devices, while "--lab 8" gives
    // 1gbit and keeps 8 as the device count. The erase then drops --lab, plus the next word when
    // it was used as the rate.
    if (const auto lab = std::find(args.begin(), args.end(), "--lab"); lab != args.end()) {
        const auto next = lab + 1;
        options.rate =
            next != args.end() && (*next)[0] != '-' && !std::isdigit(static_cast<unsigned char>((*next).back()))
                ? *next
                : "1gbit";
        args.erase(lab, next != args.end() && *next == options.rate ? next + 1 : next);
    }
    if (const auto onvif = std::find(args.begin(), args.end(), "--onvif"); onvif != args.end()) {
        options.onvif = true;
        args.erase(onvif);
    }
    // A non-numeric count gives atoi 0, which is clamped to 1. The device count stays within
    // 1..64, and megabytes is at least 1.
    if (!args.empty())
        options.count = std::clamp(std::atoi(args[0].c_str()), 1, 64);
    if (args.size() > 1)
        options.megabytes = static_cast<uint64_t>(std::max(1, std::atoi(args[1].c_str())));
    return options;
}

// A package of the given size for model 208 that needs no restart.
inline bool WriteFirmware(const std::string& path, uint64_t megabytes)
{
    // The payload is the requested size minus the header, so the file is exactly megabytes MiB.
    // For example, 64 gives 67108864 bytes.
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Package;
    fields.flags = FirmwareHeader::kFlagNoRestart;
    fields.version = "V9.0.0";
    fields.deviceTypes = {208};
    std::string error;
    if (FirmwareMaker::WriteGenerated(path, fields, megabytes * 1024 * 1024 - FirmwareHeader::kSize, 3, error))
        return true;
    std::fprintf(stderr, "firmware: %s\n", error.c_str());
    return false;
}

// Logs in to every device and waits until all are logged in; empty when not.
inline std::vector<int> LogonAll(const Lab& lab)
{
    // Polls every 20 ms for up to 20 s until every Logon id reports DEVLINK_LOGON_OK. Timing out
    // returns empty, which main treats as failure.
    std::vector<int> ids;
    for (const auto& device : lab.devices)
        ids.push_back(
            DevLink().Logon("", device->Identity().ip.c_str(), "Admin", "1234", "", device->Identity().servicePort));
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (
        !std::all_of(ids.begin(), ids.end(), [](int id) { return DevLink().GetLogonStatus(id) == DEVLINK_LOGON_OK; })) {
        if (Clock::now() > until) {
            std::fprintf(stderr, "not every device logged in\n");
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ids;
}

} // namespace UpgradeBench
