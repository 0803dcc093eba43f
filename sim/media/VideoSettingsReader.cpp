/*
 * Turns the device's stored channel and stream settings into a VideoSettings. Encoding parameters
 * come from the stream and the picture size from the size table. OSD, image and grey-mode values
 * come from the channel. Dimensions is the size-table lookup that Read uses.
 */
#include "sim/media/VideoSettingsReader.h"

#include <algorithm>

namespace {

// One size-table row: the code, the width, and the height under PAL and under NTSC.
struct Size {
    int code;
    int width;
    int pal;
    int ntsc;
};

// The resolution names' sizes; codes 14 to 18 also go by 256, 512, 768,
// 1024 and 1040, and 1056 is the 3-megapixel size.
constexpr Size kSizes[] = {
    {0, 176, 144, 120},       {1, 352, 144, 120},      {2, 352, 288, 240},       {3, 704, 288, 240},
    {4, 704, 576, 480},       {5, 704, 288, 240},      {6, 320, 240, 240},       {7, 640, 480, 480},
    {8, 640, 240, 240},       {9, 1280, 720, 720},     {10, 1280, 960, 960},     {11, 1600, 1200, 1200},
    {12, 1920, 1080, 1080},   {13, 2048, 1536, 1536},  {14, 960, 540, 540},      {15, 960, 576, 480},
    {16, 2448, 2048, 2048},   {17, 2560, 1920, 1920},  {18, 2560, 2048, 2048},   {256, 960, 540, 540},
    {512, 960, 576, 480},     {768, 2448, 2048, 2048}, {1024, 2560, 1920, 1920}, {1040, 2560, 2048, 2048},
    {1056, 2048, 1536, 1536},
};

constexpr int kDayNightType = 22;
constexpr int kNight = 1;
constexpr int kBlackAndWhite = 1;

} // namespace

bool VideoSettingsReader::Dimensions(int sizeCode, int npMode, int& width, int& height)
{
    // Each code appears once in the table. For example, code 2 with npMode 1 gives 352 by 240, and
    // with npMode 0 gives 352 by 288.
    const auto it =
        std::find_if(std::begin(kSizes), std::end(kSizes), [&](const Size& s) { return s.code == sizeCode; });
    if (it == std::end(kSizes))
        return false;
    width = it->width;
    // Any npMode other than 1 takes the PAL height.
    height = npMode == 1 ? it->ntsc : it->pal;
    return true;
}

bool VideoSettingsReader::Read(const DeviceSettings& settings, int channel, int stream, VideoSettings& out)
{
    const SessionProfile& profile = settings.Profile();
    // HasStream checks the stream index before it is used to index c.streams.
    if (channel < 0 || channel >= profile.channels || !profile.HasStream(stream))
        return false;
    const DeviceSettings::Channel c = settings.ChannelCopy(channel);
    const DeviceSettings::Stream& s = c.streams[static_cast<size_t>(stream)];
    VideoEncoding& e = out.encoding;
    if (!Dimensions(s.size, profile.npMode, e.width, e.height))
        return false;
    // The frame rate is held to 1 to 60, and the bit rate has a floor of 64 kbit/s. For example,
    // maxKByteRate 128 gives 1024 kbps, while 4 would give 32 and becomes 64.
    e.frameRate = std::clamp(s.frameRate, 1, 60);
    e.kbps = std::max(s.maxKByteRate * 8, 64);
    e.gop = std::max(s.iFrameRate, 1);

    VideoPicture& p = out.picture;
    p.width = e.width;
    p.height = e.height;
    p.showDate = c.osdItems[0].enable != 0;
    p.dateX = c.osdItems[0].x;
    p.dateY = c.osdItems[0].y;
    p.showName = c.osdItems[1].enable != 0;
    p.nameX = c.osdItems[1].x;
    p.nameY = c.osdItems[1].y;
    p.name = c.osdText;
    p.dateMode = c.dateFormat.dateMode;
    // When the first separator character is NUL, '/' is used instead.
    p.separator = c.dateFormat.separator[0] ? c.dateFormat.separator[0] : '/';
    p.showWeek = c.dateFormat.weekEnable != 0;
    p.timeMode = c.dateFormat.timeMode;
    p.brightness = c.video.brightness;
    p.contrast = c.video.contrast;
    // A negative templateIndex turns into a huge size_t, so it fails the bounds check just as a
    // too-large one does, and both mean not night.
    const size_t active = static_cast<size_t>(c.templateIndex);
    const bool night = active < c.templates.size() && c.templates[active].param1[kDayNightType] == kNight;
    p.grey = c.colorToGray.color2Gray == kBlackAndWhite || night;
    out.clockOffset = settings.ClockOffset();
    return true;
}
