/*
 * Turns a DeviceResult into the words a page shows. Each outcome has a UI text from GetText, and
 * the device's reason is added to it where the outcome carries one; a done result gives an empty
 * string.
 */
#include "devices/DeviceResultWords.h"

#include "common/LanguageManager.h"
#include "devices/DeviceEvents.h"

namespace DeviceResultWords {

namespace {

constexpr unsigned kTextNotSupported = 41230;
constexpr unsigned kTextBadValue = 41231;
constexpr unsigned kTextRefused = 41232;
constexpr unsigned kTextUnreachable = 41233;

} // namespace

QString ResultWords(const DeviceResult& result)
{
    switch (result.outcome) {
    case DeviceOutcome::Done:
        return {};
    case DeviceOutcome::NotSupported:
        // Only this case puts a space before the reason; BadValue and Refused join the reason
        // straight onto their text.
        return result.reason.isEmpty() ? GetText(kTextNotSupported) : GetText(kTextNotSupported) + u' ' + result.reason;
    case DeviceOutcome::BadValue:
        return GetText(kTextBadValue) + result.reason;
    case DeviceOutcome::Refused:
        return GetText(kTextRefused) + result.reason;
    case DeviceOutcome::LoginRefused:
        // The device's reason is dropped here; the credential refusal text is reused.
        return GetText(DeviceEvents::RefusalTextId(DeviceEvents::kRefusedCredentials));
    case DeviceOutcome::Unreachable:
        return GetText(kTextUnreachable);
    }
    return {};
}

} // namespace DeviceResultWords
