#pragma once

#include <string>

// What went wrong with an ONVIF call, in words a page can show. Every call
// of the library answers with an OnvifStatus; `reason` carries the device's
// own text where it gave one (a refused value, a fault reason) and is empty
// otherwise. It never holds a password.
enum class OnvifError {
    None,          // the call did what it was asked
    Unreachable,   // no connection (refused, no route, not allowed by the confinement rule)
    TimedOut,      // connected, but no complete answer in time
    WrongLogin,    // wrong user name or password (or a clock the device will not accept)
    NotSupported,  // the device does not offer this operation or service
    Refused,       // the device refused the value; `reason` says why in its words
    NotUnderstood, // the reply is not one we can read (not XML, too big, hostile, missing values)
};

struct OnvifStatus {
    OnvifError error = OnvifError::None;
    std::string reason;

    bool Ok() const { return error == OnvifError::None; }
    // A sentence for the page: the error's words, then the device's reason if any.
    std::string Words() const;

    static OnvifStatus Fail(OnvifError error, std::string reason = {});
};

// The fixed words for an error (English; the pages translate by the enum).
const char* OnvifErrorWords(OnvifError error);
