// Resident memory of the program with 10 000 devices found and listed: the
// main window as main() makes it, over the real device libraries, with
// devsim answering for 10 000 devices on loopback. Once the registry holds
// them all, the search page's Refresh lists them; then the process's resident
// memory (now and at its peak) against the goal of 300 MB.
#include "DiscoveryBench.h"
#include "app/CQuellmarkDlg.h"
#include "common/CommonUiFun.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DiscoveryEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <string>

namespace {

constexpr int kWantedDevices = 10000;
// kWantedDevices, or as many as the descriptor limit here allows (main sets it).
int g_devices = kWantedDevices;
constexpr double kGoalMb = 300;

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("QUELLMARK_CONFINE", "lo", 1);
    DiscoveryBench::RaiseOpenFileLimit();
    g_devices = DiscoveryBench::DevicesWithinFileLimit(kWantedDevices);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());

    DevsimRunner sim;
    // Answers spread over a second, as a segment's devices answer a search:
    // a burst of them all at once on loopback overflows the library's
    // receive buffer (the discovery benchmark measures that case).
    const std::string fleet = R"({"generate":{"count":)" + std::to_string(g_devices) +
                              R"(,"first_ip":"127.83.0.1","mac_base":"02:51:4D:83:00:01",)"
                              R"("faults":{"jitter_ms":1000}}})";
    if (!sim.Start(home.path().toStdString(), fleet)) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    qputenv("QUELLMARK_LANPROBE_PORT", QByteArray::number(sim.Port()));
    qputenv("QUELLMARK_WSD_PORT", QByteArray::number(sim.WsdPort()));

    QApplication app(argc, argv);
    const double startMb = StatusMb("VmRSS");
    CQuellmarkDlg window;
    window.SetLibraryFolder(QStringLiteral(QM_BIN_DIR));
    window.show();
    if (!window.Initialise()) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    auto* page = window.findChild<CLS_LanProbe*>();
    auto* list = page ? FindControl<QTreeWidget>(page, CLS_LanProbe::kListDevices) : nullptr;
    if (!list || !RunEventsUntil([] { return DiscoveryBench::RegistryCount() >= g_devices; }, 20000)) {
        std::fprintf(stderr, "the registry did not fill: %d of %d\n", DiscoveryBench::RegistryCount(), g_devices);
        return 1;
    }
    FindControl<QPushButton>(page, CLS_LanProbe::kBtnRefresh)->click();
    if (!RunEventsUntil([&] { return list->topLevelItemCount() >= g_devices; }, 5000)) {
        std::fprintf(stderr, "the search page listed %d of %d\n", list->topLevelItemCount(), g_devices);
        return 1;
    }
    const double rss = StatusMb("VmRSS");
    std::printf("program with %d devices listed: resident %.1f MB (peak %.1f MB; %.1f MB before the window); goal "
                "<= %.0f MB%s\n",
                list->topLevelItemCount(), rss, StatusMb("VmHWM"), startMb, kGoalMb, rss <= kGoalMb ? "" : "  MISSED");
    window.StopLibraries();
    return rss <= kGoalMb ? 0 : 1;
}
