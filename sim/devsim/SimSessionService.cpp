/*
 * Ties each simulated device to one shared session server and one shared media server. Register
 * starts both servers once and, only if both start, adds a factory that gives every device a
 * SimSessionService holding the shared SimSessionHub. Each service owns its device's SessionDevice
 * and SimMediaLink. It adds the session to the server when the network comes up and removes it
 * when the network goes down. The hub maps sessions back to devices under its mutex, so a reboot
 * requested on the server's thread can be handed to the fleet's loop.
 */
#include "sim/devsim/SimSessionService.h"

#include "common/BuildSettings.h"
#include "sim/media/MediaServer.h"
#include "sim/session/SessionServer.h"
#include "sim/devsim/SimFleet.h"
#include "sim/devsim/SimMediaLink.h"

#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <mutex>

struct SimSessionHub {
    explicit SimSessionHub(SimFleet& f) : fleet(f) {}

    SimFleet& fleet;
    std::mutex mutex;
    // Filled by each service's constructor and emptied by its destructor; read by onReboot on the
    // session server's thread, always under mutex.
    std::map<const SessionDevice*, SimDevice*> devices;
    // Declared after fleet, mutex and devices, which the onReboot lambda uses, so those are
    // constructed first.
    SessionServer server{Options()};
    MediaServer media;

private:
    SessionServer::Options Options()
    {
        SessionServer::Options options;
        // A reboot asked for over a session: the fleet takes the device down
        // (its services close), keeps it silent and brings it up again.
        options.onReboot = [this](const SessionDevice& session) {
            std::lock_guard lock(mutex);
            // A session whose service is already gone is ignored.
            const auto it = devices.find(&session);
            if (it == devices.end())
                return;
            SimDevice* device = it->second;
            // The reboot itself runs on the fleet's loop, not on the session server's thread.
            fleet.Loop().Post([this, device] { fleet.Reboot(*device); });
        };
        return options;
    }
};

namespace {

SessionProfile ProfileOf(const SimIdentity& identity)
{
    SessionProfile profile = SessionProfile::ForTypeCode(static_cast<uint16_t>(identity.productCode & 0xFFFF));
    // A channel count of zero or less keeps the profile's own count for the type code.
    if (identity.channels > 0)
        profile.channels = identity.channels;
    return profile;
}

SessionIdentity SessionIdentityOf(const SimDevice& device)
{
    const SimNetConfig net = device.Net();
    SessionIdentity id;
    id.ip = net.ip;
    id.servicePort = net.servicePort;
    id.clientPort = net.clientPort;
    id.httpPort = net.httpPort;
    id.mask = net.mask;
    id.gateway = net.gateway;
    id.dns = net.dns;
    id.mac = device.Identity().mac;
    return id;
}

} // namespace

SimSessionService::SimSessionService(SimDevice& device, std::shared_ptr<SimSessionHub> hub) : m_hub(std::move(hub))
{
    // Saved session settings are read from the "session" setting, and every change is written back
    // to it through the callback.
    m_session = std::make_shared<SessionDevice>(
        SessionIdentityOf(device), ProfileOf(device.Identity()), BuildSettings::kDefaultUserName,
        device.Secrets().password, SessionDevice::kDefaultSessionLimit, device.Setting("session"),
        [&device](const std::string& text) { device.SetSetting("session", text); });
    const SimFaults& faults = device.Faults();
    m_session->SetWriteFaults(
        {SectionNamed(faults.refuseSection), SectionNamed(faults.ignoreSection), faults.dropAfterWrites});
    m_media = std::make_unique<SimMediaLink>(device, m_hub->fleet, *m_session, m_hub->server, m_hub->media);
    std::lock_guard lock(m_hub->mutex);
    m_hub->devices[m_session.get()] = &device;
}

SimSessionService::~SimSessionService()
{
    // The session is removed from the server first, then from the map that onReboot searches.
    m_hub->server.RemoveDevice(*m_session);
    std::lock_guard lock(m_hub->mutex);
    m_hub->devices.erase(m_session.get());
}

void SimSessionService::OnNetworkUp(SimDevice& device)
{
    if (device.Identity().onvifOnly)
        return; // answers discovery only: no service port
    const SessionIdentity id = SessionIdentityOf(device);
    // The address and password are refreshed on every start, since they may have changed while the
    // network was down.
    m_session->SetAddress(id);
    m_session->SetPassword(device.Secrets().password);
    // The server makes its listening socket through the device's own CreateSocket.
    if (!m_hub->server.AddDevice(m_session, [&device] { return device.CreateSocket(SOCK_STREAM); }))
        std::perror(("devsim: session service " + id.ip + ":" + std::to_string(id.servicePort)).c_str());
    else if (device.Faults().silent)
        m_hub->server.SetFault(*m_session, SessionServer::Fault::Stall);
    else
        m_media->Up();
}

void SimSessionService::OnNetworkDown(SimDevice&, SimDownReason)
{
    // Media goes down before the session leaves the server.
    m_media->Down();
    m_hub->server.RemoveDevice(*m_session);
}

void SimSessionService::OnPasswordChanged(SimDevice& device)
{
    m_session->SetPassword(device.Secrets().password);
}

void SimSessionService::Register(SimFleet& fleet)
{
    auto hub = std::make_shared<SimSessionHub>(fleet);
    // If either server fails to start, no factory is added and no device gets a session service.
    if (!hub->server.Start() || !hub->media.Start()) {
        std::perror("devsim: session server");
        return;
    }
    fleet.AddServiceFactory([hub](SimDevice& device, SimFleet&) -> std::unique_ptr<SimDeviceService> {
        return std::make_unique<SimSessionService>(device, hub);
    });
}
