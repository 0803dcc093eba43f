#pragma once

#include <QString>

// The names of the device's resolution indexes 0 to 18 (the index of a size
// code, DeviceAccess::ResolutionCodeToIndex), for PAL and for NTSC. They are
// the devices' own names and the same in every language.
namespace ResolutionNames {

inline constexpr int kCount = 19;

// Empty for an index outside 0 to 18.
QString Name(int index, bool ntsc);

} // namespace ResolutionNames
