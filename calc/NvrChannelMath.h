#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Arithmetic of the NVR channel calculator, free of widgets.
namespace NvrChannelMath {

// Recorder sizes in channels, always handled in this order.
inline constexpr std::array<int, 5> kSizes{64, 32, 16, 8, 4};
inline constexpr std::int64_t kMaxCount = 99999;

// A count as typed: optional sign and decimal digits; any other text reads
// as 0. A number too long for its digits to be held reads as beyond every
// limit (saturated), never as 0.
std::int64_t ReadCount(const QString& text);

// Whether a typed count may stand: 0 to kMaxCount (an empty field reads 0).
bool IsTypedCountAllowed(std::int64_t value);
// Whether a chosen recorder's count is usable: 1 to kMaxCount.
bool IsRecorderCountValid(std::int64_t value);

struct Recorders {
    int size = 0;
    std::int64_t count = 0;
};

// Cameras that the recorders can take: the sum of count × size.
std::int64_t CamerasForRecorders(const std::vector<Recorders>& recorders);

// Recorders of the given sizes (largest first) needed for a number of
// cameras, one count per size. A remainder of more than half a size takes one
// more recorder of that size; whatever is left after the smallest size takes
// one recorder of the smallest size.
std::vector<std::int64_t> RecordersForCameras(std::int64_t cameras, const std::vector<int>& sizes);

} // namespace NvrChannelMath
