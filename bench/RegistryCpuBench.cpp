// The registry's processor time with 10 000 devices answering every search
// tick, over two purge periods: the whole process (library and registry)
// with devsim on loopback, and the registry alone fed the same answers.
#include "DiscoveryBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>

using namespace DiscoveryBench;

namespace {

constexpr int kWantedDevices = 10000;
// kWantedDevices, or as many as the descriptor limit here allows (main sets it).
int g_devices = kWantedDevices;
constexpr int kPeriodMs = 2 * DiscoveryEngine::kPurgeIntervalMs;

// Search ticks and purges as the engine's timers run them.
void RunTicks(const std::function<void()>& search)
{
    const auto start = Clock::now();
    int nextPurge = DiscoveryEngine::kPurgeIntervalMs;
    for (int at = 0; at < kPeriodMs; at += DiscoveryEngine::kSearchIntervalMs) {
        if (at >= nextPurge) {
            DiscoveryEngine::Instance().PurgeTick();
            nextPurge += DiscoveryEngine::kPurgeIntervalMs;
        }
        search();
        std::this_thread::sleep_until(start + std::chrono::milliseconds(at + DiscoveryEngine::kSearchIntervalMs));
    }
}

std::vector<DeviceSearchInfo> Answers()
{
    std::vector<DeviceSearchInfo> answers(kWantedDevices);
    for (int i = 0; i < kWantedDevices; ++i) {
        DeviceSearchInfo& info = answers[static_cast<size_t>(i)];
        std::snprintf(info.ip, sizeof info.ip, "127.82.%d.%d", (i / 250) & 0xFF, i % 250 + 1);
        std::snprintf(info.mac, sizeof info.mac, "02:51:4D:52:%02X:%02X", (i >> 8) & 0xFF, i & 0xFF);
        info.deviceType = 1;
    }
    return answers;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RaiseOpenFileLimit();
    setenv("QUELLMARK_CONFINE", "lo", 1);

    // The registry alone: each tick, every device's answer (the callback's
    // 1 ms yield is left out: it sleeps, it does not compute).
    const std::vector<DeviceSearchInfo> answers = Answers();
    DiscoveryEngine::Instance().ResetForTest();
    double cpu = CpuSeconds();
    RunTicks([&] {
        for (const DeviceSearchInfo& info : answers)
            DiscoveryEngine::Instance().AddAnswer(info);
    });
    cpu = CpuSeconds() - cpu;
    std::printf("registry alone, %d devices every %d ms: %.2f %% of one core (%.3f s over %d s); target <= 1 %%\n",
                kWantedDevices, DiscoveryEngine::kSearchIntervalMs, 100.0 * cpu / (kPeriodMs / 1000.0), cpu,
                kPeriodMs / 1000);

    // The whole path: devsim on loopback answers, the library receives and
    // delivers, the registry lists.
    g_devices = DevicesWithinFileLimit(kWantedDevices);
    QTemporaryDir dir;
    DevsimRunner sim;
    if (!sim.Start(dir.path().toStdString(), Fleet(LoopbackEntries(g_devices, 82)))) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    StartLibrary();
    DiscoveryEngine::Instance().ResetForTest();
    cpu = CpuSeconds();
    RunTicks([] { LanProbe().SeekServers(); });
    cpu = CpuSeconds() - cpu;
    std::printf("library and registry, %d loopback devices every %d ms: %.2f %% of one core (%.3f s over %d s); "
                "%d listed at the end\n",
                g_devices, DiscoveryEngine::kSearchIntervalMs, 100.0 * cpu / (kPeriodMs / 1000.0), cpu,
                kPeriodMs / 1000, RegistryCount());
    LanProbe().Closeup();
    return 0;
}
