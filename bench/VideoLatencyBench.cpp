// Latency benchmark: from the simulated camera's frame timestamp (taken when
// the picture is drawn, before encoding) to the library's present() of that
// frame (encode, send, receive, decode, scale and convert to BGRA, present),
// and on to the parameter page's video area painting it (the copy handed to
// the GUI thread, painted into the window; offscreen platform). Uses the
// simulator's media side and the library's receiver in one process (the
// same classes and the same TCP path as devsim and libDevLinkSDK.so), on
// loopback or, with --lab (root), across a network lab of the benchmark's
// own (scripts/lab: the camera's socket in a device namespace behind a
// bridge, the receiver in the lab's app namespace).
// Arguments: [--lab] [seconds per resolution].
#include "BenchStats.h"
#include "DiscoveryBench.h"
#include "devlink/mediaclient/VideoReceiver.h"
#include "params/CVideoArea.h"
#include "sim/devsim/SimNamespace.h"
#include "sim/media/MediaServer.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

using namespace DiscoveryBench;

namespace {

// Where the camera is: its address and the namespace its socket lives in.
struct Camera {
    std::string ip = "127.0.0.91";
    std::string netns; // empty: this one
};

// The page's video area between the library and the screen: present() goes
// on to the area; each picture is known by its middle row, so a paint can
// be matched with the frame it shows.
class Screen : public QObject {
public:
    Screen()
    {
        m_area.installEventFilter(this);
        m_area.resize(960, 540);
        m_area.show();
    }
    CVideoArea& Area() { return m_area; }
    DevLinkVideoWindow Window() { return {this, &Screen::Present}; }

    // After each present(), on the library's thread.
    void Presented(int64_t captureUs)
    {
        std::lock_guard lock(m_mutex);
        m_presented.push_back(Ms(captureUs));
        m_captureOf[m_lastRow] = captureUs;
    }
    std::vector<double> PresentMs()
    {
        std::lock_guard lock(m_mutex);
        return m_presented;
    }
    const std::vector<double>& PaintedMs() const { return m_painted; }

private:
    static double Ms(int64_t captureUs) { return static_cast<double>(VideoSource::WallClockUs() - captureUs) / 1000; }
    static uint64_t RowHash(const uint8_t* row, int width)
    {
        uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < width * 4; ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
        return hash;
    }
    static void Present(void* context, const uint8_t* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<Screen*>(context);
        self->m_lastRow = RowHash(pixels + static_cast<size_t>(stride) * (height / 2), width);
        const VideoSink area = self->m_area.Sink();
        area.present(area.context, pixels, width, height, stride);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_area.Picture().isNull())
            return false;
        static_cast<QObject*>(&m_area)->event(event); // paint first, then take the time
        const QImage& shown = m_area.Picture();
        const uint64_t row = RowHash(shown.constScanLine(shown.height() / 2), shown.width());
        std::lock_guard lock(m_mutex);
        if (const auto it = m_captureOf.find(row); it != m_captureOf.end()) {
            m_painted.push_back(Ms(it->second));
            m_captureOf.erase(it);
        }
        (void)watched;
        return true;
    }

    CVideoArea m_area{nullptr};
    uint64_t m_lastRow = 0; // the library's thread
    std::mutex m_mutex;
    std::vector<double> m_presented;
    std::unordered_map<uint64_t, int64_t> m_captureOf;
    std::vector<double> m_painted; // GUI thread
};

void Print(const char* what, std::vector<double> ms)
{
    if (ms.size() < 10) {
        std::printf("    %-9s too few frames (%zu)\n", what, ms.size());
        return;
    }
    ms.erase(ms.begin(), ms.begin() + 5); // the stream's start
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("    %-9s %4zu frames, mean %5.1f ms, median %5.1f, p95 %5.1f, max %5.1f\n", what, ms.size(),
                sum / static_cast<double>(ms.size()), Percentile(ms, 0.5), Percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
}

void Measure(const Camera& camera, const VideoEncoding& encoding, int seconds)
{
    MediaDevice::Hooks hooks;
    hooks.videoSettings = [&](int channel, int stream, VideoSettings& s) {
        s.encoding = encoding;
        s.picture.name = "LATENCY";
        return channel == 0 && stream == 0;
    };
    auto device = std::make_shared<MediaDevice>(208, FirmwareVersions{"V1", "P1"}, std::vector<SimDisk>{},
                                                std::vector<DigitalChannel>{}, MediaDeviceConfig{}, hooks);
    MediaServer server;
    const auto socketThere = [&camera] {
        return SimNamespace::CreateSocket(camera.netns, AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    };
    if (!server.Start() || !server.AddDevice(device, camera.ip, 0, socketThere)) {
        std::perror("media server");
        std::exit(1);
    }
    // The ticket a session would ask for.
    auto session = device->OpenContext();
    std::vector<uint8_t> body;
    device->Handle(*session, static_cast<uint16_t>(MediaProtocol::Msg::VideoOpen), VideoOpenRequest{0, 0, 0}.Encode(),
                   body);
    const auto ticket = MediaTicket::Decode(body.data(), body.size());
    in_addr address{};
    inet_pton(AF_INET, camera.ip.c_str(), &address);
    MediaSocket socket = MediaSocket::Connect(address, ticket->port, std::chrono::seconds(2));
    const auto attach = MediaAttach{MediaProtocol::Purpose::Video, ticket->ticket}.Encode();
    socket.Send(attach.data(), attach.size(), std::chrono::seconds(2));

    Screen screen;
    VideoPipeline::Hooks clientHooks;
    clientHooks.notify = [](int) {};
    clientHooks.presented = [&](int64_t captureUs) { screen.Presented(captureUs); };
    auto receiver = std::make_shared<VideoReceiver>(1, 0, std::move(socket), clientHooks);
    // As the page does: the library learns the area's size.
    const QSize size = screen.Area().PictureSize();
    receiver->Pipeline().SetPresentSize(size.width(), size.height());
    std::string error;
    receiver->Start(error);
    receiver->Pipeline().StartPlay(screen.Window());
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    receiver->Stop();
    session.reset();
    server.Stop();

    std::printf("  %4dx%-4d %2d fps %5d kbit/s, area 960x540:\n", encoding.width, encoding.height, encoding.frameRate,
                encoding.kbps);
    Print("present", screen.PresentMs());
    Print("painted", screen.PaintedMs());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("QUELLMARK_CONFINE", "lo", 1);
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::unique_ptr<Lab> lab = LabIfAsked(args, 1);
    const int seconds = args.empty() ? 10 : std::max(2, std::atoi(args[0].c_str()));
    Camera camera;
    if (lab) {
        camera = {lab->Field(0, 2), lab->Field(0, 0)};
        lab->Enter();
    }
    std::printf("Frame timestamp to present and to painted (simulated camera -> %s %s -> library -> video area), "
                "%d s each\n",
                lab ? "lab" : "loopback", camera.ip.c_str(), seconds);
    Measure(camera, {1920, 1080, 25, 4096, 50}, seconds);
    Measure(camera, {1280, 720, 25, 2048, 50}, seconds);
    Measure(camera, {352, 288, 25, 512, 50}, seconds);
    std::printf("  target: painted median <= 100 ms\n");
    return 0;
}
