/*
 * Feeds one coded frame at a time into a libavcodec decoder and, when a picture comes out, turns
 * it into a BGRA picture fitted into a box. Open must succeed before decoding, since DecodeOnly
 * reports an error while no context exists. Decode runs DecodeOnly and then Convert, which reads
 * the decoded frame held in m_frame. When the fitted size is smaller, Convert first shrinks the
 * frame in YUV into m_shrunk, then converts it to BGRA with m_scaler. Both scaler contexts and the
 * shrunk frame are kept across calls and rebuilt only when sizes or formats change.
 */
#include "video/VideoDecoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

VideoDecoder::~VideoDecoder()
{
    sws_freeContext(m_scaler);
    sws_freeContext(m_shrinker);
    av_frame_free(&m_shrunk);
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool VideoDecoder::Open(std::string& error, Codec kind)
{
    const char* name = kind == Codec::H265 ? "H.265" : "H.264";
    const AVCodec* codec = avcodec_find_decoder(kind == Codec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    m_frame = av_frame_alloc();
    m_shrunk = av_frame_alloc();
    m_packet = av_packet_alloc();
    // Every failed allocation reports the same message; whatever was allocated is left for the
    // destructor to free.
    if (!m_context || !m_frame || !m_shrunk || !m_packet) {
        error = std::string("no ") + name + " decoder";
        return false;
    }
    // Low delay and a single thread let a picture come back from the same packet that carried it,
    // instead of being held back for frame threads.
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_context->thread_count = 1;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        error = std::string("cannot open the ") + name + " decoder";
        return false;
    }
    return true;
}

VideoDecoder::Result VideoDecoder::DecodeOnly(const uint8_t* data, size_t size)
{
    // AVPacket's size is an int, so larger input cannot be passed. Empty input counts as an error,
    // not as a flush.
    if (!m_context || size == 0 || size > INT32_MAX)
        return Result::Error;
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The packet only borrows the caller's buffer, so it is cleared again before returning.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0)
        return Result::Error;
    const int received = avcodec_receive_frame(m_context, m_frame);
    // EAGAIN means the decoder needs more input before it can give a picture, which is not an
    // error.
    if (received == AVERROR(EAGAIN))
        return Result::NoPicture;
    return received < 0 ? Result::Error : Result::Picture;
}

VideoDecoder::Result VideoDecoder::Decode(const uint8_t* data, size_t size, BgraPicture& out, int boxWidth,
                                          int boxHeight)
{
    const Result result = DecodeOnly(data, size);
    if (result == Result::Picture && !Convert(out, boxWidth, boxHeight))
        return Result::Error;
    return result;
}

std::pair<int, int> VideoDecoder::FittedSize(int width, int height, int boxWidth, int boxHeight)
{
    if (boxWidth <= 0 || boxHeight <= 0 || (width <= boxWidth && height <= boxHeight))
        return {width, height};
    // Example: 1920x1080 into a 640x480 box gives 480*1920/1080 = 853, which is wider than 640.
    // The height is then 640*1080/1920 = 360, giving 640x360. The max with 1 keeps a very thin
    // side at one pixel at least.
    const int64_t widthAtBoxHeight = int64_t{boxHeight} * width / height;
    if (widthAtBoxHeight <= boxWidth)
        return {std::max<int>(1, static_cast<int>(widthAtBoxHeight)), boxHeight};
    return {boxWidth, std::max<int>(1, static_cast<int>(int64_t{boxWidth} * height / width))};
}

// A smaller picture is scaled in YUV first and converted afterwards: swscale
// does that in about half the time of its combined scale-and-convert path.
// Nearest pixel, as a preview needs (an area filter costs twice as much).
bool VideoDecoder::Shrink(int width, int height)
{
    if (m_shrunk->width != width || m_shrunk->height != height) {
        av_frame_unref(m_shrunk);
        m_shrunk->width = width;
        m_shrunk->height = height;
        m_shrunk->format = AV_PIX_FMT_YUV420P;
        if (av_frame_get_buffer(m_shrunk, 0) < 0) {
            av_frame_unref(m_shrunk);
            return false;
        }
    }
    m_shrinker =
        sws_getCachedContext(m_shrinker, m_frame->width, m_frame->height, static_cast<AVPixelFormat>(m_frame->format),
                             width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    // Succeeds only when sws_scale wrote every row of the smaller picture.
    return m_shrinker && sws_scale(m_shrinker, m_frame->data, m_frame->linesize, 0, m_frame->height, m_shrunk->data,
                                   m_shrunk->linesize) == height;
}

bool VideoDecoder::Convert(BgraPicture& out, int boxWidth, int boxHeight)
{
    const auto [w, h] = FittedSize(m_frame->width, m_frame->height, boxWidth, boxHeight);
    const AVFrame* source = m_frame;
    if (w != m_frame->width || h != m_frame->height) {
        if (!Shrink(w, h))
            return false;
        source = m_shrunk;
    }
    // The input and output sizes are the same, so this context only converts the pixel format to
    // BGRA.
    m_scaler = sws_getCachedContext(m_scaler, w, h, static_cast<AVPixelFormat>(source->format), w, h, AV_PIX_FMT_BGRA,
                                    SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    out.width = w;
    out.height = h;
    out.stride = w * 4;
    out.pixels.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(h));
    uint8_t* planes[1] = {out.pixels.data()};
    const int strides[1] = {out.stride};
    const int rows = sws_scale(m_scaler, source->data, source->linesize, 0, h, planes, strides);
    // Releases the decoder's frame buffer as soon as it has been copied, so m_frame holds no
    // picture until the next decode.
    av_frame_unref(m_frame);
    return rows == h;
}

void VideoDecoder::Flush()
{
    // Before a successful allocation in Open there is nothing to flush, and the call does nothing.
    if (m_context)
        avcodec_flush_buffers(m_context);
}
