// Drives the batch setup page in end-to-end tests as an installer would:
// shows it over the devices discovery found, reads its rows, and applies a
// template file to the checked rows through its controls.
#pragma once

#include "app/CQuellmarkDlg.h"
#include "batch/BatchSetRules.h"
#include "batch/CLS_BatchSet.h"
#include "batch/TemplateFile.h"
#include "common/CDataTipListCtrl.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/Prompt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

class BatchSetPageDriver {
public:
    ~BatchSetPageDriver() { Close(); }

    // Shows a page listing the registry's devices; its automatic logins start.
    void Open()
    {
        page = std::make_unique<CLS_BatchSet>();
        CQuellmarkDlg::SetCurrentPageForTest(page.get());
        page->show();
        page->OnReloadTimer();
        page->OnAutoLogonTimer();
        page->OnNoticeTimer();
    }
    // Short section pauses; the wait for the change reports keeps its full time.
    void ShortenSectionPauses()
    {
        page->SetRunWaits({[](int ms) { WaitWithMessages(nullptr, std::min(ms, 100)); }, {}});
    }
    void Close()
    {
        CQuellmarkDlg::SetCurrentPageForTest(nullptr);
        page.reset();
    }

    CDataTipListCtrl* List() const { return FindControl<CDataTipListCtrl>(page.get(), CLS_BatchSet::kDeviceList); }
    int Rows() const { return List()->topLevelItemCount(); }
    QString Cell(int row, int column) const { return List()->topLevelItem(row)->text(column); }
    int RowOfMac(const std::string& mac) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, CLS_BatchSet::kColMac).compare(QString::fromStdString(mac), Qt::CaseInsensitive) == 0)
                return row;
        return -1;
    }
    QString SetupOf(const std::string& mac) const { return Cell(RowOfMac(mac), CLS_BatchSet::kColSetup); }
    QString LogonOf(const std::string& mac) const { return Cell(RowOfMac(mac), CLS_BatchSet::kColLogon); }
    int LogonIdOf(const std::string& mac) const { return page->RecordOfRow(RowOfMac(mac))->work.logonId; }
    bool AllLoggedIn() const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Cell(row, CLS_BatchSet::kColLogon) != QStringLiteral("Logged in"))
                return false;
        return Rows() > 0;
    }

    // Checks the rows the predicate picks (by row), unchecks the others.
    void CheckRows(const std::function<bool(int row)>& pick)
    {
        for (int row = 0; row < Rows(); ++row)
            List()->topLevelItem(row)->setCheckState(0, pick(row) ? Qt::Checked : Qt::Unchecked);
    }
    void CheckAll() { FindControl<QCheckBox>(page.get(), CLS_BatchSet::kSelectAllBox)->click(); }

    // Saves the template to the path and applies it to the checked rows
    // with Config; returns when the run has ended.
    bool Run(const QString& path, const tTempletParam& record, bool reboot)
    {
        if (!SaveTemplate(path, record))
            return false;
        FindControl<QLineEdit>(page.get(), CLS_BatchSet::kPathEdit)->setText(path);
        FindControl<QCheckBox>(page.get(), CLS_BatchSet::kRebootBox)->setChecked(reboot);
        if (BatchSetRules::CheckCameraSection(record.tProParam) != BatchSetRules::CameraCheck::None)
            Prompt::QueueAnswer(true); // the camera-section question
        FindControl<QPushButton>(page.get(), CLS_BatchSet::kConfigButton)->click();
        return !page->IsRunning();
    }

    std::unique_ptr<CLS_BatchSet> page;
};
