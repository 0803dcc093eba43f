// Live video through the real library against simulated devices on
// loopback: frames at the configured size and rate, OSD and image settings
// in the decoded picture, the bit-rate overlay, encryption and its key, and
// the restart notice after a resolution change.
#include "devlink/MediaLab.h"

#include "devlink/media/BitmapFont.h"
#include "sim/media/PictureComposer.h"

using namespace MediaLab;

namespace {

using VideoE2E = MediaE2E;

// Pixel bytes are B, G, R; the weights 29 + 150 + 77 add up to 256, so white (255, 255, 255) gives
// 255 and pure green (0, 255, 0) gives 150 × 255 / 256 = 149.
int Luma(const BgraPicture& p, int x, int y)
{
    const uint8_t* px = p.Pixel(x, y);
    return (29 * px[0] + 150 * px[1] + 77 * px[2]) / 256;
}

// Samples every second pixel in both directions, a quarter of the picture, and returns the largest
// |B − G| or |G − R|. A grey pixel gives 0, and a spread of 60 means clearly coloured.
int MaxColourSpread(const BgraPicture& p)
{
    int spread = 0;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            const uint8_t* px = p.Pixel(x, y);
            spread = std::max({spread, std::abs(px[0] - px[1]), std::abs(px[1] - px[2])});
        }
    return spread;
}

// A black-and-white picture within a few seconds of frames: the encoder
// washes the old colours out over a few frames, more of them when the
// machine is busy (a sanitizer build, a loaded CI host).
template <class Window> bool TurnsGrey(Window& screen)
{
    // Gives the encoder up to 50 frames to reach a spread below 12, and stops at the first frame
    // that does.
    for (int frame = 0; frame < 50; ++frame)
        if (MaxColourSpread(screen.Next()) < 12)
            return true;
    return false;
}

// True when the text stands at the OSD item's place: every font pixel of
// every glyph bright, every other pixel of its backdrop dark.
bool ShowsText(const BgraPicture& p, const std::string& text, int refX, int refY)
{
    // A layout with only the picture size, so that Place gives the same box position that the
    // composer used for this frame size.
    VideoPicture layout;
    layout.width = p.width;
    layout.height = p.height;
    // The text is scaled with the frame height and the margin grows with it; scale 1 gives a
    // 2-pixel margin.
    const int scale = PictureComposer::TextScale(p.height);
    const int margin = 2 * scale;
    int x = 0, y = 0;
    PictureComposer::Place(layout, refX, refY, BitmapFont::TextWidth(text, scale) + 2 * margin,
                           BitmapFont::TextHeight(scale) + 2 * margin, x, y);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = BitmapFont::Glyph(text[i]);
        for (int row = 0; row < BitmapFont::kGlyphHeight; ++row)
            for (int col = 0; col < BitmapFont::kAdvance; ++col) {
                // Glyph rows keep column 0 in bit 0x10, column 1 in 0x08 and so on. Columns from
                // kGlyphWidth up to kAdvance are the gap between glyphs and must be dark.
                const bool lit = col < BitmapFont::kGlyphWidth && (rows[row] & (0x10 >> col));
                // Samples the top-left pixel of each scale × scale block that draws one font
                // pixel.
                const int px = x + margin + (static_cast<int>(i) * BitmapFont::kAdvance + col) * scale;
                const int luma = Luma(p, px, y + margin + row * scale);
                // Thresholds of 170 and 85 leave room for codec error around the bright text and
                // the dark backdrop.
                if (lit ? luma < 170 : luma > 85)
                    return false;
            }
    }
    return true;
}

} // namespace

TEST_F(VideoE2E, FramesArriveAtTheConfiguredSizeAndRate)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    // Sets channel 0 to 10 frames a second before the stream starts.
    ASSERT_EQ(DevLink().SetFrameRate(id, 0, 10, 0), 0);
    VideoScreen& screen = NewScreen();
    ASSERT_GE(Play(id, 0, screen), 1);
    ASSERT_TRUE(screen.WaitPresents(1));
    // Counting starts after the first picture, so the stream's start-up time does not count
    // against the rate.
    const int first = screen.Presents();
    std::this_thread::sleep_for(2s);
    const int frames = screen.Presents() - first;
    EXPECT_GE(frames, 12) << "10 frames a second for 2 s";
    // 28 is well above the 20 frames that 2 s at 10 fps gives, so a busy host still passes, while
    // an unthrottled stream does not.
    EXPECT_LE(frames, 28);
    const BgraPicture picture = screen.Next();
    EXPECT_EQ(picture.width, 352); // size code 2, PAL
    EXPECT_EQ(picture.height, 288);
    EXPECT_EQ(picture.stride, 352 * 4);
}

TEST_F(VideoE2E, OsdAndImageChangesShowInTheDecodedPicture)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    ASSERT_EQ(DevLink().SetOsdText(id, 0, "QM-7", 0), 0);
    // The last argument turns the name item on (1) or off (0), as further down.
    ASSERT_EQ(DevLink().SetOsdType(id, 0, 300, 300, 2, 1), 0);
    VideoScreen& screen = NewScreen();
    ASSERT_GE(Play(id, 0, screen), 1);
    EXPECT_TRUE(ShowsText(screen.Next(3), "QM-7", 300, 300));
    // Still in colour before the grey setting, which makes the TurnsGrey check below meaningful.
    EXPECT_GT(MaxColourSpread(screen.Next()), 60);

    ASSERT_EQ(DevLink().SetOsdText(id, 0, "ZX-42", 0), 0);
    // The record starts with its own size, as the library's records do.
    DevLinkColorToGray grey{sizeof(DevLinkColorToGray), 1, 64, 32, 0, 5, 5, 0};
    ASSERT_EQ(DevLink().SetDevConfig(id, DEVLINK_CMD_COLOR_TO_GRAY, 0, &grey, sizeof grey), 0);
    const BgraPicture changed = screen.Next(3);
    EXPECT_TRUE(ShowsText(changed, "ZX-42", 300, 300));
    // The new text must replace the old one, not sit on top of it.
    EXPECT_FALSE(ShowsText(changed, "QM-7", 300, 300));
    EXPECT_TRUE(TurnsGrey(screen)) << "black-and-white picture";

    ASSERT_EQ(DevLink().SetOsdType(id, 0, 300, 300, 2, 0), 0); // name off
    EXPECT_FALSE(ShowsText(screen.Next(3), "ZX-42", 300, 300));
}

TEST_F(VideoE2E, DateFormatBrightnessAndNightModeShowInThePicture)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    DevLinkDateTimeFormat format{sizeof(DevLinkDateTimeFormat), 2, {'.', 0, 0, 0}, 1, 1}; // day.month.year
    ASSERT_EQ(DevLink().SetDevConfig(id, DEVLINK_CMD_DATE_FORMAT, 0, &format, sizeof format), 0);
    VideoScreen& screen = NewScreen();
    ASSERT_GE(Play(id, 0, screen), 1);
    // Builds today's date in local time with the same day.month.year pattern that was set on the
    // device.
    const time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%d.%m.%Y", &local);
    EXPECT_TRUE(ShowsText(screen.Next(3), date, 16, 16)) << date; // the date item's default place

    // Average luma over a 200 × 100 block, x 100–299 and y 100–199, which is 20000 pixels.
    const auto meanLuma = [](const BgraPicture& p) {
        long sum = 0;
        for (int y = 100; y < 200; ++y)
            for (int x = 100; x < 300; ++x)
                sum += Luma(p, x, y);
        return sum / (100 * 200);
    };
    DevLinkVideoParam video{};
    // Reads the current parameters first, so that only the brightness changes.
    ASSERT_EQ(DevLink().GetVideoPara(id, 0, &video), 0);
    video.brightness = 64;
    ASSERT_EQ(DevLink().SetVideoPara(id, 0, &video), 0);
    const long dark = meanLuma(screen.Next(3));
    video.brightness = 192;
    ASSERT_EQ(DevLink().SetVideoPara(id, 0, &video), 0);
    const long bright = meanLuma(screen.Next(3));
    // Raising brightness from 64 to 192 moves raw luma by 128; 80 leaves room for encoder loss.
    EXPECT_GT(bright - dark, 80) << dark << " " << bright;

    EXPECT_GT(MaxColourSpread(screen.Next()), 60);
    DevLinkHDParam night{};
    night.paramType = 22;
    night.enable[22] = 1;
    night.param1[22] = 1; // night
    night.param2[22] = 2;
    // Sends the night-mode item through the time-range call, after which the picture has to lose
    // its colour.
    ASSERT_EQ(DevLink().SetHDTimeRangeParam(id, 0, 255, &night, sizeof night), 0);
    EXPECT_TRUE(TurnsGrey(screen)) << "night mode is black and white";
}

TEST_F(VideoE2E, BitrateOverlayShowsOnThePicture)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    VideoScreen& screen = NewScreen();
    const int connection = Play(id, 0, screen);
    ASSERT_GE(connection, 1);
    // Takes the connection handle, not the login id; the last argument turns the overlay on (1) or
    // off (0).
    EXPECT_EQ(DevLink().ShowBitrateOnVideo(connection, 0, -1, 1), 0);
    const BgraPicture shown = screen.Next(5);
    EXPECT_LT(Luma(shown, 8, 8), 20); // the overlay's dark backdrop in the top left corner
    int bright = 0;
    // Counts bright pixels along row 14 from x 12 to 119, the row through the overlay's text.
    for (int x = 12; x < 120; ++x)
        bright += Luma(shown, x, 14) > 200;
    EXPECT_GT(bright, 4);
    EXPECT_EQ(DevLink().ShowBitrateOnVideo(connection, 0, -1, 0), 0);
    // 9999 is not a connection, so the call is refused.
    EXPECT_EQ(DevLink().ShowBitrateOnVideo(9999, 0, -1, 0), -1);
}

TEST_F(VideoE2E, EncryptedVideoShowsNothingUntilTheRightKey)
{
    MediaDeviceConfig config;
    config.videoKey = "k3y-123";
    LabDevice& device = fleet.Add("IPC-208", config);
    const int id = Login(device);
    VideoScreen& screen = NewScreen();
    ASSERT_GE(Play(id, 0, screen), 1);
    // The library reports the encryption once the first frames arrive.
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_VIDEO_ENCRYPTED, 0, 5s));
    // Gives frames time to arrive, so a picture shown without a key would be counted.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screen.Presents(), 0);

    DevLinkVideoDecryptInfo wrong{};
    wrong.channel = 0;
    std::snprintf(wrong.key, sizeof wrong.key, "%s", "k3y-124");
    // A wrong key is refused, is reported as a notice and still presents nothing.
    EXPECT_LT(DevLink().SetVideoDecrypt(id, 0, &wrong, sizeof wrong), 0);
    EXPECT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_VIDEO_KEY_WRONG, 0, 2s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screen.Presents(), 0);

    DevLinkVideoDecryptInfo right = wrong;
    std::snprintf(right.key, sizeof right.key, "%s", "k3y-123");
    EXPECT_EQ(DevLink().SetVideoDecrypt(id, 0, &right, sizeof right), 0);
    // With the right key the picture comes through.
    EXPECT_TRUE(screen.WaitPresents(3));
    // The encryption notice came once, not once per frame.
    EXPECT_EQ(recorder.Details(id, DEVLINK_NOTIFY_VIDEO_ENCRYPTED).size(), 1u);

    // A key of 17 characters does not fit the record's text.
    DevLinkVideoDecryptInfo unterminated{};
    // Fills the whole key buffer with no terminating zero, so the call must refuse it.
    std::memset(unterminated.key, 'k', sizeof unterminated.key);
    EXPECT_EQ(DevLink().SetVideoDecrypt(id, 0, &unterminated, sizeof unterminated), -1);
}

TEST_F(VideoE2E, ResolutionChangeAsksForARestartOfTheRendering)
{
    LabDevice& device = fleet.Add("IPC-208");
    const int id = Login(device);
    VideoScreen& screen = NewScreen();
    const int connection = Play(id, 0, screen);
    ASSERT_GE(connection, 1);
    EXPECT_EQ(screen.Next().width, 352);
    ASSERT_EQ(DevLink().SetVideoSize(id, 0, 4, 0), 0); // 4CIF
    // The library asks for the rendering to be restarted.
    ASSERT_TRUE(recorder.WaitFor(id, DEVLINK_NOTIFY_RESTART_VIDEO, 0, 5s));
    // What the camera page does on code 8.
    EXPECT_EQ(DevLink().StopPlay(connection), 0);
    // The window taken from the same screen, so the new pictures land where the test reads them.
    DevLinkVideoWindow window = screen.Window();
    EXPECT_EQ(DevLink().StartPlay(connection, &window, DevLinkRect{0, 0, 0, 0}, 0), 0);
    const BgraPicture picture = screen.Next(2);
    // The 4CIF size ordered above, 704 × 576.
    EXPECT_EQ(picture.width, 704);
    EXPECT_EQ(picture.height, 576);
}

TEST_F(VideoE2E, ThirdStreamAndRefusedStreams)
{
    LabDevice& camera = fleet.Add("IPC-208");
    const int id = Login(camera);
    VideoScreen& screen = NewScreen();
    ASSERT_GE(Play(id, 0, screen, 4), 1); // stream 4 travels as 254 with 256
    // The third stream arrives at 176 wide.
    EXPECT_EQ(screen.Next(2).width, 176);

    LabDevice& small = fleet.Add("IPC-90"); // no third stream
    const int other = Login(small);
    VideoScreen& unused = NewScreen();
    errno = 0;
    // Asking for the third stream where there is none fails at once and sets EINVAL.
    EXPECT_EQ(Play(other, 0, unused, 4), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Play(other, 3, unused), -1); // no such channel
    int connection = -1;
    DevLinkVideoClientInfo info = ClientInfo(12345, 0);
    // 12345 is not a login id.
    EXPECT_LT(DevLink().StartRecv(&connection, &info, 0), 0); // no such login
    // 4242 is no connection: stopping and starting are refused.
    EXPECT_EQ(DevLink().StopRecv(4242), -1);
    EXPECT_EQ(DevLink().StopPlay(4242), -1);
    EXPECT_EQ(DevLink().StartPlay(4242, nullptr, DevLinkRect{}, 0), -1);
}

TEST_F(VideoE2E, LogoffEndsTheVideo)
{
    LabDevice& device = fleet.Add("IPC-208");
    // Logs on directly, so that the test itself can log off in the middle of the stream.
    const int id = LogonTo(device);
    ASSERT_GE(id, 1);
    VideoScreen& screen = NewScreen();
    const int connection = Play(id, 0, screen);
    ASSERT_GE(connection, 1);
    ASSERT_TRUE(screen.WaitPresents(2));
    ASSERT_EQ(DevLink().Logoff(id), 0);
    const int after = screen.Presents();
    std::this_thread::sleep_for(300ms);
    // No picture arrives after the logoff.
    EXPECT_EQ(screen.Presents(), after);
    EXPECT_EQ(DevLink().StopRecv(connection), -1); // already ended with the login
    // Empties the fixture's list of connections; the one opened here already ended with the login,
    // as the -1 from StopRecv shows.
    connections.clear();
}
