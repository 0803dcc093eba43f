// The channel sub-page against simulated cameras through the real library:
// what it reads, each section's Save read back from the simulator's stored
// settings, the copy of a day and every validation message.
#include "SubPagesTestSupport.h"
#include "calc/CalcTestSupport.h"
#include "params/CLS_DlgComParamConfig.h"
#include "params/CLS_FormatDisk.h"
#include "params/CLS_ChnParamConfig.h"
#include "params/ResolutionNames.h"

#include <QLabel>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using namespace SubPagesTest;
using Page = CLS_ChnParamConfig;

namespace {

// Each test opens one simulated camera by model, logs in and hands the page that session. The
// record is a member, so the pointer given to the page stays valid for the whole test.
class ChannelPage : public Fixture {
protected:
    // A page on its own, handed a logged-in device as the configuration page
    // hands it.
    void Open(const char* model)
    {
        device = &fleet.Add(model);
        record = Login(*device);
        page = std::make_unique<Page>(nullptr);
        Routing::Instance().Add(page.get());
        page->SetDeviceSession(&record);
    }
    void TearDown() override
    {
        // Routing is cleared before the page is destroyed, so the singleton never holds a pointer
        // to a freed page.
        Routing::Instance().Clear();
        page.reset();
        Fixture::TearDown();
    }
    // Reads channel 0 from the simulator's stored settings and returns it by value, so a snapshot
    // taken earlier is not changed by later saves.
    DeviceSettings::Channel Stored() const { return device->session->Settings().ChannelCopy(0); }
    template <class T> T* C(int id) { return Control<T>(page.get(), id); }
    // The user picks the item with this data.
    void Choose(int id, int data)
    {
        auto* list = C<QComboBox>(id);
        const int index = list->findData(data);
        // A fatal assertion here only returns from this helper, so the test goes on after
        // reporting the missing item.
        ASSERT_GE(index, 0) << "control " << id << " data " << data;
        list->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks.
        // Emitting it makes the page react as it would to a real choice.
        emit list->activated(index);
    }
    void Type(int id, const QString& text)
    {
        auto* edit = C<QLineEdit>(id);
        // The old text is deleted and the new text is typed key by key, so the edit's validators
        // and change handlers see ordinary typing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void SetPeriod(int segment, bool enabled, QTime start, QTime end)
    {
        auto* box = C<QCheckBox>(Page::kChkPeriod[segment]);
        // click toggles the box and sends its user signals, so it is only used when the state must
        // change.
        if (box->isChecked() != enabled)
            box->click();
        C<QTimeEdit>(Page::kTimStart[segment])->setTime(start);
        C<QTimeEdit>(Page::kTimEnd[segment])->setTime(end);
    }
    void Click(int id) { C<QPushButton>(id)->click(); }
    // Confirmed saves so far (each section logs its own "Save").
    int Saved() const { return entries.Count("SUCC", GetText(198)); }
    QStringList Items(int id)
    {
        QStringList items;
        auto* list = C<QComboBox>(id);
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    MediaFleet fleet;
    LabDevice* device = nullptr;
    DeviceLogonRecord record{};
    std::unique_ptr<Page> page;
};

} // namespace

TEST_F(ChannelPage, ShowsWhatTheDeviceHolds)
{
    // Values no default has, written as another client would.
    LabDevice& camera = fleet.Add("IPC-208");
    const DeviceLogonRecord other = Login(camera);
    // These values are written through a separate login before the page exists, so the page must
    // read them from the device.
    ASSERT_EQ(DevLink().SetFrameRate(other.logonId, 0, 12, 0), 0);
    // 300 kilobytes per second appear on the page as 300 * 8 = 2400 kbit/s.
    ASSERT_EQ(DevLink().SetMaxKByteRate(other.logonId, 0, 300, 0), 0);
    // Mode 1 with '.' is combo index 1 + 2*3 = 7.
    DevLinkDateTimeFormat format{sizeof format, 1, {'.'}, 1, 1};
    ASSERT_EQ(DevLink().SetDevConfig(other.logonId, DEVLINK_CMD_DATE_FORMAT, 0, &format, sizeof format), 0);

    device = &camera;
    record = other;
    page = std::make_unique<Page>(nullptr);
    page->SetDeviceSession(&record);

    EXPECT_EQ(Items(Page::kCboStream), (QStringList{"Mainstream", "Substream", "3rd-stream"}));
    EXPECT_EQ(C<QComboBox>(Page::kCboDateFormat)->currentIndex(), 7); // mode 1 with "."
    EXPECT_EQ(C<QComboBox>(Page::kCboTimeFormat)->currentData().toInt(), 1);
    EXPECT_TRUE(C<QCheckBox>(Page::kChkWeek)->isChecked());
    // A single "&" in a Qt button caption marks a shortcut, so the literal "&" has to be doubled.
    EXPECT_EQ(C<QCheckBox>(Page::kChkDateTime)->text(), QStringLiteral("Date&&Time")); // shown with its "&"
    // A frame rate the list lacks is shown as text.
    EXPECT_EQ(C<QComboBox>(Page::kCboFrameRate)->currentIndex(), -1);
    EXPECT_EQ(C<QComboBox>(Page::kCboFrameRate)->currentText(), QStringLiteral("12"));
    EXPECT_EQ(C<QLineEdit>(Page::kEdtBitRate)->text(), QStringLiteral("2400"));
    // This camera's stream is PAL, so 50 is listed and 30 and 60 are not.
    EXPECT_EQ(Items(Page::kCboFrameRate), (QStringList{"1", "5", "10", "15", "20", "25", "50"}));
    // Without a channel name the OSD text stands for it.
    EXPECT_EQ(C<QLineEdit>(Page::kEdtChannelName)->text(), QString::fromStdString(Stored().osdText));
    // The resolution list holds the device's sizes by name, the current one selected.
    EXPECT_GT(C<QComboBox>(Page::kCboResolution)->count(), 0);
    EXPECT_EQ(C<QComboBox>(Page::kCboResolution)->currentData().toInt(), Stored().streams[0].size);
    // On a camera the alarm switch is shown and priority can be changed, while the record status
    // stays disabled.
    EXPECT_TRUE(C<QCheckBox>(Page::kChkAlarm)->isVisibleTo(page.get()));
    EXPECT_TRUE(C<QComboBox>(Page::kCboPriority)->isEnabled());
    EXPECT_FALSE(C<QComboBox>(Page::kCboRecordStatus)->isEnabled());
}

TEST_F(ChannelPage, NtscStreamOffersItsFrameRates)
{
    // This model's stream is NTSC, so the list ends with 30 and 60.
    Open("IPC-209");
    EXPECT_EQ(Items(Page::kCboFrameRate), (QStringList{"1", "5", "10", "15", "20", "25", "30", "60"}));
    EXPECT_EQ(page->ChannelParams().tVideoParam.tStreamParam[0].m_iNPMode, 1);
    auto* resolutions = C<QComboBox>(Page::kCboResolution);
    ASSERT_GT(resolutions->count(), 0);
    for (int i = 0; i < resolutions->count(); ++i) {
        const int index = DeviceAccess::ResolutionCodeToIndex(resolutions->itemData(i).toInt());
        // Every resolution item is named with the NTSC variant for its index.
        EXPECT_EQ(resolutions->itemText(i), ResolutionNames::Name(index, true));
    }
}

TEST_F(ChannelPage, RecorderChannelsShowTheLiveStreamAndNoSwitches)
{
    // A recorder channel names its main stream as live, offers no third stream, hides both
    // switches and locks the priority.
    Open("DVR-336");
    EXPECT_EQ(Items(Page::kCboStream), (QStringList{"Mainstream(Live)", "Substream"}));
    EXPECT_FALSE(C<QCheckBox>(Page::kChkAlarm)->isVisibleTo(page.get()));
    EXPECT_FALSE(C<QCheckBox>(Page::kChkSchedule)->isVisibleTo(page.get()));
    EXPECT_FALSE(C<QComboBox>(Page::kCboPriority)->isEnabled());
}

TEST_F(ChannelPage, EachSectionSavesAndReadsBack)
{
    Open("IPC-208");
    // OSD
    Type(Page::kEdtChannelName, QStringLiteral("Gate 7"));
    if (!C<QCheckBox>(Page::kChkChannelName)->isChecked())
        C<QCheckBox>(Page::kChkChannelName)->click();
    // Combo data 5 is stored as date mode 2 with separator '-', matching 5 = 1*3 + 2.
    Choose(Page::kCboDateFormat, 5); // day-month-year with "-"
    Choose(Page::kCboTimeFormat, 1);
    Click(Page::kBtnSaveOsd);
    // On failure the whole log is printed to show what the save produced.
    EXPECT_EQ(Saved(), 1) << entries.Lines().join(u'\n').toStdString();
    DeviceSettings::Channel stored = Stored();
    EXPECT_EQ(stored.name, "Gate 7");
    // The typed name is stored both as the channel name and as the OSD text.
    EXPECT_EQ(stored.osdText, "Gate 7");
    EXPECT_EQ(stored.dateFormat.dateMode, 2);
    EXPECT_EQ(stored.dateFormat.separator[0], '-');
    EXPECT_EQ(stored.dateFormat.timeMode, 1);
    EXPECT_EQ(stored.osdItems[1].enable, 1);

    // Encoding of the substream
    Choose(Page::kCboStream, 1);
    Choose(Page::kCboFrameRate, 15);
    Type(Page::kEdtIFrame, QStringLiteral("25"));
    Type(Page::kEdtBitRate, QStringLiteral("2048"));
    Choose(Page::kCboQuality, 12);
    Click(Page::kBtnSaveEncoding);
    EXPECT_EQ(Saved(), 2);
    stored = Stored();
    EXPECT_EQ(stored.streams[1].frameRate, 15);
    EXPECT_EQ(stored.streams[1].iFrameRate, 25);
    // 2048 kbit/s divided by 8 gives the 256 stored.
    EXPECT_EQ(stored.streams[1].maxKByteRate, 256); // kbit/s to kilobytes per second
    EXPECT_EQ(stored.streams[1].quality, 12);

    // Recording: Tuesday's periods and the schedule switch
    Choose(Page::kCboDay, 2);
    SetPeriod(0, true, QTime(8, 0), QTime(12, 0));
    SetPeriod(1, true, QTime(12, 0), QTime(18, 0));
    // Disabled segments are stored with enabled = 0 whatever their times.
    SetPeriod(2, false, QTime(0, 0), QTime(0, 0));
    SetPeriod(3, false, QTime(0, 0), QTime(0, 0));
    if (!C<QCheckBox>(Page::kChkSchedule)->isChecked())
        C<QCheckBox>(Page::kChkSchedule)->click();
    Click(Page::kBtnSaveRecord);
    EXPECT_EQ(Saved(), 3);
    stored = Stored();
    // The schedule switch is stored as taskState 1.
    EXPECT_EQ(stored.taskState, 1);
    const DevLinkScheduleSegment& first = stored.schedule[2][0];
    EXPECT_EQ((std::array<int, 5>{first.startHour, first.startMinute, first.stopHour, first.stopMinute, first.enabled}),
              (std::array<int, 5>{8, 0, 12, 0, 1}));
    EXPECT_EQ(stored.schedule[2][1].startHour, 12);
    EXPECT_EQ(stored.schedule[2][1].stopHour, 18);
    EXPECT_EQ(stored.schedule[2][2].enabled, 0);

    // A fresh page reads the same back.
    Page again(nullptr);
    again.SetDeviceSession(&record);
    EXPECT_EQ(Control<QLineEdit>(&again, Page::kEdtChannelName)->text(), QStringLiteral("Gate 7"));
    EXPECT_EQ(Control<QComboBox>(&again, Page::kCboDateFormat)->currentIndex(), 5);
    EXPECT_EQ(again.ChannelParams().tVideoParam.tStreamParam[1].m_iBitRate, 2048);
    EXPECT_EQ(again.ChannelParams().tRecordParam.tRecordTime[2][1].m_iStopHour, 18);
}

TEST_F(ChannelPage, CopiesADayAndLogsIt)
{
    Open("IPC-208");
    // Monday's two periods are set on the page and then copied to Friday, row 5.
    Choose(Page::kCboDay, 1); // Monday
    SetPeriod(0, true, QTime(7, 30), QTime(9, 0));
    SetPeriod(1, true, QTime(17, 0), QTime(19, 15));
    SetPeriod(2, false, QTime(0, 0), QTime(0, 0));
    SetPeriod(3, false, QTime(0, 0), QTime(0, 0));
    Choose(Page::kCboCopyTo, 5); // Friday
    Click(Page::kBtnCopyDay);
    // The log line is the copy-day text for Friday, the same one the rule test builds.
    EXPECT_EQ(entries.Count("SUCC", QStringLiteral("Save,Copy toFriTime Period")), 1)
        << entries.Lines().join(u'\n').toStdString();
    const DeviceSettings::Channel stored = Stored();
    EXPECT_EQ(stored.schedule[5][0].startHour, 7);
    EXPECT_EQ(stored.schedule[5][0].startMinute, 30);
    EXPECT_EQ(stored.schedule[5][1].stopMinute, 15);
    EXPECT_EQ(stored.schedule[5][1].enabled, 1);
    // The copy also updates the page's own parameters for the target day, not only the device.
    const tRecordTime& copied = page->ChannelParams().tRecordParam.tRecordTime[5][1];
    EXPECT_EQ(copied.m_iStartHour, 17);
}

TEST_F(ChannelPage, RefusedValuesSendNothing)
{
    Open("IPC-208");
    const DeviceSettings::Channel before = Stored();
    struct Case {
        const char* iFrame;
        const char* bitRate;
        unsigned message; // 0: accepted
    };
    // Each bound is tried just outside and just inside. Message 0 means the save must pass and
    // store the typed I-frame interval.
    const Case cases[] = {
        {"9", "512", 40094},    {"101", "512", 40094}, {"10", "31", 40095},
        {"50", "16385", 40095}, {"100", "32", 0},      {"10", "16384", 0},
    };
    for (const Case& c : cases) {
        // History is cleared per case, so Messages holds only what this click produced.
        Prompt::ClearHistory();
        Type(Page::kEdtIFrame, QString::fromLatin1(c.iFrame));
        Type(Page::kEdtBitRate, QString::fromLatin1(c.bitRate));
        Click(Page::kBtnSaveEncoding);
        if (c.message) {
            EXPECT_EQ(Messages(), QStringList{Note(c.message)}) << c.iFrame << "/" << c.bitRate;
            // A refused save leaves the stored interval as it was before the test.
            EXPECT_EQ(Stored().streams[0].iFrameRate, before.streams[0].iFrameRate);
        } else {
            EXPECT_TRUE(Messages().isEmpty()) << c.iFrame << "/" << c.bitRate;
            EXPECT_EQ(Stored().streams[0].iFrameRate, QByteArray(c.iFrame).toInt());
        }
    }

    struct PeriodCase {
        QTime start0, end0, start1, end1;
        unsigned message;
    };
    // The first case overlaps by thirty minutes and the second is reversed. Saving and copying the
    // day must each refuse with the same message.
    const PeriodCase periods[] = {
        {QTime(8, 0), QTime(12, 30), QTime(12, 0), QTime(18, 0), 40085},
        {QTime(18, 0), QTime(8, 0), QTime(19, 0), QTime(20, 0), 40086},
    };
    // Day data 3 is Wednesday, whose stored row is compared after the loop.
    Choose(Page::kCboDay, 3);
    for (const PeriodCase& c : periods) {
        Prompt::ClearHistory();
        SetPeriod(0, true, c.start0, c.end0);
        SetPeriod(1, true, c.start1, c.end1);
        Click(Page::kBtnSaveRecord);
        EXPECT_EQ(Messages(), QStringList{Note(c.message)});
        Prompt::ClearHistory();
        Click(Page::kBtnCopyDay);
        EXPECT_EQ(Messages(), QStringList{Note(c.message)});
    }
    EXPECT_EQ(Stored().schedule[3][0].startHour, before.schedule[3][0].startHour);
    // Only the two accepted encodings count; refused periods and copies add no save entry.
    EXPECT_EQ(Saved(), 2); // the two accepted encodings only

    // A frame rate above 60 is refused and put back.
    Prompt::ClearHistory();
    // The frame-rate combo is editable, so text is typed into its line edit.
    QLineEdit* rateEdit = C<QComboBox>(Page::kCboFrameRate)->lineEdit();
    rateEdit->selectAll();
    // Typing "7" first gives 7, which is accepted and stored. The "0" then makes 70, which is
    // refused, so the text goes back to 7.
    QTest::keyClicks(rateEdit, QStringLiteral("70"));
    // Messages read as title|text, here string 226 as title with string 40103.
    EXPECT_EQ(Messages(), QStringList{GetText(226) + u'|' + GetText(40103)});
    EXPECT_EQ(page->ChannelParams().tVideoParam.tStreamParam[0].m_iFrameRate, 7);
    EXPECT_EQ(rateEdit->text(), QStringLiteral("7"));

    // Showing the channel name needs a name.
    Prompt::ClearHistory();
    Type(Page::kEdtChannelName, QString());
    if (!C<QCheckBox>(Page::kChkChannelName)->isChecked())
        C<QCheckBox>(Page::kChkChannelName)->click();
    Click(Page::kBtnSaveOsd);
    // The empty-name message has an empty title, and nothing is saved.
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("|") + GetText(201)});
    EXPECT_EQ(Saved(), 2);
}

TEST_F(ChannelPage, FillsTheTemplateSection)
{
    Open("IPC-208");
    // setChecked marks the OSD and encoding sections for the template without going through a
    // click.
    C<QCheckBox>(Page::kChkOsdTemplate)->setChecked(true);
    C<QCheckBox>(Page::kChkEncodingTemplate)->setChecked(true);
    Type(Page::kEdtChannelName, QStringLiteral("Lobby"));
    // Data 9 is mode 3 with the month name first, so the separator is left as the page already had
    // it.
    Choose(Page::kCboDateFormat, 9); // month name first: the separator stays
    Choose(Page::kCboStream, 1);
    Type(Page::kEdtBitRate, QStringLiteral("640"));

    tChannelParam section;
    page->FillChannelTemplate(section);
    EXPECT_TRUE(section.tOSDParam.m_blSave);
    EXPECT_STREQ(section.tOSDParam.m_cOSDText, "Lobby");
    EXPECT_EQ(section.tOSDParam.m_iDateMode, 3);
    EXPECT_EQ(section.tOSDParam.m_cSeparate[0], page->ChannelParams().tOSDParam.m_cSeparate[0]);
    EXPECT_TRUE(section.tVideoParam.m_blSave);
    // The streams the selector offers are marked, the others not.
    EXPECT_TRUE(section.tVideoParam.tStreamParam[0].m_blSave);
    EXPECT_TRUE(section.tVideoParam.tStreamParam[1].m_blSave);
    EXPECT_FALSE(section.tVideoParam.tStreamParam[2].m_blSave);
    EXPECT_FALSE(section.tVideoParam.tStreamParam[3].m_blSave);
    EXPECT_TRUE(section.tVideoParam.tStreamParam[4].m_blSave);
    // The substream's typed bit rate goes into slot 1 of the template.
    EXPECT_EQ(section.tVideoParam.tStreamParam[1].m_iBitRate, 640);
    // The recording section is not marked, yet its record status is still copied from the combo.
    EXPECT_FALSE(section.tRecordParam.m_blSave);
    EXPECT_EQ(section.tRecordParam.m_iRecordStatus, C<QComboBox>(Page::kCboRecordStatus)->currentData().toInt());
}

TEST_F(ChannelPage, EveryControlHasAnAccessibleNameInBothLanguages)
{
    Open("IPC-208");
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        // Texts are refreshed after each language switch so the names checked are those of that
        // language.
        page->RefreshTexts(flag);
        EXPECT_EQ(UnnamedControls(page.get()), std::vector<int>{}) << flag;
    }
}

// The three sub-pages at the size the configuration page gives them show
// every caption whole, in both languages.
TEST(SubPageLayout, NoCaptionIsClipped)
{
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        // The pages are built anew for each language, so their constructors use that language's
        // texts.
        CLS_ChnParamConfig channel(nullptr);
        CLS_DlgComParamConfig common(nullptr);
        CLS_FormatDisk disks(nullptr);
        const std::pair<QWidget*, QSize> pages[] = {
            {&channel, {1100, 420}}, {&common, {460, 260}}, {&disks, {780, 320}}};
        for (const auto& [page, size] : pages) {
            page->resize(size);
            page->show();
            // The layout is activated and pending events are processed, so the geometry is settled
            // before captions are measured.
            page->layout()->activate();
            QApplication::processEvents();
            EXPECT_EQ(CalcTest::ClippedCaptions(page), std::vector<int>{}) << flag;
            page->hide();
        }
    }
    // English is restored so the tests that follow start in the default language.
    ApplyLanguageChoice(kLanguageEnglish);
}
