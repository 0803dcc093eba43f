// What the discovery benchmarks share: a fleet in devsim (loopback, or a
// lab of the benchmark's own as root), the real library with the registry,
// and clocks.
#pragma once

#include "DevsimRunner.h"
#include "ProcessRunner.h"
#include "devices/LanProbeSdk.h"
#include "discovery/DiscoveryEngine.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace DiscoveryBench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// devsim opens a few sockets per device: ten thousand devices need more
// descriptors than the usual limit. Raised for this process and the devsim
// it starts (as root to kOpenFiles, else as far as the hard limit allows).
inline void RaiseOpenFileLimit()
{
    constexpr rlim_t kOpenFiles = 65536;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit wanted{kOpenFiles, std::max(kOpenFiles, limit.rlim_max)};
    if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// How many of the wanted devices one devsim can play within this process's
// descriptor limit (three sockets a device, and some to spare); says so when
// that is fewer.
inline int DevicesWithinFileLimit(int wanted)
{
    constexpr rlim_t kFilesPerDevice = 3;
    constexpr rlim_t kSpareFiles = 1024;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t room = limit.rlim_cur > kSpareFiles ? (limit.rlim_cur - kSpareFiles) / kFilesPerDevice : 0;
    if (room >= static_cast<rlim_t>(wanted))
        return wanted;
    std::printf("note: %d devices instead of %d: the descriptor limit here (%llu) is too low for more\n",
                static_cast<int>(room), wanted, static_cast<unsigned long long>(limit.rlim_cur));
    return static_cast<int>(room);
}

inline int RegistryCount()
{
    int count = 0;
    DiscoveryEngine::Instance().GetDeviceCount(&count);
    return count;
}

inline std::vector<DeviceRecord> Registry()
{
    int count = RegistryCount();
    std::vector<DeviceRecord> records(static_cast<size_t>(count));
    const int copied = count ? DiscoveryEngine::Instance().CopyDevices(records.data(), count) : 0;
    records.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return records;
}

// Waits until the predicate holds; false after the timeout.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 2)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

inline void StartLibrary()
{
    static bool loaded = LoadLanProbe(QStringLiteral(QM_BIN_DIR));
    if (!loaded) {
        std::fprintf(stderr, "cannot load libLanProbe.so\n");
        std::exit(1);
    }
    DiscoveryEngine::Instance().ResetForTest();
    if (LanProbe().Closeup)
        LanProbe().Closeup();
    if (LanProbe().Startup() == 0) {
        std::fprintf(stderr, "LanProbe_Startup failed\n");
        std::exit(1);
    }
    LanProbe().SetCommonNotify(LANPROBE_NOTIFY_DEVICE, &DiscoveryEngine::OnDeviceFound);
}

// A lab of this process's own; the main thread moves into its app
// namespace (the library's threads start there too).
class Lab {
public:
    explicit Lab(int devices) : m_prefix("qmb" + std::to_string(getpid()))
    {
        setenv("QMLAB_PREFIX", m_prefix.c_str(), 1);
        m_up = Run({"up", std::to_string(devices)}) == 0;
        std::string text;
        if (m_up && Run({"devices"}, &text) == 0) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                m_lines.push_back(line);
        }
    }
    ~Lab()
    {
        Leave();
        if (m_up)
            Run({"down"});
    }
    static bool Available() { return geteuid() == 0 && Run({"check"}) == 0; }
    bool Up() const { return m_up && !m_lines.empty(); }

    // Fleet entries: netns, interface, ip, mask, gateway, mac per line.
    std::string Entry(size_t i, const std::string& extra = {}) const
    {
        return R"({"netns":")" + Field(i, 0) + R"(","interface":")" + Field(i, 1) + R"(","ip":")" + Field(i, 2) +
               R"(","mask":")" + Field(i, 3) + R"(","gateway":")" + Field(i, 4) + R"(","mac":")" + Field(i, 5) + "\"" +
               (extra.empty() ? "" : "," + extra) + "}";
    }
    size_t Size() const { return m_lines.size(); }
    // Field f of device i: 0 netns, 1 interface, 2 ip, 3 mask, 4 gateway, 5 mac.
    std::string Field(size_t i, int f) const
    {
        std::istringstream fields(m_lines.at(i));
        std::string field;
        for (int k = 0; k <= f; ++k)
            std::getline(fields, field, '\t');
        return field;
    }
    std::string Namespace(const char* role) const { return m_prefix + "-" + role; }

    void Enter()
    {
        m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int app = open(("/run/netns/" + Namespace("app")).c_str(), O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || app < 0 || setns(app, CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "cannot enter the lab\n");
            std::exit(1);
        }
        close(app);
        setenv("QUELLMARK_CONFINE", kLabNetworks, 1);
    }
    void Leave()
    {
        setenv("QUELLMARK_CONFINE", "lo", 1);
        if (m_home >= 0) {
            setns(m_home, CLONE_NEWNET);
            close(m_home);
        }
        m_home = -1;
    }

private:
    static int Run(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        std::vector<std::string> command = {"bash", QM_SOURCE_DIR "/scripts/lab"};
        command.insert(command.end(), args.begin(), args.end());
        return ProcessRunner::Run(command, out);
    }

    std::string m_prefix;
    std::vector<std::string> m_lines;
    bool m_up = false;
    int m_home = -1;
};

// A lab of the benchmark's own as root (the program ends when it does not
// come up); none, for loopback, otherwise.
inline std::unique_ptr<Lab> LabIfAvailable(int devices)
{
    if (!Lab::Available())
        return nullptr;
    auto lab = std::make_unique<Lab>(devices);
    if (!lab->Up()) {
        std::fprintf(stderr, "lab did not come up\n");
        std::exit(1);
    }
    return lab;
}

// With "--lab" among the arguments (it is taken out of them), a lab of the
// benchmark's own (the program ends when this machine has none); without
// it, none: the benchmark runs on loopback.
inline std::unique_ptr<Lab> LabIfAsked(std::vector<std::string>& args, int devices)
{
    if (std::erase(args, "--lab") == 0)
        return nullptr;
    if (!Lab::Available()) {
        std::fprintf(stderr, "no network lab here (needs root and network namespaces)\n");
        std::exit(1);
    }
    return LabIfAvailable(devices);
}

// devsim's arguments for the lab or loopback.
inline std::vector<std::string> DevsimArgs(const Lab* lab)
{
    return lab ? std::vector<std::string>{"--lab"} : std::vector<std::string>{};
}

inline std::string Fleet(const std::vector<std::string>& entries, const std::string& options = "{}")
{
    std::string list;
    for (const std::string& e : entries)
        list += (list.empty() ? "" : ",\n") + e;
    return R"({"options":)" + options + R"(,"devices":[)" + list + "]}";
}

// n loopback devices on 127.<base>.x.y.
inline std::vector<std::string> LoopbackEntries(int n, int base, const std::string& extra = {})
{
    std::vector<std::string> entries;
    for (int i = 0; i < n; ++i) {
        char mac[32], ip[32];
        std::snprintf(mac, sizeof mac, "02:51:4D:%02X:%02X:%02X", base & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        std::snprintf(ip, sizeof ip, "127.%d.%d.%d", base, i / 250, i % 250 + 1);
        entries.push_back(R"({"mac":")" + std::string(mac) + R"(","ip":")" + ip + R"(","mask":"255.0.0.0")" +
                          (extra.empty() ? "" : "," + extra) + "}");
    }
    return entries;
}

} // namespace DiscoveryBench
