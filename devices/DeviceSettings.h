#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Settings that both device protocols name the same way, as text keyed by
// name: what the command line's get and set speak, what the ONVIF section of
// a template holds, and what pages show for a camera that is not ours. Each
// protocol maps them onto its own records or calls.
enum class SettingsSection { Imaging, Encoder, Osd, Time, Network };

// One setting with the device's own range or choices where it tells them.
struct Setting {
    QString key;
    QString value;
    std::optional<double> minimum;
    std::optional<double> maximum;
    QStringList choices; // empty: any value (within the range, if any)
    bool readOnly = false;
};
using Settings = std::vector<Setting>;

struct SettingChange {
    QString key;
    QString value;
};

// How an operation on a device ended, in the words a user reads.
enum class DeviceOutcome {
    Done,
    NotSupported, // the protocol or the device has no such operation
    BadValue,     // an unknown key, or a value outside the device's range
    Refused,      // the device answered no; reason holds its own words
    LoginRefused, // wrong user name or password
    Unreachable,  // the device did not answer
};

struct DeviceResult {
    DeviceOutcome outcome = DeviceOutcome::Done;
    QString reason; // empty when done
    bool Ok() const { return outcome == DeviceOutcome::Done; }
};

// What a device tells about itself.
struct DeviceIdentity {
    QString manufacturer;
    QString model;
    QString firmware;
    QString serial;
    QString hardware;
    QString mac;
    QString address;
    QString protocol; // "ours" or "onvif"
};

// How a device's last firmware upgrade ended: the device's own reason on
// failure, and the firmware version it reported before and after.
struct UpgradeReport {
    DeviceResult result{DeviceOutcome::NotSupported, {}};
    QString oldVersion;
    QString newVersion;
};

// Where a live picture goes: present() is called on a library thread with
// BGRA pixels; the same contract as the device client library's video window.
struct VideoSink {
    void* context = nullptr;
    void (*present)(void* context, const unsigned char* pixels, int width, int height, int stride) = nullptr;
};
