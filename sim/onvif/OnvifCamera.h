// One simulated ONVIF camera, without its transport: takes an HTTP request
// (method, path, Authorization header, body), checks who sends it as the
// camera's authentication mode demands, runs the operation on the camera's
// state and gives the HTTP reply. Effects beyond the reply (a reboot, a new
// address, a kept state) go out through hooks after it. Firmware uploads to
// the one-time path that StartFirmwareUpgrade gives are checked with the
// simulator's firmware store. Thread-safe.
#pragma once

#include "sim/media/FirmwareStore.h"
#include "sim/onvif/HttpDigest.h"
#include "sim/onvif/OnvifContext.h"
#include "sim/onvif/WsSecurity.h"
#include "sim/session/LoginThrottle.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct OnvifHttpRequest {
    std::string method;
    std::string path;
    std::string authorization;
    std::string body;
};

struct OnvifHttpReply {
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::string> challenges; // WWW-Authenticate values
    std::int64_t clock = 0;              // the camera's clock for the Date header (Unix seconds; 0: none)
};

class OnvifCamera {
public:
    struct Hooks {
        std::function<OnvifNet()> net;
        std::function<void(const std::string& stateJson)> persist;
        // After the reply: restart for this long (the ports of the state
        // take effect when it comes back).
        std::function<void(int silenceMs)> reboot;
        std::function<void(const OnvifNet& to)> move;
        // A firmware image was taken: the version the device now reports.
        std::function<void(const std::string& version)> firmwareTaken;
    };

    static constexpr std::chrono::seconds kUploadLifetime{300};
    static constexpr std::size_t kMaxPendingUploads = 4;

    // savedState: the JSON the persist hook was last given, empty at first.
    OnvifCamera(OnvifConfig config, OnvifDeviceInfo info, const std::string& savedState,
                const std::string& devicePassword, int fleetRebootMs, Hooks hooks);

    OnvifHttpReply Handle(const OnvifHttpRequest& request);

    // A firmware upload to path: null with the status to answer when the
    // path is not a pending upload address (404), another upload runs (503)
    // or the camera's fault key says so (500).
    std::unique_ptr<FirmwareStore::Upload> BeginUpload(const std::string& path, int* status);
    // After the last byte: the status to answer (200 taken, 415 refused);
    // a taken image restarts the camera after the reply.
    int FinishUpload(FirmwareStore::Upload& upload, bool complete);
    static bool IsUploadPath(const std::string& path);

    // For the streams: the encoder of a profile, the imaging values of a
    // channel, the users and the ports from the state.
    OnvifState State() const;
    const OnvifConfig& Config() const { return m_config; }
    // The camera's clock as it reports it (Unix seconds).
    std::int64_t Now() const;

private:
    OnvifHttpReply Answer(const OnvifHttpRequest& request);
    OnvifHttpReply Dispatch(const SoapRequest& request, const OnvifHttpRequest& http);
    bool Authenticate(const SoapRequest& request, const OnvifHttpRequest& http, OnvifHttpReply* refusal);
    bool PasswordOf(const std::string& user, std::string* password) const;
    OnvifHttpReply Refusal(bool digestChallenge, bool stale);
    void CarryOut(const OnvifContext& context);
    std::string NewUploadPath();

    const OnvifConfig m_config;
    const OnvifDeviceInfo m_info;
    const int m_fleetRebootMs;
    const Hooks m_hooks;
    mutable std::mutex m_mutex;
    OnvifState m_state;
    std::map<std::string, std::chrono::steady_clock::time_point> m_uploads;
    WsSecurity m_wsSecurity;
    HttpDigest m_digest;
    LoginThrottle m_throttle;
    FirmwareStore m_firmware;
};
