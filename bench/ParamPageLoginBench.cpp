// Login on the parameter configuration page: from the Login command to the
// device item in state 0 (the notification handled on the GUI thread), 20
// times against a device of the simulator (devsim) on loopback, through the
// real device client library. Prints the median and the spread.
#include "DevsimRunner.h"

#include "app/CQuellmarkDlg.h"
#include "devices/DevLinkSdk.h"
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
#include <vector>

namespace {

constexpr const char* kFleet = R"({"options": {"factory_password": "1234"}, "devices": [
  {"mac": "02:51:4D:20:00:01", "ip": "127.78.0.10", "mask": "255.0.0.0", "gateway": "127.0.0.1",
   "device_type": 0, "product_code": 1, "channels": 4, "password": "1234"}]})";

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("QUELLMARK_CONFINE", "lo", 1);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir folder;
    DevsimRunner devsim;
    if (!devsim.Start(folder.path().toStdString(), kFleet)) {
        std::fprintf(stderr, "devsim: %s\n", devsim.Error().c_str());
        return 1;
    }
    if (LoadDevLinkSDK(QStringLiteral(QM_BIN_DIR)) != 0)
        return 1;
    DevLink().Startup();
    DevLink().SetNotifyFunctionEx(&CQuellmarkDlg::DeviceMessageCallback, nullptr, &CQuellmarkDlg::ParamChangeCallback,
                                  nullptr);
    DeviceSearchInfo info{};
    std::strcpy(info.ip, "127.78.0.10");
    std::strcpy(info.mac, "02:51:4D:20:00:01");
    info.channelCount = 4;
    info.servicePort = 3000;
    DiscoveryEngine::Instance().AddAnswer(info);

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
    std::sort(ms.begin(), ms.end());
    std::printf("Login command to state 0 on the parameter page, %d logins on loopback against devsim:\n", rounds);
    std::printf("  median %.1f ms, min %.1f ms, max %.1f ms\n", ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
