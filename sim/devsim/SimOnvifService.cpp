/*
 * Builds the ONVIF camera for one simulated device and serves it over HTTP and RTSP. The
 * constructor turns the device's identity and settings into an OnvifCamera and wires the camera's
 * hooks back to the device and the fleet. State changes are saved as the "onvif" setting, while
 * reboots and address moves are deferred through AfterReply to the fleet's loop. Both servers hold
 * a reference to the camera and share one peer filter. They start on sockets bound when the
 * device's network comes up, and they stop when it goes down or the service is destroyed.
 */
#include "sim/devsim/SimOnvifService.h"

#include "sim/devsim/SimFleet.h"
#include "sim/onvif/OnvifCamera.h"
#include "sim/onvif/OnvifHttpServer.h"
#include "sim/onvif/OnvifRtspServer.h"

#include <cstdio>

namespace {

// Time for a reply to leave before the camera restarts or moves.
constexpr std::chrono::milliseconds kReplyGrace{150};

OnvifNet NetOf(const SimDevice& device)
{
    const SimNetConfig net = device.Net();
    return {net.ip, net.mask, net.gateway, net.dns, net.httpPort};
}

OnvifDeviceInfo InfoOf(const SimDevice& device)
{
    const SimIdentity& id = device.Identity();
    OnvifDeviceInfo info;
    info.model = id.onvifName.empty() ? id.factoryId : id.onvifName;
    info.hardwareId = id.onvifHardware.empty() ? id.factoryId : id.onvifHardware;
    info.mac = id.mac;
    // The serial is the MAC without colons, so 00:11:22:33:44:55 gives 001122334455.
    for (char c : id.mac) {
        if (c != ':')
            info.serial += c;
    }
    // Only the low 16 bits of the product code become the type code.
    info.typeCode = static_cast<std::uint16_t>(id.productCode & 0xFFFF);
    return info;
}

} // namespace

SimOnvifService::SimOnvifService(SimDevice& device, SimFleet& fleet) : m_device(device), m_fleet(fleet)
{
    OnvifConfig config = device.Identity().onvifConfig;
    // A camera without its own firmware string reports the device's kernel version.
    if (config.firmware.empty())
        config.firmware = device.KernelVersion();
    OnvifCamera::Hooks hooks;
    hooks.net = [&device] { return NetOf(device); };
    hooks.persist = [this](const std::string& state) {
        m_device.SetSetting("onvif", state);
        m_rtsp->Refresh();
    };
    // The silence the camera asks for is handed on to the fleet's reboot.
    hooks.reboot = [this](int silenceMs) {
        AfterReply([this, silenceMs] {
            // Ports set over ONVIF are the ones the camera starts with.
            SimNetConfig net = m_device.Net();
            net.httpPort = m_camera->State().httpPort;
            m_device.SetNet(net);
            m_fleet.Reboot(m_device, std::chrono::milliseconds(silenceMs));
        });
    };
    hooks.move = [this](const OnvifNet& to) {
        AfterReply([this, to] {
            // Only the address and mask change; the gateway, DNS and ports stay as the device has
            // them.
            SimNetConfig net = m_device.Net();
            net.ip = to.ip;
            net.mask = to.mask;
            if (!m_fleet.ChangeAddress(m_device, net))
                std::fprintf(stderr, "devsim: %s: cannot move to %s\n", m_device.Identity().mac.c_str(), to.ip.c_str());
        });
    };
    hooks.firmwareTaken = [&device](const std::string& version) { device.SetVersions(version, device.OcxVersion()); };
    // The camera's state is read back from the "onvif" setting, so changes made over ONVIF are
    // kept with the device.
    m_camera = std::make_unique<OnvifCamera>(config, InfoOf(device), device.Setting("onvif"), device.Secrets().password,
                                             fleet.Options().rebootSilenceMs, std::move(hooks));
    OnvifHttpServer::Policy policy;
    policy.allows = [this](std::uint32_t peer) { return m_fleet.Allows(m_device, peer); };
    policy.silent = [this] { return m_device.IsSilent(); };
    // The RTSP server gets a copy of the peer filter before policy is moved into the HTTP server.
    // Both servers are built after the camera and, being declared after it, are destroyed before
    // it.
    m_rtsp = std::make_unique<OnvifRtspServer>(*m_camera, policy.allows);
    m_http = std::make_unique<OnvifHttpServer>(*m_camera, std::move(policy));
}

SimOnvifService::~SimOnvifService()
{
    // Both servers are stopped before the members are destroyed, so neither is still calling into
    // the camera or this service's hooks.
    m_http->Stop();
    m_rtsp->Stop();
}

void SimOnvifService::AfterReply(std::function<void()> change)
{
    // Called on the web server's thread: the camera is silent at once, the
    // fleet changes it on its loop once the reply is out.
    m_device.Hush();
    // Posting first moves the timer onto the loop; the change runs there no earlier than
    // kReplyGrace after that.
    m_fleet.Loop().Post([this, change = std::move(change)] { m_fleet.Loop().After(kReplyGrace, change); });
}

void SimOnvifService::OnNetworkUp(SimDevice& device)
{
    // A device with the silent fault opens no ONVIF or RTSP listener at all.
    if (device.Faults().silent)
        return;
    const int port = device.Net().httpPort;
    const int fd = device.ListenTcp(port);
    if (fd < 0 || !m_http->Start(fd))
        std::perror(("devsim: ONVIF service " + device.Net().ip + ":" + std::to_string(port)).c_str());
    // The RTSP port comes from the camera's state and the HTTP port from the device's settings; a
    // failure on one is logged and does not stop the other.
    const int rtspPort = m_camera->State().rtspPort;
    const int rtspFd = device.ListenTcp(rtspPort);
    if (rtspFd < 0 || !m_rtsp->Start(rtspFd))
        std::perror(("devsim: RTSP service " + device.Net().ip + ":" + std::to_string(rtspPort)).c_str());
}

void SimOnvifService::OnNetworkDown(SimDevice&, SimDownReason)
{
    m_http->Stop();
    m_rtsp->Stop();
}

void SimOnvifService::Register(SimFleet& fleet)
{
    fleet.AddServiceFactory([](SimDevice& device, SimFleet& owner) -> std::unique_ptr<SimDeviceService> {
        // Only WS-Discovery answerers without their own wsdTypes count as cameras; every other
        // device gets no ONVIF service.
        if (!device.Identity().AnswersWsd() || !device.Identity().wsdTypes.empty())
            return nullptr;
        return std::make_unique<SimOnvifService>(device, owner);
    });
}
