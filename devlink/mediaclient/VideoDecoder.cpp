/*
 * Wraps libavcodec's H.264 decoder and libswscale so that one coded frame yields at most one BGRA
 * picture. Open allocates the codec context, the reusable frame and packet once. DecodeOnly sends
 * a frame through the packet and pulls at most one picture into m_frame. Decode then lets Convert
 * turn that frame into a tightly packed BGRA buffer and release it. Flush drops the decoder's
 * references, and the destructor frees all four objects.
 */
#include "devlink/mediaclient/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

VideoDecoder::~VideoDecoder()
{
    // The libav free functions accept null pointers, so a decoder whose Open failed or never ran
    // can still be destroyed.
    sws_freeContext(m_scaler);
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool VideoDecoder::Open(std::string& error)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        error = "no H.264 decoder";
        return false;
    }
    // Low delay and a single thread make the decoder return each picture from the packet that
    // carried it, instead of holding frames back for frame threading.
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_context->thread_count = 1;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        error = "cannot open the H.264 decoder";
        return false;
    }
    return true;
}

VideoDecoder::Result VideoDecoder::DecodeOnly(const uint8_t* data, size_t size)
{
    // The packet's size field is an int, so larger buffers are refused rather than truncated.
    if (!m_context || size == 0 || size > INT32_MAX)
        return Result::Error;
    // The packet only borrows the caller's buffer. It has no reference-counted buffer, so
    // libavcodec copies the data it keeps. Clearing the fields afterwards leaves no pointer to the
    // caller's memory behind.
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0)
        return Result::Error;
    const int received = avcodec_receive_frame(m_context, m_frame);
    // EAGAIN means the decoder needs more input before it can give a picture. It is not an error.
    if (received == AVERROR(EAGAIN))
        return Result::NoPicture;
    return received < 0 ? Result::Error : Result::Picture;
}

VideoDecoder::Result VideoDecoder::Decode(const uint8_t* data, size_t size, BgraPicture& out)
{
    const Result result = DecodeOnly(data, size);
    if (result == Result::Picture && !Convert(out))
        return Result::Error;
    return result;
}

bool VideoDecoder::Convert(BgraPicture& out)
{
    const int w = m_frame->width, h = m_frame->height;
    // The cached context is reused while size and formats match, and rebuilt when a stream changes
    // size or pixel format. Source and target sizes are equal, so SWS_POINT only converts colour.
    m_scaler = sws_getCachedContext(m_scaler, w, h, static_cast<AVPixelFormat>(m_frame->format), w, h, AV_PIX_FMT_BGRA,
                                    SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    out.width = w;
    out.height = h;
    // The rows are packed with no padding. For example, 1920 x 1080 gives a stride of 7680 and
    // 8294400 bytes.
    out.stride = w * 4;
    out.pixels.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(h));
    uint8_t* planes[1] = {out.pixels.data()};
    const int strides[1] = {out.stride};
    const int rows = sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, h, planes, strides);
    // Unreffing releases the decoded picture's buffers once it has been copied into `out`.
    av_frame_unref(m_frame);
    return rows == h;
}

void VideoDecoder::Flush()
{
    // Calling Flush before a successful Open does nothing.
    if (m_context)
        avcodec_flush_buffers(m_context);
}
