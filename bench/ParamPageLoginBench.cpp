// Login on the parameter configuration page: from the Login command to the
// device item in state 0 (the notification handled on the GUI thread), 20
// times against a device of the simulator (devsim), through the real device
// client library: on loopback, or with --lab (root) in a network lab of the
// benchmark's own (scripts/lab: the device behind a bridge in a namespace of
// its own, the page in the lab's app namespace). Prints the median, p95 and
// the spread. Arguments: [--lab] [logins].
#include "BenchStats.h"
#include "DiscoveryBench.h"

#include "app/CQuellmarkDlg.h"
#include "devices/DeviceAccess.h"
#include "discovery/DiscoveryEngine.h"
#include "params/CLS_ParamConfig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace DiscoveryBench;

namespace {

constexpr const char* kDeviceKeys = R"("device_type": 0, "product_code": 1, "channels": 4, "password": "1234")";
constexpr const char* kOptions = R"({"factory_password": "1234"})";

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// The device as the search page would have listed it.
DeviceSearchInfo Listed(const std::string& ip, const std::string& mac)
{
    DeviceSearchInfo info{};
    std::snprintf(info.ip, sizeof info.ip, "%s", ip.c_str());
    std::snprintf(info.mac, sizeof info.mac, "%s", mac.c_str());
    info.channelCount = 4;
    info.servicePort = 3000;
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("QUELLMARK_CONFINE", "lo", 1);
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::unique_ptr<Lab> lab = LabIfAsked(args, 1);
    const int rounds = args.empty() ? 20 : std::max(1, std::atoi(args[0].c_str()));
    const std::string ip = lab ? lab->Field(0, 2) : "127.78.0.10";
    const std::string mac = lab ? lab->Field(0, 5) : "02:51:4D:20:00:01";
    const std::string entry = lab ? lab->Entry(0, kDeviceKeys)
                                  : R"({"mac": ")" + mac + R"(", "ip": ")" + ip +
                                        R"(", "mask": "255.0.0.0", "gateway": "127.0.0.1", )" + kDeviceKeys + "}";
    QTemporaryDir folder;
    DevsimRunner devsim;
    if (!devsim.Start(folder.path().toStdString(), Fleet({entry}, kOptions), DevsimArgs(lab.get()))) {
        std::fprintf(stderr, "devsim: %s\n", devsim.Error().c_str());
        return 1;
    }
    if (lab)
        lab->Enter();
    if (DeviceAccess::Instance().Start(QStringLiteral(QM_BIN_DIR),
                                       {&CQuellmarkDlg::DeliverNotice, &CQuellmarkDlg::DeliverParamChange}) != 0)
        return 1;
    DiscoveryEngine::Instance().AddAnswer(Listed(ip, mac));

    CLS_ParamConfig page;
    page.OnRefreshTimer();
    CQuellmarkDlg::SetCurrentPageForTest(&page);
    QTreeWidgetItem* device = page.Tree()->topLevelItem(0);
    page.Tree()->setCurrentItem(device);
    const auto state = [&] { return CLS_ParamConfig::RecordOf(device)->work.logonState; };
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        page.Login();
        if (!WaitUntil([&] { return state() == 0; }, 5000)) {
            std::fprintf(stderr, "round %d: no login (state %d)\n", i, state());
            return 1;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        page.Logout();
    }
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
    std::printf("Login command to state 0 on the parameter page, %d logins against devsim (%s, device %s):\n", rounds,
                lab ? "lab" : "loopback", ip.c_str());
    std::printf("  median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms\n", Percentile(ms, 0.5), Percentile(ms, 0.95),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    return 0;
}
