// Latency benchmark: from the simulated camera's frame timestamp (taken when
// the picture is drawn, before encoding) to the library's present() of that
// frame, over a media connection on loopback: encode, send, receive,
// decode, convert to BGRA, present. Uses the simulator's media side and the
// library's receiver in one process (the same classes and the same TCP path
// as devsim and libDevLinkSDK.so).
#include "devlink/mediaclient/VideoReceiver.h"
#include "sim/media/MediaServer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Window {
    static void Present(void* context, const uint8_t* pixels, int width, int height, int stride)
    {
        auto* self = static_cast<Window*>(context);
        self->copy.assign(pixels, pixels + static_cast<size_t>(stride) * height); // what the application does
        (void)width;
    }
    std::vector<uint8_t> copy;
};

void Measure(const VideoEncoding& encoding, int seconds)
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
    if (!server.Start() || !server.AddDevice(device, "127.0.0.91", 0)) {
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
    inet_pton(AF_INET, "127.0.0.91", &address);
    MediaSocket socket = MediaSocket::Connect(address, ticket->port, std::chrono::seconds(2));
    const auto attach = MediaAttach{MediaProtocol::Purpose::Video, ticket->ticket}.Encode();
    socket.Send(attach.data(), attach.size(), std::chrono::seconds(2));

    std::mutex mutex;
    std::vector<double> latencies;
    VideoPipeline::Hooks clientHooks;
    clientHooks.notify = [](int) {};
    clientHooks.presented = [&](int64_t captureUs) {
        const double ms = static_cast<double>(VideoSource::WallClockUs() - captureUs) / 1000.0;
        std::lock_guard lock(mutex);
        latencies.push_back(ms);
    };
    auto receiver = std::make_shared<VideoReceiver>(1, 0, std::move(socket), clientHooks);
    std::string error;
    receiver->Start(error);
    Window window;
    receiver->Pipeline().StartPlay({&window, &Window::Present});
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    receiver->Stop();
    session.reset();
    server.Stop();

    std::lock_guard lock(mutex);
    if (latencies.size() < 10) {
        std::printf("  %dx%d: too few frames (%zu)\n", encoding.width, encoding.height, latencies.size());
        return;
    }
    latencies.erase(latencies.begin(), latencies.begin() + 5); // the stream's start
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : sorted)
        sum += v;
    const auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    std::printf("  %4dx%-4d %2d fps %5d kbit/s: %4zu frames, mean %5.1f ms, median %5.1f, p95 %5.1f, max %5.1f\n",
                encoding.width, encoding.height, encoding.frameRate, encoding.kbps, sorted.size(),
                sum / static_cast<double>(sorted.size()), at(0.5), at(0.95), sorted.back());
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QUELLMARK_CONFINE", "lo", 1);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    std::printf("Frame timestamp to present (simulated camera -> loopback -> library), %d s each\n", seconds);
    Measure({1920, 1080, 25, 4096, 50}, seconds);
    Measure({1280, 720, 25, 2048, 50}, seconds);
    Measure({352, 288, 25, 512, 50}, seconds);
    std::printf("  target: <= 100 ms\n");
    return 0;
}
