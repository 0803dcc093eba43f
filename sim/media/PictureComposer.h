// Draws the simulated camera picture into a YUV 4:2:0 frame: a moving test
// scene whose look follows the device's image settings (brightness,
// contrast, grey in black-and-white or night mode) and the on-screen display
// (channel name, date and time in the chosen formats). A settings change is
// thus visible in the decoded picture.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct VideoPicture {
    int width = 352;
    int height = 288;
    // OSD positions are in a 704 x 576 reference canvas, scaled to the frame.
    bool showName = true;
    std::string name;
    int nameX = 16, nameY = 520;
    bool showDate = true;
    int dateX = 16, dateY = 16;
    int dateMode = 0;     // 0 y/m/d, 1 m/d/y, 2 d/m/y, 3 "Mar 05 2024", 4 "05 Mar 2024"
    char separator = '/'; // modes 0 to 2
    bool showWeek = true;
    int timeMode = 0;     // 0 24-hour, 1 12-hour
    int brightness = 128; // device value, 64 dark to 192 bright, 128 neutral
    int contrast = 128;   // 0 to 255, 128 neutral
    bool grey = false;    // black-and-white or night mode

    bool operator==(const VideoPicture&) const = default;
};

struct YuvPlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0;
};

class PictureComposer {
public:
    static constexpr int kReferenceWidth = 704;
    static constexpr int kReferenceHeight = 576;
    // OSD luma and the backdrop behind it.
    static constexpr uint8_t kTextLuma = 235;
    static constexpr uint8_t kBackdropLuma = 16;

    // The date and time line of the OSD for a local time.
    static std::string DateTimeText(const VideoPicture& picture, const std::tm& local);
    // Font scale for a frame height (1 for small pictures).
    static int TextScale(int height);
    // Where an OSD item lands in the frame: top left corner, clamped so that
    // a text of the given size stays inside.
    static void Place(const VideoPicture& picture, int refX, int refY, int textWidth, int textHeight, int& x, int& y);

    // Draws frame number `frame` shown at local time `local`.
    static void Compose(const VideoPicture& picture, int64_t frame, const std::tm& local, const YuvPlanes& planes);
};
