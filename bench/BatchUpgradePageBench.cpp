// The batch upgrade page under load: 16 simulated devices upgraded at once
// with a 64 MB package through the page (list, Start, engine, progress
// poll), against the library's upgrade of the same devices alone and a plain
// TCP transfer of the same file to the same addresses; and how late the
// page's event loop runs a 10 ms timer meanwhile.
//
//   bench_batch_upgrade_page [--lab [rate]] [devices] [megabytes]
//
// `--lab` (root) puts the devices behind a veth link shaped to the rate
// (default 1gbit) in network namespaces made and removed here; otherwise
// everything stays on loopback.
#include "BenchStats.h"
#include "UpgradeBenchLab.h"

#include "app/CQuellmarkDlg.h"
#include "devices/DeviceAccess.h"
#include "batch/CLS_BatchUpdate.h"
#include "batch/CLS_StartBatchSet.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/IniFile.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/DiscoveryEngine.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

using namespace UpgradeBench;

namespace {

template <std::size_t N> void Put(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

bool Pump(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QUELLMARK_CONFINE", "lo", 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = ParseOptions(argc, argv);
    if (!options.rate.empty() && !MakeLab(options.rate, options.count)) {
        std::fprintf(stderr, "cannot make the lab link (needs root and iproute2)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const std::string path = dir.filePath(QStringLiteral("firmware.box")).toStdString();
    if (!WriteFirmware(path, options.megabytes) ||
        DeviceAccess::Instance().Start(QStringLiteral(QM_BIN_DIR),
                                       {&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange}) != 0)
        return 1;
    Lab lab;
    AddDevices(lab, options.count);
    const uint64_t bytes = options.megabytes * 1024 * 1024;
    const double total = static_cast<double>(options.count) * static_cast<double>(options.megabytes);
    std::printf("Batch upgrade of %d devices with a %llu MB package (%s)\n", options.count,
                static_cast<unsigned long long>(options.megabytes),
                options.rate.empty() ? "loopback" : ("lab link shaped to " + options.rate).c_str());

    const double plain = PlainTcp(options.count, path, bytes);
    std::vector<int> ids = LogonAll(lab);
    if (ids.empty())
        return 1;
    const double library = UpgradeAll(ids, path);
    for (int id : ids)
        DevLink().Logoff(id);
    if (library <= 0) {
        std::fprintf(stderr, "a library upgrade failed\n");
        return 1;
    }

    // The page: devices as discovery lists them, logged in by the page.
    IniFile remembered(CLS_BatchUpdate::RememberedAddressesPath());
    remembered.CreateEmpty();
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("StartIPAddress"), QStringLiteral("192.0.2.100"));
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("DefaultIPAddress"), QStringLiteral("192.0.2.2"));
    for (int i = 0; i < options.count; ++i) {
        DeviceSearchInfo info{};
        Put(info.ip, lab.devices[static_cast<size_t>(i)]->Identity().ip);
        Put(info.mac, "02:00:00:00:09:" + std::to_string(10 + i));
        Put(info.kernelVersion, "V1 IPC");
        info.servicePort = lab.devices[static_cast<size_t>(i)]->Identity().servicePort;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    ApplyLanguageChoice(kLanguageEnglish);
    Prompt::SetScripted(true);
    CLS_BatchUpdate page;
    CQuellmarkDlg::SetCurrentPageForTest(&page);
    page.show();
    auto* list = FindControl<CDataTipListCtrl>(&page, CLS_BatchUpdate::kIdList);
    const auto loggedIn = [&] {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (page.TaskOfRow(row)->logonState != DEVLINK_LOGON_OK)
                return false;
        return list->topLevelItemCount() == options.count;
    };
    if (!Pump(loggedIn, 20000) || !Pump([&] { return !page.ProgressDialog()->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the page did not log every device in\n");
        return 1;
    }
    for (int row = 0; row < options.count; ++row)
        list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    FindControl<QLineEdit>(&page, CLS_BatchUpdate::kIdPath)->setText(QString::fromStdString(path));

    // Lateness of a 10 ms timer while the run goes on.
    std::vector<double> lateness;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max<double>(0, static_cast<double>(now - last) / 1e6 - 10.0));
        last = now;
    });
    const auto finished = [&] {
        for (int row = 0; row < options.count; ++row)
            if (page.TaskOfRow(row)->finished == UpgradeTask::kRunning)
                return false;
        return true;
    };
    clock.start();
    probe.start(10);
    Prompt::QueueAnswer(true);
    const auto start = Clock::now();
    FindControl<QPushButton>(&page, CLS_BatchUpdate::kIdStart)->click();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    const double pageSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    Pump([&] { return !page.Engine().IsRunning(); }, 3000);
    const double endedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    probe.stop();
    int done = 0;
    for (int row = 0; row < options.count; ++row)
        done += page.TaskOfRow(row)->finished == UpgradeTask::kEndedDone ? 1 : 0;
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);

    std::printf("  plain TCP      %7.1f MB/s (%.2f s)\n", total / plain, plain);
    std::printf("  library alone  %7.1f MB/s (%.2f s)\n", total / library, library);
    std::printf("  through page   %7.1f MB/s (%.2f s; run shown ended after %.2f s), %d/%d devices done\n",
                total / pageSeconds, pageSeconds, endedSeconds, done, options.count);
    std::printf("  page / plain TCP throughput %.0f %% (target >= 80 %%)\n", 100.0 * plain / pageSeconds);
    std::printf("  page / library time %.2f x (target <= 1.1 x)\n", pageSeconds / library);
    std::printf("  event loop lateness of a 10 ms timer: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %zu ticks "
                "(target p99 <= 50 ms)\n",
                Percentile(lateness, 0.5), Percentile(lateness, 0.99), Percentile(lateness, 1.0), lateness.size());
    return done == options.count ? 0 : 1;
}
