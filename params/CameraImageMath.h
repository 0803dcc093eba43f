#pragma once

#include <QString>

// Conversions between the camera page's controls and the device's values. No
// widget is involved, so all of it is tested without a window.
namespace CameraImageMath {

// Brightness: slider 0..100 to device 64..192 and back (halves round up).
int BrightnessToDevice(int position);
int BrightnessToPosition(int value);
// Contrast: slider 0..100 to device 0..255 and back.
int ContrastToDevice(int position);
int ContrastToPosition(int value);

// Gain of IP cameras: slider step 1..9 to the device value; any other step 1.
int GainStepToValue(int step);
struct GainStep {
    int step;
    const char* text; // "1X" .. "256X"
};
GainStep GainValueToStep(int value);

// The name of a size index in a video system (0 PAL, 1 NTSC); empty for an
// index outside 0..18 or another video system.
QString ResolutionName(int videoMode, int sizeIndex);

// A video key has at most 16 characters.
inline constexpr int kVideoKeyMaxLength = 16;

} // namespace CameraImageMath
