// Live video from an independent RTSP server (GStreamer's, tests/onvif/
// rtsp_server.py, with digest login) on loopback: H.264 and H.265 decoded
// into pictures whose pixels show the served colour, and a wrong password
// ends in the login-failed state instead of a hang.
#include "RtspServerRunner.h"
#include "onvif/OnvifLiveVideo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUser = "viewer";
// The password holds ':', '@', '/' and a space, characters that have special meaning in the user
// part of a URL.
constexpr const char* kPassword = "Pw:1@/x y";

// The video window: keeps the latest picture's middle pixel.
struct Window {
    // Guards every field below, so the picture and state callbacks and the test thread waiting in
    // WaitFor read and write them consistently.
    std::mutex mutex;
    std::condition_variable changed;
    int pictures = 0;
    int width = 0, height = 0;
    // Pixels are 4 bytes each with blue first, then green, then red, as Present reads them.
    std::uint8_t blue = 0, green = 0, red = 0;
    OnvifLiveVideo::State state = OnvifLiveVideo::State::Idle;

    static void Present(void* context, const std::uint8_t* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<Window*>(context);
        std::lock_guard lock(self->mutex);
        // Stride is in bytes per row: row height/2, then column width/2 at 4 bytes a pixel. For
        // 160 x 120 with a stride of 640 that is 60*640 + 80*4 = 38720.
        const std::uint8_t* middle = pixels + static_cast<std::size_t>(height / 2) * stride + (width / 2) * 4;
        self->blue = middle[0];
        self->green = middle[1];
        self->red = middle[2];
        self->width = width;
        self->height = height;
        ++self->pictures;
        // Wakes WaitFor after each picture, so waiting for a picture count gets re-checked every
        // time.
        self->changed.notify_all();
    }
    void OnState(OnvifLiveVideo::State now)
    {
        std::lock_guard lock(mutex);
        state = now;
        changed.notify_all();
    }
    template <typename Done> bool WaitFor(Done done)
    {
        std::unique_lock lock(mutex);
        // The condition is checked under the lock; after 30 s this returns false, so a stuck
        // stream fails the test instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(30), done);
    }
};

class OnvifLiveVideoTest : public testing::Test {
protected:
    // One server serves every test in the suite. It is created with new because it has to live
    // across tests, and it is deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_server = new RtspServerRunner;
        s_started = s_server->Start(kUser, kPassword);
    }
    static void TearDownTestSuite() { delete s_server; }
    // If the server failed to start, each test stops here with a clear message instead of timing
    // out later.
    void SetUp() override { ASSERT_TRUE(s_started) << "the GStreamer RTSP server did not start"; }

    std::unique_ptr<OnvifLiveVideo> Play(Window& window, const char* path, const char* password,
                                         OnvifLiveVideo::Options options = {})
    {
        // The lambda captures the window by reference, so the window must outlive the video;
        // callers declare the window first, so the video is destroyed before it.
        auto video = std::make_unique<OnvifLiveVideo>(
            s_server->Uri(path), kUser, password, options,
            [&window](OnvifLiveVideo::State state, const std::string&) { window.OnState(state); });
        // The window pointer is handed back to Present as its context.
        EXPECT_TRUE(video->Start({&window, Window::Present}));
        return video;
    }

    static inline RtspServerRunner* s_server = nullptr;
    static inline bool s_started = false;
};

TEST_F(OnvifLiveVideoTest, DecodesH264AndH265IntoTheServedColour)
{
    struct Case {
        const char* path;
        bool blue;
    };
    // The H.264 stream is served blue and the H.265 one green; blue picks which channel must be
    // strong.
    for (const Case& c : {Case{"/h264", true}, Case{"/h265", false}}) {
        SCOPED_TRACE(c.path);
        Window window;
        auto video = Play(window, c.path, kPassword);
        video->SetPresentSize(160, 200); // fits 160 x 120 (the served 320 x 240 halved)
        // The failure message shows the last state, for example a login failure, instead of just a
        // timeout.
        ASSERT_TRUE(window.WaitFor([&] { return window.pictures >= 3; })) << OnvifLiveVideo::StateWords(window.state);
        video->Stop();
        // 320 x 240 scaled by 0.5 fits the 160 x 200 box at 160 x 120 and keeps its 4:3 shape.
        EXPECT_EQ(window.width, 160);
        EXPECT_EQ(window.height, 120);
        EXPECT_TRUE(video->UsedTcp());
        const int wanted = c.blue ? window.blue : window.green;
        const int other = c.blue ? window.green : window.blue;
        // The bounds leave room for colour drift from encoding and decoding.
        EXPECT_GT(wanted, 150);
        EXPECT_LT(other, 90);
        EXPECT_LT(window.red, 90);
        // The address the video reports must not contain the login, even though the login is used
        // to open it.
        EXPECT_EQ(video->Address().find(kUser), std::string::npos);
    }
}

TEST_F(OnvifLiveVideoTest, FallsBackToUdpWhenTheServerRefusesTcp)
{
    Window window;
    auto video = Play(window, "/h264udp", kPassword);
    ASSERT_TRUE(window.WaitFor([&] { return window.pictures >= 3; })) << OnvifLiveVideo::StateWords(window.state);
    video->Stop();
    // This path refuses TCP, so pictures arriving here prove the fallback to UDP worked.
    EXPECT_FALSE(video->UsedTcp());
    EXPECT_GT(window.blue, 150);
}

TEST_F(OnvifLiveVideoTest, AStalledStreamIsOpenedAgain)
{
    Window window;
    OnvifLiveVideo::Options options;
    // The short timeouts make the pause below turn into Reconnecting well within WaitFor's 30 s,
    // and 20 tries at 100 ms apart leave room to come back.
    options.stallTimeout = std::chrono::milliseconds(800);
    options.openTimeout = std::chrono::milliseconds(800);
    options.reconnects = 20;
    options.reconnectDelay = std::chrono::milliseconds(100);
    auto video = Play(window, "/h264", kPassword, options);
    ASSERT_TRUE(window.WaitFor([&] { return window.pictures >= 3; }));
    s_server->Pause();
    const bool reconnecting = window.WaitFor([&] { return window.state == OnvifLiveVideo::State::Reconnecting; });
    // The server is resumed before the assert, so a failed wait does not leave it paused for the
    // tests that follow.
    s_server->Resume();
    ASSERT_TRUE(reconnecting) << OnvifLiveVideo::StateWords(window.state);
    int before = 0;
    {
        // The count is read under the lock because the picture callback may still be writing it.
        std::lock_guard lock(window.mutex);
        before = window.pictures;
    }
    // Playing again (a loaded machine may stall it once more meanwhile: the state is waited for).
    EXPECT_TRUE(window.WaitFor([&] {
        return window.pictures >= before + 3 && window.state == OnvifLiveVideo::State::Playing;
    })) << OnvifLiveVideo::StateWords(window.state);
}

TEST_F(OnvifLiveVideoTest, WrongPasswordEndsInLoginFailed)
{
    Window window;
    // The state has to reach LoginFailed and stop there; a wrong password must not simply cause
    // endless reconnecting.
    auto video = Play(window, "/h264", "wrong");
    ASSERT_TRUE(window.WaitFor([&] { return window.state == OnvifLiveVideo::State::LoginFailed; }))
        << OnvifLiveVideo::StateWords(window.state);
    EXPECT_EQ(window.pictures, 0);
}

TEST_F(OnvifLiveVideoTest, AnAddressOutsideTheConfinementIsNotOpened)
{
    Window window;
    // With no options and no state callback, Start must refuse the address by itself, and Current
    // shows the result.
    OnvifLiveVideo video("rtsp://192.0.2.7/stream", kUser, kPassword, {}, {});
    EXPECT_FALSE(video.Start({&window, Window::Present}));
    EXPECT_EQ(video.Current(), OnvifLiveVideo::State::Unreachable);
}

} // namespace
