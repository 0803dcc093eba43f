/*
 * Routes the records of one media connection by type. A single StreamInfo record fixes encryption
 * and salt and installs any key given earlier. Each frame record passes a sequence check, Unseal,
 * the key-frame gate, decoding and Present. m_stateMutex guards stream and key state, which SetKey
 * shares with the connection thread. m_windowMutex guards the window and overlay, which StartPlay,
 * StopPlay and ShowBitrate share with Present. m_needKeyframe and m_keyframeAsked keep a single
 * key-frame request outstanding until a key frame is decoded.
 */
#include "devlink/mediaclient/VideoPipeline.h"

#include "devlink/media/BitmapFont.h"

#include <openssl/crypto.h>

using MediaProtocol::Record;

namespace {
// Font scale of the bit-rate text, and the distance in pixels from the picture's corner when no
// position is given.
constexpr int kOverlayScale = 2;
constexpr int kOverlayMargin = 8;
} // namespace

VideoPipeline::VideoPipeline(Hooks hooks) : m_hooks(std::move(hooks))
{
}

VideoPipeline::~VideoPipeline()
{
    // Key text given before the stream info may still be held here, so it is wiped.
    OPENSSL_cleanse(m_pendingKey.data(), m_pendingKey.size());
}

bool VideoPipeline::Open(std::string& error)
{
    return m_decoder.Open(error);
}

bool VideoPipeline::Encrypted() const
{
    std::lock_guard lock(m_stateMutex);
    return m_info.encrypted;
}

bool VideoPipeline::OnRecord(Record type, const std::vector<uint8_t>& payload)
{
    switch (type) {
    case Record::StreamInfo:
        return OnStreamInfo(payload);
    case Record::VideoFrame:
        return OnFrame(payload);
    case Record::VideoState:
        return OnState(payload);
    default:
        return true; // records of newer devices are skipped
    }
}

bool VideoPipeline::OnStreamInfo(const std::vector<uint8_t>& payload)
{
    const auto info = StreamInfoRecord::Decode(payload);
    std::lock_guard lock(m_stateMutex);
    // A second StreamInfo record counts as malformed and ends the connection.
    if (!info || m_haveInfo)
        return false;
    m_info = *info;
    m_haveInfo = true;
    if (!m_pendingKey.empty()) {
        // The lock is already held here, as InstallKey reads m_info and m_lastSealed. A pending
        // key that fails is reported through its own notification.
        InstallKey(m_pendingKey);
        OPENSSL_cleanse(m_pendingKey.data(), m_pendingKey.size());
        m_pendingKey.clear();
    }
    return true;
}

bool VideoPipeline::OnState(const std::vector<uint8_t>& payload)
{
    const auto state = CodeRecord::Decode(payload);
    if (!state)
        return false;
    bool changed = false;
    {
        std::lock_guard lock(m_stateMutex);
        // Only changes are acted on. A return to code 0 resumes the stream, whose references may
        // be stale, so decoding waits for a key frame.
        changed = state->code != m_cameraState;
        m_cameraState = state->code;
    }
    if (changed && state->code != 0)
        m_hooks.notify(state->code);
    if (changed && state->code == 0)
        WaitForKeyframe();
    return true;
}

void VideoPipeline::WaitForKeyframe()
{
    m_needKeyframe = true;
    // Asks once. The flag is cleared only when a frame is decoded or decoding restarts.
    if (!m_keyframeAsked) {
        m_keyframeAsked = true;
        m_hooks.requestKeyframe();
    }
}

bool VideoPipeline::Unseal(const VideoFrameHeader& header, const std::vector<uint8_t>& payload,
                           std::vector<uint8_t>& plain)
{
    // The re-encoded header is the additional authenticated data, so a changed header makes Open
    // fail just like a changed payload.
    const auto aad = header.Encode();
    const uint8_t* data = payload.data() + VideoFrameHeader::kSize;
    const size_t size = payload.size() - VideoFrameHeader::kSize;
    std::lock_guard lock(m_stateMutex);
    if (!(header.flags & MediaProtocol::kFrameEncrypted)) {
        plain.assign(data, data + size);
        return true;
    }
    // While no key is confirmed, the latest sealed record is kept so that InstallKey can test a
    // new key on it.
    if (m_keyState != KeyState::Good)
        m_lastSealed = payload; // what a new key is checked against
    if (!m_cipher) {
        // The missing-key notification is given at most once per pipeline.
        if (!m_told36) {
            m_told36 = true;
            m_hooks.notify(DEVLINK_NOTIFY_VIDEO_ENCRYPTED);
        }
        return false;
    }
    if (!m_cipher->Open(header.sequence, aad.data(), aad.size(), data, size, plain)) {
        // A wrong key is reported once, then again only after some frame has opened.
        if (m_keyState != KeyState::Bad) {
            m_keyState = KeyState::Bad;
            m_hooks.notify(DEVLINK_NOTIFY_VIDEO_KEY_WRONG);
        }
        return false;
    }
    m_keyState = KeyState::Good;
    return true;
}

bool VideoPipeline::OnFrame(const std::vector<uint8_t>& payload)
{
    const auto header = VideoFrameHeader::Decode(payload);
    if (!header || !m_haveInfo)
        return false;
    m_meter.Add(payload.size());
    // The sequence is unsigned and wraps. For example, after frame 41 the next expected is 42, so
    // a 44 flushes and waits for a key frame. After 0xFFFFFFFF, 0 is expected.
    if (m_haveSequence && header->sequence != m_nextSequence) {
        m_decoder.Flush();
        WaitForKeyframe();
    }
    m_haveSequence = true;
    m_nextSequence = header->sequence + 1;
    if (header->flags & MediaProtocol::kFrameNewFormat)
        m_hooks.notify(DEVLINK_NOTIFY_RESTART_VIDEO);

    if (!Unseal(*header, payload, m_plain)) {
        // Frames after a dropped one reference a picture the decoder never saw.
        m_needKeyframe = true; // references are missing from here on
        return true;
    }
    // StartPlay and InstallKey set this flag from other threads, and exchange consumes it exactly
    // once. Clearing m_keyframeAsked forces a fresh request.
    if (m_restartDecoding.exchange(false)) {
        m_decoder.Flush();
        m_keyframeAsked = false;
        WaitForKeyframe();
    }
    // While not playing, frames still pass the sequence and key checks, which keeps gap detection
    // and key state current.
    if (!Playing())
        return true;
    const bool key = header->flags & MediaProtocol::kFrameKey;
    if (m_needKeyframe && !key) {
        WaitForKeyframe();
        return true;
    }
    // The first frame that reaches the decoder ends the wait and allows a later request.
    m_needKeyframe = false;
    m_keyframeAsked = false;
    switch (m_decoder.Decode(m_plain.data(), m_plain.size(), m_picture)) {
    case VideoDecoder::Result::Picture:
        Present(*header);
        break;
    case VideoDecoder::Result::NoPicture:
        break;
    case VideoDecoder::Result::Error:
        // After a decoder error, its references cannot be trusted until the next key frame.
        m_decoder.Flush();
        WaitForKeyframe();
        break;
    }
    return true;
}

void VideoPipeline::DrawOverlay()
{
    const std::string text = m_meter.Text();
    // The padding is 2 x 2 = 4 pixels on each side. The black box is therefore the text width plus
    // 8 pixels.
    const int margin = 2 * kOverlayScale;
    const int width = BitmapFont::TextWidth(text, kOverlayScale) + 2 * margin;
    const int height = BitmapFont::TextHeight(kOverlayScale) + 2 * margin;
    const int x = m_overlayX >= 0 ? m_overlayX : kOverlayMargin;
    const int y = m_overlayY >= 0 ? m_overlayY : kOverlayMargin;
    static constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    // The overlay is drawn straight into the decoded BGRA buffer at 4 bytes a pixel, just before
    // present() sees it.
    const BitmapFont::Surface surface{m_picture.pixels.data(), m_picture.width, m_picture.height, m_picture.stride, 4};
    BitmapFont::Fill(surface, x, y, width, height, kBlack);
    BitmapFont::Draw(surface, x + margin, y + margin, text, kOverlayScale, kWhite);
}

void VideoPipeline::Present(const VideoFrameHeader& header)
{
    // The lock is held across present(), so a StopPlay on another thread waits until the current
    // picture has been handed over.
    std::lock_guard lock(m_windowMutex);
    if (!m_playing || !m_window.present)
        return;
    if (m_showBitrate)
        DrawOverlay();
    // Recording the presenting thread lets StopPlay, when called from inside present(), skip the
    // mutex it would otherwise deadlock on.
    m_presentingThread = std::this_thread::get_id();
    m_window.present(m_window.context, m_picture.pixels.data(), m_picture.width, m_picture.height, m_picture.stride);
    m_presentingThread = std::thread::id{};
    if (m_hooks.presented)
        m_hooks.presented(header.captureUs);
}

void VideoPipeline::StartPlay(const DevLinkVideoWindow& window)
{
    std::lock_guard lock(m_windowMutex);
    m_window = window;
    m_playing = true;
    m_restartDecoding = true; // start clean at the next key frame
}

void VideoPipeline::StopPlay()
{
    // Only m_playing is cleared here, and the window is left for the next StartPlay. Present
    // checks m_playing under the lock, so no further present() follows.
    if (m_presentingThread == std::this_thread::get_id()) {
        m_playing = false; // inside present(): the lock is ours already
        return;
    }
    std::lock_guard lock(m_windowMutex);
    m_playing = false;
    m_window = {};
}

void VideoPipeline::ShowBitrate(bool show, int x, int y)
{
    std::lock_guard lock(m_windowMutex);
    m_showBitrate = show;
    m_overlayX = x;
    m_overlayY = y;
}

int VideoPipeline::SetKey(std::string_view keyText)
{
    std::lock_guard lock(m_stateMutex);
    // Before the stream info is known, the key cannot be derived, since the salt is still missing.
    // It is held and reports 0.
    if (!m_haveInfo) {
        OPENSSL_cleanse(m_pendingKey.data(), m_pendingKey.size());
        m_pendingKey = keyText;
        return 0;
    }
    return InstallKey(keyText);
}

int VideoPipeline::InstallKey(std::string_view keyText)
{
    // A key for an unencrypted stream is accepted and ignored.
    if (!m_info.encrypted)
        return 0;
    VideoCipher::Key key{};
    if (!VideoCipher::DeriveKey(keyText, m_info.salt, key))
        return -1;
    auto cipher = std::make_unique<VideoCipher>(key);
    OPENSSL_cleanse(key.data(), key.size());
    KeyState state = KeyState::Unchecked;
    if (!m_lastSealed.empty()) {
        // m_lastSealed is only stored from a record whose header OnFrame already decoded
        // successfully.
        const auto header = VideoFrameHeader::Decode(m_lastSealed);
        const auto aad = header->Encode();
        std::vector<uint8_t> plain;
        if (!cipher->Open(header->sequence, aad.data(), aad.size(), m_lastSealed.data() + VideoFrameHeader::kSize,
                          m_lastSealed.size() - VideoFrameHeader::kSize, plain)) {
            m_hooks.notify(DEVLINK_NOTIFY_VIDEO_KEY_WRONG);
            return -1;
        }
        // With nothing to test against, the key stays Unchecked. Once it opens the latest frame,
        // it is Good.
        state = KeyState::Good;
    }
    m_cipher = std::move(cipher);
    m_keyState = state;
    // Earlier frames were dropped without a key, so decoding restarts cleanly at the next key
    // frame.
    m_restartDecoding = true;
    return 0;
}
