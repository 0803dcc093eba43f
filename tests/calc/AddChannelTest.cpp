/*
 * Drives the add and modify channel dialog through its controls, each found by its numeric ID. A
 * test sets the mode and an entry, shows the dialog, changes controls, and reads back texts, item
 * data and the entry it hands out. Picking PAL or NTSC refills 19 resolution items, each carrying
 * its recommended bit rate as item data. The bit rate follows that recommendation until the user
 * types one, and the count and rate fields are checked when they lose focus and on Confirm; a
 * value that fails the check raises a message and is reset.
 */
#include "calc/CLS_AddChannel.h"
#include "CalcTestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <array>

using namespace CalcTest;

namespace {

// Item data for both video systems: index i carries the same recommended rate in the PAL list and
// the NTSC list, since ExpectResolutions checks both against this one array.
constexpr std::array<int, 19> kRecommended = {64,   128,  256,  512,   1024, 512, 256,   1024,  512,  4096,
                                              4096, 8192, 8192, 10240, 512,  512, 16384, 16384, 16384};
constexpr std::array<unsigned, 19> kPalTexts = {157, 158, 159, 160, 161, 162, 163, 164, 165, 166,
                                                167, 168, 169, 170, 171, 172, 173, 174, 175};
// The NTSC list shares the PAL texts at indexes 6 to 14 and 16 to 18; it differs at 0 to 5 and at
// 15.
constexpr std::array<unsigned, 19> kNtscTexts = {1064, 258, 259, 260, 261, 262, 163, 164, 165, 166,
                                                 167,  168, 169, 170, 171, 263, 173, 174, 175};

class AddChannelTest : public Fixture {
protected:
    // One dialog is reused across calls; ModifiedRowFollowsOnlyWhenItsRateWasTheRecommendedOne
    // hides it between rounds so the next Open shows it again.
    void Open(CLS_AddChannel::Mode mode, const ChannelEntry& entry = {})
    {
        dialog.SetMode(mode);
        dialog.SetEntry(entry);
        dialog.show();
    }
    QComboBox* Types() { return Control<QComboBox>(&dialog, 1082); }
    QLineEdit* Count() { return Control<QLineEdit>(&dialog, 1002); }
    QRadioButton* Pal() { return Control<QRadioButton>(&dialog, 1132); }
    QRadioButton* Ntsc() { return Control<QRadioButton>(&dialog, 1133); }
    QComboBox* Resolutions() { return Control<QComboBox>(&dialog, 1088); }
    QLineEdit* Recommended() { return Control<QLineEdit>(&dialog, 1003); }
    QLineEdit* BitRate() { return Control<QLineEdit>(&dialog, 1001); }

    // Checks the items, their rates and that a refill selects the first item.
    void ExpectResolutions(const std::array<unsigned, 19>& texts)
    {
        ASSERT_EQ(Resolutions()->count(), 19);
        for (int i = 0; i < 19; ++i) {
            EXPECT_EQ(Resolutions()->itemText(i), GetText(texts[static_cast<size_t>(i)])) << i;
            EXPECT_EQ(Resolutions()->itemData(i).toInt(), kRecommended[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(Resolutions()->currentIndex(), 0);
    }

    CLS_AddChannel dialog{nullptr};
};

} // namespace

TEST_F(AddChannelTest, AddModeOpensWithDefaults)
{
    Open(CLS_AddChannel::Mode::Add);
    EXPECT_EQ(dialog.windowTitle(), GetText(215));
    ASSERT_EQ(Types()->count(), 2);
    EXPECT_EQ(Types()->itemText(0), GetText(155));
    EXPECT_EQ(Types()->itemData(0).toInt(), 0);
    EXPECT_EQ(Types()->itemText(1), GetText(156));
    // Type items carry 0 and 2 as data, so an entry's type is matched by data and not by position:
    // kDvr selects index 1.
    EXPECT_EQ(Types()->itemData(1).toInt(), 2);
    EXPECT_EQ(Types()->currentIndex(), 0);
    EXPECT_TRUE(Pal()->isChecked());
    EXPECT_FALSE(Ntsc()->isChecked());
    EXPECT_TRUE(Count()->isEnabled());
    EXPECT_EQ(Count()->text(), QStringLiteral("1"));
    ExpectResolutions(kPalTexts);
    // 64 is kRecommended[0], the rate of the first PAL item, and the bit rate starts from it.
    EXPECT_EQ(Recommended()->text(), QStringLiteral("64"));
    EXPECT_TRUE(Recommended()->isReadOnly());
    EXPECT_EQ(BitRate()->text(), QStringLiteral("64"));
    EXPECT_EQ(Control<QLabel>(&dialog, 1119)->text(), GetText(211));
}

TEST_F(AddChannelTest, ModifyModeOpensWithTheRowsValues)
{
    ChannelEntry entry;
    entry.deviceType = ChannelEntry::kDvr;
    entry.channelCount = 1;
    entry.bitRate = 2048;
    entry.videoSystem = ChannelEntry::kNtsc;
    // GetText(261) is the NTSC item at index 4, whose recommended rate is kRecommended[4], which
    // is 1024.
    entry.SetResolution(GetText(261));
    Open(CLS_AddChannel::Mode::Modify, entry);
    EXPECT_EQ(dialog.windowTitle(), GetText(214));
    EXPECT_EQ(Types()->currentIndex(), 1);
    EXPECT_TRUE(Ntsc()->isChecked());
    EXPECT_EQ(Resolutions()->currentIndex(), 4);
    EXPECT_EQ(Recommended()->text(), QStringLiteral("1024"));
    EXPECT_EQ(BitRate()->text(), QStringLiteral("2048"));
    // Modify mode locks the channel count.
    EXPECT_FALSE(Count()->isEnabled());
    EXPECT_EQ(Count()->text(), QStringLiteral("1"));
}

TEST_F(AddChannelTest, UnknownValuesFallBack)
{
    ChannelEntry entry;
    entry.deviceType = 7; // no such type: nothing chosen
    entry.bitRate = 63;   // below the lowest rate
    entry.videoSystem = ChannelEntry::kPal;
    entry.SetResolution(GetText(261)); // an NTSC item is not in the PAL list
    Open(CLS_AddChannel::Mode::Modify, entry);
    // Type 7 matches no item's data, so no type is selected.
    EXPECT_EQ(Types()->currentIndex(), -1);
    EXPECT_EQ(Resolutions()->currentIndex(), 0);
    // A rate below 64 is raised to the lowest rate.
    EXPECT_EQ(BitRate()->text(), QStringLiteral("64"));
    EXPECT_EQ(Count()->text(), QStringLiteral("1"));
}

TEST_F(AddChannelTest, VideoSystemRefillsTheResolutions)
{
    Open(CLS_AddChannel::Mode::Add);
    // Index 9 recommends kRecommended[9], which is 4096.
    Resolutions()->setCurrentIndex(9);
    EXPECT_EQ(Recommended()->text(), QStringLiteral("4096"));
    Ntsc()->click();
    ExpectResolutions(kNtscTexts);
    // Switching systems refills the list at index 0, so the recommendation falls back to 64.
    EXPECT_EQ(Recommended()->text(), QStringLiteral("64"));
    Resolutions()->setCurrentIndex(18);
    EXPECT_EQ(Recommended()->text(), QStringLiteral("16384"));
    Pal()->click();
    ExpectResolutions(kPalTexts);
}

// A resolution's recommended rate is taken until the user types a rate of
// their own: 1080P must not be planned at the 64 kbit/s of the first item.
TEST_F(AddChannelTest, BitRateFollowsTheRecommendationUntilTyped)
{
    Open(CLS_AddChannel::Mode::Add);
    // PAL index 11 recommends 8192, and the untouched bit rate takes it over.
    Resolutions()->setCurrentIndex(11);
    EXPECT_EQ(BitRate()->text(), QStringLiteral("8192"));
    Ntsc()->click();
    EXPECT_EQ(BitRate()->text(), QStringLiteral("64"));
    Resolutions()->setCurrentIndex(18);
    EXPECT_EQ(BitRate()->text(), QStringLiteral("16384"));

    BitRate()->clear();
    // keyClicks sends real key events, as a user typing would, and from then on the dialog keeps
    // the typed rate.
    QTest::keyClicks(BitRate(), QStringLiteral("3000"));
    Resolutions()->setCurrentIndex(9);
    EXPECT_EQ(Recommended()->text(), QStringLiteral("4096"));
    EXPECT_EQ(BitRate()->text(), QStringLiteral("3000"));
}

// A row whose rate is the recommended one keeps following; one with a rate
// of its own keeps it.
TEST_F(AddChannelTest, ModifiedRowFollowsOnlyWhenItsRateWasTheRecommendedOne)
{
    struct Case {
        int rowRate;
        const char* afterChange;
    };
    // 1024 equals the row's recommended rate, so moving to index 9 carries the rate to 4096; 2048
    // is the row's own rate and stays.
    for (const Case& c : {Case{1024, "4096"}, Case{2048, "2048"}}) {
        ChannelEntry entry;
        entry.channelCount = 1;
        entry.bitRate = c.rowRate;
        entry.SetResolution(GetText(161)); // PAL, recommended 1024
        Open(CLS_AddChannel::Mode::Modify, entry);
        EXPECT_EQ(BitRate()->text(), QString::number(c.rowRate));
        Resolutions()->setCurrentIndex(9);
        EXPECT_EQ(BitRate()->text(), QString::fromLatin1(c.afterChange)) << c.rowRate;
        dialog.hide();
    }
}

TEST_F(AddChannelTest, ChannelCountIsCheckedWhenLeft)
{
    struct Case {
        const char* typed;
        unsigned message; // 0: accepted
    };
    // Range 1 to 1000: 0, 1001, empty and a number too large for an int get message 212; a minus
    // sign or a letter gets 250 instead.
    const Case cases[] = {{"1", 0},    {"1000", 0}, {"1001", 212}, {"0", 212}, {"", 212}, {"99999999999999", 212},
                          {"-1", 250}, {"1a", 250}};
    Open(CLS_AddChannel::Mode::Add);
    for (const Case& c : cases) {
        Prompt::ClearHistory();
        Count()->setText(QString::fromLatin1(c.typed));
        LeaveEdit(Count());
        if (c.message == 0) {
            EXPECT_TRUE(Prompt::History().empty()) << c.typed;
            EXPECT_EQ(Count()->text(), QString::fromLatin1(c.typed));
        } else {
            EXPECT_EQ(Messages(), std::vector<QString>{Note(c.message)}) << c.typed;
            EXPECT_EQ(Count()->text(), QStringLiteral("1")) << c.typed;
            // After a reset the cursor sits after the single digit.
            EXPECT_EQ(Count()->cursorPosition(), 1);
        }
    }
}

TEST_F(AddChannelTest, BitRateIsCheckedWhenLeft)
{
    struct Case {
        const char* typed;
        unsigned message;
    };
    // Range 64 to 200000; a space inside the number counts as a bad character, like a letter.
    const Case cases[] = {{"64", 0}, {"200000", 0}, {"63", 213}, {"200001", 213}, {"6 4", 250}, {"x", 250}};
    Open(CLS_AddChannel::Mode::Add);
    for (const Case& c : cases) {
        Prompt::ClearHistory();
        BitRate()->setText(QString::fromLatin1(c.typed));
        LeaveEdit(BitRate());
        if (c.message == 0) {
            EXPECT_TRUE(Prompt::History().empty()) << c.typed;
            EXPECT_EQ(BitRate()->text(), QString::fromLatin1(c.typed));
        } else {
            EXPECT_EQ(Messages(), std::vector<QString>{Note(c.message)}) << c.typed;
            EXPECT_EQ(BitRate()->text(), QStringLiteral("64")) << c.typed;
        }
    }
}

TEST_F(AddChannelTest, ConfirmHandsOutTheEntry)
{
    Open(CLS_AddChannel::Mode::Add);
    Types()->setCurrentIndex(1);
    Count()->setText(QStringLiteral("5"));
    Ntsc()->click();
    // NTSC index 12 has text 169, which comes back as the entry's resolution.
    Resolutions()->setCurrentIndex(12);
    BitRate()->setText(QStringLiteral("3000"));
    Control<QPushButton>(&dialog, 1092)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ChannelEntry entry = dialog.Entry();
    // Type index 1 carries data 2, handed out as kDvr.
    EXPECT_EQ(entry.deviceType, ChannelEntry::kDvr);
    EXPECT_EQ(entry.channelCount, 5);
    EXPECT_EQ(entry.bitRate, 3000);
    EXPECT_EQ(entry.videoSystem, ChannelEntry::kNtsc);
    EXPECT_EQ(entry.resolution, GetText(169));
}

TEST_F(AddChannelTest, ConfirmRefusesValuesOutOfRange)
{
    Open(CLS_AddChannel::Mode::Add);
    Count()->setText(QStringLiteral("2000"));
    Control<QPushButton>(&dialog, 1092)->click();
    // Confirm runs the same range check: the dialog stays open and the count goes back to "1".
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Messages(), std::vector<QString>{Note(212)});
    EXPECT_EQ(Count()->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AddChannelTest, ResolutionTextIsCutToItsField)
{
    ChannelEntry entry;
    entry.SetResolution(QStringLiteral("A resolution name far too long"));
    // The stored text keeps the first 19 characters: "A resolution name f" is exactly 19.
    EXPECT_EQ(entry.resolution, QStringLiteral("A resolution name f"));
}

TEST_F(AddChannelTest, EscapeCancelsAndEnterDoesNothing)
{
    Open(CLS_AddChannel::Mode::Add);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return neither accepts nor closes the dialog.
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(dialog.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AddChannelTest, CaptionsFitInBothLanguages)
{
    // A new dialog is built for each language so its captions are laid out in that language; index
    // 13 is selected before the clipped captions are checked.
    for (int flag : {kLanguageEnglish, kLanguageChinese}) {
        ApplyLanguageChoice(flag);
        CLS_AddChannel fresh(nullptr);
        fresh.SetMode(CLS_AddChannel::Mode::Modify);
        ShowAtMinimumSize(&fresh);
        Control<QComboBox>(&fresh, 1088)->setCurrentIndex(13);
        EXPECT_EQ(ClippedCaptions(&fresh), std::vector<int>{}) << "language " << flag;
    }
}
