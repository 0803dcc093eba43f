/*
 * Tests the recording capacity page, its channel list, its two calculation modes and the main
 * window's calculator pages. The list is filled and changed through the channel dialog, which
 * ScriptedPage answers with a function the test sets. In known-capacity mode the TB/GB edits are
 * inputs; in known-record-time mode the month/week/day edits are. Linked edits in each mode update
 * each other as text is set. The operation log is reset to a temporary directory and sends its
 * lines to a RecordingPane. Messages are read from the scripted prompt history.
 */
#include "app/CQuellmarkDlg.h"
#include "calc/CLS_AddChannel.h"
#include "calc/CLS_NVrChannelCalc.h"
#include "calc/CLS_RecordCapacityCalc.h"
#include "common/LogPane.h"
#include "common/OperationLog.h"
#include "CalcTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>

using namespace CalcTest;
using Mode = CLS_RecordCapacityCalc::Mode;

namespace {

// The channel dialog answered by the test instead of the user.
class ScriptedPage : public CLS_RecordCapacityCalc {
public:
    // Built without a parent, as a top-level page.
    ScriptedPage() : CLS_RecordCapacityCalc(nullptr) {}
    // Left empty, the dialog counts as cancelled, because RunChannelDialog requires an answer that
    // returns true.
    std::function<bool(CLS_AddChannel&)> answer;
    // Counts dialog runs, so a test can prove that no dialog was opened.
    int dialogs = 0;
    CLS_AddChannel::Mode lastMode = CLS_AddChannel::Mode::Add;
    // The entry the page put into the dialog, copied before the answer changes it.
    ChannelEntry handedIn;

protected:
    bool RunChannelDialog(CLS_AddChannel& dialog) override
    {
        ++dialogs;
        lastMode = dialog.GetMode();
        handedIn = dialog.Entry();
        // The dialog is shown while the answer works its controls, then hidden before the result
        // goes back to the page.
        dialog.show();
        const bool confirmed = answer && answer(dialog);
        dialog.hide();
        return confirmed;
    }
};

// Defaults: one channel at 2048, the first device type, PAL and the first resolution. Braced lists
// such as {3, 2048, 1, true, 4} fill the fields in this order.
struct Channels {
    int count = 1;
    int bitRate = 2048;
    int deviceType = 0; // position in the type list
    bool ntsc = false;
    int resolution = 0; // position in the resolution list
};

// Fills the dialog as the user would and confirms it.
std::function<bool(CLS_AddChannel&)> Answer(const Channels& c)
{
    // Captures c by value, so the function can outlive the Channels it was made from.
    return [c](CLS_AddChannel& dialog) {
        FindControl<QComboBox>(&dialog, 1082)->setCurrentIndex(c.deviceType);
        FindControl<QLineEdit>(&dialog, 1002)->setText(QString::number(c.count));
        // PAL stays as the dialog sets it; the NTSC radio is clicked only when asked.
        if (c.ntsc)
            FindControl<QRadioButton>(&dialog, 1133)->click();
        FindControl<QComboBox>(&dialog, 1088)->setCurrentIndex(c.resolution);
        FindControl<QLineEdit>(&dialog, 1001)->setText(QString::number(c.bitRate));
        // The confirmation counts only if clicking 1092 left the dialog accepted, so a refused
        // entry returns false.
        FindControl<QPushButton>(&dialog, 1092)->click();
        return dialog.result() == QDialog::Accepted;
    };
}

// Keeps log rows in memory, so tests can count them and search their text.
class RecordingPane : public LogPane {
public:
    int RowCount() const override { return static_cast<int>(lines.size()); }
    void DeleteAllRows() override { lines.clear(); }
    void AddRow(int, const QString&, const QString& line) override { lines.push_back(line); }
    std::vector<QString> lines;
};

class RecordCapacityCalcTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Each test starts with a log in its own temporary directory whose rows land in
        // pane.lines.
        OperationLog::Instance().ResetForTest(logDir.path());
        OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, 0);
        OperationLog::Instance().SetLogPane(&pane);
    }
    void TearDown() override
    {
        // Reset again before the fixture's members are destroyed.
        OperationLog::Instance().ResetForTest(logDir.path());
        Fixture::TearDown();
    }

    void Add(const Channels& channels)
    {
        page.answer = Answer(channels);
        page.AddChannels();
    }
    QTreeWidget* List() { return Control<QTreeWidget>(&page, 1000); }
    QLineEdit* Edit(int id) { return Control<QLineEdit>(&page, id); }
    QString Text(int id) { return Edit(id)->text(); }
    void Type(int id, const QString& text) { Edit(id)->setText(text); }
    int Rows() { return List()->topLevelItemCount(); }
    QTreeWidgetItem* Row(int row) { return List()->topLevelItem(row); }
    QCheckBox* SelectAll() { return Control<QCheckBox>(&page, 1106); }
    void Tick(int row, bool ticked) { Row(row)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked); }
    // The edit's top in page coordinates, used to compare which group is laid out above the other.
    int Top(int id) { return Edit(id)->mapTo(&page, QPoint(0, 0)).y(); }

    // Members are built in this order, and page is destroyed first.
    QTemporaryDir logDir;
    RecordingPane pane;
    ScriptedPage page;
};

} // namespace

TEST_F(RecordCapacityCalcTest, StartsInKnownCapacityMode)
{
    EXPECT_EQ(page.CurrentMode(), Mode::KnownDiskCapacity);
    EXPECT_EQ(page.SelectedRow(), -1);
    EXPECT_TRUE(Edit(1035)->isEnabled());
    EXPECT_TRUE(Edit(1029)->isEnabled());
    EXPECT_FALSE(Edit(1005)->isEnabled()); // no capacity yet, so no disk size to give
    // Results are read-only but readable: enabled, drawn on the window's colour.
    for (int id : {1032, 1033, 1034, 1021}) {
        EXPECT_TRUE(Edit(id)->isEnabled()) << id;
        EXPECT_TRUE(Edit(id)->isReadOnly()) << id;
        EXPECT_EQ(Edit(id)->palette().color(QPalette::Base), Edit(id)->palette().color(QPalette::Window)) << id;
    }
    for (int id : {1035, 1029})
        EXPECT_FALSE(Edit(id)->isReadOnly()) << id;
    ASSERT_EQ(List()->columnCount(), 6);
    // Header text numbers for the six columns, left to right.
    const unsigned titles[] = {176, 1040, 177, 1066, 1030, 1026};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(List()->headerItem()->text(column), GetText(titles[column]));
        EXPECT_GE(List()->columnWidth(column), 100);
    }
}

TEST_F(RecordCapacityCalcTest, AddFillsRowsFromTheDialog)
{
    // Three rows: device type position 1 shows text 156, NTSC shows 1063, resolution position 4
    // shows 261. New rows are unticked.
    Add({3, 2048, 1, true, 4});
    EXPECT_EQ(page.lastMode, CLS_AddChannel::Mode::Add);
    // Adding hands the dialog an entry with a channel count of 0.
    EXPECT_EQ(page.handedIn.channelCount, 0);
    ASSERT_EQ(Rows(), 3);
    for (int row = 0; row < 3; ++row) {
        const QString number = QString::number(row + 1);
        EXPECT_EQ(Row(row)->text(0), number);
        EXPECT_EQ(Row(row)->text(1), GetText(156));
        // Each name is text 178 followed by the row's number.
        EXPECT_EQ(Row(row)->text(2), GetText(178) + number);
        EXPECT_EQ(Row(row)->text(3), GetText(1063));
        EXPECT_EQ(Row(row)->text(4), QStringLiteral("2048"));
        EXPECT_EQ(Row(row)->text(5), GetText(261));
        EXPECT_EQ(Row(row)->checkState(0), Qt::Unchecked);
    }
    // With the defaults, type position 0 shows text 155 and PAL shows text 1062. The name keeps
    // counting, to 4.
    Add({1, 64});
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(Row(3)->text(1), GetText(155));
    EXPECT_EQ(Row(3)->text(2), GetText(178) + QStringLiteral("4"));
    EXPECT_EQ(Row(3)->text(3), GetText(1062));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(RecordCapacityCalcTest, CancelledDialogAddsNothing)
{
    page.answer = [](CLS_AddChannel&) { return false; };
    page.AddChannels();
    EXPECT_EQ(page.dialogs, 1);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(RecordCapacityCalcTest, AtMostAThousandChannels)
{
    // Adding 3 to 998 would make 1001. The whole addition is refused with note 240, not cut to
    // fit. Adding 2 then reaches exactly 1000.
    Add({998, 64});
    ASSERT_EQ(Rows(), 998);
    Add({3, 64});
    EXPECT_EQ(Rows(), 998);
    EXPECT_EQ(Messages(), std::vector<QString>{Note(240)});
    Add({2, 64});
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Row(999)->text(2), GetText(178) + QStringLiteral("1000"));
}

TEST_F(RecordCapacityCalcTest, DeletingWithoutTicksIsRefused)
{
    Add({2, 64});
    page.DeleteChannels();
    EXPECT_EQ(Messages(), std::vector<QString>{Note(242)});
    EXPECT_EQ(Rows(), 2);
}

TEST_F(RecordCapacityCalcTest, DeletingTickedRowsRenumbersTheRest)
{
    // Bit rates mark the rows, so the survivors can be recognised after the deletion.
    for (int rate : {100, 200, 300, 400})
        Add({1, rate});
    // Row 1 is remembered as selected. Rows 0 and 2 are ticked and removed by button 1051. The
    // rows left are 200 and 400, renumbered 1 and 2.
    Row(1)->setSelected(true);
    EXPECT_EQ(page.SelectedRow(), 1);
    Tick(0, true);
    Tick(2, true);
    Tick(3, false);
    Control<QPushButton>(&page, 1051)->click();
    EXPECT_TRUE(Prompt::History().empty());
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Row(0)->text(4), QStringLiteral("200"));
    EXPECT_EQ(Row(1)->text(4), QStringLiteral("400"));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(Row(row)->text(0), QString::number(row + 1));
        EXPECT_EQ(Row(row)->text(2), GetText(178) + QString::number(row + 1));
        EXPECT_EQ(Row(row)->checkState(0), Qt::Unchecked);
    }
    // The remembered row no longer stands for the same channel.
    EXPECT_EQ(page.SelectedRow(), -1);
}

TEST_F(RecordCapacityCalcTest, SelectAllTicksEveryRowAndFollowsTheRows)
{
    Add({3, 64});
    // The select-all box follows the rows: it is checked only while every row is ticked.
    SelectAll()->click();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Row(row)->checkState(0), Qt::Checked);
    EXPECT_TRUE(SelectAll()->isChecked());
    Tick(1, false);
    EXPECT_FALSE(SelectAll()->isChecked());
    Tick(1, true);
    EXPECT_TRUE(SelectAll()->isChecked());
    Add({1, 64}); // a new unticked row
    EXPECT_FALSE(SelectAll()->isChecked());
    SelectAll()->click();
    EXPECT_TRUE(SelectAll()->isChecked());
    // All rows are ticked, so all are deleted, and the box unchecks with the list empty.
    page.DeleteChannels();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(SelectAll()->isChecked());
    SelectAll()->click(); // an empty list has nothing to tick
    EXPECT_FALSE(SelectAll()->isChecked());
}

TEST_F(RecordCapacityCalcTest, ModifyWithoutSelectionOnlyLogsAFailure)
{
    Add({1, 64});
    // Reset after Add's own dialog run, so the check below counts ModifyChannel alone.
    page.dialogs = 0;
    // With no row selected, no dialog opens and a single FAIL line with text 216 is logged.
    page.ModifyChannel();
    EXPECT_EQ(page.dialogs, 0);
    ASSERT_EQ(pane.lines.size(), 1u);
    EXPECT_TRUE(pane.lines[0].contains(QStringLiteral("FAIL"))) << pane.lines[0].toStdString();
    EXPECT_TRUE(pane.lines[0].contains(GetText(216)));
}

TEST_F(RecordCapacityCalcTest, ModifyRewritesTheClickedRow)
{
    // Each added row holds one channel. CurrentEntry reads the selected row back: IP camera, 1024,
    // resolution text 161 and PAL.
    Add({2, 1024, 0, false, 4});
    Row(1)->setSelected(true);
    EXPECT_EQ(page.SelectedRow(), 1);
    EXPECT_EQ(page.CurrentEntry().deviceType, ChannelEntry::kIpCamera);
    EXPECT_EQ(page.CurrentEntry().bitRate, 1024);
    EXPECT_EQ(page.CurrentEntry().resolution, GetText(161));
    EXPECT_EQ(page.CurrentEntry().videoSystem, ChannelEntry::kPal);
    EXPECT_EQ(page.CurrentEntry().channelCount, 1);

    page.answer = [this](CLS_AddChannel& dialog) {
        // The dialog shows the row: count 1 and not to be changed.
        EXPECT_EQ(FindControl<QComboBox>(&dialog, 1088)->currentIndex(), 4);
        EXPECT_FALSE(FindControl<QLineEdit>(&dialog, 1002)->isEnabled());
        EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1002)->text(), QStringLiteral("1"));
        // The answer changes type, video system, resolution and bit rate. The count stays 1
        // because its edit is disabled in modify mode.
        return Answer({1, 4096, 1, true, 9})(dialog);
    };
    page.ModifyChannel();
    EXPECT_EQ(page.lastMode, CLS_AddChannel::Mode::Modify);
    // The dialog received the row's old values.
    EXPECT_EQ(page.handedIn.bitRate, 1024);
    EXPECT_EQ(Row(1)->text(1), GetText(156));
    // The rewritten row keeps its number in the name.
    EXPECT_EQ(Row(1)->text(2), GetText(178) + QStringLiteral("2"));
    EXPECT_EQ(Row(1)->text(3), GetText(1063));
    EXPECT_EQ(Row(1)->text(4), QStringLiteral("4096"));
    EXPECT_EQ(Row(1)->text(5), GetText(166));
    // The other row is untouched.
    EXPECT_EQ(Row(0)->text(4), QStringLiteral("1024"));
    ASSERT_EQ(pane.lines.size(), 1u);
    // A confirmed change logs a single SUCC line.
    EXPECT_TRUE(pane.lines[0].contains(QStringLiteral("SUCC")));

    page.answer = [](CLS_AddChannel&) { return false; };
    // A cancelled change still hands in the row's current values, now 4096, but leaves the row and
    // the log as they were.
    page.ModifyChannel();
    EXPECT_EQ(page.handedIn.bitRate, 4096);
    EXPECT_EQ(Row(1)->text(4), QStringLiteral("4096"));
    EXPECT_EQ(pane.lines.size(), 1u);
}

TEST_F(RecordCapacityCalcTest, DailyHoursAreCheckedAsTyped)
{
    struct Case {
        const char* typed;
        bool refused;
    };
    // Daily hours in edit 1041 must be a whole number from 0 to 24, and an empty edit is accepted.
    // A refused text, whether too large, negative, a decimal or overlong, becomes "0" with note
    // 180.
    const Case cases[] = {{"24", false}, {"0", false}, {"", false},   {"7", false},
                          {"25", true},  {"-1", true}, {"1.5", true}, {"99999999999999999999", true}};
    for (const Case& c : cases) {
        Prompt::ClearHistory();
        Type(1041, QString::fromLatin1(c.typed));
        if (c.refused) {
            EXPECT_EQ(Messages(), std::vector<QString>{Note(180)}) << c.typed;
            EXPECT_EQ(Text(1041), QStringLiteral("0"));
        } else {
            EXPECT_TRUE(Prompt::History().empty()) << c.typed;
            EXPECT_EQ(Text(1041), QString::fromLatin1(c.typed));
        }
    }
}

TEST_F(RecordCapacityCalcTest, ModeSwitchExchangesTheGroups)
{
    // Shown at a set size, so the layout gives real positions to compare.
    page.resize(900, 600);
    page.show();
    QApplication::processEvents();
    EXPECT_LT(Top(1035), Top(1032)); // capacity is the input
    Type(1035, QStringLiteral("5"));
    // 1003 is the button of the mode already active, so clicking it keeps the typed capacity.
    Control<QPushButton>(&page, 1003)->click(); // the current mode: nothing happens
    EXPECT_EQ(Text(1035), QStringLiteral("5"));

    // Switching mode puts the time group above the capacity group. It makes months, weeks and days
    // editable and TB and GB read-only, resets every value to "0" and checks button 1028.
    Control<QPushButton>(&page, 1028)->click();
    QApplication::processEvents(); // the group lays itself out again
    EXPECT_EQ(page.CurrentMode(), Mode::KnownRecordTime);
    EXPECT_LT(Top(1032), Top(1035)); // the recording time is the input
    // Months and weeks share a row, as do terabytes and disks.
    EXPECT_EQ(Top(1032), Top(1033));
    EXPECT_EQ(Top(1035), Top(1021));
    for (int id : {1032, 1033, 1034})
        EXPECT_FALSE(Edit(id)->isReadOnly()) << id;
    for (int id : {1035, 1029})
        EXPECT_TRUE(Edit(id)->isReadOnly()) << id;
    EXPECT_FALSE(Edit(1005)->isEnabled());
    for (int id : {1035, 1029, 1005, 1021, 1032, 1033, 1034})
        EXPECT_EQ(Text(id), QStringLiteral("0")) << id;
    EXPECT_TRUE(Control<QPushButton>(&page, 1028)->isChecked());

    // The days typed in record-time mode are cleared when switching back.
    Type(1034, QStringLiteral("40"));
    Control<QPushButton>(&page, 1003)->click();
    QApplication::processEvents(); // the group lays itself out again
    EXPECT_EQ(page.CurrentMode(), Mode::KnownDiskCapacity);
    EXPECT_LT(Top(1035), Top(1032));
    EXPECT_FALSE(Edit(1035)->isReadOnly());
    EXPECT_TRUE(Edit(1034)->isReadOnly());
    EXPECT_EQ(Text(1034), QStringLiteral("0"));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(RecordCapacityCalcTest, TerabytesAndGigabytesFollowEachOther)
{
    struct Step {
        int id;
        const char* typed;
        const char* tb;
        const char* gb;
        bool diskSizeEnabled;
        unsigned message;
    };
    // GB follows TB × 1000. TB follows GB rounded up: 4500 gives 5, 5500 gives 6, 7 gives 1. TB
    // above 99999 is refused with note 184, as is 99999001 GB, which rounds up to 100000 TB. Text
    // that is not digits is refused with note 250. After any refusal both edits are 0. The disk
    // size edit is enabled only while the capacity is not zero.
    const Step steps[] = {
        {1035, "5", "5", "5000", true, 0},
        {1029, "4500", "5", "4500", true, 0}, // still 5 TB when rounded up
        {1029, "5500", "6", "5500", true, 0},
        {1029, "0", "0", "0", false, 0},
        {1035, "99999", "99999", "99999000", true, 0},
        {1035, "100000", "0", "0", false, 184},
        {1029, "99999001", "0", "0", false, 184}, // 100000 TB rounded up
        {1035, "12x", "0", "0", false, 250},
        {1029, "7", "1", "7", true, 0},
        {1029, "-7", "0", "0", false, 250},
    };
    for (const Step& s : steps) {
        Prompt::ClearHistory();
        Type(s.id, QString::fromLatin1(s.typed));
        EXPECT_EQ(Text(1035), QString::fromLatin1(s.tb)) << s.typed;
        EXPECT_EQ(Text(1029), QString::fromLatin1(s.gb)) << s.typed;
        EXPECT_EQ(Edit(1005)->isEnabled(), s.diskSizeEnabled) << s.typed;
        if (s.message)
            EXPECT_EQ(Messages(), std::vector<QString>{Note(s.message)}) << s.typed;
        else
            EXPECT_TRUE(Prompt::History().empty()) << s.typed;
    }
}

TEST_F(RecordCapacityCalcTest, DisksFollowTheDiskSize)
{
    Type(1035, QStringLiteral("10"));
    struct Step {
        const char* typed;
        const char* diskSize;
        const char* disks;
        bool message;
    };
    // Disks are 10 TB divided by the disk size, rounded up: 4 gives 3, 5 gives 2, 11 gives 1, 3
    // gives 4. A size of 0 gives 0 disks. 100000 is reset to 0 without a message, while "x" gives
    // one.
    const Step steps[] = {
        {"4", "4", "3", false},         {"5", "5", "2", false},      {"0", "0", "0", false}, {"11", "11", "1", false},
        {"99999", "99999", "1", false}, {"100000", "0", "0", false}, {"3", "3", "4", false}, {"x", "0", "0", true},
    };
    for (const Step& s : steps) {
        Prompt::ClearHistory();
        Type(1005, QString::fromLatin1(s.typed));
        EXPECT_EQ(Text(1005), QString::fromLatin1(s.diskSize)) << s.typed;
        EXPECT_EQ(Text(1021), QString::fromLatin1(s.disks)) << s.typed;
        EXPECT_EQ(Prompt::History().size(), s.message ? 1u : 0u) << s.typed;
    }
    Type(1005, QStringLiteral("4"));
    Type(1035, QStringLiteral("17")); // a new total recomputes the disks
    EXPECT_EQ(Text(1021), QStringLiteral("5"));
}

TEST_F(RecordCapacityCalcTest, MonthsWeeksAndDaysFollowEachOther)
{
    // Only in this mode are months, weeks and days inputs.
    page.SwitchMode(Mode::KnownRecordTime);
    struct Step {
        int id;
        const char* typed;
        const char* months;
        const char* weeks;
        const char* days;
        unsigned message;
    };
    // A month counts as 30 days, and weeks are days ÷ 7 rounded down. 2 months gives 60 days and 8
    // weeks. 3 weeks gives 21 days, which is 0 months. 365 days gives 12 months and 52 weeks.
    // Above 12 months, 52 weeks or 365 days, note 241 sets all three to 0.
    const Step steps[] = {
        {1032, "2", "2", "8", "60", 0},      {1033, "3", "0", "3", "21", 0},
        {1034, "365", "12", "52", "365", 0}, {1034, "366", "0", "0", "0", 241},
        {1032, "12", "12", "51", "360", 0},  {1032, "13", "0", "0", "0", 241},
        {1033, "53", "0", "0", "0", 241},    {1033, "52", "12", "52", "364", 0},
        {1034, "4a", "0", "0", "0", 250},    {1032, "x", "0", "0", "0", 250},
        {1034, "45", "1", "6", "45", 0},     {1033, "06", "1", "06", "45", 0}, // already six weeks: the days stay
    };
    for (const Step& s : steps) {
        Prompt::ClearHistory();
        Type(s.id, QString::fromLatin1(s.typed));
        EXPECT_EQ(Text(1032), QString::fromLatin1(s.months)) << s.id << " " << s.typed;
        EXPECT_EQ(Text(1033), QString::fromLatin1(s.weeks)) << s.id << " " << s.typed;
        EXPECT_EQ(Text(1034), QString::fromLatin1(s.days)) << s.id << " " << s.typed;
        if (s.message)
            EXPECT_EQ(Messages(), std::vector<QString>{Note(s.message)}) << s.typed;
        else
            EXPECT_TRUE(Prompt::History().empty()) << s.typed;
    }
}

// The selection is drawn by the platform's style: a selected row shows the
// highlight colour with its text in the highlighted-text colour, also after
// Modify Channel has rewritten it.
TEST_F(RecordCapacityCalcTest, SelectedRowKeepsThePlatformsSelectionColours)
{
    Add({3, 1024, 0, false, 4});
    page.resize(900, 600);
    page.show();
    page.activateWindow();
    Row(1)->setSelected(true);
    page.answer = Answer({1, 2048, 0, false, 4});
    page.ModifyChannel();
    QCoreApplication::processEvents();
    // No style sheet is set on the list or the page, so selected rows are drawn with the style's
    // colours.
    EXPECT_TRUE(List()->styleSheet().isEmpty());
    EXPECT_TRUE(page.styleSheet().isEmpty());
    // Pixels of the selected row, taken from the list's drawn viewport.
    const QImage image = List()->viewport()->grab().toImage();
    const QRect row = List()->visualItemRect(Row(1)).intersected(image.rect());
    ASSERT_FALSE(row.isEmpty());
    const QPalette palette = List()->palette();
    // A pixel counts if it matches the role's colour in the active or the inactive group,
    // whichever state the window has under test.
    auto count = [&](QPalette::ColorRole role) {
        int found = 0;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    found += image.pixelColor(x, y).rgb() == palette.color(group, role).rgb() ? 1 : 0;
        return found;
    };
    // More than a third of the row's pixels must be the highlight colour.
    EXPECT_GT(count(QPalette::Highlight), row.width() * row.height() / 3);
    EXPECT_GT(count(QPalette::HighlightedText), 10); // the row's text is drawn in it, not wiped
}

TEST_F(RecordCapacityCalcTest, InputsOfTheOtherModeAreLeftAlone)
{
    // In known-capacity mode days are an output, so typing them leaves weeks alone. Below, an
    // over-limit TB in the other mode neither fills GB nor raises a message.
    Type(1034, QStringLiteral("400")); // output edit in this mode
    EXPECT_EQ(Text(1033), QStringLiteral("0"));
    page.SwitchMode(Mode::KnownRecordTime);
    Type(1035, QStringLiteral("100000"));
    EXPECT_EQ(Text(1029), QStringLiteral("0"));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(RecordCapacityCalcTest, CalculateKnownCapacity)
{
    // With one channel at 2048, 1000 GB lasts 45 days, which is 6 weeks and 1 month. Ticking 1069
    // shortens it to 31 days, 4 weeks and 1 month.
    Add({1, 2048});
    Type(1029, QStringLiteral("1000"));
    Control<QPushButton>(&page, 1031)->click();
    EXPECT_EQ(Text(1032), QStringLiteral("1"));
    EXPECT_EQ(Text(1033), QStringLiteral("6"));
    EXPECT_EQ(Text(1034), QStringLiteral("45"));
    Control<QCheckBox>(&page, 1069)->setChecked(true);
    page.Calculate();
    EXPECT_EQ(Text(1032), QStringLiteral("1"));
    EXPECT_EQ(Text(1033), QStringLiteral("4"));
    EXPECT_EQ(Text(1034), QStringLiteral("31"));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(RecordCapacityCalcTest, CalculateKnownRecordTime)
{
    // 30 days need 664 GB, shown as 1 TB rounded up. With 1 TB disks, a single disk is needed.
    // Ticking 1069 raises the need to 948 GB.
    Add({1, 2048});
    page.SwitchMode(Mode::KnownRecordTime);
    Type(1034, QStringLiteral("30"));
    page.Calculate();
    EXPECT_EQ(Text(1035), QStringLiteral("1"));
    EXPECT_EQ(Text(1029), QStringLiteral("664"));
    EXPECT_TRUE(Edit(1005)->isEnabled());
    Type(1005, QStringLiteral("1"));
    EXPECT_EQ(Text(1021), QStringLiteral("1"));
    Control<QCheckBox>(&page, 1069)->setChecked(true);
    page.Calculate();
    EXPECT_EQ(Text(1035), QStringLiteral("1"));
    EXPECT_EQ(Text(1029), QStringLiteral("948"));
    EXPECT_EQ(Text(1034), QStringLiteral("30"));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(RecordCapacityCalcTest, LargeInstallationThroughThePage)
{
    // The calculated capacity may exceed the 99999 TB limit on typed values. 1126286236 GB is
    // shown as 1126287 TB. 1126287 ÷ 20 rounded up gives 56315 disks.
    Add({1000, 200000});
    page.SwitchMode(Mode::KnownRecordTime);
    Type(1034, QStringLiteral("365"));
    Control<QCheckBox>(&page, 1069)->setChecked(true);
    page.Calculate();
    EXPECT_EQ(Text(1035), QStringLiteral("1126287"));
    EXPECT_EQ(Text(1029), QStringLiteral("1126286236"));
    Type(1005, QStringLiteral("20"));
    EXPECT_EQ(Text(1021), QStringLiteral("56315"));
}

TEST_F(RecordCapacityCalcTest, CalculateRefusals)
{
    // An empty channel list is refused with note 179. The disk size edit is still enabled
    // afterwards.
    page.Calculate();
    EXPECT_EQ(Messages(), std::vector<QString>{Note(179)});
    EXPECT_TRUE(Edit(1005)->isEnabled());

    Add({1, 2048});
    // Zero daily hours is refused at calculation with note 180.
    Type(1041, QStringLiteral("0"));
    Prompt::ClearHistory();
    page.Calculate();
    EXPECT_EQ(Messages(), std::vector<QString>{Note(180)});

    Type(1041, QStringLiteral("24"));
    page.SwitchMode(Mode::KnownRecordTime);
    Prompt::ClearHistory();
    page.Calculate();
    // Zero recording time in record-time mode is refused with note 182, and no capacity is
    // written.
    EXPECT_EQ(Messages(), std::vector<QString>{Note(182)});
    EXPECT_EQ(Text(1035), QStringLiteral("0"));
}

TEST_F(RecordCapacityCalcTest, EnterAndEscapeKeepThePage)
{
    page.show();
    // Return, Enter and Escape all leave the page visible.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&page, &press);
        EXPECT_TRUE(page.isVisible());
    }
}

TEST_F(RecordCapacityCalcTest, CaptionsFitInBothLanguages)
{
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        // A fresh page for each language and mode, as texts are taken when the page is made. Every
        // column must also be at least as wide as its header text.
        for (Mode mode : {Mode::KnownDiskCapacity, Mode::KnownRecordTime}) {
            ScriptedPage fresh;
            fresh.SwitchMode(mode);
            ShowAtMinimumSize(&fresh);
            EXPECT_EQ(ClippedCaptions(&fresh), std::vector<int>{}) << "language " << flag;
            const auto* list = FindControl<QTreeWidget>(&fresh, 1000);
            const QFontMetrics metrics(list->font());
            for (int column = 0; column < list->columnCount(); ++column)
                EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(list->headerItem()->text(column)));
        }
    }
}

TEST_F(RecordCapacityCalcTest, MainWindowMakesBothCalculatorPages)
{
    // Pages 4 and 5 are the capacity and channel calculators, with template ids 129 and 131.
    // ShowPage returns 0 for both. The current page is set to null before the window is destroyed.
    CQuellmarkDlg window;
    EXPECT_EQ(window.ShowPage(4), 0);
    EXPECT_NE(dynamic_cast<CLS_RecordCapacityCalc*>(window.Page(4)), nullptr);
    EXPECT_EQ(window.Page(4)->TemplateId(), 129);
    EXPECT_EQ(window.ShowPage(5), 0);
    EXPECT_NE(dynamic_cast<CLS_NVrChannelCalc*>(window.Page(5)), nullptr);
    EXPECT_EQ(window.Page(5)->TemplateId(), 131);
    CQuellmarkDlg::SetCurrentPageForTest(nullptr);
}
