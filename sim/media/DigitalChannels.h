// The channels of a simulated recorder as local (analog) inputs or digital
// channels fed by network cameras: the channel kind, the digital channel
// configuration, and the camera's state (disabled, disconnected) that a
// live stream of the channel reports. Thread-safe.
#pragma once

#include "DevLinkSDK.h"

#include <mutex>
#include <string>
#include <vector>

struct DigitalChannel {
    bool digital = false;
    bool enabled = true;
    bool connected = true;
    std::string cameraIp;
};

class DigitalChannels {
public:
    explicit DigitalChannels(std::vector<DigitalChannel> channels);
    // Network video recorders: every channel digital, the last one disabled
    // and the one before disconnected (when there are four or more);
    // DVR-336: hybrid, its upper half digital; other models: local inputs.
    static std::vector<DigitalChannel> ForModel(uint16_t typeCode, int channels);

    int Count() const;
    // Channel property 1: 1 local input, 2 digital channel; 0 for no such channel.
    int Kind(int channel) const;
    // False for no such channel or a local input.
    bool Config(int channel, DevLinkDigitalChannelConfig& config) const;
    // What a live stream of the channel shows: 0 fine, 39 disabled, 40 disconnected.
    int State(int channel) const;
    void Set(int channel, const DigitalChannel& value);

private:
    mutable std::mutex m_mutex;
    std::vector<DigitalChannel> m_channels;
};
