// The parameter page's device tree and the two batch pages' lists with
// 10 000 devices in the registry: how long each takes to build (median of
// seven), against the goal of 200 ms; then a scroll through each and a
// change of selection. Loads no device library: nothing is sent anywhere.
#include "BenchStats.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_BatchUpdate.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "discovery/DiscoveryEngine.h"
#include "params/CLS_ParamConfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kDevices = 10000;
constexpr int kRounds = 7;
constexpr double kBuildGoalMs = 200;

void FillRegistry()
{
    DiscoveryEngine::Instance().ResetForTest();
    for (int i = 0; i < kDevices; ++i) {
        DeviceSearchInfo info;
        std::memset(&info, 0, sizeof info);
        const unsigned host = static_cast<unsigned>(i);
        std::snprintf(info.ip, sizeof info.ip, "10.%u.%u.%u", host / 62500 % 250, host / 250 % 250, host % 250 + 1);
        std::snprintf(info.mac, sizeof info.mac, "02:00:00:%02X:%02X:%02X", i >> 16 & 0xFF, i >> 8 & 0xFF, i & 0xFF);
        std::strcpy(info.mask, "255.0.0.0");
        // Cameras with one channel, video servers with four, recorders with 16.
        const int kind = i % 10;
        info.channelCount = kind < 7 ? 1 : kind < 9 ? 4 : 16;
        info.deviceType = kind < 7 ? 1 : kind < 9 ? 2 : 4;
        info.servicePort = 3000;
        info.productCode = 0x100 + i % 40;
        std::snprintf(info.factoryId, sizeof info.factoryId, "BENCH-%06d", i);
        std::snprintf(info.kernelVersion, sizeof info.kernelVersion, "K2.%d", i % 10);
        DiscoveryEngine::Instance().AddAnswer(info);
    }
}

double MedianMs(const std::function<void()>& build, const std::function<void()>& clear)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        clear();
        QElapsedTimer timer;
        timer.start();
        build();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return Percentile(times, 0.5);
}

// Page by page to the end and back, each step painted, then the current
// row moved down ten times: the slowest step.
double WorstScrollStepMs(QTreeWidget* list)
{
    double worst = 0;
    const auto step = [&](const std::function<void()>& move) {
        QElapsedTimer timer;
        timer.start();
        move();
        list->viewport()->repaint();
        worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    };
    QScrollBar* bar = list->verticalScrollBar();
    for (int page = 0; page < 20; ++page)
        step([&] { bar->setValue(bar->maximum() * page / 19); });
    for (int row = 0; row < 10; ++row)
        step([&] { list->setCurrentItem(list->topLevelItem(row * 997 % list->topLevelItemCount())); });
    return worst;
}

void Report(const char* what, double ms, int rows, double scrollMs)
{
    std::printf("%-34s %6d rows  build median %7.2f ms (goal <= %.0f ms)%s  slowest scroll/select step %6.2f ms\n",
                what, rows, ms, kBuildGoalMs, ms <= kBuildGoalMs ? "" : "  MISSED", scrollMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pages read and write their INI files in a home of the bench's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("XDG_STATE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    ApplyLanguageChoice(kLanguageEnglish);
    FillRegistry();
    bool met = true;

    {
        CLS_ParamConfig page;
        page.resize(1100, 700);
        auto* tree = FindControl<QTreeWidget>(&page, CLS_ParamConfig::kTreeDevices);
        const double ms = MedianMs([&] { page.OnRefreshTimer(); }, [&] { tree->clear(); });
        page.show();
        Report("parameter page: device tree", ms, tree->topLevelItemCount(), WorstScrollStepMs(tree));
        met = met && ms <= kBuildGoalMs;
    }
    {
        CLS_BatchSet page;
        page.resize(1100, 700);
        page.show();
        auto* list = FindControl<CDataTipListCtrl>(&page, CLS_BatchSet::kDeviceList);
        const double ms = MedianMs([&] { page.Load(); }, [&] { page.Clear(); });
        Report("batch setup page: device list", ms, list->topLevelItemCount(), WorstScrollStepMs(list));
        met = met && ms <= kBuildGoalMs;
    }
    {
        CLS_BatchUpdate page;
        page.resize(1100, 700);
        page.show();
        const double ms = MedianMs([&] { page.Load(); }, [&] { page.Clear(); });
        Report("batch upgrade page: device list", ms, page.List()->topLevelItemCount(), WorstScrollStepMs(page.List()));
        met = met && ms <= kBuildGoalMs;
    }
    return met ? 0 : 1;
}
