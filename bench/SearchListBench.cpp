// Building the search page's list for 1000 devices and sorting it by a
// numeric and a text column. Prints its figures; the goal for a build is
// 100 ms or less. Loads no device library: nothing is sent anywhere.
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "discovery/CLS_LanProbe.h"
#include "discovery/DiscoveryEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDevices = 1000;
constexpr int kRounds = 15;

void FillRegistry()
{
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    engine.ResetForTest();
    for (int i = 0; i < kDevices; ++i) {
        DeviceSearchInfo info;
        std::memset(&info, 0, sizeof info);
        // Every 50th device repeats an address: those rows are drawn red.
        const int host = i % 50 == 49 ? i - 1 : i;
        std::snprintf(info.ip, sizeof info.ip, "10.%d.%d.%d", host / 62500, (host / 250) % 250, host % 250 + 1);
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
        std::snprintf(info.factoryId, sizeof info.factoryId, "BENCH-%06d", i);
        std::snprintf(info.kernelVersion, sizeof info.kernelVersion, "K%d.%d build %d", 2 + i % 3, i % 10, 1000 + i);
        std::snprintf(info.ocxVersion, sizeof info.ocxVersion, "%d,%d,0,%d\r\n", 1 + i % 2, i % 5, i % 100);
        engine.AddAnswer(info);
    }
}

struct Figures {
    double best = 0, median = 0, worst = 0;
};

template <class Fn> Figures Measure(Fn&& run)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-44s best %7.2f ms   median %7.2f ms   worst %7.2f ms\n", what, f.best, f.median, f.worst);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyLanguageChoice(kLanguageEnglish);
    FillRegistry();

    CLS_LanProbe page;
    page.SetPause([](int) {});
    page.resize(1100, 700);
    page.show();
    auto* list = FindControl<QTreeWidget>(&page, 1114);

    const Figures build = Measure([&] { page.BuildList(); });
    std::printf("rows: %d of %d devices (ONVIF answers hidden)\n", list->topLevelItemCount(), kDevices);
    Print("build the list (copy, filter, 16 columns)", build);

    const Figures buildPaint = Measure([&] {
        page.BuildList();
        page.repaint();
    });
    Print("build the list and paint the page", buildPaint);

    ListSortState state;
    state.list = list;
    state.numericColumns = QVector<int>(16, 0);
    for (int column : {0, 6, 7, 12, 13, 15})
        state.numericColumns[column] = 1;
    Print("build, then the first sort (column 7)", Measure([&] {
              page.BuildList(); // row 0 is current and selected after a build
              SortListByColumn(7, state);
          }));
    Print("sort by runtime (numeric column 7)", Measure([&] { SortListByColumn(7, state); }));
    Print("sort by factory ID (text column 8)", Measure([&] { SortListByColumn(8, state); }));
    std::printf("goal for the build: <= 100 ms\n");
    return build.median <= 100.0 ? 0 : 1;
}
