/*
 * Owns the simulated devices and, per device, an Entry holding its services, whether its network
 * is up, and a pending reboot timer. Start builds each device's services from every registered
 * factory and brings its network up. After that, address, port and reboot requests take the
 * network down, change the device, and bring it back up either at once or from an event-loop
 * timer. Each transition is passed to every service of the entry, and a repeated transition is
 * ignored.
 */
#include "sim/SimFleet.h"

#include "sim/SimNamespace.h"

#include <arpa/inet.h>
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <map>

struct SimFleet::Entry {
    SimDevice* device = nullptr;
    std::vector<std::unique_ptr<SimDeviceService>> services;
    bool up = false;
    SimEventLoop::TimerId rebootTimer = 0;
};

namespace {

// Strips ':' and '-' and upper-cases the rest, e.g. "aa:bb:cc:dd:ee:ff" gives "AABBCCDDEEFF.json".
std::string StateFileName(const std::string& mac)
{
    std::string name;
    for (char c : mac) {
        if (c != ':' && c != '-')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name + ".json";
}

int PrefixLength(const std::string& mask)
{
    in_addr addr{};
    if (inet_pton(AF_INET, mask.c_str(), &addr) != 1)
        return 24;
    return __builtin_popcount(addr.s_addr);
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
            if (!FindByMac(spec.identity.mac).empty())
                stateFile = m_stateDir / (spec.net.ip + "-" + StateFileName(spec.identity.mac));
        }
        auto device =
            std::make_unique<SimDevice>(spec.identity, spec.net, spec.secrets, spec.faults, spec.placement, stateFile);
        // A device whose state cannot be loaded writes its current state, so the file exists from
        // then on.
        if (!device->LoadState())
            device->SaveState();
        auto entry = std::make_unique<Entry>();
        entry->device = device.get();
        m_devices.push_back(std::move(device));
        m_entries.push_back(std::move(entry));
    }
}

void SimFleet::AddServiceFactory(ServiceFactory factory)
{
    m_factories.push_back(std::move(factory));
}

void SimFleet::Start()
{
    // Start runs once; the addresses go on the interfaces before any service opens a socket on
    // them.
    if (m_started)
        return;
    m_started = true;
    PlaceLabAddresses();
    for (auto& entry : m_entries) {
        for (const ServiceFactory& factory : m_factories) {
            if (auto service = factory(*entry->device, *this))
                entry->services.push_back(std::move(service));
        }
        NetworkUp(*entry);
    }
}

void SimFleet::Shutdown()
{
    for (auto& entry : m_entries) {
        // Cancelling the timer keeps a reboot in progress from bringing the network back up after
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
    // No-op when already down, so Shutdown after a reboot, or a second down call, reaches no
    // service twice.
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
    // A reboot while one is pending replaces its timer, so the silence counts from the latest
    // reboot.
    if (entry.rebootTimer)
        m_loop.Cancel(entry.rebootTimer);
    entry.rebootTimer = 0;
    // A silence of milliseconds::max() leaves the device rebooting with its network down and no
    // timer.
    if (silence == std::chrono::milliseconds::max())
        return; // never comes back
    entry.rebootTimer = m_loop.After(silence, [this, &entry] {
        entry.rebootTimer = 0;
        entry.device->EndReboot();
        NetworkUp(entry);
    });
}

// Lab: each device's interface carries the device's address (the fleet's,
// or the one its state remembers) and nothing else, and the way to its
// gateway leaves through it. Only interfaces that differ are changed (the
// new address first: an interface left without any address would lose its
// fixed neighbour entries), in one batch of "ip" commands per namespace.
void SimFleet::PlaceLabAddresses()
{
    // present caches each interface's current IPv4 addresses, read once per namespace; batches
    // collects the ip commands per namespace.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> present;
    std::map<std::string, std::string> batches;
    for (const auto& device : m_devices) {
        const SimPlacement& place = device->Placement();
        if (place.interface.empty())
            continue;
        if (!present.count(place.netns))
            present[place.netns] = SimNamespace::Addresses(place.netns);
        const std::vector<std::string>& now = present[place.netns][place.interface];
        const SimNetConfig net = device->Net();
        // An interface already holding exactly the device's address is left alone.
        if (now.size() == 1 && now.front() == net.ip)
            continue;
        std::string& batch = batches[place.netns];
        batch += "addr add " + net.ip + "/" + std::to_string(PrefixLength(net.mask)) + " dev " + place.interface + "\n";
        for (const std::string& old : now) {
            if (old != net.ip)
                batch += "addr del " + old + "/32 dev " + place.interface + "\n";
        }
        if (!net.gateway.empty() && net.gateway != "0.0.0.0")
            batch += "route append default via " + net.gateway + " dev " + place.interface + " onlink\n";
    }
    for (const auto& [netns, commands] : batches) {
        // mkstemp replaces the X's in place, so path then names the created file; a namespace
        // whose file cannot be made or fully written is skipped.
        char path[] = "/tmp/devsim-batch-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            continue;
        const bool written = write(fd, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size());
        close(fd);
        // -force makes ip keep going past a failing command, such as an address that is already
        // present.
        const char* run[] = {"ip", "-force", "-batch", path, nullptr};
        if (written)
            SimNamespace::Run(netns, run);
        unlink(path);
    }
}

void SimFleet::AddGatewayRoute(const SimDevice& device, const SimNetConfig& net)
{
    std::uint32_t gateway = 0;
    if (inet_pton(AF_INET, net.gateway.c_str(), &gateway) != 1 || gateway == 0)
        return;
    const SimPlacement& place = device.Placement();
    const char* route[] = {
        "ip",     "route", "append", "default", "via", net.gateway.c_str(), "dev", place.interface.c_str(),
        "onlink", nullptr};
    SimNamespace::Run(place.netns, route); // fails harmlessly when it exists
}

bool SimFleet::MoveInterfaceAddress(const SimDevice& device, const SimNetConfig& from, const SimNetConfig& to)
{
    const SimPlacement& place = device.Placement();
    if (place.interface.empty())
        return true; // loopback mode: every 127.x address is already local
    const std::string oldCidr = from.ip + "/" + std::to_string(PrefixLength(from.mask));
    const std::string newCidr = to.ip + "/" + std::to_string(PrefixLength(to.mask));
    const char* add[] = {"ip", "addr", "add", newCidr.c_str(), "dev", place.interface.c_str(), nullptr};
    const char* del[] = {"ip", "addr", "del", oldCidr.c_str(), "dev", place.interface.c_str(), nullptr};
    // The new address comes first (the lab promotes a secondary address when
    // the primary goes), so the interface is never without one.
    if (SimNamespace::Run(place.netns, add) != 0)
        return false;
    // The result of removing the old address is ignored; once the new address is on, the move
    // counts as done and the gateway route follows.
    SimNamespace::Run(place.netns, del);
    AddGatewayRoute(device, to);
    return true;
}

bool SimFleet::ChangeAddress(SimDevice& device, const SimNetConfig& next)
{
    Entry* entry = EntryOf(device);
    if (!entry)
        return false;
    const SimNetConfig current = device.Net();
    NetworkDown(*entry, SimDownReason::AddressChange);
    // An unchanged IP skips the interface move but still takes the new mask, gateway and DNS; a
    // failed move keeps the old config, and the network comes back up either way.
    const bool moved = current.ip == next.ip || MoveInterfaceAddress(device, current, next);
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
    NetworkDown(*entry, SimDownReason::PortChange);
    // The ports change while the network is down; RebootEntry's own NetworkDown is then a no-op,
    // and services come back on the new ports after the fleet's reboot silence.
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
    device.SetPassword(m_options.factoryPassword);
}
