// How fast the registry fills: time from a search tick until all 10 000
// simulated devices are listed (median of five), and completeness with 5 %
// of the answers lost over three search ticks. On loopback, or with --lab
// (root) in a lab of its own.
#include "BenchStats.h"
#include "DiscoveryBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <set>

using namespace DiscoveryBench;

namespace {

constexpr int kWantedDevices = 10000;
// kWantedDevices, or as many as the descriptor limit here allows (main sets it).
int g_devices = kWantedDevices;
constexpr int kRuns = 5;
constexpr int kTicks = 3;

std::vector<std::string> Entries(const Lab* lab, const std::string& extra)
{
    if (!lab)
        return LoopbackEntries(g_devices, 81, extra);
    std::vector<std::string> entries;
    for (size_t i = 0; i < lab->Size(); ++i)
        entries.push_back(lab->Entry(i, extra));
    return entries;
}

// In the lab a quarter of the devices sit behind the router: the search
// tick reaches them with the cross-segment range, as the search page sets it.
void SetRange(bool lab)
{
    CrossSegmentRange range{0, 1, 1, 73, 10, lab ? 255 : 1};
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
}

// From one search tick (broadcast and range) on an empty registry until
// every device is listed.
double TimeToAll()
{
    DiscoveryEngine::Instance().PurgeTick();
    const auto start = Clock::now();
    DiscoveryEngine::Instance().SearchTick();
    if (!WaitFor([] { return RegistryCount() >= g_devices; }, 30000))
        return -1;
    return MsSince(start);
}

// Distinct devices found after three search ticks (2 s apart) of a purged
// registry.
size_t FoundInThreeTicks()
{
    DiscoveryEngine::Instance().PurgeTick();
    std::set<std::string> seen;
    for (int tick = 0; tick < kTicks; ++tick) {
        DiscoveryEngine::Instance().SearchTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(DiscoveryEngine::kSearchIntervalMs));
    }
    for (const DeviceRecord& r : Registry())
        seen.insert(r.info.mac);
    return seen.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    RaiseOpenFileLimit();
    g_devices = DevicesWithinFileLimit(kWantedDevices);
    setenv("QUELLMARK_CONFINE", "lo", 1);
    QTemporaryDir dir;
    std::vector<std::string> options(argv + 1, argv + argc);
    const std::unique_ptr<Lab> lab = LabIfAsked(options, g_devices);
    const char* mode = lab ? "lab" : "loopback";
    const std::vector<std::string> args = DevsimArgs(lab.get());

    DevsimRunner sim;
    if (!sim.Start(dir.path().toStdString(), Fleet(Entries(lab.get(), {})), args)) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    if (lab)
        lab->Enter();
    StartLibrary();
    SetRange(lab != nullptr);
    // The first search after start warms caches (ARP, sockets); measured
    // are the three after it.
    TimeToAll();
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = TimeToAll();
        runs.push_back(ms < 0 ? 1e9 : ms);
    }
    std::printf("discovery %s: %d devices listed %.0f ms after a search tick (median of %d; best %.0f, worst %.0f "
                "ms); target: within the first search tick (%d ms)\n",
                mode, g_devices, Percentile(runs, 0.5), kRuns, Percentile(runs, 0), Percentile(runs, 1),
                DiscoveryEngine::kSearchIntervalMs);

    DiscoveryEngine::Instance().ResetForTest();
    sim.Stop();
    if (lab)
        lab->Leave();
    if (!sim.Start(dir.path().toStdString() + "", Fleet(Entries(lab.get(), {}), R"({"faults":{"loss":0.05}})"), args)) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    if (lab)
        lab->Enter();
    StartLibrary();
    SetRange(lab != nullptr);
    size_t found = 0, total = 0;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        found += FoundInThreeTicks();
        total += g_devices;
    }
    std::printf("discovery %s: 5%% answer loss, %d ticks: %.3f %% of %d devices found (%zu of %zu over %d rounds); "
                "target >= 99.9 %%\n",
                mode, kTicks, 100.0 * double(found) / double(total), g_devices, found, total, kRounds);
    DiscoveryEngine::Instance().ResetForTest();
    LanProbe().Closeup();
    return 0;
}
