// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "common/CLS_BasePage.h"
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchUpdate.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr int kSearchPage = 0;
constexpr int kOnvifBox = 1107;
constexpr int kRecordCapacityPage = 4;
constexpr int kKnownCapacityButton = 1003;
constexpr int kKnownRecordTimeButton = 1028;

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
            if (auto* onvif = FindControl<QCheckBox>(window.Page(page), kOnvifBox); page == kSearchPage && onvif) {
                onvif->click();
                Settle(settleMs);
                Save(&window, folder, QStringLiteral("page%1_onvif_%2").arg(page).arg(QString::fromLatin1(suffix)));
                onvif->click();
            }
        }
    }
    return 0;
}
