// Decode-and-present benchmark: 1080p25 H.264 from the simulated camera.
// Prints the CPU time per second of video of the library's stream pipeline
// (decode, BGRA conversion, present into a window that copies the picture,
// optionally the bit-rate overlay) beside libavcodec's own decoder alone on
// the same stream with its default threading, as the ffmpeg tool decodes,
// and their ratio; and the parameter page's video area fed at the camera's
// frame rate (decode on the library's thread, copy, hand to the GUI thread,
// paint there; offscreen platform).
#include "devlink/mediaclient/VideoPipeline.h"
#include "sim/media/VideoRecordMaker.h"

#include "params/CVideoArea.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The camera's frames, coded ahead of the measurement.
std::vector<VideoPacket> Encode(const VideoEncoding& encoding, int frames)
{
    VideoEncoder encoder;
    std::string error;
    if (!encoder.Open(encoding, error)) {
        std::fprintf(stderr, "encoder: %s\n", error.c_str());
        std::exit(1);
    }
    VideoPicture picture;
    picture.width = encoding.width;
    picture.height = encoding.height;
    picture.name = "CAMERA 01";
    std::vector<VideoPacket> packets;
    const time_t now = std::time(nullptr);
    for (int i = 0; i < frames; ++i) {
        YuvPlanes planes;
        encoder.Planes(planes);
        const time_t shown = now + i / encoding.frameRate;
        std::tm local{};
        localtime_r(&shown, &local);
        PictureComposer::Compose(picture, i, local, planes);
        std::vector<EncodedPacket> coded;
        encoder.Encode(i == 0, coded);
        for (EncodedPacket& c : coded) {
            VideoPacket p;
            p.data = std::move(c.data);
            p.keyframe = c.keyframe;
            p.width = encoding.width;
            p.height = encoding.height;
            p.frameRate = encoding.frameRate;
            p.sequence = static_cast<uint32_t>(packets.size());
            packets.push_back(std::move(p));
        }
    }
    return packets;
}

// libavcodec alone: decode every frame, convert nothing.
double FfmpegDecode(const std::vector<VideoPacket>& packets, int& pictures)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 0; // automatic, as the ffmpeg tool does
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    pictures = 0;
    const double start = CpuSeconds();
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
    };
    for (const VideoPacket& p : packets) {
        packet->data = const_cast<uint8_t*>(p.data.data());
        packet->size = static_cast<int>(p.data.size());
        avcodec_send_packet(context, packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    const double used = CpuSeconds() - start;
    av_frame_free(&frame);
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return used;
}

struct Window {
    static void Present(void* context, const uint8_t* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<Window*>(context);
        if (self->copies) {
            self->copy.resize(static_cast<size_t>(stride) * height);
            std::memcpy(self->copy.data(), pixels, self->copy.size()); // what the application does
        }
        (void)width;
        ++self->presents;
    }
    bool copies = true;
    std::vector<uint8_t> copy;
    int presents = 0;
};

// A pipeline that has been told the stream it will decode.
std::unique_ptr<VideoPipeline> OpenPipeline(const StreamInfoRecord& info)
{
    VideoPipeline::Hooks hooks;
    hooks.notify = [](int) {};
    hooks.requestKeyframe = [] {};
    auto pipeline = std::make_unique<VideoPipeline>(hooks);
    std::string error;
    pipeline->Open(error);
    pipeline->OnRecord(MediaProtocol::Record::StreamInfo, info.Encode());
    return pipeline;
}

// The library's pipeline, records in, pictures presented.
double PipelineDecode(const std::vector<std::vector<uint8_t>>& records, const StreamInfoRecord& info, bool overlay,
                      bool windowCopies, int& pictures)
{
    const auto opened = OpenPipeline(info);
    VideoPipeline& pipeline = *opened;
    Window window;
    window.copies = windowCopies;
    pipeline.StartPlay({&window, &Window::Present});
    pipeline.ShowBitrate(overlay, -1, -1);
    const double start = CpuSeconds();
    for (const auto& record : records)
        pipeline.OnRecord(MediaProtocol::Record::VideoFrame, record);
    const double used = CpuSeconds() - start;
    pictures = window.presents;
    return used;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// The page's video area: the pipeline presents on a thread of its own at the
// camera's frame rate, the GUI thread takes the copies and paints them. The
// pipeline is told the area's size as the page tells the library.
double PageDecode(const std::vector<std::vector<uint8_t>>& records, const StreamInfoRecord& info, int frameRate,
                  int& pictures, int& paints)
{
    const auto opened = OpenPipeline(info);
    VideoPipeline& pipeline = *opened;
    CVideoArea area(nullptr);
    PaintCounter counter;
    area.installEventFilter(&counter);
    const auto sendSize = [&] { pipeline.SetPresentSize(area.PictureSize().width(), area.PictureSize().height()); };
    QObject::connect(&area, &CVideoArea::SizeChanged, sendSize);
    area.resize(960, 540);
    area.show();
    sendSize();
    const VideoSink sink = area.Sink();
    pipeline.StartPlay(DevLinkVideoWindow{sink.context, sink.present});
    QEventLoop loop;
    const double start = CpuSeconds();
    std::thread camera([&] {
        auto due = std::chrono::steady_clock::now();
        for (const auto& record : records) {
            std::this_thread::sleep_until(due);
            due += std::chrono::microseconds(1000000 / frameRate);
            pipeline.OnRecord(MediaProtocol::Record::VideoFrame, record);
        }
        pipeline.StopPlay();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    camera.join();
    QCoreApplication::processEvents();
    const double used = CpuSeconds() - start;
    pictures = area.ShownCount();
    paints = counter.paints;
    return used;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const VideoEncoding encoding{1920, 1080, 25, 4096, 50};
    std::printf("Decode and present: %dx%d, %d fps, %d kbit/s target, %d s of video from the simulated camera\n",
                encoding.width, encoding.height, encoding.frameRate, encoding.kbps, seconds);
    const double encodeStart = CpuSeconds();
    const auto packets = Encode(encoding, seconds * encoding.frameRate);
    const double encodeCpu = CpuSeconds() - encodeStart;
    size_t bytes = 0;
    for (const auto& p : packets)
        bytes += p.data.size();
    std::printf("  stream: %zu frames, %.0f kbit/s; the simulator drew and coded them with %.1f ms CPU a frame\n",
                packets.size(), bytes * 8.0 / 1000.0 / seconds, encodeCpu * 1000 / static_cast<double>(packets.size()));

    VideoRecordMaker maker("");
    std::vector<std::vector<uint8_t>> records;
    for (const VideoPacket& p : packets)
        records.push_back(maker.Frame(p));

    double ffmpeg = 1e9, library = 1e9, withCopy = 1e9, withOverlay = 1e9;
    int pictures[4] = {};
    for (int round = 0; round < 3; ++round) {
        ffmpeg = std::min(ffmpeg, FfmpegDecode(packets, pictures[0]));
        library = std::min(library, PipelineDecode(records, maker.Info(encoding), false, false, pictures[1]));
        withCopy = std::min(withCopy, PipelineDecode(records, maker.Info(encoding), false, true, pictures[2]));
        withOverlay = std::min(withOverlay, PipelineDecode(records, maker.Info(encoding), true, true, pictures[3]));
    }
    const auto line = [&](const char* what, double cpu, int count) {
        std::printf("  %-44s %6.1f ms CPU per s of video, %d pictures, ratio %.2f\n", what, cpu * 1000 / seconds, count,
                    cpu / ffmpeg);
    };
    line("libavcodec decoder alone (default threads)", ffmpeg, pictures[0]);
    line("library: decode, BGRA, present()", library, pictures[1]);
    line("  + the window copies each picture", withCopy, pictures[2]);
    line("  + the bit-rate overlay", withOverlay, pictures[3]);
    std::printf("  target: library / decoder alone <= 1.2\n");
    int shown = 0, paints = 0;
    const double page = PageDecode(records, maker.Info(encoding), encoding.frameRate, shown, paints);
    line("parameter page: decode, copy, GUI thread, paint", page, shown);
    std::printf("    (%d paint events of the 960x540 area)\n", paints);
    std::printf("  target: parameter page / decoder alone <= 1.3\n");
    return 0;
}
