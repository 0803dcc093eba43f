/*
 * Linear conversions between slider positions and device values, each rounding half up, plus a
 * table-driven gain mapping and a resolution name lookup.
 */
#include "params/CameraImageMath.h"

#include "params/ResolutionNames.h"

#include <algorithm>

namespace CameraImageMath {

namespace {

constexpr int kBrightnessLow = 64;
constexpr int kBrightnessHigh = 192;
constexpr int kBrightnessSpan = kBrightnessHigh - kBrightnessLow;
constexpr int kContrastSpan = 256;
constexpr int kContrastMax = 255;

// Halves round up, as the device's own tool shows its values.
int RoundedRatio(int numerator, int denominator)
{
    // Half rounds up for non-negative inputs; for example, 128/100 gives (128 + 50) / 100 = 1.
    return (numerator + denominator / 2) / denominator;
}

} // namespace

int BrightnessToDevice(int position)
{
    // Position 50 gives 64 + (6400 + 50) / 100 = 128; position 100 gives 192.
    return kBrightnessLow + RoundedRatio(position * kBrightnessSpan, 100);
}

int BrightnessToPosition(int value)
{
    // Values below 64 read as position 0 and values above 192 as 100; 191 gives (12700 + 64) / 128
    // = 99.
    const int clamped = value <= kBrightnessLow       ? kBrightnessLow
                        : value > kBrightnessHigh - 1 ? kBrightnessHigh
                                                      : value;
    return RoundedRatio((clamped - kBrightnessLow) * 100, kBrightnessSpan);
}

int ContrastToDevice(int position)
{
    // Position 100 would give 256, so it is capped at 255; position 50 gives 128.
    return std::min(RoundedRatio(position * kContrastSpan, 100), kContrastMax);
}

int ContrastToPosition(int value)
{
    // 255 and above count as 255, which maps back to (25500 + 128) / 256 = 100.
    const int clamped = value > kContrastMax - 1 ? kContrastMax : value;
    return RoundedRatio(clamped * 100, kContrastSpan);
}

int GainStepToValue(int step)
{
    static constexpr int kValues[] = {30, 70, 110, 150, 190, 200, 201, 202, 203};
    // Steps 6 to 9 are one apart (200 to 203), matching the exact values GainValueToStep tests.
    return step >= 1 && step <= 9 ? kValues[step - 1] : 1;
}

GainStep GainValueToStep(int value)
{
    // The first five steps cover ranges 40 wide; 200, 201 and 202 match exactly, and anything
    // above 202 is step 9.
    if (value <= 39)
        return {1, "1X"};
    if (value <= 79)
        return {2, "2X"};
    if (value <= 119)
        return {3, "4X"};
    if (value <= 159)
        return {4, "8X"};
    if (value <= 199)
        return {5, "16X"};
    if (value == 200)
        return {6, "32X"};
    if (value == 201)
        return {7, "64X"};
    if (value == 202)
        return {8, "128X"};
    return {9, "256X"};
}

QString ResolutionName(int videoMode, int sizeIndex)
{
    // Only 0 and 1 are video systems; 1 selects the NTSC names.
    if (videoMode != 0 && videoMode != 1)
        return {};
    return ResolutionNames::Name(sizeIndex, videoMode == 1);
}

} // namespace CameraImageMath
