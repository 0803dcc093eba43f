// ONVIF live video: 1080p25 H.264 over RTSP from GStreamer's RTSP server
// (tests/onvif/rtsp_server.py, digest login, loopback). Prints the CPU time
// per second of video of the client's whole path (RTSP, decode, BGRA
// conversion, present into a window that copies the picture) beside
// libavformat + libavcodec alone on the same stream (decode only, default
// threading, as the ffmpeg tool decodes), and their ratio (target <= 1.3).
#include "RtspServerRunner.h"
#include "onvif/OnvifLiveVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUser = "viewer";
constexpr const char* kPassword = "bench-pw";
constexpr int kSeconds = 10;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct CopyingWindow {
    std::vector<std::uint8_t> copy;
    std::atomic<int> pictures{0};
    static void Present(void* context, const std::uint8_t* pixels, int, int height, int stride)
    {
        auto* self = static_cast<CopyingWindow*>(context);
        self->copy.assign(pixels, pixels + static_cast<std::size_t>(height) * stride);
        ++self->pictures;
    }
};

// CPU seconds per second of video through the client.
double Ours(const std::string& uri, int* frames)
{
    CopyingWindow window;
    OnvifLiveVideo video(uri, kUser, kPassword, {});
    if (!video.Start({&window, CopyingWindow::Present}))
        return -1;
    while (window.pictures < 5) // past the connect and the first key frame
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int before = window.pictures;
    const double cpu = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double used = CpuSeconds() - cpu;
    *frames = window.pictures - before;
    video.Stop();
    return *frames > 0 ? used / *frames * 25 : -1;
}

// The same through libavformat and libavcodec only.
double Reference(const std::string& uriWithLogin, int* frames)
{
    AVFormatContext* input = nullptr;
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "rtsp_transport", "tcp", 0);
    if (avformat_open_input(&input, uriWithLogin.c_str(), nullptr, &settings) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0)
        return -1;
    av_dict_free(&settings);
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, input->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    double cpu = 0;
    const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::chrono::steady_clock::time_point end{};
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            while (avcodec_receive_frame(context, frame) >= 0)
                ++decoded;
        av_packet_unref(packet);
        const auto now = std::chrono::steady_clock::now();
        if (end == std::chrono::steady_clock::time_point{} && now > warm) {
            end = now + std::chrono::seconds(kSeconds);
            cpu = CpuSeconds();
            decoded = 0;
        }
        if (end != std::chrono::steady_clock::time_point{} && now > end)
            break;
    }
    cpu = CpuSeconds() - cpu;
    *frames = decoded;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&input);
    return decoded > 0 ? cpu / decoded * 25 : -1;
}

} // namespace

int main()
{
    setenv("QUELLMARK_CONFINE", "lo", 1);
    RtspServerRunner server;
    if (!server.Start(kUser, kPassword)) {
        std::fprintf(stderr, "bench_onvif_rtsp_decode: the GStreamer RTSP server did not start\n");
        return 1;
    }
    const std::string uri = server.Uri("/h264hd");
    int oursFrames = 0, referenceFrames = 0;
    const double ours = Ours(uri, &oursFrames);
    std::string withLogin = uri;
    withLogin.insert(7, std::string(kUser) + ":" + kPassword + "@");
    const double reference = Reference(withLogin, &referenceFrames);
    std::printf("client (RTSP, decode, BGRA, present): %.3f s CPU per second of video (%d frames)\n", ours, oursFrames);
    std::printf("libavformat + libavcodec alone:       %.3f s CPU per second of video (%d frames)\n", reference,
                referenceFrames);
    std::printf("ratio %.2f (target <= 1.3)\n", ours / reference);
    return 0;
}
