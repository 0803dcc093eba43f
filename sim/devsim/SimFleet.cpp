/*
 * Owns the simulated devices and drives their network life: creating their services from
 * registered factories, bringing them up and down, and timing reboots on the event loop. Each
 * device has an Entry, a heap-allocated record holding the device pointer, its services, whether
 * they are up, and a pending reboot timer. In lab mode it also sets each device's interface
 * address inside its namespace by running ip. When confined, it records each namespace's
 * interfaces so Allows can check destinations. All of this runs on the loop thread, and Start must
 * come before any up or down change.
 */
#include "sim/devsim/SimFleet.h"

#include "net/NetAddress.h"
#include "sim/devsim/SimNamespace.h"
#include "sim/devsim/SimNetCheck.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>

struct SimFleet::Entry {
    SimDevice* device = nullptr;
    std::vector<std::unique_ptr<SimDeviceService>> services;
    // Guards against telling services twice; NetworkUp and NetworkDown only act on a real change.
    bool up = false;
    // Zero means no timer is pending; the loop's timer ids start at 1.
    SimEventLoop::TimerId rebootTimer = 0;
};

namespace {

std::string StateFileName(const std::string& mac)
{
    std::string name;
    for (char c : mac) {
        if (c != ':' && c != '-')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name + ".json";
}

// Runs "ip" with the arguments in the namespace (no shell, no batch text);
// true when it succeeded.
bool Ip(const std::string& netns, std::vector<std::string> args)
{
    // The strings in args back the argv pointers, so args must outlive the Run call, as it does
    // here.
    args.insert(args.begin(), "ip");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return SimNamespace::Run(netns, argv.data()) == 0;
}

std::string Cidr(std::uint32_t address, std::uint32_t netmask)
{
    return NetAddress::Format(address) + "/" + std::to_string(std::popcount(netmask));
}

} // namespace

SimFleet::SimFleet(SimEventLoop& loop, SimFleetOptions options, std::filesystem::path stateDir)
    : m_loop(loop), m_options(std::move(options)), m_stateDir(std::move(stateDir))
{
    if (!m_stateDir.empty())
        std::filesystem::create_directories(m_stateDir);
}

SimFleet::~SimFleet()
{
    Shutdown();
}

void SimFleet::AddDevices(const std::vector<SimDeviceSpec>& specs)
{
    for (const SimDeviceSpec& spec : specs) {
        // Two devices of a fleet may share a MAC (a conflict under test);
        // the second one's state file gets its address as suffix.
        std::filesystem::path stateFile;
        if (!m_stateDir.empty()) {
            stateFile = m_stateDir / StateFileName(spec.identity.mac);
            // Checked before the device is added, so the first device with a MAC keeps the plain
            // name.
            if (!FindByMac(spec.identity.mac).empty())
                stateFile = m_stateDir / (spec.net.ip + "-" + StateFileName(spec.identity.mac));
        }
        auto device =
            std::make_unique<SimDevice>(spec.identity, spec.net, spec.secrets, spec.faults, spec.placement, stateFile);
        if (!device->LoadState())
            device->SaveState();
        auto entry = std::make_unique<Entry>();
        entry->device = device.get();
        // Devices and entries are held by unique_ptr, so their addresses stay stable as the
        // vectors grow; entries and reboot timers keep pointers to both.
        m_devices.push_back(std::move(device));
        m_entries.push_back(std::move(entry));
    }
}

void SimFleet::AddServiceFactory(ServiceFactory factory)
{
    m_factories.push_back(std::move(factory));
}

void SimFleet::Confine(NetConfinement confinement)
{
    m_confinement = std::move(confinement);
}

bool SimFleet::Allows(const SimDevice& device, std::uint32_t destination) const
{
    if (!m_confinement.IsConfined())
        return true;
    const auto interfaces = m_interfaces.find(device.Placement().netns);
    // A namespace whose interfaces were never listed allows nothing; the list is filled only in
    // Start, and only when confined.
    return interfaces != m_interfaces.end() && m_confinement.AllowsDestination(destination, interfaces->second);
}

void SimFleet::Start()
{
    if (m_started)
        return;
    m_started = true;
    // Addresses are placed before any service opens a socket, so binds to the device address can
    // succeed.
    PlaceLabAddresses();
    if (m_confinement.IsConfined()) {
        for (const auto& device : m_devices) {
            const std::string& netns = device->Placement().netns;
            if (!m_interfaces.count(netns))
                m_interfaces[netns] = SimNamespace::Interfaces(netns);
        }
    }
    for (auto& entry : m_entries) {
        for (const ServiceFactory& factory : m_factories) {
            // A factory may return no service for a device, and nothing is added then.
            if (auto service = factory(*entry->device, *this))
                entry->services.push_back(std::move(service));
        }
        NetworkUp(*entry);
    }
}

void SimFleet::Shutdown()
{
    for (auto& entry : m_entries) {
        // The pending timer is cancelled first, or it would bring the network up again after
        // shutdown.
        if (entry->rebootTimer)
            m_loop.Cancel(entry->rebootTimer);
        entry->rebootTimer = 0;
        NetworkDown(*entry, SimDownReason::Shutdown);
    }
}

std::vector<SimDevice*> SimFleet::FindByMac(const std::string& mac) const
{
    std::vector<SimDevice*> found;
    for (const auto& device : m_devices) {
        // Matching ignores case but not separators, so a dash-written MAC does not match a
        // colon-written one.
        if (strcasecmp(device->Identity().mac.c_str(), mac.c_str()) == 0)
            found.push_back(device.get());
    }
    return found;
}

SimFleet::Entry* SimFleet::EntryOf(const SimDevice& device)
{
    for (auto& entry : m_entries) {
        if (entry->device == &device)
            return entry.get();
    }
    return nullptr;
}

void SimFleet::NetworkDown(Entry& entry, SimDownReason reason)
{
    if (!entry.up)
        return;
    entry.up = false;
    for (auto& service : entry.services)
        service->OnNetworkDown(*entry.device, reason);
}

void SimFleet::NetworkUp(Entry& entry)
{
    if (entry.up)
        return;
    const SimNetConfig net = entry.device->Net();
    std::uint32_t address = 0;
    // A device that cannot come up keeps up false, so a later NetworkUp (after a reboot or address
    // change) tries again.
    if (!NetAddress::Parse(net.ip, &address) || !Allows(*entry.device, address)) {
        std::fprintf(stderr, "devsim: %s at %s is outside %s: it stays silent\n", entry.device->Identity().mac.c_str(),
                     net.ip.c_str(), NetConfinement::kVariable);
        return;
    }
    entry.up = true;
    for (auto& service : entry.services)
        service->OnNetworkUp(*entry.device);
}

void SimFleet::RebootEntry(Entry& entry, SimDownReason reason)
{
    RebootEntry(entry, reason, std::chrono::milliseconds(m_options.rebootSilenceMs));
}

void SimFleet::RebootEntry(Entry& entry, SimDownReason reason, std::chrono::milliseconds silence)
{
    NetworkDown(entry, reason);
    entry.device->BeginReboot(silence);
    // An earlier reboot's timer is cancelled, or it would end this new silence early.
    if (entry.rebootTimer)
        m_loop.Cancel(entry.rebootTimer);
    entry.rebootTimer = 0;
    if (silence == std::chrono::milliseconds::max())
        return; // never comes back
    // Capturing the entry by reference is sound because entries are heap-allocated and live as
    // long as the fleet. EndReboot runs first so the device is no longer silent when services
    // open.
    entry.rebootTimer = m_loop.After(silence, [this, &entry] {
        entry.rebootTimer = 0;
        entry.device->EndReboot();
        NetworkUp(entry);
    });
}

// Lab: each device's interface carries the device's address (the fleet's,
// or the one its state remembers) and nothing else. Namespaces are listed
// once each: most devices are already in place.
void SimFleet::PlaceLabAddresses()
{
    std::map<std::string, std::vector<NetInterface>> present;
    for (const auto& device : m_devices) {
        const SimPlacement& place = device->Placement();
        if (place.interface.empty())
            continue;
        // Each namespace is listed only once; the same list serves every device placed there.
        if (!present.count(place.netns))
            present[place.netns] = SimNamespace::Interfaces(place.netns);
        PlaceAddress(*device, device->Net(), present[place.netns]);
    }
}

// The interface gets the new address first (an interface left without any
// would lose its fixed neighbour entries), then loses every other one, each
// with its own prefix length; the way to the gateway leaves through it.
bool SimFleet::PlaceAddress(const SimDevice& device, const SimNetConfig& net, const std::vector<NetInterface>& present)
{
    const SimPlacement& place = device.Placement();
    const int prefix = SimNetCheck::PrefixLength(net.mask);
    // A mask that is not a valid prefix places nothing.
    if (prefix < 0)
        return false;
    const std::string wanted = net.ip + "/" + std::to_string(prefix);
    std::vector<std::string> others;
    bool placed = false;
    for (const NetInterface& interface : present) {
        if (interface.name != place.interface)
            continue;
        const std::string cidr = Cidr(interface.address, interface.netmask);
        placed = placed || cidr == wanted;
        if (cidr != wanted)
            others.push_back(cidr);
    }
    if (placed && others.empty())
        return true;
    if (!placed && !Ip(place.netns, {"addr", "add", wanted, "dev", place.interface}))
        return false;
    for (const std::string& cidr : others)
        Ip(place.netns, {"addr", "del", cidr, "dev", place.interface});
    std::uint32_t gateway = 0;
    if (NetAddress::Parse(net.gateway, &gateway) && gateway != 0) // fails harmlessly when the route exists
        Ip(place.netns, {"route", "append", "default", "via", net.gateway, "dev", place.interface, "onlink"});
    return true;
}

bool SimFleet::MoveInterfaceAddress(const SimDevice& device, const SimNetConfig& to)
{
    const SimPlacement& place = device.Placement();
    if (place.interface.empty())
        return true; // loopback mode: every 127.x address is already local
    if (!PlaceAddress(device, to, SimNamespace::Interfaces(place.netns)))
        return false;
    if (m_confinement.IsConfined())
        m_interfaces[place.netns] = SimNamespace::Interfaces(place.netns);
    return true;
}

bool SimFleet::ChangeAddress(SimDevice& device, const SimNetConfig& next)
{
    Entry* entry = EntryOf(device);
    if (!entry)
        return false;
    const SimNetConfig current = device.Net();
    NetworkDown(*entry, SimDownReason::AddressChange);
    // With the same IP nothing is moved. If the move fails, the network comes back up under the
    // old settings and false is returned.
    const bool moved = current.ip == next.ip || MoveInterfaceAddress(device, next);
    if (moved)
        device.SetNet(next);
    NetworkUp(*entry);
    return moved;
}

void SimFleet::ChangePorts(SimDevice& device, std::int32_t servicePort, std::int32_t clientPort, std::int32_t httpPort)
{
    Entry* entry = EntryOf(device);
    if (!entry)
        return;
    SimNetConfig net = device.Net();
    net.servicePort = servicePort;
    net.clientPort = clientPort;
    net.httpPort = httpPort;
    // The services close the old ports before the new ones are stored. The RebootEntry below finds
    // the network already down, so it only silences the device and schedules it back up.
    NetworkDown(*entry, SimDownReason::PortChange);
    device.SetNet(net);
    RebootEntry(*entry, SimDownReason::PortChange);
}

void SimFleet::Reboot(SimDevice& device)
{
    if (Entry* entry = EntryOf(device))
        RebootEntry(*entry, SimDownReason::Reboot);
}

void SimFleet::Reboot(SimDevice& device, std::chrono::milliseconds silence)
{
    if (Entry* entry = EntryOf(device))
        RebootEntry(*entry, SimDownReason::Reboot, silence);
}

void SimFleet::ResetPassword(SimDevice& device)
{
    // Stored and persisted even for a device outside this fleet; the services are told without
    // restarting the network.
    device.SetPassword(m_options.factoryPassword);
    if (Entry* entry = EntryOf(device)) {
        for (auto& service : entry->services)
            service->OnPasswordChanged(device);
    }
}
