#pragma once

#include "devices/DeviceSettings.h"

#include <QString>

// The words a user reads for how a device operation ended or why a login
// failed, for every page that reports one.
namespace DeviceResultWords {

// Reasons a logon notice gives for a failed login.
inline constexpr int kLoginReasonOther = 0;
inline constexpr int kLoginReasonWrongCredentials = 5;
inline constexpr int kLoginReasonNoFreeSession = 6;
inline constexpr int kLoginReasonRefusesLogins = 7;

// The words of a failed login, from the reason the logon notice gives.
QString LoginFailureWords(int reason);
// The words of a result that is not done: the device's own reason where it
// gave one; empty when done.
QString ResultWords(const DeviceResult& result);

} // namespace DeviceResultWords
