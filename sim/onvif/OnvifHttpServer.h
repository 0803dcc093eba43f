// The web server of one simulated ONVIF camera, with GNU libmicrohttpd: a
// well-kept HTTP/1.1 server library in Debian that takes a listening socket
// made elsewhere (the camera's, in its own network namespace in the lab),
// streams request bodies to us in pieces (firmware images pass through the
// checks as they arrive, never held whole) and runs its own thread.
// SOAP requests go whole to the camera, up to the SOAP size limit; a
// firmware upload streams into the firmware store.
#pragma once

#include <cstdint>
#include <functional>

struct MHD_Daemon;
class OnvifCamera;

class OnvifHttpServer {
public:
    // Whether a peer may be answered (the fleet's confinement) and whether
    // the camera is silent right now (a reboot under way).
    struct Policy {
        std::function<bool(std::uint32_t peer)> allows;
        std::function<bool()> silent;
    };

    OnvifHttpServer(OnvifCamera& camera, Policy policy);
    ~OnvifHttpServer();
    OnvifHttpServer(const OnvifHttpServer&) = delete;
    OnvifHttpServer& operator=(const OnvifHttpServer&) = delete;

    // Serves on a bound, listening TCP socket; the server owns it from now
    // on, also when it fails.
    bool Start(int listeningSocket);
    void Stop();

    OnvifCamera& Camera() { return m_camera; }
    const Policy& Rules() const { return m_policy; }

private:
    OnvifCamera& m_camera;
    const Policy m_policy;
    MHD_Daemon* m_daemon = nullptr;
};
