/*
 * Renders one video frame into Y, U and V planes, where each chroma plane is half the width and
 * half the height, rounded up. Compose first draws a synthetic scene and then, if enabled, a
 * date/time box and a name box over it. Each box is placed by scaling reference coordinates to the
 * picture size and clamping the box inside the picture, and the font scale grows with the picture
 * height. Brightness and contrast act only on the scene's luma, through a single table. Grey makes
 * all of the scene's chroma neutral.
 */
#include "sim/media/PictureComposer.h"

#include "devlink/media/BitmapFont.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Chroma of the scene's four colour bands (U, V): blue, red, green, yellow.
constexpr uint8_t kBandChroma[4][2] = {{200, 110}, {90, 220}, {70, 60}, {30, 150}};
constexpr int kMargin = 2; // backdrop around OSD text, in font pixels

std::string DateText(const VideoPicture& p, const std::tm& t)
{
    const int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
    // The month is clamped only where it indexes kMonths; the numeric fields print the raw tm
    // values.
    const char* monthName = kMonths[std::clamp(t.tm_mon, 0, 11)];
    const char s = p.separator;
    char text[32];
    // Mode 1 is month-day-year and mode 2 is day-month-year, both using the separator; modes 3 and
    // 4 use the month name with spaces; any other value gives year-month-day.
    switch (p.dateMode) {
    case 1:
        std::snprintf(text, sizeof text, "%02d%c%02d%c%d", month, s, day, s, year);
        break;
    case 2:
        std::snprintf(text, sizeof text, "%02d%c%02d%c%d", day, s, month, s, year);
        break;
    case 3:
        std::snprintf(text, sizeof text, "%s %02d %d", monthName, day, year);
        break;
    case 4:
        std::snprintf(text, sizeof text, "%02d %s %d", day, monthName, year);
        break;
    default:
        std::snprintf(text, sizeof text, "%d%c%02d%c%02d", year, s, month, s, day);
        break;
    }
    return text;
}

std::string TimeText(const VideoPicture& p, const std::tm& t)
{
    char text[16];
    if (p.timeMode == 1) {
        // The 12-hour clock maps hour 0 to 12 AM, hour 12 to 12 PM and hour 13 to 01 PM.
        const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d %s", hour, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    }
    return text;
}

// Luma through brightness and contrast, as one table for the whole frame.
std::array<uint8_t, 256> ToneTable(const VideoPicture& p)
{
    std::array<uint8_t, 256> table{};
    // Contrast scales the distance from 128 by contrast/128, and brightness shifts the result by
    // brightness - 128. For example, with contrast 64 and brightness 128, input 0 maps to 64 and
    // input 255 maps to 191, and every output is clamped to 0 through 255.
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] =
            static_cast<uint8_t>(std::clamp((i - 128) * p.contrast / 128 + 128 + (p.brightness - 128), 0, 255));
    return table;
}

constexpr int kGrainSize = 256; // a power of two: positions wrap with a mask
constexpr int kGrainAmplitude = 16;

// A fixed grain texture, like scene detail, that drifts with the frames.
const std::array<int8_t, kGrainSize * kGrainSize>& Grain()
{
    // The texture is built once, on the first call, by an xorshift generator with a fixed seed, so
    // it is identical on every run; its values range from -16 to 16.
    static const auto grain = [] {
        std::array<int8_t, kGrainSize * kGrainSize> g{};
        uint32_t state = 0x9e3779b9u;
        for (int8_t& v : g) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = static_cast<int8_t>(static_cast<int>(state % (2 * kGrainAmplitude + 1)) - kGrainAmplitude);
        }
        return g;
    }();
    return grain;
}

// The scene: a horizontal luma ramp with drifting grain and a little fresh
// noise every frame (so the encoder has detail to spend its bit rate on, as
// with a real camera), a bright bar that moves with the frame number, and
// four colour bands.
void DrawScene(const VideoPicture& p, int64_t frame, const YuvPlanes& planes)
{
    const auto tone = ToneTable(p);
    const auto& grain = Grain();
    const int w = p.width, h = p.height;
    // The bar is w/16 wide, but at least 2, and moves 4 pixels per frame, wrapping within w -
    // barWidth so that it stays inside the picture. For w = 704 the bar is 44 wide and starts at
    // (frame * 4) % 660.
    const int barWidth = std::max(w / 16, 2);
    const int barX = static_cast<int>((frame * 4) % std::max(w - barWidth, 1));
    std::vector<int> base(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        base[static_cast<size_t>(x)] = x >= barX && x < barX + barWidth ? 220 : 40 + x * 160 / w;
    // Each frame shifts the grain down by drift rows and across by 2 * drift columns, and the mask
    // wraps both at 256.
    const int drift = static_cast<int>(frame % kGrainSize);
    uint32_t noise = static_cast<uint32_t>(frame) * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = planes.y + static_cast<ptrdiff_t>(y) * planes.strideY;
        const int8_t* g = grain.data() + ((y + drift) & (kGrainSize - 1)) * kGrainSize;
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top 3 bits of the LCG state give 0 through 7, which the subtraction shifts to -4
            // through 3.
            const int fresh = static_cast<int>(noise >> 29) - 4; // -4 to 3
            // The index stays within the table without clamping: the lowest sum is 40 - 16 - 4 =
            // 20, and the highest is 220 + 16 + 3 = 239 on the bar.
            row[x] =
                tone[static_cast<size_t>(base[static_cast<size_t>(x)] + g[(x + 2 * drift) & (kGrainSize - 1)] + fresh)];
        }
    }

    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int y = 0; y < ch; ++y) {
        uint8_t* u = planes.u + static_cast<ptrdiff_t>(y) * planes.strideU;
        uint8_t* v = planes.v + static_cast<ptrdiff_t>(y) * planes.strideV;
        for (int x = 0; x < cw; ++x) {
            // x * 4 / cw selects bands 0 to 3 across the four quarters of the width, from left to
            // right.
            const auto* band = kBandChroma[x * 4 / cw];
            u[x] = p.grey ? 128 : band[0];
            v[x] = p.grey ? 128 : band[1];
        }
    }
}

void DrawText(const VideoPicture& p, const YuvPlanes& planes, int refX, int refY, const std::string& text)
{
    if (text.empty())
        return;
    const int scale = PictureComposer::TextScale(p.height);
    const int margin = kMargin * scale;
    const int width = BitmapFont::TextWidth(text, scale) + 2 * margin;
    const int height = BitmapFont::TextHeight(scale) + 2 * margin;
    int x = 0, y = 0;
    // The box size includes the margin on each side; the backdrop fills the whole box and the
    // glyphs start one margin inside it.
    PictureComposer::Place(p, refX, refY, width, height, x, y);
    const BitmapFont::Surface luma{planes.y, p.width, p.height, planes.strideY, 1};
    BitmapFont::Fill(luma, x, y, width, height, &PictureComposer::kBackdropLuma);
    BitmapFont::Draw(luma, x + margin, y + margin, text, scale, &PictureComposer::kTextLuma);
    // Neutral chroma under the text, so it reads white on black in any band.
    static constexpr uint8_t kNeutral = 128;
    const BitmapFont::Surface u{planes.u, (p.width + 1) / 2, (p.height + 1) / 2, planes.strideU, 1};
    const BitmapFont::Surface v{planes.v, (p.width + 1) / 2, (p.height + 1) / 2, planes.strideV, 1};
    // Halving the position and rounding up the size makes the chroma box cover the luma box on
    // both axes.
    BitmapFont::Fill(u, x / 2, y / 2, (width + 1) / 2, (height + 1) / 2, &kNeutral);
    BitmapFont::Fill(v, x / 2, y / 2, (width + 1) / 2, (height + 1) / 2, &kNeutral);
}

} // namespace

std::string PictureComposer::DateTimeText(const VideoPicture& picture, const std::tm& local)
{
    std::string text = DateText(picture, local);
    if (picture.showWeek)
        text += std::string(" ") + kWeekDays[std::clamp(local.tm_wday, 0, 6)];
    return text + " " + TimeText(picture, local);
}

int PictureComposer::TextScale(int height)
{
    // Pictures under 576 lines use scale 1, 576 lines use scale 2, and 1080 lines use scale 3.
    return std::max(1, height / 288);
}

void PictureComposer::Place(const VideoPicture& picture, int refX, int refY, int textWidth, int textHeight, int& x,
                            int& y)
{
    // When the box is wider or taller than the picture, the upper bound becomes 0, so the box
    // starts at the edge.
    x = std::clamp(refX * picture.width / kReferenceWidth, 0, std::max(picture.width - textWidth, 0));
    y = std::clamp(refY * picture.height / kReferenceHeight, 0, std::max(picture.height - textHeight, 0));
}

void PictureComposer::Compose(const VideoPicture& picture, int64_t frame, const std::tm& local, const YuvPlanes& planes)
{
    DrawScene(picture, frame, planes);
    // The date and the time share one box, placed at dateX and dateY.
    if (picture.showDate)
        DrawText(picture, planes, picture.dateX, picture.dateY, DateTimeText(picture, local));
    if (picture.showName)
        DrawText(picture, planes, picture.nameX, picture.nameY, picture.name);
}
