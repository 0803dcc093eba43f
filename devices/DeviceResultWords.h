#pragma once

#include "devices/DeviceSettings.h"

#include <QString>

// The words a user reads for how a device operation ended, for every page
// that reports one.
namespace DeviceResultWords {

// The words of a result that is not done: the device's own reason where it
// gave one; empty when done.
QString ResultWords(const DeviceResult& result);

} // namespace DeviceResultWords
