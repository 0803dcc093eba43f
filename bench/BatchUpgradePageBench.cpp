// The batch upgrade page under load: 16 simulated devices upgraded at once
// with a 64 MB package through the page (list, Start, engine, progress
// poll), against the library's upgrade of the same devices alone and a plain
// TCP transfer of the same file to the same addresses; and how late the
// page's event loop runs a 10 ms timer meanwhile.
//
//   bench_batch_upgrade_page [--lab [rate]] [--onvif] [devices] [megabytes]
//
// `--lab` (root) puts the devices behind a veth link shaped to the rate
// (default 1gbit) in network namespaces made and removed here; otherwise
// everything stays on loopback. `--onvif`: the devices are the simulator's
// ONVIF cameras (devsim, on loopback), upgraded through the ONVIF protocol
// with StartFirmwareUpgrade and an HTTP upload of a 64 MB image.
#include "BenchStats.h"
#include "UpgradeBenchLab.h"

#include "app/CQuellmarkDlg.h"
#include "DevsimRunner.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"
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
#include <optional>

using namespace UpgradeBench;

namespace {

// Always leaves a terminated string: a 20-character text in a 16-byte field keeps 15 characters
// and a zero, and the memset clears what an earlier value left.
template <std::size_t N> void Put(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The condition is tested before the deadline, so one that is met at expiry still counts as met.
// Each pass runs events for at most 10 ms.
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

struct PageRun {
    double seconds = 0;      // from Start until every row has finished
    double endedSeconds = 0; // until the page shows the run ended
    int done = 0;
    std::vector<double> lateness; // of a 10 ms timer, ms
};

// The page: devices as discovery lists them (already answered), logged in by
// the page, then every row upgraded with the file. Nothing when the page did
// not log every device in.
std::optional<PageRun> RunPage(int count, const std::string& path)
{
    // The page reads the reserved start address and the remembered default IP from this file, so
    // writing both before the page exists gives every run the same addresses.
    IniFile remembered(CLS_BatchUpdate::RememberedAddressesPath());
    remembered.CreateEmpty();
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("StartIPAddress"), QStringLiteral("192.0.2.100"));
    remembered.WriteString(QStringLiteral("Backup"), QStringLiteral("DefaultIPAddress"), QStringLiteral("192.0.2.2"));
    ApplyLanguageChoice(kLanguageEnglish);
    Prompt::SetScripted(true);
    CLS_BatchUpdate page;
    CQuellmarkDlg::SetCurrentPageForTest(&page);
    page.show();
    auto* list = FindControl<CDataTipListCtrl>(&page, CLS_BatchUpdate::kIdList);
    // The count is checked after the row loop, so an empty list is never taken as all logged in.
    const auto loggedIn = [&] {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (page.TaskOfRow(row)->logonState != DEVLINK_LOGON_OK)
                return false;
        return list->topLevelItemCount() == count;
    };
    // Waits in two stages: each device logged in, and then the page's progress dialog closed, so
    // Start is not clicked while the page is still busy.
    if (!Pump(loggedIn, 20000) || !Pump([&] { return !page.ProgressDialog()->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the page did not log every device in\n");
        // Cleared before the page is destroyed on return, so notifications no longer go to it.
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        return std::nullopt;
    }
    // Only checked rows are upgraded, so every row is checked.
    for (int row = 0; row < count; ++row)
        list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    FindControl<QLineEdit>(&page, CLS_BatchUpdate::kIdPath)->setText(QString::fromStdString(path));

    // Lateness of a 10 ms timer while the run goes on.
    PageRun run;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    // The clock starts just before the probe, so the first tick is measured from the clock's
    // start.
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Lateness is the gap minus 10 ms and never below zero: ticks 13.5 ms apart give 3.5 ms
        // and ticks 9.8 ms apart give 0.
        run.lateness.push_back(std::max<double>(0, static_cast<double>(now - last) / 1e6 - 10.0));
        last = now;
    });
    const auto finished = [&] {
        for (int row = 0; row < count; ++row)
            if (page.TaskOfRow(row)->finished == UpgradeTask::kRunning)
                return false;
        return true;
    };
    clock.start();
    probe.start(10);
    // One yes answer is queued for the scripted prompt that the click may raise.
    Prompt::QueueAnswer(true);
    const auto start = Clock::now();
    FindControl<QPushButton>(&page, CLS_BatchUpdate::kIdStart)->click();
    // A nested loop runs the page until every row has finished. The check every 5 ms adds at most
    // about one interval to the measured time. The 300 s single shot ends a run that never
    // finishes, and done then shows the shortfall.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (finished())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The engine counts as running while its poll timer is active, which can last past the last
    // row's end. Up to 3 s more is waited, and endedSeconds records when the page showed the run
    // ended.
    Pump([&] { return !page.Engine().IsRunning(); }, 3000);
    run.endedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Stopped only now, so lateness also covers the page's end of the run.
    probe.stop();
    for (int row = 0; row < count; ++row)
        run.done += page.TaskOfRow(row)->finished == UpgradeTask::kEndedDone ? 1 : 0;
    // Printed only when some device did not end done, and then for every row, so the failed rows
    // can be compared with the others.
    for (int row = 0; row < count && run.done < count; ++row)
        std::fprintf(stderr, "  row %d: %s\n", row,
                     qPrintable(list->topLevelItem(row)->text(UpgradeEngine::kColProgress)));
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
    return run;
}

// Throughput is total megabytes over seconds: 16 devices with 64 MB each make 1024 MB, which in 8
// s is 128 MB/s. The page/plain figure is plain time over page time: 8 s plain and 10 s through
// the page give 80 %.
void PrintPage(const PageRun& run, double total, double plain, int count)
{
    std::printf("  through page   %7.1f MB/s (%.2f s; run shown ended after %.2f s), %d/%d devices done\n",
                total / run.seconds, run.seconds, run.endedSeconds, run.done, count);
    std::printf("  page / plain TCP throughput %.0f %% (target >= 80 %%)\n", 100.0 * plain / run.seconds);
    // A percentile of 1.0 is the largest lateness.
    std::printf("  event loop lateness of a 10 ms timer: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %zu ticks "
                "(target p99 <= 50 ms)\n",
                Percentile(run.lateness, 0.5), Percentile(run.lateness, 0.99), Percentile(run.lateness, 1.0),
                run.lateness.size());
}

constexpr int kCameraHttpPort = 8080;
// The image header's device types and each camera's product code use this same value.
constexpr std::uint16_t kCameraType = 256;

// An image for the simulator's cameras that needs no restart.
bool WriteCameraImage(const std::string& path, uint64_t megabytes)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    // A flag for no restart, so each camera ends its upgrade without waiting for a reboot.
    fields.flags = FirmwareHeader::kFlagNoRestart;
    fields.version = "V9.0.0";
    fields.deviceTypes = {kCameraType};
    std::string error;
    // The header size is taken off the payload, so the whole file is exactly the given number of
    // megabytes: 64 gives 67108864 bytes.
    if (FirmwareMaker::WriteGenerated(path, fields, megabytes * 1024 * 1024 - FirmwareHeader::kSize, 3, error))
        return true;
    std::fprintf(stderr, "firmware: %s\n", error.c_str());
    return false;
}

// The cameras log in with the page's default credentials.
std::string CameraFleet(int count)
{
    // The cameras accept the store's default credentials, which are the credentials the page logs
    // on with.
    const DeviceCredential credential = CredentialStore::Instance().Default();
    const std::string user = credential.userName.toStdString();
    const std::string password(credential.password.Utf8());
    std::string devices;
    for (int i = 0; i < count; ++i) {
        char mac[24];
        // The last MAC byte is the index in two hex digits, so camera 10 gets "0A".
        std::snprintf(mac, sizeof mac, "02:63:00:00:00:%02X", i);
        devices += std::string(i == 0 ? "" : ",") + R"({"mac":")" + mac + R"(","ip":")" + Address(i) +
                   R"(","mask":"255.0.0.0","gateway":"127.0.0.1","onvif_only":true,"http_port":)" +
                   std::to_string(kCameraHttpPort) + R"(,"product_code":256,"onvif_reboot_ms":200,)" +
                   R"("onvif_auth":"digest","onvif_firmware":"V1.0.0","onvif_user":")" + user + R"(","password":")" +
                   password + R"("})";
    }
    return R"({"devices":[)" + devices + "]}";
}

int RunOnvif(const Options& options, const QTemporaryDir& dir)
{
    // A lab rate cannot be combined with ONVIF cameras.
    if (!options.rate.empty()) {
        std::fprintf(stderr, "ONVIF cameras play on loopback only\n");
        return 1;
    }
    const std::string path = dir.filePath(QStringLiteral("camera.bin")).toStdString();
    if (!WriteCameraImage(path, options.megabytes))
        return 1;
    const uint64_t bytes = options.megabytes * 1024 * 1024;
    const double total = static_cast<double>(options.count) * static_cast<double>(options.megabytes);
    std::printf("Batch upgrade of %d ONVIF cameras with a %llu MB image (loopback)\n", options.count,
                static_cast<unsigned long long>(options.megabytes));
    // Plain TCP is measured before the simulator starts, so the simulator does not share the
    // machine during the baseline.
    const double plain = PlainTcp(options.count, path, bytes);
    DevsimRunner cameras;
    if (!cameras.Start(dir.path().toStdString(), CameraFleet(options.count))) {
        std::fprintf(stderr, "devsim: %s\n", cameras.Error().c_str());
        return 1;
    }
    // The ONVIF protocol is installed before the library starts.
    DeviceAccess::Instance().SetOnvifProtocol(std::make_unique<OnvifProtocol>());
    if (DeviceAccess::Instance().Start(QStringLiteral(QM_BIN_DIR),
                                       {&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange}) != 0)
        return 1;
    // Each camera is entered as an answered discovery result with its IP, HTTP port and the ONVIF
    // device type, so the page lists it without a search.
    for (int i = 0; i < options.count; ++i) {
        DeviceSearchInfo info{};
        Put(info.ip, Address(i));
        info.httpPort = kCameraHttpPort;
        info.deviceType = DeviceEvents::kOnvifDeviceType;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    const std::optional<PageRun> run = RunPage(options.count, path);
    if (!run)
        return 1;
    // This mode prints no library-alone figure, because there is no direct library upgrade of the
    // cameras to compare with.
    std::printf("  plain TCP      %7.1f MB/s (%.2f s)\n", total / plain, plain);
    PrintPage(*run, total, plain, options.count);
    return run->done == options.count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set only when no platform is given, so a caller can still choose a real
    // display.
    setenv("QUELLMARK_CONFINE", "lo", 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = ParseOptions(argc, argv);
    // The lab link is made before QApplication exists and only outside ONVIF mode, which rejects a
    // rate anyway.
    if (!options.onvif && !options.rate.empty() && !MakeLab(options.rate, options.count)) {
        std::fprintf(stderr, "cannot make the lab link (needs root and iproute2)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Settings files the program writes under the user's configuration folder go to the temporary
    // directory and disappear with it.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    if (options.onvif)
        return RunOnvif(options, dir);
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

    // Three timings of the same file and devices, in order: plain TCP, the library alone through
    // its own logons, then the page.
    const double plain = PlainTcp(options.count, path, bytes);
    std::vector<int> ids = LogonAll(lab);
    if (ids.empty())
        return 1;
    const double library = UpgradeAll(ids, path);
    // The library's logons are closed, so the page logs each device in anew.
    for (int id : ids)
        DevLink().Logoff(id);
    // A time of zero or less means one of the library's upgrades failed.
    if (library <= 0) {
        std::fprintf(stderr, "a library upgrade failed\n");
        return 1;
    }

    for (int i = 0; i < options.count; ++i) {
        DeviceSearchInfo info{};
        // Discovery answers come from the lab devices' identities. MACs end in the decimal 10 + i,
        // so device 0 ends in "09:10".
        Put(info.ip, lab.devices[static_cast<size_t>(i)]->Identity().ip);
        Put(info.mac, "02:00:00:00:09:" + std::to_string(10 + i));
        Put(info.kernelVersion, "V1 IPC");
        info.servicePort = lab.devices[static_cast<size_t>(i)]->Identity().servicePort;
        DiscoveryEngine::Instance().AddAnswer(info);
    }
    const std::optional<PageRun> run = RunPage(options.count, path);
    if (!run)
        return 1;
    std::printf("  plain TCP      %7.1f MB/s (%.2f s)\n", total / plain, plain);
    std::printf("  library alone  %7.1f MB/s (%.2f s)\n", total / library, library);
    PrintPage(*run, total, plain, options.count);
    // Page time over library time: 11 s against 10 s gives 1.10 x.
    std::printf("  page / library time %.2f x (target <= 1.1 x)\n", run->seconds / library);
    // The exit status is 0 only when every device ended done.
    return run->done == options.count ? 0 : 1;
}
