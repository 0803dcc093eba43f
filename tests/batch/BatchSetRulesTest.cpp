// The batch setup rules and the confirmation bookkeeping, without a window.
#include "batch/BatchSetRules.h"
#include "batch/BatchSetRun.h"

#include <gtest/gtest.h>

using namespace BatchSetRules;

namespace {

// Builds three runs of rows: logged-in rows left unticked, ticked rows not logged in, then
// unticked rows not logged in. Every row has its second field true, so Rows(23, 97) gives 120
// rows.
QVector<Row> Rows(int loggedIn, int checked, int other = 0)
{
    QVector<Row> rows;
    for (int i = 0; i < loggedIn; ++i)
        rows.push_back({false, true, kLoggedIn});
    for (int i = 0; i < checked; ++i)
        rows.push_back({true, true, kNotLoggedIn});
    for (int i = 0; i < other; ++i)
        rows.push_back({false, true, kNotLoggedIn});
    return rows;
}

} // namespace

TEST(BatchSetRulesTest, ListsCamerasAndServersButNoOnvifDevicesOrRecorders)
{
    // Types 0, 4, 10 and 18 are listed, while their neighbours on each side are not, so each
    // listed type stands alone.
    for (int type : {0, 4, 10, 18})
        EXPECT_TRUE(IsListedType(type)) << type;
    for (int type : {1, 2, 3, 5, 9, 11, 17, 19})
        EXPECT_FALSE(IsListedType(type)) << type;
}

TEST(BatchSetRulesTest, StateTextsAndColours)
{
    EXPECT_EQ(LogonStateLook(0).textId, 3028u);
    EXPECT_EQ(LogonStateLook(0).colour, (Rgb{21, 105, 45}));
    EXPECT_EQ(LogonStateLook(1).textId, 3035u);
    EXPECT_EQ(LogonStateLook(1).colour, (Rgb{138, 90, 0}));
    EXPECT_EQ(LogonStateLook(4).colour, (Rgb{198, 40, 40}));
    EXPECT_EQ(LogonStateLook(5).textId, 3033u);
    EXPECT_EQ(LogonStateLook(5).colour, (Rgb{0, 0, 255}));
    EXPECT_EQ(LogonStateLook(6).textId, 3029u);
    EXPECT_EQ(LogonStateLook(255).textId, 40048u); // a lost device reads "Offline", as on the upgrade page
    EXPECT_EQ(LogonStateLook(255).colour, (Rgb{0, 112, 122}));
    // Setup results -1 and 7 both fall back to text 3032; only 0 and 1 get their own text and
    // colour.
    EXPECT_EQ(SetupResultLook(-1).textId, 3032u);
    EXPECT_EQ(SetupResultLook(7).textId, 3032u);
    EXPECT_EQ(SetupResultLook(0).textId, 40037u);
    EXPECT_EQ(SetupResultLook(0).colour, (Rgb{198, 40, 40}));
    EXPECT_EQ(SetupResultLook(1).textId, 40036u);
    EXPECT_EQ(SetupResultLook(1).colour, (Rgb{21, 105, 45}));
    // MAC and IP colours run opposite ways: MAC value 2 and IP value 1 take the colour of setup
    // result 0, and the other value takes black.
    EXPECT_EQ(MacColour(2), (Rgb{198, 40, 40}));
    EXPECT_EQ(MacColour(1), (Rgb{0, 0, 0}));
    EXPECT_EQ(IpColour(1), (Rgb{198, 40, 40}));
    EXPECT_EQ(IpColour(2), (Rgb{0, 0, 0}));
}

TEST(BatchSetRulesTest, LoginLimitCountsLoggedInAndCheckedRows)
{
    // The limit allows 99 sessions. 23 logged in plus 76 ticked is 99 and passes, because the 20
    // untouched rows are not counted. 23 plus 77 is 100 and is refused.
    EXPECT_EQ(LoginCount(Rows(23, 97)), 120);
    EXPECT_TRUE(ExceedsLoginLimit(Rows(23, 97)));
    EXPECT_FALSE(ExceedsLoginLimit(Rows(23, 76, 20)));
    EXPECT_TRUE(ExceedsLoginLimit(Rows(23, 77)));
    EXPECT_EQ(LoggedInCount(Rows(23, 97)), 23);
    // A row whose second field is false is not counted, even when it is ticked and logged in.
    QVector<Row> noRecord{{true, false, kLoggedIn}};
    EXPECT_EQ(LoginCount(noRecord), 0);
}

TEST(BatchSetRulesTest, ConfigRefusesWithoutCheckedRowsAndForRowsNotLoggedIn)
{
    // With no ticked row, an empty list included, the result is 40031. Otherwise any ticked row
    // not yet logged in, even one still logging in, gives 40034. A result of 0 means ready, and
    // unticked rows that are logged off do not block.
    EXPECT_EQ(RowRefusal(Rows(3, 0)), 40031u);
    EXPECT_EQ(RowRefusal({}), 40031u);
    EXPECT_EQ(RowRefusal(Rows(2, 1)), 40034u);
    QVector<Row> loggingIn{{true, true, kLoggingIn}};
    EXPECT_EQ(RowRefusal(loggingIn), 40034u);
    QVector<Row> ready{{true, true, kLoggedIn}, {false, true, kNotLoggedIn}};
    EXPECT_EQ(RowRefusal(ready), 0u);
}

TEST(BatchSetRulesTest, CameraSectionAsksByDeviceKindOnlyWhenApplied)
{
    tProParam camera{};
    camera.m_iUpdateDevType = 2;
    // Nothing is asked while m_blSave is false, whatever the device kind. Once it is set, kind 2
    // is refused with 266, kind 0 gets 265 and kind 1 gets 267.
    EXPECT_EQ(CheckCameraSection(camera), CameraCheck::None);
    camera.m_blSave = true;
    EXPECT_EQ(CheckCameraSection(camera), CameraCheck::Refuse);
    EXPECT_EQ(CameraCheckText(CameraCheck::Refuse), 266u);
    camera.m_iUpdateDevType = 0;
    EXPECT_EQ(CameraCheckText(CheckCameraSection(camera)), 265u);
    camera.m_iUpdateDevType = 1;
    EXPECT_EQ(CameraCheckText(CheckCameraSection(camera)), 267u);
}

TEST(BatchSetRulesTest, JsonExtensionIsAppendedUnlessExactlyLowerCase)
{
    // The suffix test is case-sensitive, so only an exact lowercase .json is kept and site.JSON
    // becomes site.JSON.json.
    EXPECT_EQ(WithJsonExtension(QStringLiteral("/t/site.json")), QStringLiteral("/t/site.json"));
    EXPECT_EQ(WithJsonExtension(QStringLiteral("/t/site.JSON")), QStringLiteral("/t/site.JSON.json"));
    EXPECT_EQ(WithJsonExtension(QStringLiteral("/t/site")), QStringLiteral("/t/site.json"));
    EXPECT_EQ(WithJsonExtension(QStringLiteral("/t/site.txt")), QStringLiteral("/t/site.txt.json"));
}

TEST(BatchSetRunTest, SectionsAppliedFollowTheSaveFlags)
{
    tTempletParam record{};
    // A value-initialised record applies no section. Each bit follows the m_blSave of its own
    // part, and the channel bit follows the one inside tRecordParam.
    EXPECT_EQ(AppliedSections(record), 0u);
    record.tProParam.m_blSave = true;
    record.tChannelParam.tRecordParam.m_blSave = true;
    EXPECT_EQ(AppliedSections(record), unsigned(kCameraSection | kChannelSection));
    record.tComParam.m_blSave = true;
    EXPECT_EQ(AppliedSections(record), unsigned(kCameraSection | kCommonSection | kChannelSection));
}

TEST(BatchSetRunTest, ChangeTypesConfirmTheirSection)
{
    for (int type : {116, 169, 251})
        EXPECT_EQ(SectionOfChange(type), unsigned(kCameraSection)) << type;
    // Neighbours such as 270 confirm nothing; only the exact listed types map to a section.
    EXPECT_EQ(SectionOfChange(269), unsigned(kCommonSection));
    for (int type : {25, 32, 44, 55, 154})
        EXPECT_EQ(SectionOfChange(type), unsigned(kChannelSection)) << type;
    for (int type : {0, 1, 7, 100, 270})
        EXPECT_EQ(SectionOfChange(type), 0u) << type;
}

TEST(BatchSetRunTest, DeviceIsCompleteOnlyWhenEverySectionAppliedWasConfirmed)
{
    SectionReports reports;
    EXPECT_FALSE(reports.Accept(3, 169)); // nothing being set up
    // Accept is true only for the device given to Begin and a type mapped to some section, even
    // one outside the mask, as 269 shows. Complete needs every masked section confirmed.
    reports.Begin(3, kCameraSection | kChannelSection);
    EXPECT_FALSE(reports.Accept(2, 169)); // a late report of the device before
    EXPECT_FALSE(reports.Accept(3, 999)); // a type the run does not wait for
    EXPECT_TRUE(reports.Accept(3, 169));
    EXPECT_FALSE(reports.Complete()); // the channel section is still unconfirmed
    EXPECT_TRUE(reports.Accept(3, 269));
    EXPECT_FALSE(reports.Complete());
    EXPECT_TRUE(reports.Accept(3, 44));
    EXPECT_TRUE(reports.Complete());
    reports.End();
    EXPECT_FALSE(reports.Complete());
    EXPECT_FALSE(reports.Accept(3, 44));
}

TEST(BatchSetRunTest, DeviceWhoseSessionWasLostIsNotComplete)
{
    SectionReports reports;
    reports.Begin(4, kChannelSection);
    // Losing a session other than the one being set up changes nothing.
    reports.Lose(3); // another device's session
    EXPECT_TRUE(reports.Accept(4, 55));
    EXPECT_TRUE(reports.Complete());
    // Dropped after the first writes of its section had been confirmed.
    reports.Lose(4);
    // After its session is lost, the device stays incomplete even when its section is confirmed
    // again.
    EXPECT_FALSE(reports.Complete());
    EXPECT_TRUE(reports.Accept(4, 44));
    EXPECT_FALSE(reports.Complete());
    // The next device starts afresh.
    reports.Begin(5, kChannelSection);
    // Begin clears the lost mark along with the confirmations.
    EXPECT_TRUE(reports.Accept(5, 44));
    EXPECT_TRUE(reports.Complete());
}

TEST(BatchSetRunTest, TemplateWithoutSectionsTakesAnyReport)
{
    SectionReports reports;
    reports.Begin(5, 0);
    // With an empty mask, Complete stays false until the first accepted report.
    EXPECT_FALSE(reports.Complete());
    EXPECT_TRUE(reports.Accept(5, 55));
    EXPECT_TRUE(reports.Complete());
}
