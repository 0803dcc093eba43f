// The simulated camera picture (OSD, image settings), its H.264 stream and
// the library's decoder, without a network in between.
#include "devlink/media/BitmapFont.h"
#include "video/VideoDecoder.h"
#include "sim/media/PictureComposer.h"
#include "sim/media/VideoSource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// tm_mon counts from 0 and tm_wday 2 is a Tuesday; only the clock fields vary between callers.
std::tm Tuesday(int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_wday = 2;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A frame in memory, composed without a codec.
struct RawFrame {
    explicit RawFrame(const VideoPicture& p)
        : width(p.width), height(p.height), y(static_cast<size_t>(width * height)),
          u(static_cast<size_t>((width / 2) * (height / 2))), v(u.size())
    {
        // Composes frame 0 at a fixed clock time; the strides match the plane widths, so the
        // planes are packed row by row.
        PictureComposer::Compose(p, 0, Tuesday(14, 5, 9), {y.data(), u.data(), v.data(), width, width / 2, width / 2});
    }
    // Row-major access into the luma plane.
    uint8_t Y(int x, int row) const { return y[static_cast<size_t>(row * width + x)]; }
    int width, height;
    std::vector<uint8_t> y, u, v;
};

VideoPicture Small()
{
    // Any field left unset keeps its default.
    VideoPicture p;
    p.width = 176;
    p.height = 144;
    p.name = "CAM-7";
    return p;
}

// Runs a source until `frames` coded frames came out; returns them.
std::vector<VideoPacket> Capture(std::function<bool(VideoSettings&)> provider, size_t frames)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<VideoPacket> packets;
    VideoSource source(std::move(provider), [&](VideoPacket&& packet) {
        std::lock_guard lock(mutex);
        packets.push_back(std::move(packet));
        cv.notify_all();
    });
    std::string error;
    EXPECT_TRUE(source.Start(error)) << error;
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return packets.size() >= frames; });
    }
    source.Stop();
    return packets;
}

VideoSettings Settings(int width, int height, int frameRate)
{
    VideoSettings s;
    // Width, height and frame rate come from the arguments; the other two encoding values are the
    // same for every test.
    s.encoding = {width, height, frameRate, 1024, 50};
    s.picture.name = "CAM-7";
    return s;
}

// Decodes every packet; returns the last picture.
BgraPicture DecodeAll(const std::vector<VideoPacket>& packets, int* pictures = nullptr)
{
    // A fresh decoder for each call, so the packets must begin with a key frame.
    VideoDecoder decoder;
    std::string error;
    EXPECT_TRUE(decoder.Open(error)) << error;
    BgraPicture picture;
    int count = 0;
    for (const VideoPacket& packet : packets) {
        const auto result = decoder.Decode(packet.data.data(), packet.data.size(), picture);
        EXPECT_NE(result, VideoDecoder::Result::Error);
        // Decode may return a result that is neither a picture nor an error; only pictures are
        // counted.
        count += result == VideoDecoder::Result::Picture;
    }
    if (pictures)
        *pictures = count;
    return picture;
}

double MeanLuma(const BgraPicture& p, int x0, int y0, int w, int h)
{
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint8_t* px = p.Pixel(x, y);
            // BT.601 weights applied to bytes in B, G, R order.
            sum += 0.114 * px[0] + 0.587 * px[1] + 0.299 * px[2];
        }
    return sum / (w * h);
}

int MaxColourSpread(const BgraPicture& p)
{
    int spread = 0;
    // Unlike the network tests, this one checks every pixel.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = p.Pixel(x, y);
            spread = std::max({spread, std::abs(px[0] - px[1]), std::abs(px[1] - px[2])});
        }
    return spread;
}

} // namespace

TEST(VideoPicture, DateTimeTextFollowsTheFormatSettings)
{
    struct Case {
        int mode;
        char separator;
        bool week;
        int timeMode;
        std::tm time;
        const char* expected;
    };
    // timeMode 1 is the 12-hour clock: hour 14 gives 02 PM, hour 0 gives 12 AM and hour 12 gives
    // 12 PM.
    const Case cases[] = {
        {0, '/', true, 0, Tuesday(14, 5, 9), "2024/03/05 Tue 14:05:09"},
        {1, '-', true, 0, Tuesday(14, 5, 9), "03-05-2024 Tue 14:05:09"},
        {2, '.', false, 0, Tuesday(14, 5, 9), "05.03.2024 14:05:09"},
        {3, '/', true, 1, Tuesday(14, 5, 9), "Mar 05 2024 Tue 02:05:09 PM"},
        {4, '-', false, 1, Tuesday(0, 30, 0), "05 Mar 2024 12:30:00 AM"},
        {0, '-', false, 1, Tuesday(12, 0, 0), "2024-03-05 12:00:00 PM"},
    };
    for (const Case& c : cases) {
        VideoPicture p;
        p.dateMode = c.mode;
        p.separator = c.separator;
        p.showWeek = c.week;
        p.timeMode = c.timeMode;
        EXPECT_EQ(PictureComposer::DateTimeText(p, c.time), c.expected);
    }
}

TEST(VideoPicture, OsdNameIsDrawnWhereItsPositionSays)
{
    VideoPicture p = Small();
    // With the date hidden, only the name box is drawn.
    p.showDate = false;
    const RawFrame shown(p);
    // At 144 lines the text scale is 1, so the margin is 2 pixels.
    const int margin = 2;
    int x = 0, y = 0;
    const int boxWidth = BitmapFont::TextWidth(p.name, 1) + 2 * margin;
    const int boxHeight = BitmapFont::TextHeight(1) + 2 * margin;
    PictureComposer::Place(p, p.nameX, p.nameY, boxWidth, boxHeight, x, y);
    // Positions are given on a 576-line reference: 520 × 144 / 576 = 130.
    EXPECT_EQ(y, 520 * 144 / 576); // reference position scaled to the frame
    VideoPicture low = p;
    low.nameY = 570;
    int lowX = 0, lowY = 0;
    PictureComposer::Place(low, low.nameX, low.nameY, boxWidth, boxHeight, lowX, lowY);
    EXPECT_EQ(lowY, 144 - boxHeight); // clamped inside the frame
    EXPECT_EQ(shown.Y(x, y), PictureComposer::kBackdropLuma);
    // Every pixel of every glyph is text, every other one backdrop.
    for (size_t i = 0; i < p.name.size(); ++i) {
        const uint8_t* rows = BitmapFont::Glyph(p.name[i]);
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row)
            for (int col = 0; col < BitmapFont::kGlyphWidth; ++col) {
                const bool lit = rows[row] & (0x10 >> col);
                const int gx = x + margin + static_cast<int>(i) * BitmapFont::kAdvance + col;
                EXPECT_EQ(shown.Y(gx, y + margin + row),
                          lit ? PictureComposer::kTextLuma : PictureComposer::kBackdropLuma);
            }
    }
    // With the name hidden, the picture shows through where the backdrop was.
    p.showName = false;
    const RawFrame hidden(p);
    EXPECT_NE(hidden.Y(x, y), PictureComposer::kBackdropLuma);
}

TEST(VideoPicture, ToneAndGreyFollowTheImageSettings)
{
    VideoPicture p = Small();
    p.showDate = p.showName = false;
    // Contrast 0 flattens luma to the brightness value everywhere, while the chroma planes still
    // carry colour.
    p.contrast = 0;
    p.brightness = 150;
    const RawFrame flat(p);
    EXPECT_TRUE(std::all_of(flat.y.begin(), flat.y.end(), [](uint8_t v) { return v == 150; }));
    EXPECT_TRUE(std::any_of(flat.u.begin(), flat.u.end(), [](uint8_t v) { return v != 128; }));

    p.contrast = 128;
    // Grey sets every chroma byte to the neutral value 128.
    p.grey = true;
    const RawFrame grey(p);
    EXPECT_TRUE(std::all_of(grey.u.begin(), grey.u.end(), [](uint8_t v) { return v == 128; }));
    EXPECT_TRUE(std::all_of(grey.v.begin(), grey.v.end(), [](uint8_t v) { return v == 128; }));

    p.brightness = 64;
    const RawFrame dark(p);
    p.brightness = 192;
    const RawFrame bright(p);
    // At contrast 128 luma follows brightness one for one, so 192 − 64 gives exactly 128.
    EXPECT_EQ(bright.Y(88, 0) - dark.Y(88, 0), 128); // mid-ramp, clear of the moving bar
}

TEST(VideoStream, FramesDecodeAtTheConfiguredSizeAndRate)
{
    const VideoSettings settings = Settings(176, 144, 20);
    const auto start = std::chrono::steady_clock::now();
    // 21 packets are the first frame plus 20 frame periods, about 1 s at 20 fps.
    const auto packets = Capture([&](VideoSettings& s) { return s = settings, true; }, 21);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(packets.size(), 21u);
    EXPECT_TRUE(packets.front().keyframe);
    EXPECT_GT(seconds, 0.8); // 20 frame periods at 20 fps, with generous bounds
    EXPECT_LT(seconds, 5.0);
    int pictures = 0;
    const BgraPicture last = DecodeAll(packets, &pictures);
    // Each packet decodes to exactly one picture.
    EXPECT_EQ(pictures, static_cast<int>(packets.size()));
    EXPECT_EQ(last.width, 176);
    EXPECT_EQ(last.height, 144);
    for (size_t i = 1; i < packets.size(); ++i)
        EXPECT_EQ(packets[i].sequence, packets[i - 1].sequence + 1);
}

TEST(VideoStream, SizeChangeStartsANewFormatWithAKeyFrame)
{
    std::atomic<int> calls{0};
    const auto packets = Capture(
        [&](VideoSettings& s) {
            // The provider gives 176 × 144 for its first four calls and 352 × 288 from the fifth
            // on.
            s = calls++ < 4 ? Settings(176, 144, 50) : Settings(352, 288, 50);
            return true;
        },
        8);
    const auto changed = std::find_if(packets.begin(), packets.end(), [](auto& p) { return p.formatChanged; });
    ASSERT_NE(changed, packets.end());
    EXPECT_TRUE(changed->keyframe);
    EXPECT_EQ(changed->width, 352);
    // Only the first packet in the new size carries the format change.
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](auto& p) { return p.formatChanged; }), 1);
    const BgraPicture last = DecodeAll(packets);
    // The decoder follows the size change without being reopened.
    EXPECT_EQ(last.width, 352);
    EXPECT_EQ(last.height, 288);
}

TEST(VideoStream, DecodedPictureShowsOsdAndGrey)
{
    VideoSettings settings = Settings(352, 288, 50);
    settings.picture.showDate = false;
    settings.picture.nameX = 400; // clear of the moving bar in the first frames
    // Each call runs a fresh source of three frames; settings is captured by reference, so the
    // flags set here apply.
    const auto decodeWith = [&](bool showName, bool grey) {
        settings.picture.showName = showName;
        settings.picture.grey = grey;
        return DecodeAll(Capture([&](VideoSettings& s) { return s = settings, true; }, 3));
    };
    // + 4 is twice the 2-pixel margin at scale 1.
    const int boxWidth = BitmapFont::TextWidth("CAM-7", 1) + 4, boxHeight = BitmapFont::TextHeight(1) + 4;
    int x = 0, y = 0;
    PictureComposer::Place(settings.picture, settings.picture.nameX, settings.picture.nameY, boxWidth, boxHeight, x, y);
    const BgraPicture named = decodeWith(true, false);
    const BgraPicture plain = decodeWith(false, false);
    const BgraPicture grey = decodeWith(false, true);
    const double namedLuma = MeanLuma(named, x, y, boxWidth, boxHeight);
    const double plainLuma = MeanLuma(plain, x, y, boxWidth, boxHeight);
    // The dark backdrop pulls the box's mean luma more than 15 below the same area without a name.
    EXPECT_LT(namedLuma, plainLuma - 15) << namedLuma << " vs " << plainLuma;
    EXPECT_GT(MaxColourSpread(plain), 60);
    EXPECT_LT(MaxColourSpread(grey), 12);
}
