/*
 * Checks the tables that turn a session's state number and a refusal reason into words, a tone and
 * a mark. It also checks the tone colours for contrast and the packing of a notice into its code
 * and detail. Each case reads its text in English and again in Chinese through GetText, so the
 * language choice is switched inside the loops. The fixture's TearDown puts English back, so no
 * later test starts in Chinese. Numbers that no case names, such as 42, must fall back to the
 * plain "Login Failed" words.
 */
#include "devices/DeviceEvents.h"

#include "common/LanguageManager.h"

#include <gtest/gtest.h>

using namespace DeviceEvents;

namespace {

// The lists' light backgrounds: a view's base and a window's grey.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kWindowGrey{239, 239, 239};
// 4.5:1 is the WCAG minimum contrast for normal-size text; every tone colour must reach it on both
// backgrounds.
constexpr double kReadableContrast = 4.5;

// One expected row: the state number, its words in each language, and the tone and mark
// LookOfState must give it.
struct StateCase {
    int state;
    const char* english;
    const char* chinese;
    Tone tone;
    Mark mark;
};

// Every state a session or the parameter tree shows, one row each.
const StateCase kStates[] = {
    {kLoggedIn, "Logged in", "已登录", Tone::Good, Mark::Disc},
    {kLoggingIn, "Logging In...", "正在登录...", Tone::Pending, Mark::Ring},
    {kLoginFailed, "Login Failed", "登录失败", Tone::Bad, Mark::Cross},
    {kLoginTimeout, "Login Timeout", "登录超时", Tone::Timeout, Mark::Triangle},
    {kNotLoggedIn, "Not logged in", "未登录", Tone::Plain, Mark::None},
    {kOffline, "Offline", "离线", Tone::Offline, Mark::Square},
    {kVideoOpen, "Logged in", "已登录", Tone::Good, Mark::Disc},
    {kWrongDevice, "Another device answered at this address", "此地址由另一台设备应答", Tone::Bad, Mark::Cross},
    {42, "Login Failed", "登录失败", Tone::Plain, Mark::Cross},
};

// Resets the language after each test, because the cases leave Chinese applied when their loops
// end.
class DeviceEventsTest : public ::testing::Test {
protected:
    void TearDown() override { ApplyLanguageChoice(kLanguageEnglish); }
};

} // namespace

TEST_F(DeviceEventsTest, EveryStateHasItsWordsToneAndMarkInBothLanguages)
{
    for (const StateCase& c : kStates) {
        // LookOfState does not depend on the language, so it is read once; only its textId is
        // turned into words twice.
        const StateLook look = LookOfState(c.state);
        EXPECT_EQ(look.tone, c.tone) << c.state;
        EXPECT_EQ(look.mark, c.mark) << c.state;
        ApplyLanguageChoice(kLanguageEnglish);
        EXPECT_EQ(GetText(look.textId), QString::fromUtf8(c.english)) << c.state;
        ApplyLanguageChoice(kLanguageChinese);
        EXPECT_EQ(GetText(look.textId), QString::fromUtf8(c.chinese)) << c.state;
    }
    // An idle channel keeps the tree's own colour and shows no words.
    EXPECT_EQ(LookOfState(kIdleChannel).tone, Tone::Inherit);
    // A textId of 0 stands for no words, as opposed to the fallback text that unknown states get.
    EXPECT_EQ(LookOfState(kIdleChannel).textId, 0u);
}

// The reasons the client library reports keep their numbers; each says why in
// words, and only a wrong user name or password offers other credentials.
TEST_F(DeviceEventsTest, EveryRefusalReasonHasItsWordsInBothLanguages)
{
    const struct {
        int reason;
        int number;
        const char* english;
        const char* chinese;
        bool wrongCredentials;
    } cases[] = {
        {kRefusedOther, 0, "Login Failed", "登录失败", false},
        {kRefusedCredentials, 5, "Wrong user name or password", "用户名或密码错误", true},
        {kRefusedSessionLimit, 6, "The device has no free session", "设备没有空闲的会话", false},
        {kRefusedNow, 7, "The device refuses logins for now", "设备暂时拒绝登录", false},
        {42, 42, "Login Failed", "登录失败", false},
    };
    for (const auto& c : cases) {
        // Pins the reason constants to the numbers in the second column: 0, 5, 6 and 7. The 42 row
        // only checks that an unlisted reason falls back to the generic words.
        EXPECT_EQ(c.reason, c.number);
        ApplyLanguageChoice(kLanguageEnglish);
        EXPECT_EQ(GetText(RefusalTextId(c.reason)), QString::fromUtf8(c.english)) << c.reason;
        ApplyLanguageChoice(kLanguageChinese);
        EXPECT_EQ(GetText(RefusalTextId(c.reason)), QString::fromUtf8(c.chinese)) << c.reason;
        // Wrong credentials need both the failed state and reason 5; the next line checks that a
        // timeout never counts, whatever the reason.
        EXPECT_EQ(IsWrongCredentials(kLoginFailed, c.reason), c.wrongCredentials) << c.reason;
        EXPECT_FALSE(IsWrongCredentials(kLoginTimeout, c.reason)) << c.reason;
    }
}

TEST_F(DeviceEventsTest, EveryToneIsReadableOnTheListBackgrounds)
{
    // Inherit is checked as well, so the colour ToneColour gives it must also stay readable.
    for (Tone tone : {Tone::Plain, Tone::Good, Tone::Pending, Tone::Bad, Tone::Timeout, Tone::Offline, Tone::Inherit}) {
        const Rgb colour = ToneColour(tone);
        EXPECT_GE(ContrastRatio(colour, kWhite), kReadableContrast) << static_cast<int>(tone);
        EXPECT_GE(ContrastRatio(colour, kWindowGrey), kReadableContrast) << static_cast<int>(tone);
    }
    // Colours that differ only in tone would not tell the states apart.
    EXPECT_NE(ToneColour(Tone::Good), ToneColour(Tone::Bad));
    EXPECT_NE(ToneColour(Tone::Pending), ToneColour(Tone::Offline));
}

TEST_F(DeviceEventsTest, ContrastRatioMatchesKnownPairs)
{
    // These values follow the WCAG ratio (L1 + 0.05) / (L2 + 0.05). Black has luminance 0 and
    // white 1, so the ratio is 1.05 / 0.05 = 21; equal colours give 1.
    EXPECT_NEAR(ContrastRatio({0, 0, 0}, kWhite), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(kWhite, kWhite), 1.0, 0.001);
    // The colours the lists used before: unreadable on white.
    EXPECT_NEAR(ContrastRatio({0, 255, 0}, kWhite), 1.37, 0.01);
    EXPECT_NEAR(ContrastRatio({255, 255, 0}, kWhite), 1.07, 0.01);
    EXPECT_NEAR(ContrastRatio({0, 255, 255}, kWhite), 1.25, 0.01);
}

TEST_F(DeviceEventsTest, NoticeWordsUnpackCodeAndDetail)
{
    // Round trip: Pack puts the logon-state code and the timeout detail into one word, and Unpack
    // recovers both with the session and the parameter as given.
    const Notice notice = Unpack(9, Pack(kNoticeLogonState, kLoginTimeout), 3);
    EXPECT_EQ(notice.sessionId, 9);
    EXPECT_EQ(notice.code, kNoticeLogonState);
    EXPECT_EQ(notice.detail, kLoginTimeout);
    EXPECT_EQ(notice.param, 3);
    // The high 16 bits of the word are the detail and the low 16 bits the code; 0xFFFF comes back
    // as 0xFFFF, not as -1.
    EXPECT_EQ(Unpack(1, 0xFFFF0019u, 0).detail, 0xFFFF);
    EXPECT_EQ(Unpack(1, 0xFFFF0019u, 0).code, kNoticeFormatResult);
}
