/*
 * Tests the operation log. FormatLine builds one line from a level, a time, a device and a
 * message. WriteLogEntry stamps the line with the time, passes it to the attached LogPane, and
 * writes it to the monthly file while the file flag is on. RecordingPane stands in for the
 * on-screen list and keeps every row it is given. The fixture points the shared OperationLog
 * instance at a temporary folder before and after each test, turns off debugger output and
 * attaches the pane.
 */
#include "common/LogPane.h"
#include "common/OperationLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class RecordingPane : public LogPane {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void DeleteAllRows() override { rows.clear(); }
    void AddRow(int row, const QString& number, const QString& line) override
    {
        // Checks that each new row is appended at the end, with its index equal to the current row
        // count.
        EXPECT_EQ(row, RowCount());
        rows.push_back({number, line});
    }
    std::vector<std::pair<QString, QString>> rows;
};

class OperationLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.ResetForTest(dir.path());
        log.ModifyLogFlags(OperationLog::kToDebugger, 0); // keep test output readable
        log.SetLogPane(&pane);
    }
    // Resets the shared instance again so that nothing from this test carries over into the next
    // one.
    void TearDown() override { log.ResetForTest(dir.path()); }
    QByteArray FileContents() const
    {
        QFile file(log.FilePath());
        // A log file that was never created reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    RecordingPane pane;
    OperationLog& log = OperationLog::Instance();
};

} // namespace

TEST(OperationLogFormat, LinesPerLevel)
{
    // SUCC lines end with two blanks and no code; only FAIL lines append the result, as 8 hex
    // digits.
    EXPECT_EQ(OperationLog::FormatLine(0, "T", "10.0.0.2", "Saved", 5), QStringLiteral("T  SUCC  10.0.0.2   Saved  "));
    EXPECT_EQ(OperationLog::FormatLine(1, "T", "dev", "Failed", 5),
              QStringLiteral("T  FAIL  dev   Failed  0x00000005"));
    // A result of -1 is printed as its 32-bit unsigned pattern, 0xffffffff.
    EXPECT_EQ(OperationLog::FormatLine(1, "T", "dev", "x", -1), QStringLiteral("T  FAIL  dev   x  0xffffffff"));
    // An empty device name still keeps its column, which leaves a run of blanks between MSG and
    // the message.
    EXPECT_EQ(OperationLog::FormatLine(2, "T", "", "Hello", 9), QStringLiteral("T  MSG     Hello  "));
    // Level 3 has no name and prints as the digit itself; levels below 0 or above 3 give an empty
    // line.
    EXPECT_EQ(OperationLog::FormatLine(3, "T", "a", "b", 9), QStringLiteral("T  3  a   b  "));
    EXPECT_TRUE(OperationLog::FormatLine(4, "T", "a", "b", 0).isEmpty());
    EXPECT_TRUE(OperationLog::FormatLine(-1, "T", "a", "b", 0).isEmpty());
}

TEST(OperationLogFormat, MonthlyFileNamePadsTheMonthWithASpace)
{
    // Months below 10 are padded to two places with a blank rather than a zero, so March becomes "
    // 3".
    EXPECT_EQ(OperationLog::FileNameFor(2017, 3), QStringLiteral("Rivenlook2017 3.log"));
    EXPECT_EQ(OperationLog::FileNameFor(2017, 12), QStringLiteral("Rivenlook201712.log"));
}

TEST_F(OperationLogTest, EntryLineHasTimeStampAndReachesThePane)
{
    log.WriteLogEntry(kLogFail, "192.168.1.2", "Save", 5);
    ASSERT_EQ(pane.rows.size(), 1u);
    // The number column counts rows from 0.
    EXPECT_EQ(pane.rows[0].first, QStringLiteral("0"));
    const QRegularExpression pattern(
        QStringLiteral(R"(^\d\d-\d\d-\d\d \d\d:\d\d:\d\d  FAIL  192\.168\.1\.2   Save  0x00000005$)"));
    EXPECT_TRUE(pattern.match(pane.rows[0].second).hasMatch()) << pane.rows[0].second.toStdString();
}

TEST_F(OperationLogTest, InvalidLevelsAndClearedLevelBitsWriteNothing)
{
    log.WriteLogEntry(4, "a", "b", 0);
    log.WriteLogEntry(-1, "a", "b", 0);
    // Clearing the level-2 bit drops MSG entries while level 3 still passes, so only the "always"
    // entry reaches the pane.
    log.ModifyLogFlags(OperationLog::kLevel2, 0);
    log.WriteLogEntry(kLogMsg, "a", "b", 0);
    log.WriteLogEntry(3, "a", "always", 0);
    ASSERT_EQ(pane.rows.size(), 1u);
    EXPECT_TRUE(pane.rows[0].second.contains(QStringLiteral("always")));
}

TEST_F(OperationLogTest, PaneIsClearedWhenItHoldsFiveThousandRows)
{
    // Fills the pane with 4999 rows so that the next entry makes exactly 5000.
    for (int i = 0; i < 4999; ++i)
        pane.rows.push_back({QString::number(i), QString()});
    log.WriteLogEntry(kLogSucc, "", "row 4999", 0);
    ASSERT_EQ(pane.rows.size(), 5000u);
    EXPECT_EQ(pane.rows.back().first, QStringLiteral("4999"));
    // The pane already holds 5000 rows, so this entry clears it first and numbering starts again
    // at row 0.
    log.WriteLogEntry(kLogSucc, "", "first again", 0);
    ASSERT_EQ(pane.rows.size(), 1u);
    EXPECT_EQ(pane.rows[0].first, QStringLiteral("0"));
}

TEST_F(OperationLogTest, FileGetsOnlyLinesWrittenWhileSwitchedOn)
{
    log.WriteLogEntry(kLogSucc, "", "before", 0);
    // The file flag is off after the reset, so writing an entry creates no file.
    EXPECT_FALSE(QFile::exists(log.FilePath()));
    log.ModifyLogFlags(0, OperationLog::kToFile);
    log.WriteLogEntry(kLogSucc, "", "one", 0);
    log.ModifyLogFlags(OperationLog::kToFile, 0);
    log.WriteLogEntry(kLogSucc, "", "off", 0);
    log.ModifyLogFlags(0, OperationLog::kToFile);
    log.WriteLogEntry(kLogSucc, "", "two", 0);
    const QByteArray text = FileContents();
    // Lines in the file end with two blanks followed by CR LF.
    EXPECT_TRUE(text.contains("one  \r\n"));
    EXPECT_TRUE(text.contains("two  \r\n"));
    EXPECT_FALSE(text.contains("before"));
    EXPECT_FALSE(text.contains("off"));
}

TEST_F(OperationLogTest, EntriesFromManyThreadsStayWholeLines)
{
    log.ModifyLogFlags(0, OperationLog::kToFile);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                log.WriteLogEntry(kLogMsg, QStringLiteral("thread%1").arg(t), QStringLiteral("entry %1").arg(i), 0);
        });
    for (auto& thread : threads)
        thread.join();
    const QList<QByteArray> lines = FileContents().split('\n');
    // Four threads each write 200 entries, 4 × 200 = 800. If every line ends in two blanks and CR,
    // no two entries were mixed together inside one line.
    EXPECT_EQ(lines.size(), 801); // 800 lines and the empty rest after the last line end
    for (int i = 0; i < 800; ++i)
        EXPECT_TRUE(lines[i].endsWith("  \r")) << lines[i].constData();
    EXPECT_EQ(pane.rows.size(), 800u);
}
