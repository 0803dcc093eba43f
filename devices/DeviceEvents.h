#pragma once

#include <cstdint>

// The words the device sessions speak to the pages, named once: session
// states, notification codes, template sections and the device type of ONVIF
// cameras; and the one look (text, colour tone, mark) of each session state
// that every page shows.
namespace DeviceEvents {

// Session states, as the logon notice reports them.
enum SessionState : int {
    kLoggedIn = 0,
    kLoggingIn = 1,
    kLoginFailed = 4,
    kLoginTimeout = 5,
    kNotLoggedIn = 6,
    kOffline = 255,
};
// Why a device refused a login: the param of a logon notice whose state is
// kLoginFailed.
enum RefusalReason : int {
    kRefusedOther = 0,       // a broken answer, or a device that failed its own proof
    kRefusedCredentials = 5, // wrong user name or password
    kRefusedSessionLimit = 6,
    kRefusedNow = 7, // the device takes no logins now (too many wrong proofs lately)
};
// A batch page's row whose address was answered by another device than the
// one listed (its MAC differs): refused, logged off.
inline constexpr int kWrongDevice = 200;
// States only the parameter tree gives its channel rows.
inline constexpr int kVideoOpen = 100;
inline constexpr int kIdleChannel = 107;

// Notification codes.
enum NoticeCode : int {
    kNoticeConnectionLost = 2,
    kNoticeLogonState = 7,
    kNoticeRestartVideo = 8,
    kNoticeFormatProgress = 24,
    kNoticeFormatResult = 25,
    kNoticeFormatFailed = 26,
    kNoticeVideoEncrypted = 36,
    kNoticeVideoKeyWrong = 37,
    kNoticeDigitalDisabled = 39,
    kNoticeDigitalDisconnected = 40,
};

// One notification of a session: its code and detail (the state of a logon
// notice, the percentage of a format progress notice).
struct Notice {
    int sessionId = -1;
    int code = 0;
    int detail = 0;
    int param = 0;
};
// A packed notification word: low 16 bits the code, high 16 bits the detail.
Notice Unpack(int sessionId, unsigned message, int param);
unsigned Pack(int code, int detail);

// Registry device type of ONVIF devices.
inline constexpr int kOnvifDeviceType = 19;

// How a state is told apart: a colour tone and a mark drawn beside the item,
// so that colour is never the only sign and a selected row keeps its state.
enum class Tone { Plain, Good, Pending, Bad, Timeout, Offline, Inherit };
enum class Mark { None, Disc, Ring, Cross, Triangle, Square };

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct StateLook {
    unsigned textId = 0; // 0: no text of its own (an idle channel)
    Tone tone = Tone::Plain;
    Mark mark = Mark::None;
};

StateLook LookOfState(int state);
// The UI text that says why a login was refused, in words; "Login Failed"
// when the device gave no reason.
unsigned RefusalTextId(int reason);
// A failed login whose reason says the credentials were wrong: the user may
// enter this device's own.
bool IsWrongCredentials(int state, int reason);
// The colour of a tone on the lists' light background; Inherit: the list's
// own text colour (Plain's black stands for it).
Rgb ToneColour(Tone tone);
// WCAG contrast ratio of two sRGB colours, 1 to 21.
double ContrastRatio(Rgb first, Rgb second);

} // namespace DeviceEvents

// The sections of a template, as flags.
enum ParamSection : unsigned {
    kCameraSection = 1,
    kCommonSection = 2,
    kChannelSection = 4,
};
// The section whose write a parameter-change type confirms; 0 for the other
// types.
unsigned SectionOfChange(int paramType);
