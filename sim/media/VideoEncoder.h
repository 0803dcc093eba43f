// H.264 (or H.265) encoding of the simulated camera with libx264 (libx265)
// through libavcodec: no B-frames and no look-ahead, so every frame leaves
// the encoder as soon as it is drawn. Parameter sets travel with every key
// frame, so a client can start decoding at any key frame.
#pragma once

#include "sim/media/PictureComposer.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct VideoEncoding {
    int width = 352;
    int height = 288;
    int frameRate = 25;
    int kbps = 1024;   // target bit rate, kbit/s
    int gop = 50;      // frames from one key frame to the next
    bool h265 = false; // H.265 (libx265) instead of H.264

    bool operator==(const VideoEncoding&) const = default;
};

struct EncodedPacket {
    std::vector<uint8_t> data;
    bool keyframe = false;
};

class VideoEncoder {
public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // (Re)opens the encoder; false with error set when it cannot.
    bool Open(const VideoEncoding& encoding, std::string& error);
    bool IsOpen() const { return m_context != nullptr; }
    const VideoEncoding& Encoding() const { return m_encoding; }

    // The frame to draw the next picture into.
    bool Planes(YuvPlanes& planes);
    // Encodes the drawn frame (as a key frame when asked) and appends what
    // the encoder gives out.
    bool Encode(bool keyframe, std::vector<EncodedPacket>& out);

private:
    void Close();

    VideoEncoding m_encoding;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};
