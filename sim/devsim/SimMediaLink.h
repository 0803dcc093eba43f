// Gives a simulated device of devsim its media side: a MediaDevice built from
// the model and the fleet file's "media" object, attached to the device's
// session (its requests), serving media connections on the device's client
// port, reading video settings from the session settings, restarting through
// the fleet after a firmware upgrade and keeping the new versions in the
// device (discovery answers show them).
#pragma once

#include "sim/media/MediaDevice.h"

#include <memory>

class MediaServer;
class SessionDevice;
class SessionServer;
class SimDevice;
class SimFleet;

class SimMediaLink {
public:
    SimMediaLink(SimDevice& device, SimFleet& fleet, SessionDevice& session, SessionServer& sessions,
                 MediaServer& media);
    ~SimMediaLink();
    SimMediaLink(const SimMediaLink&) = delete;
    SimMediaLink& operator=(const SimMediaLink&) = delete;

    // The device's network is up: listen on its client port.
    void Up();
    // Down (reboot, new address, shutdown): every media connection closes.
    void Down();

private:
    MediaDevice::Hooks Hooks();

    SimDevice& m_device;
    SimFleet& m_fleet;
    SessionDevice& m_session;
    SessionServer& m_sessions;
    MediaServer& m_media;
    std::shared_ptr<MediaDevice> m_mediaDevice;
};
