// Batch setup benchmark: the batch setup page applies one template to 50
// simulated IPC-208 cameras (in a lab of its own as root, on loopback
// otherwise) through the real libraries, with every pause at its real
// length. Prints the run's wall time against its floor (the sum of the fixed
// pauses the run made: the page's section pauses and settle pauses, and the
// parameter operations' write pauses), and how late a 10 ms timer of the
// user interface thread fired during the run (p99 and max): the time the
// thread was blocked. Beside it, how late a thread that only sleeps 10 ms at
// a time woke: the machine's own scheduling delay, which the user interface
// thread suffers as well on a loaded machine. Arguments: number of devices
// (50), and "full" for the full template instead of one with the common
// section only (whose writes add only the clock's 500 ms to the page's own
// pauses).
#include "BenchStats.h"
#include "DiscoveryBench.h"
#include "TemplateSamples.h"
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchSet.h"
#include "batch/TemplateFile.h"
#include "common/BuildSettings.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DeviceAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace DiscoveryBench;

namespace {

constexpr int kTimerMs = 10;
constexpr int kSettleMs = 400; // after each signalled wait

std::string DeviceKeys()
{
    return std::string(R"("device_type":0,"product_code":208,"channels":1,"password":")") +
           BuildSettings::kDefaultDevicePassword + "\"";
}

std::vector<std::string> Entries(const Lab* lab, int devices)
{
    if (!lab)
        return LoopbackEntries(devices, 83, DeviceKeys());
    std::vector<std::string> entries;
    for (size_t i = 0; i < lab->Size(); ++i)
        entries.push_back(lab->Entry(i, DeviceKeys()));
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setenv("QUELLMARK_CONFINE", "lo", 1);
    const int devices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const bool full = argc > 2 && std::string(argv[2]) == "full";
    Prompt::SetScripted(true);
    ApplyLanguageChoice(kLanguageEnglish);
    QTemporaryDir dir;
    const std::unique_ptr<Lab> lab = LabIfAvailable(devices);
    const char* mode = lab ? "lab" : "loopback";
    const std::vector<std::string> args = DevsimArgs(lab.get());
    DevsimRunner sim;
    if (!sim.Start(dir.path().toStdString(), Fleet(Entries(lab.get(), devices)), args)) {
        std::fprintf(stderr, "%s\n", sim.Error().c_str());
        return 1;
    }
    if (lab)
        lab->Enter();
    StartLibrary();
    CrossSegmentRange range{0, 1, 1, 73, 10, lab ? 255 : 1};
    DiscoveryEngine::Instance().SetCrossSegmentRange(&range);
    if (DeviceAccess::Instance().Start(QStringLiteral(QM_BIN_DIR),
                                       {&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange}) != 0) {
        std::fprintf(stderr, "cannot load libDevLinkSDK.so\n");
        return 1;
    }
    if (!WaitFor(
            [devices] {
                DiscoveryEngine::Instance().SearchTick();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return RegistryCount() >= devices;
            },
            20000, 0)) {
        std::fprintf(stderr, "found %d of %d devices\n", RegistryCount(), devices);
        return 1;
    }

    CLS_BatchSet page;
    CQuellmarkDlg::SetCurrentPageForTest(&page);
    page.show();
    page.OnReloadTimer();
    page.OnAutoLogonTimer();
    page.OnNoticeTimer();
    auto* list = FindControl<CDataTipListCtrl>(&page, CLS_BatchSet::kDeviceList);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    page.Login();
    const auto allLoggedIn = [list] {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(CLS_BatchSet::kColLogon) != GetText(3028))
                return false;
        return true;
    };
    QElapsedTimer loginClock;
    loginClock.start();
    while (!allLoggedIn() && loginClock.elapsed() < 20000)
        WaitWithMessages(nullptr, 20);
    if (!allLoggedIn() || list->topLevelItemCount() != devices) {
        std::fprintf(stderr, "not every device logged in\n");
        return 1;
    }

    // The floor: every fixed pause the run makes, at its real length.
    double floorMs = 0;
    DeviceAccess::SetPauseFunctionForTest([&floorMs](int ms) {
        floorMs += ms;
        WaitWithMessages(nullptr, ms);
    });
    page.SetRunWaits({[&floorMs](int ms) {
                          floorMs += ms;
                          WaitWithMessages(nullptr, ms);
                      },
                      [&floorMs](WaitEvent* event, int ms) {
                          const int result = WaitWithMessages(event, ms);
                          if (result == 0)
                              floorMs += kSettleMs;
                          return result;
                      }});
    const QString path = dir.filePath(QStringLiteral("site.json"));
    tTempletParam record = TemplateSamples::FullTemplate();
    if (!full) {
        record.tProParam.m_blSave = false;
        record.tChannelParam.tOSDParam.m_blSave = false;
        record.tChannelParam.tVideoParam.m_blSave = false;
        record.tChannelParam.tRecordParam.m_blSave = false;
    }
    if (!SaveTemplate(path, record))
        return 1;
    FindControl<QLineEdit>(&page, CLS_BatchSet::kPathEdit)->setText(path);

    std::vector<double> lateMs;
    Clock::time_point start;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kTimerMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateMs.push_back(std::max(0.0, static_cast<double>(tick.nsecsElapsed()) / 1e6 - kTimerMs));
        if (lateMs.back() > 30 && std::getenv("QM_BENCH_TRACE"))
            std::fprintf(stderr, "late %.1f ms at %.0f ms\n", lateMs.back(), MsSince(start));
        tick.restart();
    });
    std::vector<double> referenceLateMs;
    std::atomic<bool> measuring{true};
    std::thread reference([&] {
        while (measuring) {
            const Clock::time_point slept = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimerMs));
            referenceLateMs.push_back(std::max(0.0, MsSince(slept) - kTimerMs));
        }
    });
    if (full)
        Prompt::QueueAnswer(true); // the IP camera question
    start = Clock::now();
    tick.start();
    probe.start();
    FindControl<QPushButton>(&page, CLS_BatchSet::kConfigButton)->click();
    probe.stop();
    const double wallMs = MsSince(start);
    measuring = false;
    reference.join();

    int done = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        done += list->topLevelItem(row)->text(CLS_BatchSet::kColSetup) == GetText(40036) ? 1 : 0;
    std::printf("batch setup, %s, %d devices, %s template: %d set up\n", mode, devices, full ? "full" : "common", done);
    std::printf("  wall %.1f s, floor %.1f s (%.2f s per device), ratio %.3f (target <= 1.05)\n", wallMs / 1000,
                floorMs / 1000, floorMs / 1000 / devices, wallMs / floorMs);
    std::printf("  user interface timer lateness over %zu ticks: p99 %.1f ms, max %.1f ms (target max <= 50)\n",
                lateMs.size(), Percentile(lateMs, 0.99),
                lateMs.empty() ? 0.0 : *std::max_element(lateMs.begin(), lateMs.end()));
    std::printf(
        "  a sleeping reference thread woke late by: p99 %.1f ms, max %.1f ms (the machine's scheduling delay)\n",
        Percentile(referenceLateMs, 0.99),
        referenceLateMs.empty() ? 0.0 : *std::max_element(referenceLateMs.begin(), referenceLateMs.end()));

    DeviceAccess::SetPauseFunctionForTest({});
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
    page.hide();
    if (lab)
        lab->Leave();
    sim.Stop();
    return done == devices ? 0 : 1;
}
