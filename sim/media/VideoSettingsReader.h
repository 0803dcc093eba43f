// What the simulated camera shows and how it encodes, read from the
// device's session settings (encoding of the stream, OSD, image settings,
// colour-to-black and day/night mode, clock).
#pragma once

#include "sim/session/DeviceSettings.h"
#include "sim/media/VideoSource.h"

class VideoSettingsReader {
public:
    // The picture size of a size code (the video size call's codes; 256 and
    // up for the larger sizes) in PAL (npMode 0) or NTSC (1). False for an
    // unknown code.
    static bool Dimensions(int sizeCode, int npMode, int& width, int& height);
    // False when the channel or the stream does not exist.
    static bool Read(const DeviceSettings& settings, int channel, int stream, VideoSettings& out);
};
