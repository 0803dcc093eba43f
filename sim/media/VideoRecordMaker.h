// The device's side of a live stream's records: the stream info and one
// record per coded frame, sealed with the device's video key when it has
// one (see devlink/media/VideoCipher.h).
#pragma once

#include "sim/media/VideoSource.h"
#include "devlink/media/MediaMessages.h"
#include "devlink/media/VideoCipher.h"

#include <memory>
#include <string_view>

class VideoRecordMaker {
public:
    // An empty key text: the stream is not encrypted.
    explicit VideoRecordMaker(std::string_view keyText);

    bool Ok() const { return m_ok; }
    StreamInfoRecord Info(const VideoEncoding& encoding) const;
    // The VideoFrame record payload of a coded frame; empty when sealing failed.
    std::vector<uint8_t> Frame(const VideoPacket& packet);

private:
    bool m_ok = true;
    CipherSalt m_salt{};
    std::unique_ptr<VideoCipher> m_cipher;
};
