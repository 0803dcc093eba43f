// Upgrade throughput benchmark: 16 simulated devices upgraded at once with a
// 64 MB firmware file through the real libDevLinkSDK.so (session requests,
// media connections, the devices checking the SHA-256 digest as the bytes
// arrive), against a plain TCP transfer of the same file to 16 sinks on the
// same loopback addresses, each connection with its own sending and
// receiving thread as in the upgrade.
//
// Loopback (default) is bound by the CPU, which the device's digest shares
// with the copying; `--lab [rate]` measures on a shaped link instead (a
// veth pair between two network namespaces made and removed here, with no
// route anywhere else; tc limits the rate, default 1gbit).
#include "UpgradeBenchLab.h"

#include <QTemporaryDir>

using namespace UpgradeBench;

int main(int argc, char** argv)
{
    setenv("QUELLMARK_CONFINE", "lo", 1);
    const Options options = ParseOptions(argc, argv);
    const std::string& rate = options.rate;
    const int count = options.count;
    const uint64_t megabytes = options.megabytes;
    if (!rate.empty() && !MakeLab(rate, count)) {
        std::fprintf(stderr, "cannot make the lab link (needs root and iproute2)\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("firmware.box")).toStdString();
    if (!WriteFirmware(path, megabytes))
        return 1;
    if (LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)) != 0)
        return 1;
    DevLink().Startup();
    Lab lab;
    AddDevices(lab, count);
    const std::vector<int> ids = LogonAll(lab);
    if (ids.empty())
        return 1;

    const double total = static_cast<double>(count) * static_cast<double>(megabytes);
    std::printf("Upgrade of %d devices at once with a %llu MB file (%s)\n", count,
                static_cast<unsigned long long>(megabytes),
                rate.empty() ? "loopback" : ("lab link shaped to " + rate).c_str());
    std::vector<double> upgrade, plain;
    for (int round = 0; round < 3; ++round) {
        const double u = UpgradeAll(ids, path);
        const double p = PlainTcp(count, path, megabytes * 1024 * 1024);
        if (u <= 0) {
            std::fprintf(stderr, "an upgrade failed\n");
            return 1;
        }
        upgrade.push_back(total / u);
        plain.push_back(total / p);
        std::printf("  round %d: upgrade %7.1f MB/s (%.2f s), plain TCP %7.1f MB/s (%.2f s)\n", round + 1,
                    upgrade.back(), u, plain.back(), p);
    }
    std::sort(upgrade.begin(), upgrade.end());
    std::sort(plain.begin(), plain.end());
    std::printf("  median: upgrade %.1f MB/s, plain TCP %.1f MB/s, upgrade / plain %.0f %% (target >= 80 %%)\n",
                upgrade[1], plain[1], 100.0 * upgrade[1] / plain[1]);
    for (int id : ids)
        DevLink().Logoff(id);
    return 0;
}
