// What a simulated ONVIF camera keeps across restarts (JSON in its state
// file): users, imaging values per video source, the encoder of every
// profile, OSDs, time settings, ports that take effect at the next start,
// and its firmware version. Values read back are held to their ranges, so
// a hand-edited state file cannot put the camera outside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OnvifUser {
    std::string name;
    std::string password;
    std::string level = "Administrator"; // Administrator, Operator, User
};

struct OnvifImaging {
    double brightness = 50; // 0 to 100 each
    double contrast = 50;
    double saturation = 50;
    double sharpness = 50;
};

struct OnvifEncoder {
    std::string codec = "H264"; // H264 or H265
    int width = 1280;
    int height = 720;
    int frameRate = 25;
    int kbps = 2048;
    int gop = 50;
};

struct OnvifOsd {
    std::string token;
    std::string videoSource;        // the video source configuration token
    std::string textType = "Plain"; // Plain or DateAndTime
    std::string text;
    double x = -0.9; // normalised, -1 to 1
    double y = 0.9;
};

struct OnvifState {
    std::string hostname;
    std::vector<OnvifUser> users;
    std::vector<OnvifImaging> imaging;  // one per channel
    std::vector<OnvifEncoder> encoders; // two per channel: main, sub
    std::vector<OnvifOsd> osds;
    bool ntp = false;              // time from NTP, else manual
    std::string timeZone = "UTC0"; // POSIX TZ
    bool daylightSavings = false;
    std::int64_t manualOffset = 0; // seconds a manual time set put the clock off
    bool ntpFromDhcp = false;
    std::vector<std::string> ntpServers;
    std::string firmware;
    int httpPort = 0; // configured ports, taken at the next start
    int rtspPort = 0;

    static constexpr int kMaxUsers = 32;
    static constexpr int kMaxOsds = 16;

    // The factory state of a camera with these channels.
    static OnvifState Factory(int channels, bool h265Main, const OnvifUser& admin, const std::string& firmware,
                              int httpPort, int rtspPort, const std::string& hostname);
    // saved: the JSON text of SaveText; what is missing or out of range in
    // it keeps the factory value.
    void LoadText(const std::string& saved);
    std::string SaveText() const;

    // Seconds east of UTC of the time zone's standard time ("CET-1" is +3600).
    static std::int64_t ZoneOffset(const std::string& posixZone);
    static bool ValidEncoder(const OnvifEncoder& encoder);
};
