// ONVIF sessions side by side: 200 simulated ONVIF cameras (devsim on
// loopback), each logged in to (clock, services, device information),
// its profiles and its first source's imaging settings read, by our
// library (OnvifDevice, a pool of worker threads) and by the npm package
// "onvif" 0.8.3 (node, every camera at once) in the same run. Wall time
// and processor time (user + system) of each, per run and as the median.
// The npm client comes from scripts/test_peers.sh (build/peers).
#include "BenchStats.h"
#include "DevsimRunner.h"
#include "onvif/OnvifDevice.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Each camera gets its own address (see Address) and one devsim device; both clients visit the
// same list.
constexpr int kCameras = 200;
constexpr int kRuns = 3;
// The workers in RunOurs share the cameras through one counter, so each takes the next free index
// rather than a fixed slice.
constexpr int kThreads = 16;
constexpr int kHttpPort = 8080;
constexpr const char* kPassword = "Bench-pw-1";
// Passed to node as NODE_PATH; main skips the benchmark when the onvif package is not under it.
const std::string kPeers = QM_BIN_DIR "/../peers/onvif-0.8.3/node_modules";

std::string Address(int i)
{
    return "127.64." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
}

std::string Fleet()
{
    std::string devices;
    for (int i = 0; i < kCameras; ++i) {
        char mac[24];
        std::snprintf(mac, sizeof mac, "02:64:00:00:%02X:%02X", i / 256, i % 256);
        // Every device answers only ONVIF, on kHttpPort, with a WS-Security login on kPassword;
        // only the first entry has no leading comma.
        devices += std::string(i ? "," : "") + R"({"mac":")" + mac + R"(","ip":")" + Address(i) +
                   R"(","mask":"255.0.0.0","gateway":"127.0.0.1","onvif_only":true,"http_port":)" +
                   std::to_string(kHttpPort) + R"(,"onvif_auth":"wsse","onvif_password":")" + kPassword + "\"}";
    }
    return R"({"devices":[)" + devices + "]}";
}

// who is RUSAGE_SELF or RUSAGE_CHILDREN; the sum of user and system time is only meaningful as a
// difference of two readings.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Session(int i)
{
    OnvifDevice device(Address(i) + ":" + std::to_string(kHttpPort), "admin", kPassword);
    std::vector<OnvifProfile> profiles;
    OnvifImagingSettings imaging;
    // The && chain stops at the first failing step; a session counts only if the login, a
    // non-empty profile list, a video source on the first profile and its imaging settings all
    // succeed.
    return device.Connect().Ok() && device.GetProfiles(&profiles).Ok() && !profiles.empty() &&
           profiles[0].videoSource && device.GetImagingSettings(profiles[0].videoSource->sourceToken, &imaging).Ok();
}

// Our library: wall ms, CPU s, sessions that completed.
void RunOurs(double* wallMs, double* cpu, int* ok)
{
    // next hands out camera indices, one per call, so no camera is visited twice; done adds each
    // Session result as 0 or 1.
    std::atomic<int> next{0}, done{0};
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            // A worker stops once it draws an index at or past kCameras, so the workers can finish
            // at different times.
            for (int i = next++; i < kCameras; i = next++)
                done += Session(i);
        });
    for (std::thread& worker : workers)
        worker.join();
    *wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    *cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    *ok = done;
}

// The npm client in node: wall ms (its own figure), CPU s of the child, sessions that completed.
bool RunNpm(double* wallMs, double* cpu, int* ok)
{
    // env sets NODE_PATH for node; the port comes first, then one address per camera.
    std::vector<std::string> args = {"/usr/bin/env", "NODE_PATH=" + kPeers, "node",
                                     QM_SOURCE_DIR "/bench/onvif/session.js", std::to_string(kHttpPort)};
    for (int i = 0; i < kCameras; ++i)
        args.push_back(Address(i));
    // in carries the password to the child's stdin; out brings the child's stdout back.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    // RUSAGE_CHILDREN counts only children already waited for, so the reading after waitpid covers
    // this node process.
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    close(in[0]);
    // Closing the parent's copy of the write end lets read see end of file once the child exits.
    close(out[1]);
    const std::string password = std::string(kPassword) + "\n";
    const bool written = write(in[1], password.data(), password.size()) == static_cast<ssize_t>(password.size());
    // Closing it gives node end of file on stdin after the one password line.
    close(in[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    // The output must start exactly with the ok count and wallMs; both must parse and the whole
    // password must have been written.
    return written && std::sscanf(text.c_str(), "{\"ok\":%d,\"wallMs\":%lf}", ok, wallMs) == 2;
}

} // namespace

int main()
{
    setenv("QUELLMARK_CONFINE", "lo", 1);
    if (!std::filesystem::exists(kPeers + "/onvif")) {
        std::fprintf(stderr,
                     "bench_onvif_session: npm onvif 0.8.3 missing (run scripts/test_peers.sh build); skipped\n");
        // Exit status 77 with a "skipped" message rather than a failure.
        return 77;
    }
    QTemporaryDir folder;
    DevsimRunner sim;
    if (!sim.Start(folder.path().toStdString(), Fleet())) {
        std::fprintf(stderr, "bench_onvif_session: %s\n", sim.Error().c_str());
        return 1;
    }
    std::vector<double> oursWall, oursCpu, npmWall, npmCpu;
    for (int run = 0; run < kRuns; ++run) {
        double wall = 0, cpu = 0;
        int ok = 0;
        RunOurs(&wall, &cpu, &ok);
        std::printf("run %d  ours: %d/%d sessions, wall %.0f ms, cpu %.2f s\n", run + 1, ok, kCameras, wall, cpu);
        oursWall.push_back(wall);
        oursCpu.push_back(cpu);
        if (!RunNpm(&wall, &cpu, &ok)) {
            std::fprintf(stderr, "bench_onvif_session: the npm client did not report\n");
            return 1;
        }
        std::printf("run %d  npm onvif 0.8.3: %d/%d sessions, wall %.0f ms, cpu %.2f s\n", run + 1, ok, kCameras, wall,
                    cpu);
        npmWall.push_back(wall);
        npmCpu.push_back(cpu);
    }
    // Ratios of medians, npm over ours, so above 1 means ours is faster; with three runs,
    // Percentile(…, 0.5) takes index min(2, 1) = 1, the middle value after sorting.
    const double wallRatio = Percentile(npmWall, 0.5) / Percentile(oursWall, 0.5);
    const double cpuRatio = Percentile(npmCpu, 0.5) / Percentile(oursCpu, 0.5);
    std::printf("median  ours: wall %.0f ms, cpu %.2f s;  npm: wall %.0f ms, cpu %.2f s\n", Percentile(oursWall, 0.5),
                Percentile(oursCpu, 0.5), Percentile(npmWall, 0.5), Percentile(npmCpu, 0.5));
    std::printf("ours faster: wall x%.1f, cpu x%.1f (target >= 3)\n", wallRatio, cpuRatio);
    return 0;
}
