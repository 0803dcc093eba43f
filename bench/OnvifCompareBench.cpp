// WS-Discovery side by side: 200 simulated ONVIF cameras on one lab
// segment, found by our library and by the npm package "onvif"
// (Discovery.probe) in the same run: time to the complete list and how
// many were found, per run and as the median of the runs. Needs root (the
// lab: the npm client multicasts out of whatever interface it is given, so
// it only ever runs inside the lab's app namespace) and npm; says why when
// it skips.
#include "BenchStats.h"
#include "DiscoveryBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace DiscoveryBench;

namespace {

constexpr int kCameras = 200;
constexpr int kTimeoutMs = 5000;
constexpr int kRuns = 5;

int Cameras()
{
    int n = 0;
    for (const DeviceRecord& r : Registry())
        n += r.info.deviceType == 19;
    return n;
}

// npm's client, installed from the npm registry into the build tree.
bool InstallClient(const std::string& folder, std::string* why)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QM_SOURCE_DIR "/bench/onvif/package.json", folder + "/package.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(QM_SOURCE_DIR "/bench/onvif/probe.js", folder + "/probe.js",
                               std::filesystem::copy_options::overwrite_existing);
    if (std::filesystem::exists(folder + "/node_modules/onvif/package.json"))
        return true;
    std::string out;
    if (ProcessRunner::Run({"npm", "install", "--prefix", folder, "--no-audit", "--no-fund", "--silent"}, &out) != 0 ||
        !std::filesystem::exists(folder + "/node_modules/onvif/package.json")) {
        *why = "npm install onvif failed";
        return false;
    }
    return true;
}

// The time to the complete list from the npm client's summary line; -1
// when it did not complete.
double CompleteMs(const std::string& summary)
{
    const std::string key = "\"completeMs\":";
    const std::size_t at = summary.find(key);
    return at == std::string::npos ? -1 : std::atof(summary.c_str() + at + key.size());
}

// The median of the completed runs, or -1 when one did not complete.
double Median(const std::vector<double>& runs)
{
    const bool all = std::none_of(runs.begin(), runs.end(), [](double ms) { return ms < 0; });
    return all ? Percentile(runs, 0.5) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setenv("QUELLMARK_CONFINE", "lo", 1);
    if (!Lab::Available()) {
        std::printf("onvif comparison skipped: needs root and network namespaces (the npm client must run in the "
                    "lab)\n");
        return 0;
    }
    const std::string client = QM_BIN_DIR "/../bench-onvif";
    std::string why;
    if (!InstallClient(client, &why)) {
        std::printf("onvif comparison skipped: %s\n", why.c_str());
        return 0;
    }
    Lab lab(2 * kCameras); // half of a lab's devices sit on segment A
    if (!lab.Up())
        return 1;
    std::vector<std::string> entries;
    for (int i = 0; i < kCameras; ++i)
        entries.push_back(
            lab.Entry(static_cast<size_t>(i), R"("onvif_only":true,"onvif_name":"Cam )" + std::to_string(i) + "\""));
    QTemporaryDir dir;
    DevsimRunner sim;
    if (!sim.Start(dir.path().toStdString(), Fleet(entries), {"--lab"})) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }

    lab.Enter();
    StartLibrary();
    LanProbe().GetNetInterface(0);
    LanProbe().SetNetInterface(0); // eth1, segment A, as the npm client is given
    std::vector<double> ours;
    for (int run = 0; run < kRuns; ++run) {
        DiscoveryEngine::Instance().ResetForTest();
        const auto start = Clock::now();
        LanProbe().SeekServers();
        const bool complete = WaitFor([] { return Cameras() >= kCameras; }, kTimeoutMs);
        ours.push_back(complete ? MsSince(start) : -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const int oursFound = Cameras();
    LanProbe().Closeup();
    lab.Leave();

    for (int run = 0; run < kRuns; ++run)
        std::printf("ours, run %d: complete after %.1f ms\n", run + 1, ours[static_cast<size_t>(run)]);
    // The npm client as it comes, and with as large a receive buffer as
    // ours asks for (the system may grant less).
    double npmMedian = -1;
    for (const char* buffer : {"", "4194304"}) {
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::string> command = {"ip",
                                                "netns",
                                                "exec",
                                                lab.Namespace("app"),
                                                "node",
                                                client + "/probe.js",
                                                "eth1",
                                                std::to_string(kCameras),
                                                std::to_string(kTimeoutMs)};
            if (*buffer)
                command.push_back(buffer);
            std::string out;
            const int rc = ProcessRunner::Run(command, &out);
            runs.push_back(rc == 0 ? CompleteMs(out) : -1);
            std::printf("npm onvif Discovery.probe%s, run %d: %s", *buffer ? " (bufferSize 4 MiB)" : "", run + 1,
                        rc == 0 ? out.c_str() : "did not run\n");
        }
        if (*buffer)
            npmMedian = Median(runs);
    }
    const double oursMedian = Median(ours);
    std::printf("ours: %d of %d cameras, complete after %.1f ms (median of %d runs; best %.1f ms)\n", oursFound,
                kCameras, oursMedian, kRuns, Percentile(ours, 0));
    std::printf("npm onvif (bufferSize 4 MiB): complete after %.1f ms (median of %d runs)\n", npmMedian, kRuns);
    if (oursMedian > 0 && npmMedian > 0)
        std::printf("ours is %.1fx as fast (medians)\n", npmMedian / oursMedian);
    return 0;
}
