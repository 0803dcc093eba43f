/*
 * A sub-page that shows and writes a device's NTP settings. SetDeviceSession copies the record and
 * reads the settings into m_ntp and the three fields; RefreshTexts re-captions and reads again.
 * Save checks, in order, the session, empty fields, server characters, the port range and the
 * interval conversion. It then sends the common section on a worker while the page is busy and
 * logs a failure. FillCommonTemplate copies the controls into a template's common section, and
 * Save reuses it before overwriting the interval fields.
 */
#include "params/CLS_DlgComParamConfig.h"

#include "common/BusyWork.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "net/TextCopy.h"
#include "devices/DeviceAccess.h"
#include "params/NtpRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>

namespace {

enum : unsigned {
    kTextFrame = 272,
    kTextTitle = 273,
    kTextSaveToTemplate = 105,
    kTextServer = 274,
    kTextPort = 275,
    kTextInterval = 276,
    kTextManualTiming = 277,
    kTextSaveButton = 115,
    kTextLoginFailed = 3034,
    kTextEmptyInput = 40088,
    kTextServerAddress = 40089,
    kTextInvalidCharacter = 40090,
    kTextPortRange = 217,
    kTextIntervalIllegal = 2059,
    kTextSave = 40082,
};

const QString kNtpReadFailed = QStringLiteral("Get NTP Info failed");

// Only the leading number of the field's text is taken, cast to int.
int Number(const QLineEdit* edit)
{
    return static_cast<int>(LeadingNumber(edit->text()));
}

} // namespace

CLS_DlgComParamConfig::CLS_DlgComParamConfig(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    BuildControls();
    ApplyTexts();
}

void CLS_DlgComParamConfig::BuildControls()
{
    auto* frame = NewControl<QGroupBox>(this, kGrpFrame);
    m_template = NewControl<QCheckBox>(this, kChkTemplate);
    m_server = NewControl<QLineEdit>(this, kEdtServer);
    m_server->setMaxLength(NtpRules::kMaxServerLength);
    m_port = NewControl<QLineEdit>(this, kEdtPort);
    m_interval = NewControl<QLineEdit>(this, kEdtInterval);
    m_manualTiming = NewControl<QCheckBox>(this, kChkManualTiming);
    auto* save = NewControl<QPushButton>(this, kBtnSave);
    save->setAutoDefault(false);

    auto* title = NewControl<QLabel>(this, kLblTitle);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* form = new QFormLayout;
    // Each label gets the edit of its row as buddy, so its mnemonic focuses that edit.
    const std::pair<int, QLineEdit*> rows[] = {{kLblServer, m_server}, {kLblPort, m_port}, {kLblInterval, m_interval}};
    for (const auto& [labelId, edit] : rows) {
        auto* label = NewControl<QLabel>(this, labelId);
        label->setBuddy(edit);
        form->addRow(label, edit);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);

    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(title);
    inner->addWidget(m_template);
    inner->addLayout(form);
    inner->addWidget(m_manualTiming);
    inner->addLayout(buttons);

    auto* root = new QVBoxLayout(this);
    root->addWidget(frame);
    root->addStretch(1);

    connect(save, &QPushButton::clicked, this, &CLS_DlgComParamConfig::Save);
}

void CLS_DlgComParamConfig::SetDeviceSession(DeviceLogonRecord* record)
{
    // A null record becomes a default-constructed record, and the NTP read below still runs with
    // it.
    m_record = record ? *record : DeviceLogonRecord{};
    m_logonId = m_record.logonId;
    ReadNtp();
}

void CLS_DlgComParamConfig::RefreshTexts(int)
{
    ApplyTexts();
    // Rereading replaces any unsaved edits with the device's values.
    ReadNtp();
}

void CLS_DlgComParamConfig::ApplyTexts()
{
    FindControl<QGroupBox>(this, kGrpFrame)->setTitle(GetText(kTextFrame));
    const std::pair<int, unsigned> captions[] = {
        {kLblTitle, kTextTitle},
        {kLblServer, kTextServer},
        {kLblPort, kTextPort},
        {kLblInterval, kTextInterval},
    };
    for (const auto& [id, text] : captions)
        FindControl<QLabel>(this, id)->setText(GetText(text));
    m_template->setText(GetText(kTextSaveToTemplate));
    m_manualTiming->setText(GetText(kTextManualTiming));
    FindControl<QPushButton>(this, kBtnSave)->setText(GetText(kTextSaveButton));
}

void CLS_DlgComParamConfig::hideEvent(QHideEvent* event)
{
    ApplyTexts();
    CLS_BasePage::hideEvent(event);
}

void CLS_DlgComParamConfig::keyPressEvent(QKeyEvent* event)
{
    // Escape puts the sub-page away until the configuration page shows it again.
    if (!HideOnEscape(this, event))
        CLS_BasePage::keyPressEvent(event);
}

void CLS_DlgComParamConfig::ReadNtp()
{
    // m_ntp is reset and errno cleared, so the logged error belongs to this read. On failure the
    // fields keep their previous text while m_ntp holds defaults.
    m_ntp = NtpSettings{};
    errno = 0;
    if (DeviceAccess::Instance().ReadNtp(m_record.logonId, m_record.channel, m_ntp) != 0) {
        WriteLogEntry(kLogFail, TextOf(m_record.ip), kNtpReadFailed, errno);
        return;
    }
    m_server->setText(m_ntp.server);
    m_port->setText(QString::number(m_ntp.port));
    m_interval->setText(QString::number(NtpRules::ShownInterval(m_ntp)));
}

void CLS_DlgComParamConfig::FillCommonTemplate(tComParam& section)
{
    // The size field records the structure's byte size.
    section.m_iSize = sizeof(tComParam);
    section.m_blSave = m_template->isChecked();
    section.m_itiming = m_manualTiming->isChecked() ? 1 : 0;
    section.m_iNTPInterval = Number(m_interval);
    section.m_iNTPPort = Number(m_port);
    const QByteArray server = m_server->text().toUtf8();
    // The server's UTF-8 bytes are copied and cut to fit the domain field.
    CopyTextCut(section.m_strNTPDomain, server.constData(), static_cast<size_t>(server.size()));
}

void CLS_DlgComParamConfig::Save()
{
    // A negative logon id means no session, so nothing is checked or sent.
    if (m_record.logonId < 0) {
        Prompt::Message(this, GetText(kTextLoginFailed), QString());
        return;
    }
    // The controls are stored in m_comParam before validation, so they stay there even when a
    // check below fails.
    FillCommonTemplate(m_comParam);
    const QString server = m_server->text();
    if (server.isEmpty() || m_port->text().isEmpty() || m_interval->text().isEmpty()) {
        // Empty fields are only logged, with no note box.
        WriteLogEntry(kLogFail, QString(), GetText(kTextEmptyInput), errno);
        return;
    }
    if (NtpRules::HasInvalidServerCharacter(server)) {
        WriteLogEntry(kLogFail, QString(), GetText(kTextServerAddress) + GetText(kTextInvalidCharacter), errno);
        m_server->setFocus();
        return;
    }
    if (!NtpRules::IsPortAllowed(LeadingNumber(m_port->text()))) {
        ShowNoteBox(this, GetText(kTextPortRange), QMessageBox::Warning);
        return;
    }
    NtpRules::Interval interval;
    // Whether the typed number is read as minutes depends on the settings last read into m_ntp.
    // The result is split into hours and seconds, which replace the raw number that
    // FillCommonTemplate stored.
    if (!NtpRules::ConvertInterval(LeadingNumber(m_interval->text()), NtpRules::CountsMinutes(m_ntp), interval)) {
        ShowNoteBox(this, GetText(kTextIntervalIllegal), QMessageBox::Warning);
        return;
    }
    m_comParam.m_iNTPInterval = interval.hours;
    m_comParam.m_iReserved = interval.seconds;
    // The section is marked to be saved whatever the template box shows.
    m_comParam.m_blSave = true;
    const int session = m_record.logonId;
    // The session and a copy of the section are fixed before the busy wait, so the worker reads no
    // member.
    const tComParam section = m_comParam;
    int result = 0;
    int error = 0;
    const bool ran = RunWhileBusy(this, FindControl<QPushButton>(this, kBtnSave), [&] {
        result = DeviceAccess::Instance().ApplyCommonSection(session, section);
        // errno is per thread, so it is taken on the worker right after the call.
        error = errno;
    });
    // Nothing is logged on success, or when RunWhileBusy reports that the work did not run.
    if (ran && result < 0)
        WriteLogEntry(kLogFail, TextOf(m_record.ip), GetText(kTextSave), error);
}
