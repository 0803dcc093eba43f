/*
 * Wraps one libavcodec encoder context with a reusable frame and packet. Open checks the encoding,
 * sets rate control and encoder options, and allocates the frame buffer. Planes then hands that
 * buffer out for drawing, and Encode submits it and drains every packet that is ready. Planes must
 * come before each Encode, because making the frame writable can move its buffers.
 */
#include "sim/media/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <mutex>

VideoEncoder::~VideoEncoder()
{
    Close();
}

void VideoEncoder::Close()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_pts = 0;
}

bool VideoEncoder::Open(const VideoEncoding& encoding, std::string& error)
{
    // Closing first means a reopen frees the previous context, frame and packet and restarts pts
    // at 0. On any later failure the encoder stays closed, and IsOpen returns false.
    Close();
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); }); // no encoder statistics on stderr
    const char* encoderName = encoding.h265 ? "libx265" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec) {
        error = std::string("libavcodec has no ") + encoderName + " encoder";
        return false;
    }
    // Even sizes are required because each 4:2:0 chroma plane is half the luma size in both
    // directions; 16 by 16 is the smallest picture accepted.
    if (encoding.width < 16 || encoding.height < 16 || encoding.width % 2 || encoding.height % 2 ||
        encoding.frameRate < 1 || encoding.frameRate > 120 || encoding.kbps < 16) {
        error = "unsupported encoding";
        return false;
    }
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        Close();
        error = "out of memory";
        return false;
    }
    m_context->width = encoding.width;
    m_context->height = encoding.height;
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    m_context->time_base = {1, encoding.frameRate};
    m_context->framerate = {encoding.frameRate, 1};
    // Peak rate and buffer size both equal the target, so the buffer holds one second of bits. For
    // example, kbps 1024 gives bit_rate 1,024,000 and a 1,024,000-bit buffer; the min keeps the
    // int buffer field from overflowing.
    m_context->bit_rate = int64_t{encoding.kbps} * 1000;
    m_context->rc_max_rate = m_context->bit_rate;
    m_context->rc_buffer_size = static_cast<int>(std::min<int64_t>(m_context->bit_rate, INT32_MAX));
    m_context->gop_size = std::max(encoding.gop, 1);
    m_context->max_b_frames = 0;
    m_context->thread_count = 1;
    av_opt_set(m_context->priv_data, "preset", "superfast", 0);
    av_opt_set(m_context->priv_data, "tune", "zerolatency", 0);
    // With forced-idr, a frame sent with pict_type I (see Encode) becomes an IDR frame that a
    // decoder can start from.
    av_opt_set(m_context->priv_data, "forced-idr", "1", 0);
    if (encoding.h265)
        av_opt_set(m_context->priv_data, "x265-params", "repeat-headers=1:log-level=error", 0);

    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = encoding.width;
    m_frame->height = encoding.height;
    if (avcodec_open2(m_context, codec, nullptr) < 0 || av_frame_get_buffer(m_frame, 0) < 0) {
        Close();
        error = std::string("cannot open the ") + encoderName + " encoder";
        return false;
    }
    m_encoding = encoding;
    return true;
}

bool VideoEncoder::Planes(YuvPlanes& planes)
{
    // The encoder may still reference the previous frame's buffer. When it does, make_writable
    // gives the frame a buffer of its own, so drawing never alters a frame already queued.
    if (!m_frame || av_frame_make_writable(m_frame) < 0)
        return false;
    planes = {m_frame->data[0],     m_frame->data[1],     m_frame->data[2],
              m_frame->linesize[0], m_frame->linesize[1], m_frame->linesize[2]};
    return true;
}

bool VideoEncoder::Encode(bool keyframe, std::vector<EncodedPacket>& out)
{
    if (!m_context)
        return false;
    // pts counts frames in time_base 1/frameRate, so frame 50 at 25 fps lands at 2 s.
    m_frame->pts = m_pts++;
    m_frame->pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_context, m_frame) < 0)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(m_context, m_packet);
        // EAGAIN means the encoder wants more input and EOF means it is drained; both end a
        // successful call.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        out.push_back({{m_packet->data, m_packet->data + m_packet->size}, (m_packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(m_packet);
    }
}
