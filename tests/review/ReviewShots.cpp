// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "common/CLS_BasePage.h"
#include "app/CQuellmarkDlg.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "params/CLS_ChnParamConfig.h"
#include "params/CLS_DlgComParamConfig.h"
#include "params/CLS_FormatDisk.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kSearchPage = 0;
constexpr int kOnvifBox = 1107;
constexpr int kRecordCapacityPage = 4;
constexpr int kKnownCapacityButton = 1003;
constexpr int kKnownRecordTimeButton = 1028;

void Settle(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Save(QWidget* window, const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Demo fleet devices the parameter sub-pages are filled from.
constexpr const char* kDemoCamera = "127.77.0.20";
constexpr const char* kDemoRecorder = "127.77.0.21";
constexpr int kDemoServicePort = 3000;

// Logs in to a demo device as the configuration page does; the record, with
// a logon ID of -1 when the device did not answer.
DeviceLogonRecord LogonDemo(const char* ip)
{
    DeviceLogonRecord record;
    std::strncpy(record.ip, ip, sizeof record.ip - 1);
    std::strcpy(record.userName, "Admin");
    std::strcpy(record.password, "1234");
    record.port = kDemoServicePort;
    DeviceAccess& access = DeviceAccess::Instance();
    const int id = access.LogonDevice(record);
    QDeadlineTimer until(5000);
    while (id >= 0 && DevLink().GetLogonStatus(id) != DEVLINK_LOGON_OK && !until.hasExpired())
        Settle(50);
    if (id < 0 || DevLink().GetLogonStatus(id) != DEVLINK_LOGON_OK) {
        std::fprintf(stderr, "no login to %s\n", ip);
        return record;
    }
    access.DetectCapabilities(id);
    record.logonId = id;
    return record;
}

// One sub-page on its own, handed a device's record, shown and saved.
template <class SubPage> void ShootSubPage(const char* ip, QSize size, const QString& folder, const QString& name)
{
    DeviceLogonRecord record = LogonDemo(ip);
    auto page = std::make_unique<SubPage>(nullptr);
    page->SetDeviceSession(&record);
    page->resize(size);
    page->show();
    Settle(500);
    Save(page.get(), folder, name);
    page.reset();
    if (record.logonId >= 0)
        DeviceAccess::Instance().LogoffDevice(record.logonId);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: review_shots <output folder> [library folder] [settle ms]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const int settleMs = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3000;
    Prompt::SetScripted(true); // language switch questions are answered, nothing modal runs

    CQuellmarkDlg window;
    if (argc > 2)
        window.SetLibraryFolder(QString::fromLocal8Bit(argv[2]));
    window.show();
    window.Initialise();
    for (const auto& [flag, suffix] : {std::pair{kLanguageEnglish, "en"}, std::pair{kLanguageChinese, "zh"}}) {
        if (window.LanguageIndex() != flag) {
            Prompt::QueueAnswer(true);
            window.OnLanguageSelected(flag);
        }
        Settle(300);
        Save(&window, folder, QStringLiteral("main_%1").arg(QString::fromLatin1(suffix)));
        for (int page = 0; page < CQuellmarkDlg::kPageCount; ++page) {
            window.OnPageButton(page);
            if (window.Page(page) == nullptr)
                continue;
            Settle(settleMs);
            Save(&window, folder, QStringLiteral("page%1_%2").arg(page).arg(QString::fromLatin1(suffix)));
            // The record capacity page exchanges its input and output groups in its second mode.
            if (auto* knownTime = FindControl<QPushButton>(window.Page(page), kKnownRecordTimeButton);
                page == kRecordCapacityPage && knownTime) {
                knownTime->click();
                Settle(300);
                Save(&window, folder, QStringLiteral("page%1_time_%2").arg(page).arg(QString::fromLatin1(suffix)));
                FindControl<QPushButton>(window.Page(page), kKnownCapacityButton)->click();
            }
            // The search page lists ONVIF devices only with its ONVIF box ticked.
            if (auto* onvif = FindControl<QCheckBox>(window.Page(page), kOnvifBox); page == kSearchPage && onvif) {
                onvif->click();
                Settle(settleMs);
                Save(&window, folder, QStringLiteral("page%1_onvif_%2").arg(page).arg(QString::fromLatin1(suffix)));
                onvif->click();
            }
        }
        const QString language = QString::fromLatin1(suffix);
        ShootSubPage<CLS_ChnParamConfig>(kDemoCamera, {1100, 420}, folder, QStringLiteral("sub_channel_") + language);
        ShootSubPage<CLS_DlgComParamConfig>(kDemoCamera, {460, 260}, folder, QStringLiteral("sub_common_") + language);
        ShootSubPage<CLS_FormatDisk>(kDemoRecorder, {780, 320}, folder, QStringLiteral("sub_disk_") + language);
    }
    return 0;
}
