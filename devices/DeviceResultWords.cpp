#include "devices/DeviceResultWords.h"

#include "common/LanguageManager.h"

namespace DeviceResultWords {

namespace {

constexpr unsigned kTextWrongCredentials = 41226;
constexpr unsigned kTextNoFreeSession = 41227;
constexpr unsigned kTextRefusesLogins = 41228;
constexpr unsigned kTextLoginFailed = 41229;
constexpr unsigned kTextNotSupported = 41230;
constexpr unsigned kTextBadValue = 41231;
constexpr unsigned kTextRefused = 41232;
constexpr unsigned kTextUnreachable = 41233;

} // namespace

QString LoginFailureWords(int reason)
{
    switch (reason) {
    case kLoginReasonWrongCredentials:
        return GetText(kTextWrongCredentials);
    case kLoginReasonNoFreeSession:
        return GetText(kTextNoFreeSession);
    case kLoginReasonRefusesLogins:
        return GetText(kTextRefusesLogins);
    default:
        return GetText(kTextLoginFailed);
    }
}

QString ResultWords(const DeviceResult& result)
{
    switch (result.outcome) {
    case DeviceOutcome::Done:
        return {};
    case DeviceOutcome::NotSupported:
        return result.reason.isEmpty() ? GetText(kTextNotSupported) : GetText(kTextNotSupported) + u' ' + result.reason;
    case DeviceOutcome::BadValue:
        return GetText(kTextBadValue) + result.reason;
    case DeviceOutcome::Refused:
        return GetText(kTextRefused) + result.reason;
    case DeviceOutcome::LoginRefused:
        return GetText(kTextWrongCredentials);
    case DeviceOutcome::Unreachable:
        return GetText(kTextUnreachable);
    }
    return {};
}

} // namespace DeviceResultWords
