/*
 * Builds the stream-info record and the per-frame records of a live stream. The constructor picks
 * a random salt and derives the stream key from the key text once. Info reports that salt and
 * whether frames are encrypted. Frame encodes the header and appends the payload, sealed when a
 * cipher exists.
 */
#include "sim/media/VideoRecordMaker.h"

#include <openssl/crypto.h>

VideoRecordMaker::VideoRecordMaker(std::string_view keyText)
{
    if (keyText.empty())
        return;
    VideoCipher::Key key{};
    // m_ok turns false when either the salt or the key derivation fails. An empty key text leaves
    // m_ok true and creates no cipher.
    m_ok = VideoCipher::RandomSalt(m_salt) && VideoCipher::DeriveKey(keyText, m_salt, key);
    m_cipher = std::make_unique<VideoCipher>(key);
    OPENSSL_cleanse(key.data(), key.size());
}

StreamInfoRecord VideoRecordMaker::Info(const VideoEncoding& encoding) const
{
    StreamInfoRecord info;
    info.width = static_cast<uint16_t>(encoding.width);
    info.height = static_cast<uint16_t>(encoding.height);
    info.frameRate = static_cast<uint16_t>(encoding.frameRate);
    info.encrypted = m_cipher != nullptr;
    info.salt = m_salt;
    return info;
}

std::vector<uint8_t> VideoRecordMaker::Frame(const VideoPacket& packet)
{
    VideoFrameHeader header;
    header.sequence = packet.sequence;
    header.captureUs = packet.captureUs;
    // The flags, kFrameEncrypted included, are fixed before the header is encoded, so the header
    // bytes handed to Seal are the bytes that go out.
    header.flags = static_cast<uint16_t>((packet.keyframe ? MediaProtocol::kFrameKey : 0) |
                                         (packet.formatChanged ? MediaProtocol::kFrameNewFormat : 0) |
                                         (m_cipher ? MediaProtocol::kFrameEncrypted : 0));
    header.width = static_cast<uint16_t>(packet.width);
    header.height = static_cast<uint16_t>(packet.height);
    header.frameRate = static_cast<uint16_t>(packet.frameRate);
    const auto head = header.Encode();
    std::vector<uint8_t> data = packet.data;
    if (m_cipher && !m_cipher->Seal(header.sequence, head.data(), head.size(), data))
        return {};
    std::vector<uint8_t> record(head.begin(), head.end());
    record.insert(record.end(), data.begin(), data.end());
    return record;
}
