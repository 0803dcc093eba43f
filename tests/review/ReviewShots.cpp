// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_StartBatchSet.h"
#include "batch/TemplateFile.h"
#include "batch/CLS_BatchUpdate.h"
#include "calc/CLS_AddChannel.h"
#include "calc/CLS_RecordCapacityCalc.h"
#include "common/CDataTipListCtrl.h"
#include "common/CLS_BasePage.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/DevLinkSdk.h"
#include "devices/DeviceAccess.h"
#include "discovery/CLS_LanProbe.h"
#include "params/CLS_ParamConfig.h"
#include "params/CLS_ProDevParamConfig.h"
#include "params/CVideoArea.h"
#include "params/CLS_ChnParamConfig.h"
#include "params/CLS_DlgComParamConfig.h"
#include "params/CLS_FormatDisk.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kSearchPage = 0;
constexpr int kBatchSetupPage = 2;
constexpr int kRecordCapacityPage = 4;
constexpr int kParamConfigPage = 1;
constexpr int kModalDelayMs = 600;

// A batch upgrade run as its rows show it, through the engine's own state
// changes: in progress (percentages, restarts, moves), then ended with
// mixed results and the kernel versions reported afterwards.
void ShowUpgradeRun(CLS_BatchUpdate* page, bool finished)
{
    UpgradeEngine& engine = page->Engine();
    CDataTipListCtrl* list = page->List();
    const int rows = list->topLevelItemCount();
    for (int row = 0; row < rows; ++row) {
        UpgradeTask* task = page->TaskOfRow(row);
        QTreeWidgetItem* item = list->topLevelItem(row);
        item->setCheckState(0, Qt::Checked);
        item->setText(UpgradeEngine::kColFile, QStringLiteral("/srv/firmware/V5.2.0.box"));
        const int kind = row % 4;
        if (!finished) {
            item->setText(UpgradeEngine::kColFilesLeft, QStringLiteral("0"));
            if (kind == 0) {
                engine.SetRowUpgradeState(task, UpgradeTask::kUpgrading);
                item->setText(UpgradeEngine::kColProgress, QStringLiteral("%1%").arg(35 + row * 7));
            } else if (kind == 1) {
                engine.SetRowLogonState(task, DEVLINK_LOGON_OFFLINE);
                engine.SetRowUpgradeState(task, UpgradeTask::kRebooting);
            } else if (kind == 2) {
                engine.SetRowLogonState(task, DEVLINK_LOGON_PENDING);
                engine.SetRowUpgradeState(task, UpgradeTask::kReconnecting, QStringLiteral("3..."));
            } else {
                engine.SetRowUpgradeState(task, UpgradeTask::kSearchingIp);
            }
            continue;
        }
        if (kind == 1) {
            engine.SetRowLogonState(task, DEVLINK_LOGON_OFFLINE);
            engine.SetRowUpgradeState(task, UpgradeTask::kFailed);
        } else if (kind == 3) {
            engine.SetRowUpgradeState(task, UpgradeTask::kNoFreeIp);
        } else {
            engine.SetRowLogonState(task, DEVLINK_LOGON_OK);
            engine.SetRowUpgradeState(task, UpgradeTask::kAllDone);
            item->setText(UpgradeEngine::kColFilesLeft, QStringLiteral("0"));
            item->setText(UpgradeEngine::kColKernel,
                          task->kernelVersion + QStringLiteral(" \u2192 V5.2.0 build 250610"));
        }
    }
    if (finished)
        list->resizeColumnToContents(UpgradeEngine::kColKernel);
}

void Settle(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool SettleUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Logs in to the first device that accepts, connects its first channel and
// waits for the live picture; false when no device played.
bool ShowLiveVideo(CLS_ParamConfig* page)
{
    QTreeWidget* tree = page->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* device = tree->topLevelItem(i);
        if (device->childCount() == 0)
            continue;
        tree->setCurrentItem(device);
        page->Login();
        if (!SettleUntil([&] { return CLS_ParamConfig::RecordOf(device)->work.logonState == 0; }, 3000))
            continue;
        Settle(500); // channel names
        tree->expandItem(device);
        tree->setCurrentItem(device->child(0));
        page->ConnectVideo();
        CVideoArea* area = page->CameraSubPage()->VideoArea();
        const int shown = area->ShownCount(); // counts every visit
        if (SettleUntil([&] { return area->ShownCount() >= shown + 5; }, 5000))
            return true;
        tree->setCurrentItem(device);
        page->Logout();
    }
    return false;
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
    record.port = kDemoServicePort;
    DeviceAccess& access = DeviceAccess::Instance();
    const int id = access.LogonDevice(record, CredentialStore::Instance().Default());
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

// The whole screen: a floating window shows beside the main window.
void SaveScreen(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Runs action; once its modal window is up, hands it to onModal (which must close it).
void WithModal(const std::function<void()>& action, const std::function<void(QWidget*)>& onModal)
{
    QTimer::singleShot(kModalDelayMs, [onModal] {
        if (QWidget* modal = QApplication::activeModalWidget())
            onModal(modal);
    });
    action();
}

// Shows the confirmations of the real code with their device named, then cancels them.
void SaveConfirmations(CLS_BasePage* page, const QString& folder, const QString& suffix)
{
    auto* list = FindControl<QTreeWidget>(page, CLS_LanProbe::kListDevices);
    if (!list || list->topLevelItemCount() < 3)
        return;
    list->topLevelItem(2)->setCheckState(0, Qt::Checked); // the ticked row becomes the current one
    Settle(300);
    Save(page->window(), folder, QStringLiteral("page0_current_%1").arg(suffix));
    Prompt::SetScripted(false);
    for (const auto& [button, name] : {std::pair{CLS_LanProbe::kBtnReboot, "confirm_reboot"},
                                       std::pair{CLS_LanProbe::kBtnModifyPort, "confirm_port"}}) {
        WithModal([page, id = button] { FindControl<QPushButton>(page, id)->click(); },
                  [&folder, &suffix, name = name](QWidget* box) {
                      Save(box, folder, QStringLiteral("%1_%2").arg(QString::fromLatin1(name), suffix));
                      static_cast<QDialog*>(box)->reject(); // cancelled: nothing is sent
                  });
    }
    Prompt::SetScripted(true);
    list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
}

// Three channels through the real channel dialog, the second one modified
// and left selected.
void FillChannels(CLS_BasePage* page)
{
    auto confirm = [](QWidget* dialog) {
        if (auto* ok = FindControl<QPushButton>(dialog, CLS_AddChannel::kBtnConfirm))
            ok->click();
        else
            static_cast<QDialog*>(dialog)->reject();
    };
    for (int i = 0; i < 3; ++i)
        WithModal([page] { FindControl<QPushButton>(page, CLS_RecordCapacityCalc::kBtnAdd)->click(); }, confirm);
    auto* list = FindControl<QTreeWidget>(page, CLS_RecordCapacityCalc::kListChannels);
    if (!list || list->topLevelItemCount() < 2)
        return;
    list->setCurrentItem(list->topLevelItem(1));
    WithModal([page] { FindControl<QPushButton>(page, CLS_RecordCapacityCalc::kBtnModify)->click(); }, confirm);
    list->setFocus();
}

// Applies a clock-and-NTP template to every logged-in row of the batch setup
// page: a shot while the second device is under way, one after the run (the
// demo fleet has a device that ignores that section, so results are mixed).
void ShootBatchRun(QWidget* window, CLS_BatchSet* page, const QString& folder, const QString& suffix)
{
    // The refresh notice keeps the window disabled for its 3 s.
    QDeadlineTimer notice(6000);
    while (page->ProgressDialog()->isVisible() && !notice.hasExpired())
        Settle(100);
    QTemporaryDir dir;
    tTempletParam record{};
    record.tComParam.m_blSave = true;
    qstrncpy(record.tComParam.m_strNTPDomain, "ntp.site.example", sizeof record.tComParam.m_strNTPDomain);
    record.tComParam.m_iNTPPort = 123;
    record.tComParam.m_iNTPInterval = 2;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    if (!SaveTemplate(path, record))
        return;
    auto* list = FindControl<CDataTipListCtrl>(page, CLS_BatchSet::kDeviceList);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        item->setCheckState(0, item->text(CLS_BatchSet::kColLogon) == GetText(3028) ? Qt::Checked : Qt::Unchecked);
    }
    FindControl<QLineEdit>(page, CLS_BatchSet::kPathEdit)->setText(path);
    int pauses = 0;
    page->SetRunWaits({[&](int ms) {
                           if (++pauses == 4) { // the second device's first section
                               Save(window, folder, QStringLiteral("page2_running_%1").arg(suffix));
                               Save(page->ProgressDialog(), folder, QStringLiteral("progress_batch_%1").arg(suffix));
                           }
                           WaitWithMessages(nullptr, qMin(ms, 200));
                       },
                       {}});
    FindControl<QPushButton>(page, CLS_BatchSet::kConfigButton)->click();
    Settle(300);
    Save(window, folder, QStringLiteral("page2_after_run_%1").arg(suffix));
    page->SetRunWaits({});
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
            const QString language = QString::fromLatin1(suffix);
            // The record capacity page exchanges its input and output groups in its second mode.
            if (auto* knownTime = FindControl<QPushButton>(window.Page(page), CLS_RecordCapacityCalc::kBtnKnownTime);
                page == kRecordCapacityPage && knownTime) {
                knownTime->click();
                Settle(300);
                Save(&window, folder, QStringLiteral("page%1_time_%2").arg(page).arg(language));
                FindControl<QPushButton>(window.Page(page), CLS_RecordCapacityCalc::kBtnKnownCapacity)->click();
                // A selected row, after Modify Channel, keeps its text readable.
                if (flag == kLanguageEnglish)
                    FillChannels(window.Page(page));
                Settle(300);
                Save(&window, folder, QStringLiteral("page%1_selected_%2").arg(page).arg(language));
            }
            // The parameter page with a logged-in device, its channel names and live video.
            if (auto* params = qobject_cast<CLS_ParamConfig*>(window.Page(page)); page == kParamConfigPage && params) {
                if (ShowLiveVideo(params))
                    Save(&window, folder, QStringLiteral("page%1_live_%2").arg(page).arg(language));
                else
                    std::fprintf(stderr, "no device of the fleet played live video\n");
            }
            if (auto* batch = qobject_cast<CLS_BatchSet*>(window.Page(page)); page == kBatchSetupPage && batch)
                ShootBatchRun(&window, batch, folder, language);
            if (auto* upgrade = qobject_cast<CLS_BatchUpdate*>(window.Page(page)); upgrade) {
                for (bool finished : {false, true}) {
                    ShowUpgradeRun(upgrade, finished);
                    Settle(300);
                    Save(&window, folder,
                         QStringLiteral("page%1_%2_%3")
                             .arg(page)
                             .arg(QLatin1String(finished ? "finished" : "running"), QString::fromLatin1(suffix)));
                }
            }
            // The search page lists ONVIF devices only with its ONVIF box ticked.
            if (auto* onvif = FindControl<QCheckBox>(window.Page(page), CLS_LanProbe::kBoxOnvif);
                page == kSearchPage && onvif) {
                SaveConfirmations(window.Page(page), folder, language);
                // The log pane floats; the page keeps its size under it.
                window.ToggleLogPane();
                // Moved aside (no window manager draws its frame): the gap it left stays empty.
                for (QWidget* pane : QApplication::topLevelWidgets())
                    if (ControlId(pane) == CQuellmarkDlg::kListLog)
                        pane->move(pane->pos() + QPoint(120, 180));
                Settle(500);
                SaveScreen(folder, QStringLiteral("pane_detached_%1").arg(language));
                window.ToggleLogPane();
                onvif->click();
                Settle(settleMs);
                Save(&window, folder, QStringLiteral("page%1_onvif_%2").arg(page).arg(language));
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
