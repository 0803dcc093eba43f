// The library's side of one live stream, from the records of its media
// connection to the video window: decryption, decoding (only while a window
// plays, starting at a key frame), the bit-rate overlay and present().
// Records arrive on one thread (the connection's); the other calls may come
// from any thread. Nothing that could not be decoded cleanly is presented:
// an encrypted stream without the right key, a gap in the frame sequence or
// a decoder error all wait for the next key frame.
#pragma once

#include "devlink/mediaclient/BitrateMeter.h"
#include "DevLinkSDK.h"
#include "devlink/media/MediaMessages.h"
#include "devlink/media/VideoCipher.h"
#include "video/VideoDecoder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class VideoPipeline {
public:
    struct Hooks {
        // A main notification for this stream's login: 8, 36, 37, 39, 40.
        std::function<void(int code)> notify;
        // Ask the device for a key frame.
        std::function<void()> requestKeyframe;
        // After each present(), with the frame's capture time (measurements).
        std::function<void(int64_t captureUs)> presented;
    };

    explicit VideoPipeline(Hooks hooks);
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    bool Open(std::string& error);
    // One record of the media connection. False: the stream is broken (a
    // malformed record) and the connection must end.
    bool OnRecord(MediaProtocol::Record type, const std::vector<uint8_t>& payload);

    void StartPlay(const DevLinkVideoWindow& window);
    // No present() follows once this returns (unless called from present()).
    void StopPlay();
    // Pictures are scaled down to fit into width x height keeping their
    // proportions (never enlarged); 0 x 0: their own size.
    void SetPresentSize(int width, int height);
    // Position in picture pixels; negative means the default corner.
    void ShowBitrate(bool show, int x, int y);
    // 0: the key is taken (it opened the stream's latest frame, or there was
    // nothing to check it against yet: before the stream's first record it
    // waits for it); -1: it does not open the stream.
    int SetKey(std::string_view keyText);

    bool Encrypted() const;

private:
    enum class KeyState { None, Unchecked, Good, Bad };

    bool OnStreamInfo(const std::vector<uint8_t>& payload);
    int InstallKey(std::string_view keyText);
    bool OnFrame(const std::vector<uint8_t>& payload);
    bool OnState(const std::vector<uint8_t>& payload);
    // Decrypts into `plain` when needed; false when the frame is to be dropped.
    bool Unseal(const VideoFrameHeader& header, const std::vector<uint8_t>& payload, std::vector<uint8_t>& plain);
    void WaitForKeyframe();
    void Present(const VideoFrameHeader& header);
    void DrawOverlay();
    bool Playing() const { return m_playing.load(); }

    Hooks m_hooks;
    VideoDecoder m_decoder;
    BgraPicture m_picture;
    std::vector<uint8_t> m_plain;

    // Stream state: the connection's thread, plus SetKey.
    mutable std::mutex m_stateMutex;
    bool m_haveInfo = false;
    StreamInfoRecord m_info;
    std::unique_ptr<VideoCipher> m_cipher;
    KeyState m_keyState = KeyState::None;
    bool m_told36 = false;
    std::vector<uint8_t> m_lastSealed; // latest encrypted frame record, to check a new key against
    std::string m_pendingKey;          // given before the stream info arrived
    int m_cameraState = 0;

    // Connection thread only.
    bool m_haveSequence = false;
    uint32_t m_nextSequence = 0;
    bool m_needKeyframe = true;
    bool m_keyframeAsked = false;

    // Window and overlay.
    std::mutex m_windowMutex;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_restartDecoding{false};
    DevLinkVideoWindow m_window{};
    std::atomic<std::thread::id> m_presentingThread{}; // read by StopPlay without the lock
    BitrateMeter m_meter;
    bool m_showBitrate = false;
    int m_overlayX = -1;
    int m_overlayY = -1;
    int m_presentWidth = 0;
    int m_presentHeight = 0;
};
