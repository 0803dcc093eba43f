// The RTSP side of one simulated ONVIF camera, with GStreamer's RTSP server:
// one mount per profile (OnvifTokens::StreamPath), each client's stream
// drawn and encoded by the simulator's own picture composer and encoder
// (VideoSource, H.264 or H.265 as the profile's encoder says) and pushed
// into an appsrc, then parsed and payloaded by GStreamer. The picture
// follows the imaging values of its channel. Logins are HTTP-style digest
// with the camera's users (none when the camera needs no login). RTP goes
// over the RTSP connection only (TCP), so nothing is sent from any address
// but the camera's. The server runs its own GLib main loop thread; the
// camera's listening socket is accepted here and handed to the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class OnvifCamera;
struct OnvifRtspInternals;

class OnvifRtspServer {
public:
    explicit OnvifRtspServer(OnvifCamera& camera, std::function<bool(std::uint32_t peer)> allows);
    ~OnvifRtspServer();
    OnvifRtspServer(const OnvifRtspServer&) = delete;
    OnvifRtspServer& operator=(const OnvifRtspServer&) = delete;

    // Serves on a bound, listening TCP socket (owned from now on).
    bool Start(int listeningSocket);
    // Closes the socket and every session.
    void Stop();
    // The camera's users or encoders changed: new sessions get them.
    void Refresh();

private:
    OnvifCamera& m_camera;
    std::function<bool(std::uint32_t)> m_allows;
    std::unique_ptr<OnvifRtspInternals> m_internals;
    std::thread m_thread;
};
