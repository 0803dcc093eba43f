// The common sub-page against simulated cameras through the real library:
// the NTP settings it shows, the clock and NTP settings Save sends (read
// back from the simulator) and the checks that send nothing.
#include "SubPagesTestSupport.h"
#include "params/CLS_DlgComParamConfig.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace SubPagesTest;
using Page = CLS_DlgComParamConfig;

namespace {

class CommonPage : public Fixture {
protected:
    void Open(const char* model)
    {
        device = &fleet.Add(model);
        record = Login(*device);
        page = std::make_unique<Page>(nullptr);
        page->SetDeviceSession(&record);
    }
    // The page is destroyed before the base fixture's own teardown runs.
    void TearDown() override
    {
        page.reset();
        Fixture::TearDown();
    }
    // Fills the three NTP edits. The server goes in as UTF-8, so non-Latin text can reach the
    // page's character check; port and interval go in as Latin-1 digits.
    void Set(const char* server, const char* port, const char* interval)
    {
        Control<QLineEdit>(page.get(), Page::kEdtServer)->setText(QString::fromUtf8(server));
        Control<QLineEdit>(page.get(), Page::kEdtPort)->setText(QString::fromLatin1(port));
        Control<QLineEdit>(page.get(), Page::kEdtInterval)->setText(QString::fromLatin1(interval));
    }
    QString Text(int id) { return Control<QLineEdit>(page.get(), id)->text(); }
    // Reads the NTP block the simulator holds, not what the page shows, so each assertion checks
    // what Save actually sent to the device.
    DevLinkNtpBlock Stored() const { return device->session->Settings().Ntp(); }

    MediaFleet fleet;
    LabDevice* device = nullptr;
    DeviceLogonRecord record{};
    std::unique_ptr<Page> page;
};

} // namespace

TEST_F(CommonPage, MinutesDeviceShowsAndSendsMinutes)
{
    Open("IPC-208"); // its NTP block carries seconds
    EXPECT_EQ(Text(Page::kEdtServer), QStringLiteral("pool.ntp.org"));
    EXPECT_EQ(Text(Page::kEdtPort), QStringLiteral("123"));
    EXPECT_EQ(Text(Page::kEdtInterval), QStringLiteral("1440")); // 86400 s

    // The device's clock runs an hour late; Save sets it from this PC.
    ASSERT_EQ(DevLink().SetTime(record.logonId, 2030, 1, 1, 0, 0, 0), 0);
    // Confirms the clock is more than an hour off before Save, so the later check of at most 5
    // seconds shows that Save set it.
    ASSERT_GT(std::llabs(device->session->Settings().ClockOffset()), 3600);
    // On a minutes device, 90 typed minutes are sent as interval 2 (90 / 60 = 1.5, rounded up to
    // whole hours) and reserved 5400 (90 × 60 seconds).
    Set("10.0.0.1", "1123", "90");
    Control<QPushButton>(page.get(), Page::kBtnSave)->click();
    const DevLinkNtpBlock stored = Stored();
    EXPECT_STREQ(stored.server, "10.0.0.1");
    EXPECT_EQ(stored.port, 1123);
    EXPECT_EQ(stored.interval, 2);
    EXPECT_EQ(stored.reserved, 5400);
    EXPECT_LE(std::llabs(device->session->Settings().ClockOffset()), 5);
    // Prints the whole log when a FAIL entry turns up.
    EXPECT_EQ(entries.Count("FAIL", QString()), 0) << entries.Lines().join(u'\n').toStdString();

    // Reading the device again turns the stored 5400 seconds back into the 90 minutes shown.
    page->ReadNtp();
    EXPECT_EQ(Text(Page::kEdtInterval), QStringLiteral("90"));
}

TEST_F(CommonPage, HoursDeviceTakesHours)
{
    // This model's block counts hours, so the page shows 24 and accepts at most 24.
    Open("IPC-90");
    EXPECT_EQ(Text(Page::kEdtInterval), QStringLiteral("24"));
    // Twenty-five hours is over the limit: note 2059 is shown and the device keeps its old server.
    Set("time.example", "123", "25");
    Control<QPushButton>(page.get(), Page::kBtnSave)->click();
    EXPECT_EQ(Messages(), QStringList{Note(2059)});
    EXPECT_STREQ(Stored().server, "pool.ntp.org");

    // History is cleared so the next check sees only this Save's messages.
    Prompt::ClearHistory();
    Set("time.example", "123", "6");
    Control<QPushButton>(page.get(), Page::kBtnSave)->click();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_STREQ(Stored().server, "time.example");
    EXPECT_EQ(Stored().interval, 6);
    // In hours mode the seconds field stays 0.
    EXPECT_EQ(Stored().reserved, 0);
}

TEST_F(CommonPage, RefusedInputSendsNothing)
{
    Open("IPC-208");
    struct Case {
        const char* server;
        const char* port;
        const char* interval;
        QString message; // "caption|text" of a box, or empty
        QString logged;  // FAIL line text, or empty
    };
    // Each case either shows one box or only logs a FAIL line. Characters such as @ and the comma
    // are logged with texts 40089 and 40090, and an empty server or port with 40088. A port
    // outside 1..65535 shows note 217, and an interval outside 1..1440 minutes shows note 2059.
    const Case cases[] = {
        {"user@10.0.0.1", "123", "60", {}, GetText(40089) + GetText(40090)},
        {"a,b", "123", "60", {}, GetText(40089) + GetText(40090)},
        {"10.0.0.1", "", "60", {}, GetText(40088)},
        {"", "123", "60", {}, GetText(40088)},
        {"10.0.0.1", "0", "60", Note(217), {}},
        {"10.0.0.1", "65536", "60", Note(217), {}},
        {"10.0.0.1", "123", "0", Note(2059), {}},
        {"10.0.0.1", "123", "1441", Note(2059), {}},
    };
    for (const Case& c : cases) {
        // Prompts and log rows are cleared per case, so each count covers one Save only.
        Prompt::ClearHistory();
        entries.DeleteAllRows();
        Set(c.server, c.port, c.interval);
        Control<QPushButton>(page.get(), Page::kBtnSave)->click();
        EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.server << c.port;
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(entries.Count("FAIL", c.logged), 1) << c.server << "/" << c.port;
        }
    }
    // After every refused case the device still holds its first server and port.
    EXPECT_STREQ(Stored().server, "pool.ntp.org");
    EXPECT_EQ(Stored().port, 123);

    // Without a device Save says so.
    Prompt::ClearHistory();
    // A default record: Save shows text 3034 with an empty caption and logs the failed NTP read.
    DeviceLogonRecord none;
    page->SetDeviceSession(&none);
    Control<QPushButton>(page.get(), Page::kBtnSave)->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("|") + GetText(3034)});
    EXPECT_EQ(entries.Count("FAIL", QStringLiteral("Get NTP Info failed")), 1);
}

// FillCommonTemplate copies the typed values into a template section without contacting the
// device; with both boxes ticked the save flag is true and timing is 1.
TEST_F(CommonPage, FillsTheTemplateSectionAsTyped)
{
    Open("IPC-208");
    Control<QCheckBox>(page.get(), Page::kChkTemplate)->setChecked(true);
    Control<QCheckBox>(page.get(), Page::kChkManualTiming)->setChecked(true);
    Set("ntp.example", "1123", "90");
    tComParam section;
    section.m_iReserved = 77;
    page->FillCommonTemplate(section);
    EXPECT_EQ(section.m_iSize, 56);
    EXPECT_TRUE(section.m_blSave);
    EXPECT_EQ(section.m_itiming, 1);
    EXPECT_STREQ(section.m_strNTPDomain, "ntp.example");
    EXPECT_EQ(section.m_iNTPPort, 1123);
    EXPECT_EQ(section.m_iNTPInterval, 90); // no unit conversion
    EXPECT_EQ(section.m_iReserved, 77);    // not written
}

TEST_F(CommonPage, EveryControlHasAnAccessibleName)
{
    Open("IPC-208");
    // Texts are refreshed after each language switch, and UnnamedControls must return no control
    // ids in either language.
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        page->RefreshTexts(flag);
        EXPECT_EQ(UnnamedControls(page.get()), std::vector<int>{}) << flag;
    }
}

TEST_F(CommonPage, EscapePutsThePageAwayAndEnterDoesNot)
{
    Open("IPC-208");
    page->show();
    // Return must leave the page open; Escape must hide it. The stored server shows that neither
    // key triggered Save.
    QTest::keyClick(page.get(), Qt::Key_Return);
    EXPECT_TRUE(page->isVisible());
    QTest::keyClick(page.get(), Qt::Key_Escape);
    EXPECT_FALSE(page->isVisible());
    EXPECT_STREQ(Stored().server, "pool.ntp.org"); // nothing was saved
}
