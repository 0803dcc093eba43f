// libFuzzer target: the records of a media connection as a device sends
// them (type, flags, length, payload; a length past the input's end takes
// what is left). Every record goes through each strict decoder, which must
// encode what it accepts back to the same bytes, and through a live stream's
// pipeline that plays into a window with the bit-rate overlay and a key set:
// stream info, frames (decryption, decoding), camera state. A record the
// pipeline calls malformed ends the connection, as it does in the library.
#include "devlink/media/MediaMessages.h"
#include "devlink/mediaclient/VideoPipeline.h"

#include <cstdlib>
#include <cstring>

namespace {

template <class T> void RoundTrip(const std::vector<uint8_t>& payload)
{
    if (const auto decoded = T::Decode(payload); decoded && decoded->Encode() != payload)
        std::abort();
}

template <class T> void RoundTripRaw(const std::vector<uint8_t>& payload)
{
    if (const auto decoded = T::Decode(payload.data(), payload.size()); decoded && decoded->Encode() != payload)
        std::abort();
}

void CheckDecoders(const std::vector<uint8_t>& payload)
{
    RoundTripRaw<MediaTicket>(payload);
    RoundTripRaw<MediaAttach>(payload);
    RoundTrip<VideoOpenRequest>(payload);
    RoundTrip<UpgradeOpenRequest>(payload);
    RoundTrip<DiskFormatRequest>(payload);
    RoundTrip<ChannelRequest>(payload);
    RoundTrip<StreamInfoRecord>(payload);
    RoundTrip<CodeRecord>(payload);
    RoundTrip<ProgressRecord>(payload);
    if (const auto header = VideoFrameHeader::Decode(payload);
        header && std::memcmp(header->Encode().data(), payload.data(), VideoFrameHeader::kSize) != 0)
        std::abort();
}

// Reads every byte of a presented picture, so a short buffer shows.
void Present(void* context, const uint8_t* pixels, int width, int height, int stride)
{
    if (width <= 0 || height <= 0 || stride < width * 4)
        std::abort();
    auto& sum = *static_cast<unsigned*>(context);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            sum += pixels[static_cast<size_t>(y) * stride + x];
}

uint32_t Take(const uint8_t*& data, size_t& size, size_t bytes)
{
    uint32_t value = 0;
    bytes = std::min(bytes, size);
    std::memcpy(&value, data, bytes);
    data += bytes, size -= bytes;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned sum = 0;
    VideoPipeline pipeline({[](int) {}, [] {}, {}});
    std::string error;
    if (!pipeline.Open(error))
        std::abort();
    pipeline.SetKey("fuzzing key");
    pipeline.StartPlay(DevLinkVideoWindow{&sum, &Present});
    // The overlay somewhere around the picture, also partly outside it.
    const auto x = static_cast<int16_t>(Take(data, size, 2));
    const auto y = static_cast<int16_t>(Take(data, size, 2));
    pipeline.ShowBitrate(true, x, y);
    while (size >= MediaProtocol::kRecordHeaderSize) {
        const auto type = static_cast<MediaProtocol::Record>(Take(data, size, 2));
        Take(data, size, 2); // flags
        const size_t length = std::min<size_t>(Take(data, size, 4), size);
        const std::vector<uint8_t> payload(data, data + length);
        data += length, size -= length;
        CheckDecoders(payload);
        if (!pipeline.OnRecord(type, payload))
            break;
    }
    pipeline.StopPlay();
    return 0;
}
