/*
 * Turns library notifications and session states into what the UI shows. Unpack and Pack split and
 * join a message word, LookOfState and RefusalTextId choose text ids, tones and marks, and
 * ToneColour maps a tone to a colour. ContrastRatio measures two colours by the WCAG
 * relative-luminance formula. SectionOfChange, outside the namespace, files a parameter type under
 * its section.
 */
#include "devices/DeviceEvents.h"

#include <algorithm>
#include <cmath>

namespace DeviceEvents {

namespace {

// UI texts of the states.
enum : unsigned {
    kTextLoggedIn = 3028,
    kTextNotLoggedIn = 3029,
    kTextLoginTimeout = 3033,
    kTextLoginFailed = 3034,
    kTextLoggingIn = 3035,
    kTextOffline = 40048,
    kTextWrongDevice = 46004,
    kTextWrongCredentials = 47001,
    kTextNoFreeSession = 47007,
    kTextRefusesNow = 47008,
};

// Each at least 4.5:1 against white and against the light grey of a window.
constexpr Rgb kPlain{0, 0, 0};
constexpr Rgb kGood{21, 105, 45};
constexpr Rgb kPending{138, 90, 0};
constexpr Rgb kBad{198, 40, 40};
constexpr Rgb kTimeout{0, 0, 255};
constexpr Rgb kOfflineColour{0, 112, 122};

// Undoes the sRGB transfer curve for one 0 to 255 channel, as the WCAG luminance formula requires.
double Linear(int channel)
{
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb colour)
{
    return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

} // namespace

Notice Unpack(int sessionId, unsigned message, int param)
{
    // The low 16 bits are the code and the high 16 the detail: 0x00030002 unpacks to code 2,
    // detail 3.
    return {sessionId, static_cast<int>(message & 0xFFFFu), static_cast<int>(message >> 16), param};
}

unsigned Pack(int code, int detail)
{
    // The inverse of Unpack; the code is masked to 16 bits so it cannot spill into the detail, and
    // Pack(2, 3) is 0x00030002.
    return (static_cast<unsigned>(detail) << 16) | (static_cast<unsigned>(code) & 0xFFFFu);
}

StateLook LookOfState(int state)
{
    switch (state) {
    case kLoggedIn:
    case kVideoOpen:
        return {kTextLoggedIn, Tone::Good, Mark::Disc};
    case kLoggingIn:
        return {kTextLoggingIn, Tone::Pending, Mark::Ring};
    case kLoginFailed:
        return {kTextLoginFailed, Tone::Bad, Mark::Cross};
    case kLoginTimeout:
        return {kTextLoginTimeout, Tone::Timeout, Mark::Triangle};
    case kNotLoggedIn:
        return {kTextNotLoggedIn, Tone::Plain, Mark::None};
    case kOffline:
        return {kTextOffline, Tone::Offline, Mark::Square};
    case kIdleChannel:
        return {0, Tone::Inherit, Mark::None};
    case kWrongDevice:
        return {kTextWrongDevice, Tone::Bad, Mark::Cross};
    // An unknown state shows the failure text and cross, but in the plain tone.
    default:
        return {kTextLoginFailed, Tone::Plain, Mark::Cross};
    }
}

unsigned RefusalTextId(int reason)
{
    switch (reason) {
    case kRefusedCredentials:
        return kTextWrongCredentials;
    case kRefusedSessionLimit:
        return kTextNoFreeSession;
    case kRefusedNow:
        return kTextRefusesNow;
    default:
        return kTextLoginFailed;
    }
}

bool IsWrongCredentials(int state, int reason)
{
    return state == kLoginFailed && reason == kRefusedCredentials;
}

Rgb ToneColour(Tone tone)
{
    switch (tone) {
    case Tone::Good:
        return kGood;
    case Tone::Pending:
        return kPending;
    case Tone::Bad:
        return kBad;
    case Tone::Timeout:
        return kTimeout;
    case Tone::Offline:
        return kOfflineColour;
    case Tone::Plain:
    case Tone::Inherit:
        break;
    }
    // Plain, Inherit and any value outside the enum all end here as black.
    return kPlain;
}

double ContrastRatio(Rgb first, Rgb second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    // Lighter over darker, each plus 0.05: white against black gives 1.05 / 0.05 = 21, the largest
    // possible ratio.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace DeviceEvents

unsigned SectionOfChange(int paramType)
{
    switch (paramType) {
    case 116: // image setting of a stored template
    case 169: // live image setting, picture values
    case 251: // colour to black
        return kCameraSection;
    case 269: // clock and NTP
        return kCommonSection;
    case 25:  // OSD text
    case 32:  // OSD items, date format
    case 44:  // stream encoding
    case 55:  // recording switches
    case 154: // recording schedule
        return kChannelSection;
    default:
        // Any other parameter type belongs to no section.
        return 0;
    }
}
