#pragma once

#include "DevLinkSDK.h"
#include "net/NetConfinement.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Live video of an ONVIF device: the RTSP address from GetStreamUri, read
// with libavformat (RTSP over TCP, UDP when TCP fails), H.264 or H.265
// decoded by the shared decoder (video/) and handed to the same video
// window contract as our own devices (DevLinkVideoWindow: present() with
// BGRA pixels, called from this object's thread).
//
// The user name and password reach libavformat only inside the address it
// opens; that address is never logged nor kept: Address() and every state
// text carry the address without them. libavformat's own log is kept to
// fatal errors for the same reason.
//
// A stream that delivers nothing for the stall timeout is closed and opened
// again, up to the reconnect limit; a refused login ends in LoginFailed
// without retrying (a wrong password never hangs). Start and Stop from any
// one thread; the state hook is called from the receiving thread.
class OnvifLiveVideo {
public:
    enum class State { Idle, Connecting, Playing, Reconnecting, LoginFailed, Unreachable, Failed, Stopped };

    struct Options {
        std::chrono::milliseconds openTimeout{5000};
        std::chrono::milliseconds stallTimeout{5000};
        int reconnects = 3;
        std::chrono::milliseconds reconnectDelay{500};
    };
    using StateHook = std::function<void(State state, const std::string& reason)>;

    OnvifLiveVideo(std::string streamUri, std::string username, std::string password, Options options,
                   StateHook hook = {});
    ~OnvifLiveVideo();
    OnvifLiveVideo(const OnvifLiveVideo&) = delete;
    OnvifLiveVideo& operator=(const OnvifLiveVideo&) = delete;

    // Starts receiving; false when already started or the address is not
    // an rtsp:// one the confinement rule allows (state Unreachable).
    bool Start(const DevLinkVideoWindow& window);
    // No present() follows once this returns.
    void Stop();
    // Pictures are scaled down to fit into width x height keeping their
    // proportions (never enlarged); 0 x 0: their own size. Any thread.
    void SetPresentSize(int width, int height);

    State Current() const { return m_state.load(); }
    // The stream address without credentials.
    const std::string& Address() const { return m_uri; }
    // Whether the last successful open used TCP.
    bool UsedTcp() const { return m_tcp.load(); }

    static const char* StateWords(State state);

private:
    enum class Outcome { Stopped, Stalled, LoginFailed, Unreachable, Failed };

    void Run();
    Outcome PlayOnce(bool tcp, bool* played);
    void SetState(State state, const std::string& reason = {});
    std::string AddressWithLogin() const;

    std::string m_uri;
    std::string m_username;
    std::string m_password;
    Options m_options;
    StateHook m_hook;
    NetConfinement m_confinement;
    DevLinkVideoWindow m_window{};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<State> m_state{State::Idle};
    std::atomic<bool> m_tcp{true};
    std::atomic<std::int64_t> m_lastActivityMs{0};
    std::atomic<int> m_boxWidth{0};
    std::atomic<int> m_boxHeight{0};
};
