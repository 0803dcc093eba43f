// The search page with 10 000 devices in the registry: building its list,
// sorting by every column through the header, changing the type filter, and
// how late a GUI timer runs while the registry fills and the page builds its
// list. Prints its figures against the goals (build <= 100 ms, sort and filter
// <= 50 ms, timer lateness p99 and max <= 50 ms). Loads no device library:
// nothing is sent anywhere.
#include "BenchStats.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DeviceListRows.h"
#include "discovery/DiscoveryEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kDevices = 10000;
constexpr int kRounds = 7;
constexpr double kBuildGoalMs = 100;
constexpr double kSortGoalMs = 50;
constexpr double kLatenessGoalMs = 50;
constexpr int kTickMs = 10;

DeviceSearchInfo Answer(int i)
{
    DeviceSearchInfo info;
    std::memset(&info, 0, sizeof info);
    // Every 50th device repeats an address: those rows are drawn red.
    const unsigned host = static_cast<unsigned>(i % 50 == 49 ? i - 1 : i);
    std::snprintf(info.ip, sizeof info.ip, "10.%u.%u.%u", host / 62500 % 250, host / 250 % 250, host % 250 + 1);
    std::snprintf(info.mac, sizeof info.mac, "02:00:00:%02X:%02X:%02X", i >> 16 & 0xFF, i >> 8 & 0xFF, i & 0xFF);
    std::strcpy(info.mask, "255.0.0.0");
    std::strcpy(info.gateway, "10.0.0.1");
    std::strcpy(info.dns, "10.0.0.1");
    info.channelCount = 1 << (i % 6);
    info.servicePort = 3000 + i % 7;
    info.clientPort = 6000;
    info.httpPort = 80;
    info.deviceType = i % 20; // one in twenty is an ONVIF answer, hidden by default
    info.productCode = 0x100 + i % 40;
    info.runtime = (i * 7919) % 864000;
    std::snprintf(info.factoryId, sizeof info.factoryId, "BENCH-%06d", (i * 7919) % kDevices);
    std::snprintf(info.kernelVersion, sizeof info.kernelVersion, "K%d.%d build %d", 2 + i % 3, i % 10, 1000 + i);
    std::snprintf(info.ocxVersion, sizeof info.ocxVersion, "%d,%d,0,%d\r\n", 1 + i % 2, i % 5, i % 100);
    return info;
}

// As the discovery library delivers: 32 threads, each answer through the
// registry's callback.
void FillRegistry()
{
    constexpr int kDeliveryThreads = 32;
    std::vector<std::thread> threads;
    for (int t = 0; t < kDeliveryThreads; ++t)
        threads.emplace_back([t] {
            for (int i = t; i < kDevices; i += kDeliveryThreads) {
                DeviceSearchInfo info = Answer(i);
                DiscoveryEngine::OnDeviceFound(&info);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

// The GUI thread's processor time: on a busy machine it says what the
// work costs where the clock also counts the waits for a core.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};

template <class Fn> Times MedianMs(Fn&& run)
{
    std::vector<double> wall, cpu;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        const double cpuStart = ThreadCpuMs();
        timer.start();
        run();
        wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    return {Percentile(wall, 0.5), Percentile(cpu, 0.5)};
}

void Print(const char* what, const Times& t, double goal)
{
    std::printf("%-52s median %7.2f ms (GUI thread CPU %7.2f ms)  goal <= %.0f ms%s\n", what, t.wallMs, t.cpuMs, goal,
                t.wallMs <= goal ? "" : "  MISSED");
}

// A timer every kTickMs on the GUI thread; lateness is how much later than
// asked each tick came.
class LatenessProbe {
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            m_lateness.push_back(std::max(0.0, now - m_last - kTickMs));
            m_last = now;
        });
    }
    void Start()
    {
        m_lateness.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start(kTickMs);
    }
    std::vector<double> Stop()
    {
        m_timer.stop();
        return m_lateness;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    std::vector<double> m_lateness;
};

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyLanguageChoice(kLanguageEnglish);
    DiscoveryEngine::Instance().ResetForTest();

    CLS_LanProbe page;
    page.SetPause([](int) {});
    page.resize(1100, 700);
    page.show();
    auto* list = FindControl<QTreeWidget>(&page, CLS_LanProbe::kListDevices);
    auto* typeBox = FindControl<QComboBox>(&page, CLS_LanProbe::kComboType);

    // The registry fills from another thread, as the library delivers, while
    // the page refreshes: the GUI timer's lateness meanwhile.
    LatenessProbe probe;
    probe.Start();
    std::thread feeder(FillRegistry);
    page.Refresh();
    RunEventsFor(CLS_LanProbe::kRefreshDelayMs + 500);
    feeder.join();
    page.Refresh();
    RunEventsFor(CLS_LanProbe::kRefreshDelayMs + 500);
    const std::vector<double> lateness = probe.Stop();
    std::printf("devices: %d in the registry, %d rows listed (ONVIF answers hidden)\n", kDevices,
                list->topLevelItemCount());
    std::printf("%-52s p99 %6.1f ms  max %6.1f ms  (goal <= %.0f ms)%s\n",
                "GUI timer lateness while the registry fills, 2 builds", Percentile(lateness, 0.99),
                Percentile(lateness, 1.0), kLatenessGoalMs,
                Percentile(lateness, 1.0) <= kLatenessGoalMs ? "" : "  MISSED");

    const Times build = MedianMs([&] { page.BuildList(); });
    Print("build the list (copy, filter, 16 columns)", build, kBuildGoalMs);
    Print("build the list and paint the page", MedianMs([&] {
              page.BuildList();
              page.repaint();
          }),
          kBuildGoalMs);

    // The header's click, as a person sorts: each column twice (ascending,
    // then descending), the worst column's median.
    Times worstSort;
    int worstColumn = 0;
    for (int column = 0; column < DeviceListRows::kColumnCount; ++column) {
        const Times t = MedianMs([&] { emit list->header()->sectionClicked(column); });
        if (t.wallMs > worstSort.wallMs) {
            worstSort = t;
            worstColumn = column;
        }
    }
    char what[80];
    std::snprintf(what, sizeof what, "sort by a column, worst of 16 (column %d)", worstColumn);
    Print(what, worstSort, kSortGoalMs);

    // A type chosen in the box: the page refilters (its delayed build is run
    // at once here; the delay is the page's design, not work).
    int type = 0;
    const Times filter = MedianMs([&] {
        typeBox->setCurrentIndex(1 + type++ % 3);
        page.OnRefreshTimer();
    });
    Print("change the type filter and rebuild", filter, kSortGoalMs);
    typeBox->setCurrentIndex(0);
    page.OnRefreshTimer();
    return build.wallMs <= kBuildGoalMs && worstSort.wallMs <= kSortGoalMs && filter.wallMs <= kSortGoalMs ? 0 : 1;
}
