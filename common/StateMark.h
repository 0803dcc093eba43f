#pragma once

#include "devices/DeviceEvents.h"

#include <QColor>
#include <QIcon>

// How a session state shows in a list: its tone as a colour, and its mark as a
// small icon drawn beside the item, which stays visible on a selected row and
// tells the states apart without their colours.
QColor ToneQColor(DeviceEvents::Tone tone);
// Null for states without a mark.
QIcon StateMarkIcon(int state);
