/*
 * Builds and runs a channel settings page with three side-by-side sections: on-screen text, stream
 * encoding and recording schedule of one device channel. Refreshing reads the channel's section
 * through DeviceAccess into m_channelParams, which then serves as the working copy. Control
 * signals write user edits straight into the selected stream's entry or the shown day's segments,
 * and m_filling is raised whenever the page itself sets controls so those writes are skipped. Each
 * save validates, resets the shared wait event and sends a copy of its part; SendAndLog then waits
 * for OnParamChanged to set that event before logging success. ApplyTexts fills captions and
 * lists, and refilling a list resets its selection, so values are shown after it.
 */
#include "params/CLS_ChnParamConfig.h"

#include "common/BusyWork.h"
#include "common/CommonFun.h"
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/MVFilterEdit.h"
#include "common/OperationLog.h"
#include "common/Prompt.h"
#include "net/TextCopy.h"
#include "common/WaitEvent.h"
#include "devices/DeviceAccess.h"
#include "params/ResolutionNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cerrno>

using namespace ChannelParamRules;

namespace {

// UI texts of captions, list items and messages.
enum : unsigned {
    kTextOsdTitle = 1014,
    kTextSaveToTemplate = 1013,
    kTextChannelName = 177,
    kTextDisplayWeek = 1016,
    kTextDateTime = 1018,
    kTextDateFormat = 1019,
    kTextTimeFormat = 1020,
    kTextSaveButton = 1021,
    kTextEncodingTitle = 1022,
    kTextStreamType = 1023,
    kTextFrameRate = 1024,
    kTextStreamSelector = 1025,
    kTextResolution = 1026,
    kTextVideoSystem = 1027,
    kTextIFrame = 1029,
    kTextBitRate = 1030,
    kTextPriority = 1031,
    kTextQuality = 1032,
    kTextRecordTitle = 1033,
    kTextRecordingStatus = 285,
    kTextManualRecord = 40078,
    kTextScheduleRecord = 40079,
    kTextAlarmRecord = 40080,
    kTextSelectDate = 1035,
    kTextRecordType = 1036,
    kTextCopyTo = 1037,
    kTextApply = 2029,
    kTextSaveRecordButton = 115,
    kTextTimePeriod = 40081,
    kTextPeriodStart = 2060,
    kTextPeriodEnd = 2061,
    kTextMainstreamLive = 1053,
    kTextSubstream = 1058,
    kTextMainstream = 1059,
    kTextThirdStream = 1060,
    kTextFrameRateRange = 40103,
    kTextFrameRateCaption = 226,
    kTextStartNotBeforeEnd = 40086,
    kTextOverlap = 40085,
    kTextNoChannelName = 201,
    kTextSaveOsd = 198,
    kTextSaveStream = 199,
    kTextSaveRecord = 200,
    kTextIFrameRange = 40094,
    kTextBitRateRange = 40095,
};

// One list entry: the shown text, and the value stored as the item's data. SelectData matches that
// value, and the channel parameters hold it.
struct ListItem {
    unsigned text; // 0: the item has no UI text, `name` is shown as it stands
    const char* name;
    int data;
};

constexpr ListItem kTimeFormats[] = {{2017, nullptr, 0}, {2016, nullptr, 1}};
constexpr ListItem kStreamTypes[] = {{1049, nullptr, 1}, {1050, nullptr, 3}};
constexpr ListItem kVideoSystems[] = {{0, "PAL", 0}, {0, "NTSC", 1}};
constexpr ListItem kPriorities[] = {{1051, nullptr, 0}, {1052, nullptr, 1}};
constexpr ListItem kQualities[] = {
    {1044, nullptr, 6}, {1045, nullptr, 8}, {1046, nullptr, 10}, {1047, nullptr, 12}, {1048, nullptr, 14},
};
constexpr ListItem kRecordStatuses[] = {{2018, nullptr, 0}, {2019, nullptr, 1}, {2021, nullptr, 2}, {2020, nullptr, 3}};

// Stream numbers double as indices into tStreamParam. A number at or above kStreamCount would make
// CurrentStream fall back to the main stream.
constexpr int kMainStream = 0;
constexpr int kSubStream = 1;
constexpr int kThirdStream = 4;
// Streams numbered above this take the video system (m_iNPMode) used for resolution names from the
// main stream's entry; kThirdStream 4 uses entry 0.
constexpr int kLastStreamWithOwnSystem = 2;

// Parameter-change types that confirm this page's writes: channel name, OSD
// items and date format, encoding, record switches, schedule days, clock.
constexpr int kConfirmingTypes[] = {25, 32, 44, 55, 154, 269};

// Refills a list from a table and selects its first entry, so the previous selection is lost.
template <size_t N> void FillList(QComboBox* list, const ListItem (&items)[N])
{
    list->clear();
    for (const ListItem& item : items)
        list->addItem(item.text ? GetText(item.text) : QString::fromLatin1(item.name), item.data);
    list->setCurrentIndex(0);
}

void SelectData(QComboBox* list, int data)
{
    // A value that is not among the items leaves the current selection as it was, so a device
    // value outside the list shows the previous choice.
    const int index = list->findData(data);
    if (index >= 0)
        list->setCurrentIndex(index);
}

int SelectedData(const QComboBox* list)
{
    // Returns -1 when nothing is selected, for example on an empty list.
    return list->currentIndex() >= 0 ? list->currentData().toInt() : -1;
}

int Checked(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}

int Minutes(const QTimeEdit* picker)
{
    // Minutes since midnight, so 13:45 gives 825; CheckPeriods compares these values.
    return picker->time().hour() * 60 + picker->time().minute();
}

QFrame* NewSection()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QHBoxLayout* RightAligned(QWidget* button)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

QLabel* SectionTitle(QWidget* parent, int id)
{
    // ApplyTexts later sets the title's caption by looking up this id.
    auto* title = NewControl<QLabel>(parent, id);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    return title;
}

} // namespace

// ApplyTexts needs the controls and lists that BuildControls creates. Nothing is read from a
// device until SetDeviceSession.
CLS_ChnParamConfig::CLS_ChnParamConfig(QWidget* parent) : CLS_BasePage(kTemplateId, parent)
{
    BuildControls();
    ConnectControls();
    ApplyTexts();
}

// ---- Controls ---------------------------------------------------------------

QLabel* CLS_ChnParamConfig::NewLabel(int id, QWidget* buddy)
{
    auto* label = NewControl<QLabel>(this, id);
    // The buddy ties the label to its control for keyboard focus and accessible naming.
    label->setBuddy(buddy);
    return label;
}

QWidget* CLS_ChnParamConfig::BuildOsdSection()
{
    m_osdTemplate = NewControl<QCheckBox>(this, kChkOsdTemplate);
    m_showName = NewControl<QCheckBox>(this, kChkChannelName);
    m_name = NewControl<MVFilterEdit>(this, kEdtChannelName);
    // Both limits get kMaxNameLength, counted in characters; OsdFromControls still passes the
    // UTF-8 bytes with their own count when filling the parameter text.
    m_name->SetLimit(kMaxNameLength);
    m_name->setMaxLength(kMaxNameLength);
    m_week = NewControl<QCheckBox>(this, kChkWeek);
    m_dateTime = NewControl<QCheckBox>(this, kChkDateTime);
    m_dateFormatList = NewControl<QComboBox>(this, kCboDateFormat);
    m_timeFormat = NewControl<QComboBox>(this, kCboTimeFormat);

    auto* grid = new QGridLayout;
    grid->addWidget(m_showName, 0, 0, 1, 2);
    grid->addWidget(NewLabel(kLblChannelName, m_name), 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(m_week, 2, 0, 1, 2);
    grid->addWidget(m_dateTime, 3, 0, 1, 2);
    grid->addWidget(NewLabel(kLblDateFormat, m_dateFormatList), 4, 0);
    grid->addWidget(m_dateFormatList, 4, 1);
    grid->addWidget(NewLabel(kLblTimeFormat, m_timeFormat), 5, 0);
    grid->addWidget(m_timeFormat, 5, 1);
    grid->setColumnStretch(1, 1);

    QFrame* section = NewSection();
    auto* column = new QVBoxLayout(section);
    column->addWidget(SectionTitle(this, kLblOsdTitle));
    column->addWidget(m_osdTemplate);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(RightAligned(NewControl<QPushButton>(this, kBtnSaveOsd)));
    return section;
}

QWidget* CLS_ChnParamConfig::BuildEncodingSection()
{
    m_encodingTemplate = NewControl<QCheckBox>(this, kChkEncodingTemplate);
    m_stream = NewControl<QComboBox>(this, kCboStream);
    m_streamType = NewControl<QComboBox>(this, kCboStreamType);
    m_frameRate = NewControl<QComboBox>(this, kCboFrameRate);
    // Editable, so a rate outside the listed ones can be shown and typed. NoInsert keeps typed
    // text out of the items, so the list stays as SetFrameRates built it.
    m_frameRate->setEditable(true);
    m_frameRate->setInsertPolicy(QComboBox::NoInsert);
    m_iFrame = NewControl<QLineEdit>(this, kEdtIFrame);
    m_bitRate = NewControl<QLineEdit>(this, kEdtBitRate);
    for (QLineEdit* edit : {m_iFrame, m_bitRate})
        edit->setValidator(new QIntValidator(0, 999999, edit));
    m_resolution = NewControl<QComboBox>(this, kCboResolution);
    m_priority = NewControl<QComboBox>(this, kCboPriority);
    m_quality = NewControl<QComboBox>(this, kCboQuality);
    m_videoSystem = NewControl<QComboBox>(this, kCboVideoSystem);

    const std::pair<int, QWidget*> rows[] = {
        {kLblStream, m_stream},     {kLblStreamType, m_streamType}, {kLblFrameRate, m_frameRate},
        {kLblIFrame, m_iFrame},     {kLblBitRate, m_bitRate},       {kLblResolution, m_resolution},
        {kLblPriority, m_priority}, {kLblQuality, m_quality},       {kLblVideoSystem, m_videoSystem},
    };
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [labelId, control] : rows) {
        grid->addWidget(NewLabel(labelId, control), row, 0);
        grid->addWidget(control, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    // The video system only follows the stream; it changes nothing.
    m_videoSystem->hide();
    FindControl<QLabel>(this, kLblVideoSystem)->hide();

    QFrame* section = NewSection();
    auto* column = new QVBoxLayout(section);
    column->addWidget(SectionTitle(this, kLblEncodingTitle));
    column->addWidget(m_encodingTemplate);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(RightAligned(NewControl<QPushButton>(this, kBtnSaveEncoding)));
    return section;
}

QWidget* CLS_ChnParamConfig::BuildRecordSection()
{
    m_recordTemplate = NewControl<QCheckBox>(this, kChkRecordTemplate);
    m_recordStatus = NewControl<QComboBox>(this, kCboRecordStatus);
    // Shown only, yet UpdateRecordSwitches still reads its selection back into m_iRecordStatus.
    m_recordStatus->setEnabled(false);
    m_manual = NewControl<QCheckBox>(this, kChkManual);
    m_alarm = NewControl<QCheckBox>(this, kChkAlarm);
    m_schedule = NewControl<QCheckBox>(this, kChkSchedule);
    m_day = NewControl<QComboBox>(this, kCboDay);
    m_copyTo = NewControl<QComboBox>(this, kCboCopyTo);

    auto* grid = new QGridLayout;
    grid->addWidget(NewLabel(kLblRecordStatus, m_recordStatus), 0, 0);
    grid->addWidget(m_recordStatus, 0, 1, 1, 3);
    // The record type caption stays hidden: the three boxes name themselves.
    NewLabel(kLblRecordType, m_manual)->hide();
    auto* switches = new QHBoxLayout;
    for (QCheckBox* box : {m_manual, m_alarm, m_schedule})
        switches->addWidget(box);
    switches->addStretch(1);
    grid->addLayout(switches, 1, 0, 1, 4);
    grid->addWidget(NewLabel(kLblDay, m_day), 2, 0);
    grid->addWidget(m_day, 2, 1, 1, 3);
    // Segment s sits on grid row 3 + s; the copy row below is fixed at row 7.
    for (int s = 0; s < kSegmentsPerDay; ++s) {
        m_periods[s] = NewControl<QCheckBox>(this, kChkPeriod[s]);
        m_starts[s] = NewControl<QTimeEdit>(this, kTimStart[s]);
        m_ends[s] = NewControl<QTimeEdit>(this, kTimEnd[s]);
        for (QTimeEdit* picker : {m_starts[s], m_ends[s]})
            picker->setDisplayFormat(QStringLiteral("HH:mm"));
        grid->addWidget(m_periods[s], 3 + s, 0);
        grid->addWidget(m_starts[s], 3 + s, 1);
        grid->addWidget(new QLabel(QStringLiteral("-"), this), 3 + s, 2);
        grid->addWidget(m_ends[s], 3 + s, 3);
    }
    auto* copy = new QHBoxLayout;
    copy->addWidget(m_copyTo, 1);
    copy->addWidget(NewControl<QPushButton>(this, kBtnCopyDay));
    grid->addWidget(NewLabel(kLblCopyTo, m_copyTo), 7, 0);
    grid->addLayout(copy, 7, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    QFrame* section = NewSection();
    auto* column = new QVBoxLayout(section);
    column->addWidget(SectionTitle(this, kLblRecordTitle));
    column->addWidget(m_recordTemplate);
    column->addLayout(grid);
    column->addStretch(1);
    column->addLayout(RightAligned(NewControl<QPushButton>(this, kBtnSaveRecord)));
    return section;
}

void CLS_ChnParamConfig::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    root->addWidget(BuildOsdSection(), 1);
    root->addWidget(BuildEncodingSection(), 1);
    root->addWidget(BuildRecordSection(), 1);
    // With autoDefault off, no button becomes the default one that Enter would press while typing
    // in a field.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

void CLS_ChnParamConfig::ConnectControls()
{
    connect(FindControl<QPushButton>(this, kBtnSaveOsd), &QPushButton::clicked, this, &CLS_ChnParamConfig::SaveOsd);
    connect(FindControl<QPushButton>(this, kBtnSaveEncoding), &QPushButton::clicked, this,
            &CLS_ChnParamConfig::SaveEncoding);
    connect(FindControl<QPushButton>(this, kBtnSaveRecord), &QPushButton::clicked, this,
            &CLS_ChnParamConfig::SaveRecord);
    connect(FindControl<QPushButton>(this, kBtnCopyDay), &QPushButton::clicked, this, &CLS_ChnParamConfig::CopyDay);

    connect(m_dateFormatList, &QComboBox::activated, this,
            [this](int index) { m_dateFormat = DateFormatAt(index, m_dateFormat); });
    connect(m_stream, &QComboBox::activated, this, &CLS_ChnParamConfig::OnStreamChosen);
    // Each list writes its item data into one tStreamParam field through a member pointer, always
    // into the entry of the stream selected at that moment (Stream()).
    const std::pair<QComboBox*, std::int32_t tStreamParam::*> choices[] = {
        {m_streamType, &tStreamParam::m_iStreamType}, {m_frameRate, &tStreamParam::m_iFrameRate},
        {m_resolution, &tStreamParam::m_iVideoSize},  {m_priority, &tStreamParam::m_iPreferMode},
        {m_quality, &tStreamParam::m_iVideoQuality},
    };
    for (const auto& [list, field] : choices) {
        connect(list, &QComboBox::activated, this, [this, list, field](int index) {
            // The guard keeps changes made while the page fills its own controls out of the
            // parameters.
            if (!m_filling && index >= 0)
                Stream().*field = list->itemData(index).toInt();
        });
    }
    // The frame rate is taken from typing as well as from picking an item, since the list is
    // editable.
    connect(m_frameRate->lineEdit(), &QLineEdit::textEdited, this, &CLS_ChnParamConfig::OnFrameRateTyped);
    connect(m_iFrame, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_filling)
            Stream().m_iIiFrameRate = static_cast<int>(LeadingNumber(text));
    });
    connect(m_bitRate, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_filling)
            Stream().m_iBitRate = static_cast<int>(LeadingNumber(text));
    });

    connect(m_day, &QComboBox::activated, this, &CLS_ChnParamConfig::OnDayChosen);
    for (int s = 0; s < kSegmentsPerDay; ++s) {
        // clicked fires only on user action, not on setChecked, so ShowPeriods can set the boxes
        // without writing back. timeChanged does fire on setTime, which is why OnPeriodTimeChanged
        // checks m_filling.
        connect(m_periods[s], &QCheckBox::clicked, this, [this, s] { OnPeriodClicked(s); });
        for (QTimeEdit* picker : {m_starts[s], m_ends[s]})
            connect(picker, &QTimeEdit::timeChanged, this, [this, s] { OnPeriodTimeChanged(s); });
    }
}

// ---- Page operations ----------------------------------------------------------

void CLS_ChnParamConfig::SetDeviceSession(DeviceLogonRecord* record)
{
    // A null record gives a default-built record. Reads below happen only when m_logonId >= 0.
    m_record = record ? *record : DeviceLogonRecord{};
    m_logonId = m_record.logonId;
    RefreshChannelPage();
}

void CLS_ChnParamConfig::RefreshTexts(int)
{
    // Refilling the lists in ApplyTexts resets their selections to the first item, so the channel
    // is shown again afterwards.
    ApplyTexts();
    RefreshChannelPage();
}

void CLS_ChnParamConfig::OnParamChanged(int, int, int paramType, void*)
{
    // Only the type is compared, not the other arguments, so any change of a listed type releases
    // a waiting save.
    for (int type : kConfirmingTypes) {
        if (type == paramType) {
            GetWaitEvent()->Set();
            return;
        }
    }
}

void CLS_ChnParamConfig::ApplyTexts()
{
    const std::pair<int, unsigned> captions[] = {
        {kLblOsdTitle, kTextOsdTitle},
        {kChkOsdTemplate, kTextSaveToTemplate},
        {kChkChannelName, kTextChannelName},
        {kLblChannelName, kTextChannelName},
        {kChkWeek, kTextDisplayWeek},
        {kChkDateTime, kTextDateTime},
        {kLblDateFormat, kTextDateFormat},
        {kLblTimeFormat, kTextTimeFormat},
        {kBtnSaveOsd, kTextSaveButton},
        {kLblEncodingTitle, kTextEncodingTitle},
        {kChkEncodingTemplate, kTextSaveToTemplate},
        {kLblStream, kTextStreamSelector},
        {kLblStreamType, kTextStreamType},
        {kLblFrameRate, kTextFrameRate},
        {kLblIFrame, kTextIFrame},
        {kLblBitRate, kTextBitRate},
        {kLblResolution, kTextResolution},
        {kLblPriority, kTextPriority},
        {kLblQuality, kTextQuality},
        {kLblVideoSystem, kTextVideoSystem},
        {kBtnSaveEncoding, kTextSaveButton},
        {kLblRecordTitle, kTextRecordTitle},
        {kChkRecordTemplate, kTextSaveToTemplate},
        {kLblRecordStatus, kTextRecordingStatus},
        {kChkManual, kTextManualRecord},
        {kChkAlarm, kTextAlarmRecord},
        {kChkSchedule, kTextScheduleRecord},
        {kLblRecordType, kTextRecordType},
        {kLblDay, kTextSelectDate},
        {kLblCopyTo, kTextCopyTo},
        {kBtnCopyDay, kTextApply},
        {kBtnSaveRecord, kTextSaveRecordButton},
    };
    for (const auto& [id, text] : captions) {
        // "Date&Time" shows its ampersand rather than a shortcut.
        const QString caption = GetText(text).replace(u'&', QStringLiteral("&&"));
        // Controls are looked up by the decimal text of their id. An id whose control is neither a
        // label nor a button is skipped.
        QWidget* control = findChild<QWidget*>(QString::number(id));
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(caption);
    }
    // The period boxes and pickers have no caption of their own.
    for (int s = 0; s < kSegmentsPerDay; ++s) {
        const QString period = GetText(kTextTimePeriod) + u' ' + QString::number(s + 1);
        m_periods[s]->setAccessibleName(period);
        m_starts[s]->setAccessibleName(period + u' ' + GetText(kTextPeriodStart));
        m_ends[s]->setAccessibleName(period + u' ' + GetText(kTextPeriodEnd));
    }

    // Raised while every list is rebuilt, so nothing emitted during the refill reaches the stored
    // parameters.
    m_filling = true;
    FillList(m_timeFormat, kTimeFormats);
    FillList(m_streamType, kStreamTypes);
    FillList(m_videoSystem, kVideoSystems);
    FillList(m_priority, kPriorities);
    FillList(m_quality, kQualities);
    FillList(m_recordStatus, kRecordStatuses);
    // The frame-rate list starts from InitialFrameRates here; SetFrameRates later derives its list
    // from whatever this one holds.
    m_frameRate->clear();
    for (int rate : InitialFrameRates())
        m_frameRate->addItem(QString::number(rate), rate);
    m_frameRate->setCurrentIndex(0);
    for (QComboBox* days : {m_day, m_copyTo}) {
        days->clear();
        for (int day = 0; day < kScheduleDays; ++day)
            days->addItem(GetText(DayNameText(day)), day);
        days->setCurrentIndex(0);
    }
    FillDateFormats();
    m_filling = false;
}

void CLS_ChnParamConfig::FillDateFormats()
{
    // Each entry shows today's date in that format, so the texts depend on the day the list was
    // filled.
    const QDate today = QDate::currentDate();
    m_dateFormatList->clear();
    for (int i = 0; i < kDateFormatCount; ++i)
        m_dateFormatList->addItem(DateFormatText(i, today), i);
    m_dateFormatList->setCurrentIndex(0);
}

void CLS_ChnParamConfig::FillStreams()
{
    const SessionFeatures features = DeviceAccess::Instance().Features(m_logonId);
    m_stream->clear();
    // A recorder without recorderStreams offers only the main stream under its live caption, plus
    // the substream when available. Every other session gets main, sub and third as its features
    // allow.
    if (!features.recorder || features.recorderStreams) {
        m_stream->addItem(GetText(kTextMainstream), kMainStream);
        if (features.subStream)
            m_stream->addItem(GetText(kTextSubstream), kSubStream);
        if (features.thirdStreamChoice)
            m_stream->addItem(GetText(kTextThirdStream), kThirdStream);
    } else {
        // The text carries a line end that a list item cannot show.
        m_stream->addItem(GetText(kTextMainstreamLive).trimmed(), kMainStream);
        if (features.subStream)
            m_stream->addItem(GetText(kTextSubstream), kSubStream);
    }
    m_stream->setCurrentIndex(0);
}

// ---- Reading and showing --------------------------------------------------------

void CLS_ChnParamConfig::RefreshChannelPage()
{
    const SessionFeatures features = DeviceAccess::Instance().Features(m_logonId);
    m_filling = true;
    // The stream list is rebuilt with its first item selected, so a refresh always opens on the
    // main stream.
    FillStreams();
    m_manual->show();
    m_alarm->setVisible(features.recordSwitches);
    m_schedule->setVisible(features.recordSwitches);
    // Priority is read-only on recorders, though ShowStream still shows the stored value.
    m_priority->setEnabled(!features.recorder);
    m_filling = false;

    tVideoParam& video = m_channelParams.tVideoParam;
    // Every entry's m_blSave is cleared, then set only for the streams the list offers, before the
    // read fills m_channelParams. Entries outside 0..kStreamCount-1 are skipped.
    for (tStreamParam& stream : video.tStreamParam)
        stream.m_blSave = false;
    for (int i = 0; i < m_stream->count(); ++i) {
        const int stream = m_stream->itemData(i).toInt();
        if (stream >= 0 && stream < kStreamCount)
            video.tStreamParam[stream].m_blSave = true;
    }
    // Without a session nothing is read, and the page shows the values already in m_channelParams.
    if (m_logonId >= 0)
        DeviceAccess::Instance().ReadChannelSection(m_logonId, m_record.channel, m_channelParams);

    const int s = CurrentStream();
    const int systemEntry = s <= kLastStreamWithOwnSystem ? s : kMainStream;
    // Resolutions are filled before ShowStream, so SelectData can find the stream's m_iVideoSize
    // among the codes.
    FillResolutions(video.tStreamParam[systemEntry].m_iNPMode != 0);
    ShowOsd();
    ShowStream();
    ShowRecord();
}

int CLS_ChnParamConfig::CurrentStream() const
{
    // Falls back to 0 (main stream) when nothing is selected or the data lies outside the array,
    // so Stream() never indexes out of range.
    const int stream = m_stream->currentIndex() >= 0 ? m_stream->currentData().toInt() : 0;
    return stream >= 0 && stream < kStreamCount ? stream : 0;
}

tStreamParam& CLS_ChnParamConfig::Stream()
{
    return m_channelParams.tVideoParam.tStreamParam[CurrentStream()];
}

tRecordTime& CLS_ChnParamConfig::Segment(int segment)
{
    // Indexed by m_shownDay, the day ShowPeriods last displayed, not by m_day's current index.
    // segment is not checked and must be within 0..kSegmentsPerDay-1.
    return m_channelParams.tRecordParam.tRecordTime[m_shownDay][segment];
}

void CLS_ChnParamConfig::FillResolutions(bool ntsc)
{
    m_resolution->clear();
    if (m_logonId < 0)
        return;
    // Codes are read per stream, so each stream switch refills this list. Each item's data is the
    // code, which is what m_iVideoSize holds.
    const std::vector<int> codes =
        DeviceAccess::Instance().ReadResolutionCodes(m_logonId, m_record.channel, CurrentStream());
    for (const ResolutionItem& item : ResolutionItems(codes))
        m_resolution->addItem(ResolutionNames::Name(item.index, ntsc), item.code);
}

void CLS_ChnParamConfig::ShowOsd()
{
    const tOSDParam& osd = m_channelParams.tOSDParam;
    m_showName->setChecked(osd.m_iChannelEnable != 0);
    m_name->setText(TextOf(osd.m_cOSDText));
    m_week->setChecked(osd.m_iWeekEnable != 0);
    m_dateTime->setChecked(osd.m_iDateEnable != 0);
    // The separator is set before the lookup because DateFormatIndex matches mode and separator
    // together; m_dateFormat is then re-derived from the index actually selected.
    m_dateFormat.separator = osd.m_cSeparate[0];
    m_dateFormatList->setCurrentIndex(
        DateFormatIndex({osd.m_iDateMode, m_dateFormat.separator}, m_dateFormatList->currentIndex()));
    m_dateFormat = DateFormatAt(m_dateFormatList->currentIndex(), m_dateFormat);
    SelectData(m_timeFormat, osd.m_iTimeMode);
}

void CLS_ChnParamConfig::SetFrameRates(bool ntsc)
{
    QList<int> rates;
    // The new rates are derived from the list's current items, so repeated calls build on the
    // previous result until ApplyTexts refills the list.
    for (int i = 0; i < m_frameRate->count(); ++i)
        rates << m_frameRate->itemData(i).toInt();
    rates = FrameRatesFor(rates, ntsc);
    m_frameRate->clear();
    for (int rate : rates)
        m_frameRate->addItem(QString::number(rate), rate);
}

void CLS_ChnParamConfig::ShowStream()
{
    m_filling = true;
    const tStreamParam& stream = Stream();
    SelectData(m_resolution, stream.m_iVideoSize);
    SelectData(m_streamType, stream.m_iStreamType);
    // Frame rates follow this stream's own m_iNPMode, while resolution names follow the entry
    // chosen by kLastStreamWithOwnSystem.
    SetFrameRates(stream.m_iNPMode != 0);
    const int rateIndex = m_frameRate->findData(stream.m_iFrameRate);
    m_frameRate->setCurrentIndex(rateIndex);
    // A stored rate missing from the list leaves no item selected and shows the number as edit
    // text; 12 with a list of 25 and 30 shows "12".
    if (rateIndex < 0)
        m_frameRate->setEditText(QString::number(stream.m_iFrameRate));
    // setText does not emit textEdited, so these lines do not write back into the parameters.
    m_iFrame->setText(QString::number(stream.m_iIiFrameRate));
    m_bitRate->setText(QString::number(stream.m_iBitRate));
    SelectData(m_priority, stream.m_iPreferMode);
    SelectData(m_quality, stream.m_iVideoQuality);
    SelectData(m_videoSystem, stream.m_iNPMode);
    m_filling = false;
}

void CLS_ChnParamConfig::ShowRecord()
{
    const tRecordParam& record = m_channelParams.tRecordParam;
    SelectData(m_recordStatus, record.m_iRecordStatus);
    const int today = QDate::currentDate().dayOfWeek() % kScheduleDays; // Sunday 0
    m_day->setCurrentIndex(today);
    m_copyTo->setCurrentIndex(today);
    // Today's periods come from the values read with the channel, without the per-day device read
    // that OnDayChosen does for recorders.
    ShowPeriods(today);
    m_alarm->setChecked(record.m_iRecordiAlarmState != 0);
    m_schedule->setChecked(record.m_iRecordiTimerState != 0);
    m_manual->setChecked(record.m_iRecordiManualState != 0);
}

void CLS_ChnParamConfig::ShowPeriods(int day)
{
    // Clamping keeps Segment() inside the schedule array, even for index -1 from an empty day
    // list.
    m_shownDay = std::clamp(day, 0, kScheduleDays - 1);
    m_filling = true;
    for (int s = 0; s < kSegmentsPerDay; ++s) {
        const tRecordTime& segment = Segment(s);
        const bool enabled = segment.m_iRecordEnable != 0;
        m_periods[s]->setChecked(enabled);
        // Disabled segments show 00:00 while their stored times are kept, because m_filling stops
        // OnPeriodTimeChanged from writing the shown zeros back. ClampHour and ClampMinute keep
        // device values inside QTime's ranges.
        m_starts[s]->setTime(enabled ? QTime(ClampHour(segment.m_iStartHour), ClampMinute(segment.m_iStartMin))
                                     : QTime(0, 0));
        m_ends[s]->setTime(enabled ? QTime(ClampHour(segment.m_iStopHour), ClampMinute(segment.m_iStopMin))
                                   : QTime(0, 0));
        m_starts[s]->setEnabled(enabled);
        m_ends[s]->setEnabled(enabled);
    }
    m_filling = false;
}

// ---- Editing ------------------------------------------------------------------------

void CLS_ChnParamConfig::OnStreamChosen()
{
    // Recorders fetch each stream's parameters when it is chosen; other devices use what
    // RefreshChannelPage read for all streams.
    if (DeviceAccess::Instance().Features(m_logonId).recorder && m_logonId >= 0)
        DeviceAccess::Instance().ReadStream(m_logonId, m_record.channel, CurrentStream(), m_channelParams.tVideoParam);
    const int s = CurrentStream();
    const int systemEntry = s <= kLastStreamWithOwnSystem ? s : kMainStream;
    FillResolutions(m_channelParams.tVideoParam.tStreamParam[systemEntry].m_iNPMode != 0);
    ShowStream();
}

void CLS_ChnParamConfig::OnFrameRateTyped(const QString& text)
{
    if (m_filling)
        return;
    const long long rate = LeadingNumber(text);
    // Each edit is checked; an allowed value is stored at once in the selected stream's entry.
    if (IsFrameRateAllowed(rate)) {
        Stream().m_iFrameRate = static_cast<int>(rate);
        return;
    }
    Prompt::Message(this, GetText(kTextFrameRateRange), GetText(kTextFrameRateCaption));
    // The refused value is put back.
    m_filling = true;
    // The edit text goes back to the last stored rate, with m_filling raised so the reset stays
    // out of this handler.
    m_frameRate->setEditText(QString::number(Stream().m_iFrameRate));
    m_filling = false;
}

void CLS_ChnParamConfig::OnDayChosen()
{
    const int day = m_day->currentIndex();
    // Recorders read the chosen day's schedule from the device before it is shown; edits made to
    // the previously shown day stay in m_channelParams.
    if (DeviceAccess::Instance().Features(m_logonId).recorder && m_logonId >= 0)
        DeviceAccess::Instance().ReadScheduleDay(m_logonId, m_record.channel, day, m_channelParams.tRecordParam);
    ShowPeriods(day);
}

void CLS_ChnParamConfig::OnPeriodClicked(int segment)
{
    const bool enabled = m_periods[segment]->isChecked();
    // Writes into the shown day's segment; the pickers follow the box, so only enabled periods can
    // be edited.
    Segment(segment).m_iRecordEnable = enabled ? 1 : 0;
    m_starts[segment]->setEnabled(enabled);
    m_ends[segment]->setEnabled(enabled);
}

void CLS_ChnParamConfig::OnPeriodTimeChanged(int segment)
{
    if (m_filling)
        return;
    // All four values are copied on any change of either picker, so start and end always come from
    // the pair on screen.
    tRecordTime& target = Segment(segment);
    target.m_iStartHour = m_starts[segment]->time().hour();
    target.m_iStartMin = m_starts[segment]->time().minute();
    target.m_iStopHour = m_ends[segment]->time().hour();
    target.m_iStopMin = m_ends[segment]->time().minute();
}

bool CLS_ChnParamConfig::CheckShownPeriods()
{
    // Built from the controls rather than the stored segments, so exactly what is on screen is
    // checked; disabled periods go in with their flag off.
    std::array<Period, kSegmentsPerDay> periods;
    for (int s = 0; s < kSegmentsPerDay; ++s)
        periods[s] = {m_periods[s]->isChecked(), Minutes(m_starts[s]), Minutes(m_ends[s])};
    // Only the first problem CheckPeriods reports is shown, and any warning stops the caller.
    switch (CheckPeriods(periods)) {
    case PeriodCheck::StartNotBeforeEnd:
        ShowNoteBox(this, GetText(kTextStartNotBeforeEnd), QMessageBox::Warning);
        return false;
    case PeriodCheck::Overlap:
        ShowNoteBox(this, GetText(kTextOverlap), QMessageBox::Warning);
        return false;
    case PeriodCheck::Ok:
        break;
    }
    return true;
}

// ---- Saving -------------------------------------------------------------------------

tOSDParam CLS_ChnParamConfig::OsdFromControls() const
{
    // Built fresh from the controls, so saving does not change the OSD part of m_channelParams.
    tOSDParam osd{};
    osd.m_blSave = m_osdTemplate->isChecked();
    osd.m_iChannelEnable = Checked(m_showName);
    const QByteArray name = m_name->text().toUtf8();
    CopyTextCut(osd.m_cOSDText, name.constData(), static_cast<size_t>(name.size()));
    osd.m_iWeekEnable = Checked(m_week);
    osd.m_iDateEnable = Checked(m_dateTime);
    const DateFormat format = DateFormatAt(m_dateFormatList->currentIndex(), m_dateFormat);
    osd.m_iDateMode = format.mode;
    osd.m_cSeparate[0] = format.separator;
    // -1 goes out when no time format is selected.
    osd.m_iTimeMode = SelectedData(m_timeFormat);
    return osd;
}

void CLS_ChnParamConfig::UpdateRecordSwitches()
{
    // Unlike OsdFromControls, this writes into m_channelParams, so later saves and templates see
    // the switches.
    tRecordParam& record = m_channelParams.tRecordParam;
    record.m_blSave = m_recordTemplate->isChecked();
    record.m_iRecordStatus = SelectedData(m_recordStatus);
    record.m_iRecordiAlarmState = Checked(m_alarm);
    record.m_iRecordiTimerState = Checked(m_schedule);
    record.m_iRecordiManualState = Checked(m_manual);
}

// Each part's m_blSave follows its save-to-template box; the video and record parts also update
// m_channelParams on the way.
void CLS_ChnParamConfig::FillChannelTemplate(tChannelParam& section)
{
    section.tOSDParam = OsdFromControls();
    m_channelParams.tVideoParam.m_blSave = m_encodingTemplate->isChecked();
    section.tVideoParam = m_channelParams.tVideoParam;
    UpdateRecordSwitches();
    section.tRecordParam = m_channelParams.tRecordParam;
}

void CLS_ChnParamConfig::SendAndLog(int saveButton, unsigned saveText, const std::function<int()>& send)
{
    int sendResult = 0;
    int error = 0;
    // errno is read inside the busy call, right after send, because the UI work that follows can
    // change it; it is put back before logging.
    const bool ran = RunWhileBusy(this, FindControl<QPushButton>(this, saveButton), [&] {
        sendResult = send();
        error = errno;
    });
    // Nothing is logged when RunWhileBusy reports that it did not run the send.
    if (!ran)
        return;
    errno = error;
    const QString name = TextOf(m_record.ip);
    // A zero result counts as failure at once. Otherwise success needs the confirming parameter
    // change within kConfirmWaitMs, with WaitWithMessages returning 0.
    if (sendResult == 0) {
        WriteLogEntry(kLogFail, name, GetText(saveText), errno);
        return;
    }
    const bool confirmed = WaitWithMessages(GetWaitEvent(), kConfirmWaitMs) == 0;
    WriteLogEntry(confirmed ? kLogSucc : kLogFail, name, GetText(saveText), errno);
}

void CLS_ChnParamConfig::SaveOsd()
{
    // Reset before the send, so only a confirmation arriving after it counts.
    GetWaitEvent()->Reset();
    if (m_showName->isChecked() && m_name->text().isEmpty()) {
        Prompt::Message(this, GetText(kTextNoChannelName), QString());
        return;
    }
    tOSDParam osd = OsdFromControls();
    // m_blSave is forced on for the device write, whatever the template box says.
    osd.m_blSave = true;
    // Session and channel are copied into locals and the lambda captures by value, so the send
    // works on a snapshot of the page's values.
    const int session = m_logonId;
    const int channel = m_record.channel;
    SendAndLog(kBtnSaveOsd, kTextSaveOsd,
               [=] { return DeviceAccess::Instance().ApplyOsdSection(session, channel, osd); });
}

void CLS_ChnParamConfig::SaveEncoding()
{
    // Both checks run before the event is reset, so a refused value sends nothing.
    if (!IsIFrameIntervalAllowed(LeadingNumber(m_iFrame->text()))) {
        ShowNoteBox(this, GetText(kTextIFrameRange), QMessageBox::Warning);
        return;
    }
    if (!IsBitRateAllowed(LeadingNumber(m_bitRate->text()))) {
        ShowNoteBox(this, GetText(kTextBitRateRange), QMessageBox::Warning);
        return;
    }
    GetWaitEvent()->Reset();
    tVideoParam video = m_channelParams.tVideoParam;
    video.m_blSave = true;
    const int stream = CurrentStream();
    // Only the selected stream's m_blSave is forced on; other entries keep the flags
    // RefreshChannelPage set.
    video.tStreamParam[stream].m_blSave = true;
    const int session = m_logonId;
    const int channel = m_record.channel;
    SendAndLog(kBtnSaveEncoding, kTextSaveStream,
               [=] { return DeviceAccess::Instance().ApplyStream(session, channel, stream, video); });
}

void CLS_ChnParamConfig::SaveRecord()
{
    if (!CheckShownPeriods())
        return;
    GetWaitEvent()->Reset();
    // The switches are written into m_channelParams before the copy, so the sent record and the
    // page agree.
    UpdateRecordSwitches();
    tRecordParam record = m_channelParams.tRecordParam;
    record.m_blSave = true;
    const int session = m_logonId;
    const int channel = m_record.channel;
    SendAndLog(kBtnSaveRecord, kTextSaveRecord,
               [=] { return DeviceAccess::Instance().ApplyRecordSection(session, channel, record); });
}

void CLS_ChnParamConfig::CopyDay()
{
    if (!CheckShownPeriods())
        return;
    // Copies the day chosen in m_day onto the day chosen in m_copyTo inside m_channelParams, then
    // writes only that target day; copying a day onto itself rewrites it unchanged.
    const int from = m_day->currentIndex();
    const int to = m_copyTo->currentIndex();
    if (from < 0 || to < 0)
        return;
    tRecordParam& record = m_channelParams.tRecordParam;
    for (int s = 0; s < kSegmentsPerDay; ++s)
        record.tRecordTime[to][s] = record.tRecordTime[from][s];
    // No wait event is used here. A non-zero result is logged as success, and a zero result is not
    // logged.
    if (DeviceAccess::Instance().ApplyScheduleDay(m_logonId, m_record.channel, to, record) != 0) {
        WriteLogEntry(kLogSucc, TextOf(m_record.ip), CopyDayLogText(to), errno);
    }
}
