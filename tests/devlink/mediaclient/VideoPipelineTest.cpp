// The library's stream pipeline fed by the simulated camera's records, in
// one process: what reaches the video window, and which notifications.
#include "devlink/mediaclient/VideoPipeline.h"
#include "sim/media/VideoRecordMaker.h"

#include "devlink/VideoScreen.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using MediaProtocol::Record;

// A simulated camera feeding a pipeline directly.
class Rig {
public:
    // Members are built in their declaration order, so the pipeline exists before the source whose
    // callbacks feed it. The stream info record reaches the pipeline before any frame.
    explicit Rig(std::string_view deviceKey, VideoEncoding encoding = {176, 144, 50, 512, 25})
        : m_encoding(encoding), m_maker(deviceKey), m_pipeline(Hooks()),
          m_source([this](VideoSettings& s) { return Settings(s); }, [this](VideoPacket&& p) { Feed(p); })
    {
        std::string error;
        EXPECT_TRUE(m_pipeline.Open(error)) << error;
        EXPECT_TRUE(m_pipeline.OnRecord(Record::StreamInfo, m_maker.Info(m_encoding).Encode()));
    }
    // Stopping the source in the destructor body, before any member is destroyed, means no
    // callback can touch m_filter or m_notices once they are gone.
    ~Rig() { m_source.Stop(); }

    void Start()
    {
        std::string error;
        ASSERT_TRUE(m_source.Start(error)) << error;
    }
    VideoPipeline& Pipeline() { return m_pipeline; }
    // Changes the frames that reach the pipeline (drop: return false).
    void SetFilter(std::function<bool(VideoPacket&)> filter)
    {
        // The filter is swapped under the same mutex that Feed holds while it calls the filter.
        std::lock_guard lock(m_mutex);
        m_filter = std::move(filter);
    }
    // Changes a byte of every sealed record from now on (on the way, after the device).
    void SetDamage(bool damage) { m_damage = damage; }
    void SetEncoding(const VideoEncoding& encoding)
    {
        std::lock_guard lock(m_mutex);
        m_encoding = encoding;
    }
    std::vector<int> Notices()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so callers can read it without holding the lock.
        return m_notices;
    }
    int Count(int code)
    {
        const auto n = Notices();
        // Counts how many times one code was notified.
        return static_cast<int>(std::count(n.begin(), n.end(), code));
    }
    int KeyframeRequests() const { return m_keyRequests; }
    int Frames() const { return m_frames; }
    bool WaitFrames(int count)
    {
        // Polls every 5 ms for up to 10 s.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (m_frames < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return m_frames >= count;
    }

private:
    VideoPipeline::Hooks Hooks()
    {
        VideoPipeline::Hooks hooks;
        // Notices come from the pipeline's threads, so each append takes the mutex.
        hooks.notify = [this](int code) {
            std::lock_guard lock(m_mutex);
            m_notices.push_back(code);
        };
        // Counts the pipeline's request and passes it on to the source; m_source exists by the
        // time the pipeline can call this.
        hooks.requestKeyframe = [this] {
            ++m_keyRequests;
            m_source.RequestKeyframe();
        };
        return hooks;
    }
    // The source asks for settings through this, so a SetEncoding takes effect at the next call.
    bool Settings(VideoSettings& s)
    {
        std::lock_guard lock(m_mutex);
        s.encoding = m_encoding;
        s.picture.name = "PIPE";
        return true;
    }
    void Feed(VideoPacket& packet)
    {
        {
            std::lock_guard lock(m_mutex);
            // A packet that the filter drops is never made into a record and does not count in
            // m_frames.
            if (m_filter && !m_filter(packet))
                return;
        }
        auto record = m_maker.Frame(packet);
        // ASSERT in a void function returns from Feed, so an empty record is never passed on.
        ASSERT_FALSE(record.empty());
        if (m_damage)
            record[VideoFrameHeader::kSize + 1] ^= 0x20;
        EXPECT_TRUE(m_pipeline.OnRecord(Record::VideoFrame, record));
        // Counted only after the pipeline was handed the record, which lets WaitFrames measure
        // what the pipeline has seen.
        ++m_frames;
    }

    std::mutex m_mutex;
    VideoEncoding m_encoding;
    VideoRecordMaker m_maker;
    VideoPipeline m_pipeline;
    VideoSource m_source;
    std::function<bool(VideoPacket&)> m_filter;
    std::vector<int> m_notices;
    std::atomic<int> m_keyRequests{0};
    std::atomic<int> m_frames{0};
    std::atomic<bool> m_damage{false};
};

} // namespace

TEST(VideoPipeline, PresentsOnlyWhilePlaying)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("");
    rig.Start();
    // Frames reach the pipeline before StartPlay, but none of them is shown.
    ASSERT_TRUE(rig.WaitFrames(5));
    EXPECT_EQ(screen.Presents(), 0);
    rig.Pipeline().StartPlay(screen.Window());
    ASSERT_TRUE(screen.WaitPresents(5));
    const BgraPicture last = screen.Last();
    EXPECT_EQ(last.width, 176);
    EXPECT_EQ(last.height, 144);
    EXPECT_EQ(last.stride, 176 * 4);
    rig.Pipeline().StopPlay();
    const int stopped = screen.Presents();
    const int frames = rig.Frames();
    // Five more frames pass after StopPlay without a single one being shown.
    ASSERT_TRUE(rig.WaitFrames(frames + 5));
    EXPECT_EQ(screen.Presents(), stopped);
    EXPECT_TRUE(rig.Notices().empty());
}

TEST(VideoPipeline, EncryptedStreamWaitsForTheRightKey)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("s3cret-key");
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(rig.WaitFrames(10));
    EXPECT_EQ(screen.Presents(), 0);
    // One notice for the whole stream, even after ten frames.
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_ENCRYPTED), 1); // once, not once a frame

    // A wrong key is refused and reported once.
    EXPECT_EQ(rig.Pipeline().SetKey("wrong-key"), -1);
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_KEY_WRONG), 1);
    ASSERT_TRUE(rig.WaitFrames(rig.Frames() + 5));
    EXPECT_EQ(screen.Presents(), 0);

    EXPECT_EQ(rig.Pipeline().SetKey("s3cret-key"), 0);
    ASSERT_TRUE(screen.WaitPresents(3));
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_ENCRYPTED), 1);
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_KEY_WRONG), 1);
    // Setting the key asks the source for a key frame.
    EXPECT_GE(rig.KeyframeRequests(), 1); // the picture starts at once, not at the next planned key frame
}

TEST(VideoPipeline, KeyGivenBeforeAnyFrameIsCheckedByTheFrames)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("s3cret-key");
    // With no frame yet, the key cannot be checked and is accepted.
    EXPECT_EQ(rig.Pipeline().SetKey("not-it"), 0); // nothing to check against yet
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(rig.WaitFrames(10));
    EXPECT_EQ(screen.Presents(), 0);
    // The first frames show the key is wrong, and that is reported once.
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_KEY_WRONG), 1);
}

TEST(VideoPipeline, DamagedEncryptedFramesAreNeverPresented)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("s3cret-key");
    rig.Pipeline().SetKey("s3cret-key");
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(screen.WaitPresents(3));
    // Frames damaged from here on must fail their check.
    rig.SetDamage(true);
    const int before = screen.Presents();
    ASSERT_TRUE(rig.WaitFrames(rig.Frames() + 10));
    // One frame may already be on its way when damage starts.
    EXPECT_LE(screen.Presents(), before + 1); // at most the frame in flight
    // Damage is reported like a wrong key, once.
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_VIDEO_KEY_WRONG), 1);
}

TEST(VideoPipeline, GapWaitsForAKeyFrame)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("");
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(screen.WaitPresents(3));
    std::atomic<bool> dropped{false};
    std::atomic<int> afterGap{0};
    rig.SetFilter([&](VideoPacket& p) {
        if (!dropped && !p.keyframe)
            return !(dropped = true);
        if (dropped && !p.keyframe && afterGap < 3)
            ++afterGap;
        return true;
    });
    ASSERT_TRUE(rig.WaitFrames(rig.Frames() + 10));
    EXPECT_TRUE(dropped);
    // The gap makes the pipeline ask for a key frame instead of waiting for the next planned one.
    EXPECT_GE(rig.KeyframeRequests(), 1);
    EXPECT_TRUE(screen.WaitPresents(screen.Presents() + 3)); // goes on after the key frame
}

TEST(VideoPipeline, NewFormatAsksForARestartAndDecodesTheNewSize)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("");
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(screen.WaitPresents(2));
    // The source picks up the new size at its next settings call.
    rig.SetEncoding({352, 288, 50, 512, 25});
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (rig.Count(DEVLINK_NOTIFY_RESTART_VIDEO) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    // Exactly one restart notice for the single size change.
    EXPECT_EQ(rig.Count(DEVLINK_NOTIFY_RESTART_VIDEO), 1);
    ASSERT_TRUE(screen.WaitPresents(screen.Presents() + 2));
    EXPECT_EQ(screen.Last().width, 352);
}

TEST(VideoPipeline, BitrateOverlayIsDrawnOnThePicture)
{
    VideoScreen screen; // outlives the stream that presents into it
    Rig rig("");
    rig.Pipeline().ShowBitrate(true, 0, -1);
    rig.Pipeline().StartPlay(screen.Window());
    rig.Start();
    ASSERT_TRUE(screen.WaitPresents(20));
    const BgraPicture last = screen.Last();
    // The backdrop's corner is black; the first glyph's top row has white pixels.
    const uint8_t* corner = last.pixels.data() + 8 * last.stride;
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    int white = 0;
    for (int x = 0; x < 60; ++x) {
        // Row 12, x from 4 to 63.
        const uint8_t* px = last.pixels.data() + (8 + 4) * last.stride + (x + 4) * 4;
        white += px[0] == 255 && px[1] == 255 && px[2] == 255;
    }
    EXPECT_GT(white, 4);
}

TEST(VideoPipeline, CameraStateChangesAreReported)
{
    Rig rig("");
    // Repeated codes are reported once and 0 is not reported.
    for (int code : {39, 39, 0, 40, 40})
        EXPECT_TRUE(rig.Pipeline().OnRecord(Record::VideoState, CodeRecord{code, 0}.Encode()));
    EXPECT_EQ(rig.Notices(), (std::vector<int>{39, 40}));
    // Three bytes are not a valid state record.
    EXPECT_FALSE(rig.Pipeline().OnRecord(Record::VideoState, {1, 2, 3}));
    // A second stream info record is refused.
    EXPECT_FALSE(rig.Pipeline().OnRecord(Record::StreamInfo, StreamInfoRecord{}.Encode())); // only once
    // Two bytes are too short for a frame record.
    EXPECT_FALSE(rig.Pipeline().OnRecord(Record::VideoFrame, {1, 2}));
}
