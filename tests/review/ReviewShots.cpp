// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchUpdate.h"
#include "calc/CLS_AddChannel.h"
#include "calc/CLS_RecordCapacityCalc.h"
#include "common/CDataTipListCtrl.h"
#include "common/CLS_BasePage.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "discovery/CLS_LanProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSearchPage = 0;
constexpr int kRecordCapacityPage = 4;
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

void Save(QWidget* window, const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!window->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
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
    }
    return 0;
}
