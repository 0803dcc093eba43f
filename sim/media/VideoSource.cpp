/*
 * Runs one stream's capture loop on its own thread. Start reads the settings once, opens the
 * encoder and launches Run. Run waits for each frame's deadline, rereads the settings, reopens the
 * encoder when any VideoEncoding field differs, and calls Produce to draw, encode and pass packets
 * to the sink. Stop sets the flag under the mutex and joins; m_onEnd fires only when the loop ends
 * by itself.
 */
#include "sim/media/VideoSource.h"

#include <ctime>

VideoSource::VideoSource(Provider provider, Sink sink, EndHandler onEnd)
    : m_provider(std::move(provider)), m_sink(std::move(sink)), m_onEnd(std::move(onEnd))
{
}

VideoSource::~VideoSource()
{
    Stop();
}

int64_t VideoSource::WallClockUs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

bool VideoSource::Start(std::string& error)
{
    VideoSettings settings;
    if (!m_provider(settings)) {
        error = "no such stream";
        return false;
    }
    if (!m_encoder.Open(settings.encoding, error))
        return false;
    m_stop = false;
    m_thread = std::thread(&VideoSource::Run, this);
    return true;
}

void VideoSource::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the mutex means the thread cannot check it and then miss the
        // notify.
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool VideoSource::WaitUntil(std::chrono::steady_clock::time_point when)
{
    std::unique_lock lock(m_mutex);
    // wait_until with a predicate returns the predicate's value, so this is false once m_stop is
    // set, whether that happens early or at the deadline.
    return !m_cv.wait_until(lock, when, [this] { return m_stop; });
}

bool VideoSource::Produce(const VideoSettings& settings)
{
    YuvPlanes planes;
    if (!m_encoder.Planes(planes))
        return false;
    const int64_t captureUs = WallClockUs();
    const time_t shown = static_cast<time_t>(captureUs / 1000000 + settings.clockOffset);
    std::tm local{};
    localtime_r(&shown, &local);
    PictureComposer::Compose(settings.picture, m_frame++, local, planes);

    std::vector<EncodedPacket> packets;
    // exchange(false) takes the request in one step, so a request made during this call stays set
    // for the next frame.
    if (!m_encoder.Encode(m_keyframeWanted.exchange(false), packets))
        return false;
    for (EncodedPacket& coded : packets) {
        VideoPacket packet;
        packet.data = std::move(coded.data);
        packet.keyframe = coded.keyframe;
        packet.formatChanged = m_formatChanged;
        packet.width = settings.encoding.width;
        packet.height = settings.encoding.height;
        packet.frameRate = settings.encoding.frameRate;
        packet.sequence = m_sequence++;
        packet.captureUs = captureUs;
        // Only the first packet after a reopen carries formatChanged.
        m_formatChanged = false;
        m_sink(std::move(packet));
    }
    return true;
}

void VideoSource::Run()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    std::string reason;
    while (WaitUntil(next)) {
        VideoSettings settings;
        if (!m_provider(settings)) {
            reason = "stream ended";
            break;
        }
        if (!(settings.encoding == m_encoder.Encoding())) {
            if (!m_encoder.Open(settings.encoding, reason))
                break;
            m_formatChanged = true;
            m_keyframeWanted = true;
        }
        // The picture always has the coded size.
        settings.picture.width = settings.encoding.width;
        settings.picture.height = settings.encoding.height;
        if (!Produce(settings)) {
            reason = "encoding failed";
            break;
        }
        // The period is in integer microseconds: 25 fps gives 40000 and 30 fps gives 33333.
        const auto period = std::chrono::microseconds(1000000 / settings.encoding.frameRate);
        next += period;
        // Behind by more than a second (a stalled host): skip, don't burst.
        if (next + std::chrono::seconds(1) < Clock::now())
            next = Clock::now();
    }
    // An exit driven by Stop leaves reason empty, so no end callback follows Stop.
    if (!reason.empty() && m_onEnd)
        m_onEnd(reason);
}
