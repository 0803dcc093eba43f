// H.264 and H.265 decoding with libavcodec into 32-bit BGRA pictures
// (libswscale), as the video window's present() takes them; both device
// client libraries use it. One decoder per live stream, used from one
// thread. Low-delay: a picture leaves with the frame that carried it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct BgraPicture {
    std::vector<uint8_t> pixels; // top row first
    int width = 0;
    int height = 0;
    int stride = 0; // bytes a row

    const uint8_t* Pixel(int x, int y) const { return pixels.data() + static_cast<size_t>(y) * stride + x * 4; }
};

class VideoDecoder {
public:
    enum class Result { Picture, NoPicture, Error };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    enum class Codec { H264, H265 };

    bool Open(std::string& error, Codec codec = Codec::H264);
    // Decodes one coded frame (Annex B). Picture: `out` holds the new
    // picture, scaled down to fit into boxWidth x boxHeight keeping its
    // proportions (never enlarged; 0 x 0: its own size).
    Result Decode(const uint8_t* data, size_t size, BgraPicture& out, int boxWidth = 0, int boxHeight = 0);
    // Decodes without converting (the raw decoder, for comparisons).
    Result DecodeOnly(const uint8_t* data, size_t size);
    // Forgets references (after a gap: wait for the next key frame).
    void Flush();
    // The size of a width x height picture fitted into the box.
    static std::pair<int, int> FittedSize(int width, int height, int boxWidth, int boxHeight);

private:
    bool Convert(BgraPicture& out, int boxWidth, int boxHeight);
    bool Shrink(int width, int height);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;   // to BGRA at the same size
    SwsContext* m_shrinker = nullptr; // YUV to smaller YUV
    AVFrame* m_shrunk = nullptr;
};
