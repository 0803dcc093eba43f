/*
 * Holds a recorder's table of per-channel digital cameras under a mutex and answers queries from
 * it. ForModel builds the starting table for a type code and channel count. Kind, Config and State
 * turn an entry into protocol values, and Set replaces an entry. Every accessor treats an index
 * outside the table as nothing to report, and Config and State do the same for analog entries.
 */
#include "sim/media/DigitalChannels.h"

#include "devlink/media/MediaProtocol.h"
#include "net/TextCopy.h"

#include <cstdio>

DigitalChannels::DigitalChannels(std::vector<DigitalChannel> channels) : m_channels(std::move(channels))
{
}

std::vector<DigitalChannel> DigitalChannels::ForModel(uint16_t typeCode, int channels)
{
    // A negative channel count gives an empty table.
    std::vector<DigitalChannel> out(static_cast<size_t>(std::max(channels, 0)));
    const bool nvr = typeCode == 378 || typeCode == 379 || typeCode == 388 || typeCode == 382 || typeCode == 383;
    const bool hybrid = typeCode == 336;
    for (size_t i = 0; i < out.size(); ++i) {
        DigitalChannel& c = out[i];
        // For the type codes in nvr every channel is digital; for 336 only the second half is, so
        // channels 4..7 of 8.
        c.digital = nvr || (hybrid && i >= out.size() / 2);
        if (!c.digital)
            continue;
        // Only a text in the configuration: the recorder's cameras are never contacted.
        char ip[16];
        // Channel i gets 127.0.1.(10+i), so channel 0 is 127.0.1.10.
        std::snprintf(ip, sizeof ip, "127.0.1.%zu", 10 + i);
        c.cameraIp = ip;
    }
    // With four or more channels, a recorder has its last channel disabled and the one before it
    // disconnected.
    if (nvr && out.size() >= 4) {
        out.back().enabled = false;
        out[out.size() - 2].connected = false;
    }
    return out;
}

int DigitalChannels::Count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_channels.size());
}

int DigitalChannels::Kind(int channel) const
{
    std::lock_guard lock(m_mutex);
    // An index out of range gives 0 rather than either kind constant.
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return 0;
    return m_channels[static_cast<size_t>(channel)].digital ? MediaProtocol::kChannelDigital
                                                            : MediaProtocol::kChannelAnalog;
}

bool DigitalChannels::Config(int channel, DevLinkDigitalChannelConfig& config) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return false;
    const DigitalChannel& c = m_channels[static_cast<size_t>(channel)];
    if (!c.digital)
        return false;
    // The config is reset first, so any field not set below is zero.
    config = DevLinkDigitalChannelConfig{};
    config.channel = channel;
    config.enabled = c.enabled ? 1 : 0;
    CopyTextCut(config.cameraIp, c.cameraIp);
    return true;
}

int DigitalChannels::State(int channel) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= static_cast<int>(m_channels.size()))
        return 0;
    const DigitalChannel& c = m_channels[static_cast<size_t>(channel)];
    if (!c.digital)
        return 0;
    // Disabled takes precedence over disconnected; an enabled, connected channel reports 0.
    return !c.enabled ? DEVLINK_NOTIFY_DIGITAL_DISABLED : !c.connected ? DEVLINK_NOTIFY_DIGITAL_DISCONNECTED : 0;
}

void DigitalChannels::Set(int channel, const DigitalChannel& value)
{
    std::lock_guard lock(m_mutex);
    // An index out of range is ignored without any signal to the caller.
    if (channel >= 0 && channel < static_cast<int>(m_channels.size()))
        m_channels[static_cast<size_t>(channel)] = value;
}
