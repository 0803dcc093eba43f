// H.264 decoding with libavcodec into 32-bit BGRA pictures (libswscale), as
// the video window's present() takes them. One decoder per live stream, used
// from one thread. Low-delay: a picture leaves with the frame that carried it.
#pragma once

#include <cstdint>
#include <string>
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

    bool Open(std::string& error);
    // Decodes one coded frame (Annex B). Picture: `out` holds the new picture.
    Result Decode(const uint8_t* data, size_t size, BgraPicture& out);
    // Decodes without converting (the raw decoder, for comparisons).
    Result DecodeOnly(const uint8_t* data, size_t size);
    // Forgets references (after a gap: wait for the next key frame).
    void Flush();

private:
    bool Convert(BgraPicture& out);

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
};
