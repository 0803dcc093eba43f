// The settings a simulated device keeps per device, channel and stream, as
// its session clients read and write them. Every write is validated (an
// out-of-range value is refused and nothing is stored) and handed at once to
// the persist function as a JSON text, which the next start passes back in,
// so that the settings survive a restart.
#pragma once

#include "DevLinkSDK.h"
#include "sim/session/SessionProfile.h"
#include "devlink/proto/SessionMessages.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class DeviceSettings {
public:
    // The parameter-change notice of an accepted write.
    struct Change {
        int32_t channel = 0;
        int32_t type = 0;
        int32_t data = 0;
    };

    struct Stream {
        int32_t size = 0, frameRate = 25, iFrameRate = 50, maxKByteRate = 512, streamType = 1, quality = 8,
                preferMode = 0;
    };
    struct OsdItem {
        int32_t x = 0, y = 0, enable = 1;
    };
    struct Channel {
        std::string name;
        std::string osdText;
        int32_t osdExtra = 0;
        std::array<OsdItem, 2> osdItems; // item 1 date and time, item 2 channel name
        DevLinkDateTimeFormat dateFormat{};
        DevLinkColorToGray colorToGray{};
        DevLinkVideoParam video{};
        int32_t templateIndex = 0;
        std::vector<DevLinkHDParam> templates;
        std::array<Stream, SessionProfile::kStreams> streams;
        int32_t manualRecord = 0, taskState = 0, alarmState = 0;
        std::array<std::array<DevLinkScheduleSegment, 4>, 7> schedule{};
    };

    using PersistFn = std::function<void(const std::string& jsonText)>;

    // Starts from savedText when it holds valid settings (else from the
    // model's defaults); persist, when given, receives every new state.
    explicit DeviceSettings(SessionProfile profile, const std::string& savedText = {}, PersistFn persist = {});

    const SessionProfile& Profile() const { return m_profile; }

    SessionProtocol::Status Get(const ParamRequest& request, std::vector<uint8_t>& value) const;
    SessionProtocol::Status Set(const ParamRequest& request, Change& change);
    SessionProtocol::Status SetTime(const TimeRequest& request, Change& change);

    // Seconds the device clock is ahead of the host's local time.
    int64_t ClockOffset() const;
    // A copy of one channel's settings (tests and diagnostics).
    Channel ChannelCopy(int channel) const;
    DevLinkNtpBlock Ntp() const;

    // The state as the persist function receives it.
    std::string SavedText() const;

private:
    void ApplyDefaults();
    bool Load(const std::string& text);
    SessionProtocol::Status Check(const ParamRequest& request, bool write) const;
    SessionProtocol::Status Read(const ParamRequest& request, std::vector<uint8_t>& value) const;
    std::string SaveLocked() const;
    SessionProtocol::Status Store(const ParamRequest& request, Change& change);
    void Persist() const;
    int32_t RecordState(const Channel& channel) const;

    SessionProfile m_profile;
    PersistFn m_persist;
    mutable std::mutex m_mutex;
    DevLinkNtpBlock m_ntp{};
    int64_t m_clockOffset = 0;
    std::vector<Channel> m_channels;
};
