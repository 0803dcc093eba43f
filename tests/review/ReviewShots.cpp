// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "common/CLS_BasePage.h"
#include "app/CQuellmarkDlg.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "params/CLS_ParamConfig.h"
#include "params/CLS_ProDevParamConfig.h"
#include "params/CVideoArea.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSearchPage = 0;
constexpr int kOnvifBox = 1107;
constexpr int kRecordCapacityPage = 4;
constexpr int kKnownCapacityButton = 1003;
constexpr int kKnownRecordTimeButton = 1028;
constexpr int kParamConfigPage = 1;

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
        if (SettleUntil([&] { return area->ShownCount() >= 5; }, 5000))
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
            // The parameter page with a logged-in device, its channel names and live video.
            if (auto* params = qobject_cast<CLS_ParamConfig*>(window.Page(page)); page == kParamConfigPage && params) {
                if (ShowLiveVideo(params))
                    Save(&window, folder, QStringLiteral("page%1_live_%2").arg(page).arg(QString::fromLatin1(suffix)));
                else
                    std::fprintf(stderr, "no device of the fleet played live video\n");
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
