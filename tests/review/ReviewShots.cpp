// Renders the main window with each page that exists, in English and in
// Chinese, into PNG files for review: review_shots <output folder> [library folder]
#include "common/CLS_BasePage.h"
#include "app/CQuellmarkDlg.h"
#include "batch/CLS_BatchSet.h"
#include "batch/CLS_StartBatchSet.h"
#include "batch/TemplateFile.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

namespace {

constexpr int kSearchPage = 0;
constexpr int kOnvifBox = 1107;
constexpr int kRecordCapacityPage = 4;
constexpr int kKnownCapacityButton = 1003;
constexpr int kKnownRecordTimeButton = 1028;
constexpr int kBatchSetupPage = 2;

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
            // The record capacity page exchanges its input and output groups in its second mode.
            if (auto* knownTime = FindControl<QPushButton>(window.Page(page), kKnownRecordTimeButton);
                page == kRecordCapacityPage && knownTime) {
                knownTime->click();
                Settle(300);
                Save(&window, folder, QStringLiteral("page%1_time_%2").arg(page).arg(QString::fromLatin1(suffix)));
                FindControl<QPushButton>(window.Page(page), kKnownCapacityButton)->click();
            }
            if (auto* batch = qobject_cast<CLS_BatchSet*>(window.Page(page)); page == kBatchSetupPage && batch)
                ShootBatchRun(&window, batch, folder, QString::fromLatin1(suffix));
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
