// One live stream of a simulated camera: a thread that draws and encodes a
// picture at the configured frame rate and hands each coded frame to a sink.
// Settings are read before every frame, so an OSD or image change shows in
// the next frame; a change of size, frame rate or bit rate reopens the
// encoder and marks the next frame as the start of a new format.
#pragma once

#include "sim/media/VideoEncoder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct VideoSettings {
    VideoEncoding encoding;
    VideoPicture picture;
    int64_t clockOffset = 0; // seconds the device clock is ahead of the host
};

struct VideoPacket {
    std::vector<uint8_t> data; // H.264 Annex B
    bool keyframe = false;
    bool formatChanged = false; // first frame after a size, rate or bit-rate change
    int width = 0;
    int height = 0;
    int frameRate = 0;
    uint32_t sequence = 0;
    int64_t captureUs = 0; // wall clock (microseconds since the epoch) when the picture was drawn
};

class VideoSource {
public:
    // Fills the current settings; false when the stream has to end (the
    // channel or stream went away).
    using Provider = std::function<bool(VideoSettings& settings)>;
    // Called on the source's thread for every coded frame.
    using Sink = std::function<void(VideoPacket&& packet)>;
    // Called on the source's thread when the stream ends by itself.
    using EndHandler = std::function<void(const std::string& reason)>;

    VideoSource(Provider provider, Sink sink, EndHandler onEnd = {});
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Opens the encoder with the current settings and starts the thread;
    // false with error set when the encoder cannot be opened.
    bool Start(std::string& error);
    // Stops and joins the thread; no sink call follows. Not from the sink.
    void Stop();
    // The next frame is a key frame (a new viewer, a new key).
    void RequestKeyframe() { m_keyframeWanted = true; }

    static int64_t WallClockUs();

private:
    void Run();
    bool WaitUntil(std::chrono::steady_clock::time_point when);
    bool Produce(const VideoSettings& settings);

    Provider m_provider;
    Sink m_sink;
    EndHandler m_onEnd;
    VideoEncoder m_encoder;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::atomic<bool> m_keyframeWanted{true};
    bool m_formatChanged = false; // until the next frame leaves the encoder
    int64_t m_frame = 0;
    uint32_t m_sequence = 0;
};
