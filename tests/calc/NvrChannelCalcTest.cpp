/*
 * Tests the recorder channel calculator page through its own controls and its two calculate
 * methods. A test ticks recorder sizes and types counts, presses a button or calls the method,
 * then reads the two read-only result boxes and the scripted prompt history. Most tests share the
 * page member, which is built after the fixture has chosen English. Tests that need an untouched
 * page for each case, or texts in another language, build their own page. Messages are compared as
 * "caption|text" through Messages and Note.
 */
#include "calc/CLS_NVrChannelCalc.h"
#include "CalcTestSupport.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace CalcTest;

namespace {

// Check box, count edit and name text per recorder size.
struct SizeControls {
    // Channels per recorder of this size; Size() looks rows up by this value.
    int size;
    int check;
    int count;
    // Text number of the size's name, used by Line to build an expected result line.
    unsigned name;
};
// Sizes run from largest to smallest. Check box ids follow that order, but count edits do not:
// size 32 uses edit 1003 and size 16 uses edit 1002.
constexpr SizeControls kSizes[] = {
    {64, 1015, 1001, 135}, {32, 1016, 1003, 136}, {16, 1017, 1002, 137}, {8, 1018, 1004, 138}, {4, 1020, 1005, 139},
};
// The five per-size count edits plus 1021, the camera count that RecordersFromCameras reads. The
// range guard and digit check tests run over all six.
constexpr int kCountEdits[] = {1001, 1002, 1003, 1004, 1005, 1021};

// Throws for a size not in kSizes, so a mistyped size fails the test at once instead of reading
// some other row.
const SizeControls& Size(int channels)
{
    for (const SizeControls& s : kSizes)
        if (s.size == channels)
            return s;
    throw std::invalid_argument("no such recorder size");
}

class NvrChannelCalcTest : public Fixture {
protected:
    // setText on the count edit goes through the page's range guard, just as typing does, so
    // counts above 99999 are put back before any calculation.
    void Choose(int channels, const QString& count)
    {
        Control<QCheckBox>(&page, Size(channels).check)->setChecked(true);
        Control<QLineEdit>(&page, Size(channels).count)->setText(count);
    }
    QLineEdit* Edit(int id) { return Control<QLineEdit>(&page, id); }
    QString CamerasResult() { return Control<QPlainTextEdit>(&page, 1024)->toPlainText(); }
    QString RecordersResult() { return Control<QPlainTextEdit>(&page, 1025)->toPlainText(); }
    // One expected line of the recorders result. For example, Line(64, 3) gives the text of 135,
    // then ":3", then the text of 140 and a newline.
    static QString Line(int channels, int count)
    {
        return GetText(Size(channels).name) + u':' + QString::number(count) + GetText(140) + u'\n';
    }

    // A member, so it is built after the Fixture constructor has set English. Its captions
    // therefore come out in English.
    CLS_NVrChannelCalc page{nullptr};
};

} // namespace

TEST_F(NvrChannelCalcTest, TextsAndControls)
{
    // No count has been accepted yet, so the shared last count starts at 0.
    EXPECT_EQ(page.LastAcceptedCount(), 0);
    // Labels that share a text, such as 1026 and 1027 with 125, are listed one by one so that each
    // id is checked to exist.
    const std::pair<int, unsigned> captions[] = {{1014, 103}, {1019, 117}, {1026, 125}, {1027, 125}, {1118, 140},
                                                 {1119, 140}, {1120, 140}, {1121, 140}, {1122, 140}, {1123, 140}};
    for (const auto& [id, text] : captions)
        EXPECT_EQ(Control<QLabel>(&page, id)->text(), GetText(text)) << id;
    const std::pair<int, unsigned> buttons[] = {{1015, 118}, {1016, 119}, {1017, 120}, {1018, 121},
                                                {1020, 122}, {1022, 123}, {1023, 124}};
    for (const auto& [id, text] : buttons)
        EXPECT_EQ(Control<QAbstractButton>(&page, id)->text(), GetText(text)) << id;
    for (int id : kCountEdits)
        EXPECT_TRUE(Edit(id)->alignment() & Qt::AlignRight) << id;
    EXPECT_TRUE(Control<QPlainTextEdit>(&page, 1024)->isReadOnly());
    EXPECT_TRUE(Control<QPlainTextEdit>(&page, 1025)->isReadOnly());
}

TEST_F(NvrChannelCalcTest, CamerasFromRecorders)
{
    Choose(64, QStringLiteral("2"));
    Choose(16, QStringLiteral("3"));
    // 2 × 64 + 3 × 16 = 176; the 50 typed for size 32 is ignored because its box is unticked.
    Edit(Size(32).count)->setText(QStringLiteral("50")); // not checked: not counted
    Control<QPushButton>(&page, 1022)->click();
    EXPECT_EQ(CamerasResult(), GetText(134) + QStringLiteral(":176") + GetText(140));
    // A valid calculation shows no message.
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(NvrChannelCalcTest, CamerasFromNoRecordersIsZero)
{
    // With no size ticked the result is a plain total of 0, not a refusal.
    page.CamerasFromRecorders();
    EXPECT_EQ(CamerasResult(), GetText(134) + QStringLiteral(":0") + GetText(140));
}

TEST_F(NvrChannelCalcTest, CheckedRecordersNeedACount)
{
    Choose(64, QStringLiteral("1"));
    page.CamerasFromRecorders();
    // Saved so the refused run below can be shown to leave the old result in place.
    const QString before = CamerasResult();
    Choose(32, QStringLiteral("0"));
    Choose(8, QString());
    Choose(4, QStringLiteral("2"));
    page.CamerasFromRecorders();
    // A single message names every ticked size whose count is "0" or empty, in kSizes order: 32
    // (text 136), then 8 (text 138), between texts 202 and 203. Sizes 64 and 4 have counts and are
    // not named.
    EXPECT_EQ(Messages(), std::vector<QString>{Note(GetText(202) + GetText(136) + GetText(138) + GetText(203))});
    EXPECT_EQ(CamerasResult(), before);
}

TEST_F(NvrChannelCalcTest, RecordersFromCameras)
{
    struct Case {
        int cameras;
        std::vector<int> sizes;
        std::vector<std::pair<int, int>> lines;
    };
    // Worked cases: 200 takes three 64s (192) and one 16 for the 8 left. 230 has only size 64, so
    // its remainder of 38 becomes a fourth recorder. 33 is above half of 64, so one 64 covers it
    // and no 32 is listed.
    const Case cases[] = {
        {200, {64, 16}, {{64, 3}, {16, 1}}},
        {230, {64}, {{64, 4}}},
        {33, {64, 32}, {{64, 1}}},
        {1, {4}, {{4, 1}}},
        {80, {64, 32, 16, 8, 4}, {{64, 1}, {16, 1}}},
    };
    for (const Case& c : cases) {
        // A fresh page per case, so ticks and texts of earlier cases do not carry over.
        CLS_NVrChannelCalc fresh(nullptr);
        for (int size : c.sizes)
            FindControl<QCheckBox>(&fresh, Size(size).check)->setChecked(true);
        FindControl<QLineEdit>(&fresh, 1021)->setText(QString::number(c.cameras));
        FindControl<QPushButton>(&fresh, 1023)->click();
        QString expected;
        for (const auto& [size, count] : c.lines)
            expected += Line(size, count);
        // Only sizes with a non-zero count get a line. For 80 the math gives 1, 0, 1, 0, 0, and
        // the page lists just 64 and 16.
        EXPECT_EQ(FindControl<QPlainTextEdit>(&fresh, 1025)->toPlainText(), expected) << c.cameras;
    }
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(NvrChannelCalcTest, RecordersFromCamerasRefusals)
{
    // A valid run first, so the later checks show that each refusal also empties the result.
    Choose(64, QStringLiteral("1"));
    Edit(1021)->setText(QStringLiteral("100"));
    page.RecordersFromCameras();
    ASSERT_FALSE(RecordersResult().isEmpty());

    Edit(1021)->setText(QStringLiteral("0"));
    page.RecordersFromCameras();
    // Zero cameras is refused with note 204.
    EXPECT_EQ(Messages(), std::vector<QString>{Note(204)});
    EXPECT_TRUE(RecordersResult().isEmpty());

    Prompt::ClearHistory();
    Edit(1021)->setText(QStringLiteral("50"));
    // With no size ticked, the refusal uses text 205 under the application's display name as
    // caption, not Note's caption 40032.
    Control<QCheckBox>(&page, Size(64).check)->setChecked(false);
    page.RecordersFromCameras();
    ASSERT_EQ(Prompt::History().size(), 1u);
    EXPECT_EQ(Prompt::History()[0].text, GetText(205));
    EXPECT_EQ(Prompt::History()[0].caption, QGuiApplication::applicationDisplayName());
    EXPECT_TRUE(RecordersResult().isEmpty());
}

TEST_F(NvrChannelCalcTest, RangeGuardPutsBackTheSharedLastCount)
{
    // The accepted count belongs to the page, not to one edit. It is what every edit falls back to
    // below.
    Edit(1001)->setText(QStringLiteral("12"));
    EXPECT_EQ(page.LastAcceptedCount(), 12);
    EXPECT_TRUE(Prompt::History().empty());
    for (int id : kCountEdits) {
        Prompt::ClearHistory();
        // 100000 is over the 99999 limit. Each of the six edits, including 1021, is reset to 12,
        // which was accepted in edit 1001, not to its own earlier text.
        Edit(id)->setText(QStringLiteral("100000"));
        EXPECT_EQ(Edit(id)->text(), QStringLiteral("12")) << id;
        EXPECT_EQ(Messages(), std::vector<QString>{Note(GetText(202) + GetText(206))}) << id;
    }
    Prompt::ClearHistory();
    // A negative count is put back the same way. Together with the overlong text it makes exactly
    // two messages.
    Edit(1005)->setText(QStringLiteral("-3"));
    EXPECT_EQ(Edit(1005)->text(), QStringLiteral("12"));
    Edit(1005)->setText(QStringLiteral("99999999999999999999")); // too long is too large, not 0
    EXPECT_EQ(Edit(1005)->text(), QStringLiteral("12"));
    EXPECT_EQ(Prompt::History().size(), 2u);

    Prompt::ClearHistory();
    // 99999 is the largest count accepted. An empty edit is accepted as 0 and resets the shared
    // count. "0" passes without a message.
    Edit(1002)->setText(QStringLiteral("99999"));
    EXPECT_EQ(page.LastAcceptedCount(), 99999);
    Edit(1003)->setText(QString());
    EXPECT_EQ(page.LastAcceptedCount(), 0);
    Edit(1004)->setText(QStringLiteral("0"));
    EXPECT_TRUE(Prompt::History().empty());
}

TEST_F(NvrChannelCalcTest, DigitCheckWhenLeavingACount)
{
    struct Case {
        const char* typed;
        bool refused;
    };
    // "+5" and "-" pass the range guard, because they read as 5 and 0. They are refused only by
    // the digit check when focus leaves, which accepts digits alone, with leading zeros and empty
    // text allowed.
    const Case cases[] = {{"12", false}, {"", false}, {"007", false}, {"-", true}, {"abc", true}, {"+5", true}};
    for (int id : kCountEdits) {
        for (const Case& c : cases) {
            Prompt::ClearHistory();
            Edit(id)->setText(QString::fromLatin1(c.typed));
            LeaveEdit(Edit(id));
            if (c.refused) {
                EXPECT_EQ(Messages(), std::vector<QString>{Note(250)}) << id << " " << c.typed;
                // A refused text becomes "0", not the shared last count used by the range guard.
                EXPECT_EQ(Edit(id)->text(), QStringLiteral("0"));
            } else {
                EXPECT_TRUE(Prompt::History().empty()) << id << " " << c.typed;
                EXPECT_EQ(Edit(id)->text(), QString::fromLatin1(c.typed));
            }
        }
    }
}

TEST_F(NvrChannelCalcTest, ShowingThePageClearsTheResults)
{
    Choose(64, QStringLiteral("2"));
    Edit(1021)->setText(QStringLiteral("10"));
    page.CamerasFromRecorders();
    page.RecordersFromCameras();
    // Showing the page empties both results, even those just calculated.
    page.show();
    EXPECT_TRUE(CamerasResult().isEmpty());
    EXPECT_TRUE(RecordersResult().isEmpty());
    // Return and Escape sent to the page leave it visible.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&page, &press);
        EXPECT_TRUE(page.isVisible());
    }
}

TEST_F(NvrChannelCalcTest, CaptionsFitInBothLanguages)
{
    // A fresh page per language, because texts are taken when a page is made. TearDown puts
    // English back for later tests.
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        CLS_NVrChannelCalc fresh(nullptr);
        ShowAtMinimumSize(&fresh);
        // An empty list means no visible caption is narrower than its text needs.
        EXPECT_EQ(ClippedCaptions(&fresh), std::vector<int>{}) << "language " << flag;
    }
}
