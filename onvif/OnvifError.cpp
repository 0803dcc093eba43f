/*
 * Turns an OnvifError, with any reason the device gave, into the fixed English words a page shows,
 * and builds failing statuses. Words() adds ": reason" only when a reason is present.
 */
#include "onvif/OnvifError.h"

#include <utility>

const char* OnvifErrorWords(OnvifError error)
{
    switch (error) {
    case OnvifError::None:
        return "done";
    case OnvifError::Unreachable:
        return "device unreachable";
    case OnvifError::TimedOut:
        return "timed out";
    case OnvifError::WrongLogin:
        return "wrong user name or password";
    case OnvifError::NotSupported:
        return "not supported by this device";
    case OnvifError::Refused:
        return "device refused the value";
    case OnvifError::NotUnderstood:
        return "reply not understood";
    }
    // Reached only for a value outside the enum's named cases; such a value reads as a reply not
    // understood.
    return "reply not understood";
}

std::string OnvifStatus::Words() const
{
    std::string words = OnvifErrorWords(error);
    if (!reason.empty())
        words += ": " + reason;
    return words;
}

OnvifStatus OnvifStatus::Fail(OnvifError error, std::string reason)
{
    return OnvifStatus{error, std::move(reason)};
}
