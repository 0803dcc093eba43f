#pragma once

#include <optional>
#include <string>
#include <vector>

// The values the typed calls read and write. Fields a device did not send
// keep their defaults (empty text, 0, std::nullopt where absence matters).

struct OnvifDeviceInformation {
    std::string manufacturer, model, firmwareVersion, serialNumber, hardwareId;
};

struct OnvifServiceAddress {
    std::string ns;    // the service's namespace URI
    std::string xaddr; // as used (rewritten to the address we reached the device on)
    int major = 0, minor = 0;
};

struct OnvifDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct OnvifSystemDateTime {
    bool ntp = false; // DateTimeType NTP, else Manual
    bool daylightSavings = false;
    std::string timeZone;             // POSIX TZ text
    std::optional<OnvifDateTime> utc; // absent on some devices
    std::optional<OnvifDateTime> local;
};

struct OnvifNtp {
    bool fromDhcp = false;
    std::vector<std::string> servers; // addresses or names, manual ones
};

struct OnvifNetworkInterface {
    std::string token, name, hwAddress;
    bool enabled = false;
    bool dhcp = false;
    std::string address; // IPv4, manual or from DHCP
    int prefixLength = 0;
    int mtu = 0;
};

struct OnvifDns {
    bool fromDhcp = false;
    std::vector<std::string> servers;
};

struct OnvifNetworkProtocol {
    std::string name; // HTTP, HTTPS, RTSP
    bool enabled = false;
    std::vector<int> ports;
};

struct OnvifUserAccount {
    std::string username;
    std::string level; // Administrator, Operator, User, Anonymous, Extended
};

struct OnvifResolution {
    int width = 0, height = 0;
};

struct OnvifVideoEncoderConfiguration {
    std::string token, name;
    std::string encoding; // JPEG, MPEG4, H264 (media1); JPEG, MPEG4, H264, H265 (media2)
    OnvifResolution resolution;
    double quality = 0;
    int frameRateLimit = 0;
    int encodingInterval = 1;
    int bitrateLimit = 0; // kbit/s
    int govLength = 0;
    std::string profile; // H264/H265 profile
    // Sent back unchanged by SetVideoEncoderConfiguration (media1 needs them).
    std::string multicastAddress = "0.0.0.0";
    int multicastPort = 0;
    int multicastTtl = 0;
    bool multicastAutoStart = false;
    std::string sessionTimeout = "PT60S";
};

struct OnvifVideoSourceConfiguration {
    std::string token, name, sourceToken;
    int x = 0, y = 0, width = 0, height = 0;
};

struct OnvifProfile {
    std::string token, name;
    bool fixed = false;
    std::optional<OnvifVideoSourceConfiguration> videoSource;
    std::optional<OnvifVideoEncoderConfiguration> videoEncoder;
};

struct OnvifVideoSource {
    std::string token;
    double framerate = 0;
    OnvifResolution resolution;
};

struct OnvifRange {
    double min = 0, max = 0;
};

// One codec's choices (media1 lists them per codec, media2 per option set).
struct OnvifEncoderOptions {
    std::string encoding;
    std::vector<OnvifResolution> resolutions;
    OnvifRange frameRate, govLength, bitrate, quality;
    std::vector<std::string> profiles;
};

struct OnvifImagingSettings {
    std::optional<double> brightness, contrast, saturation, sharpness;
    std::string irCutFilter;   // ON, OFF, AUTO; empty when not offered
    std::string backlightMode; // ON, OFF
    std::optional<double> backlightLevel;
    std::string wdrMode; // ON, OFF
    std::optional<double> wdrLevel;
};

struct OnvifImagingOptions {
    std::optional<OnvifRange> brightness, contrast, saturation, sharpness, backlightLevel, wdrLevel;
    std::vector<std::string> irCutFilterModes, backlightModes, wdrModes;
};

struct OnvifOsdConfig {
    std::string token, videoSourceConfigurationToken;
    std::string type;     // Text, Image
    std::string textType; // Plain, Date, Time, DateAndTime
    std::string plainText;
    std::string position; // UpperLeft, ..., Custom
    double x = 0, y = 0;  // for Custom
};

struct OnvifOsdOptions {
    int maximumOsds = 0;
    std::vector<std::string> types, positions, textTypes;
};

struct OnvifFirmwareUpgrade {
    std::string uploadUri;
    int uploadDelaySeconds = 0;
    int expectedDownTimeSeconds = 0;
};
