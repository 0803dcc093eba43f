#pragma once

#include "net/NetConfinement.h"
#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimDeviceService.h"
#include "sim/devsim/SimEventLoop.h"
#include "sim/devsim/SimFleetFile.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The simulated devices of one devsim process, their attached services and
// the changes that commands make with real effect. All methods run on the
// loop thread; other threads (session servers) use Loop().Post.
class SimFleet {
public:
    using ServiceFactory = std::function<std::unique_ptr<SimDeviceService>(SimDevice&, SimFleet&)>;

    // stateDir empty: nothing persists.
    SimFleet(SimEventLoop& loop, SimFleetOptions options, std::filesystem::path stateDir);
    ~SimFleet();

    // Where devices may listen and answer (QUELLMARK_CONFINE, as for the
    // libraries; set before Start): a device whose address the rule does
    // not allow stays silent, and answers go only to allowed addresses.
    // Interface names are judged in the device's own namespace.
    void Confine(NetConfinement confinement);
    bool Allows(const SimDevice& device, std::uint32_t destination) const;

    // Creates the devices, each with its saved state over the file's values.
    void AddDevices(const std::vector<SimDeviceSpec>& specs);
    // Every device gets one service from each factory (before Start).
    void AddServiceFactory(ServiceFactory factory);

    // Brings every device's network up.
    void Start();
    // Takes every device's network down (services close their sockets).
    void Shutdown();

    SimEventLoop& Loop() { return m_loop; }
    const SimFleetOptions& Options() const { return m_options; }
    const std::vector<std::unique_ptr<SimDevice>>& Devices() const { return m_devices; }
    // Devices with this MAC (case-insensitive); several when MACs collide.
    std::vector<SimDevice*> FindByMac(const std::string& mac) const;

    // Commands with real effect. An address change restarts the network
    // under the new address (in the lab it moves the interface address);
    // a port change and a reboot make the device silent for the reboot
    // time; a password reset restores the factory password.
    bool ChangeAddress(SimDevice& device, const SimNetConfig& next);
    void ChangePorts(SimDevice& device, std::int32_t servicePort, std::int32_t clientPort, std::int32_t httpPort);
    void Reboot(SimDevice& device);
    // A reboot with its own silence (after a firmware upgrade);
    // milliseconds::max() keeps the device silent for good.
    void Reboot(SimDevice& device, std::chrono::milliseconds silence);
    void ResetPassword(SimDevice& device);

private:
    struct Entry;
    Entry* EntryOf(const SimDevice& device);
    void NetworkDown(Entry& entry, SimDownReason reason);
    void NetworkUp(Entry& entry);
    void RebootEntry(Entry& entry, SimDownReason reason);
    void RebootEntry(Entry& entry, SimDownReason reason, std::chrono::milliseconds silence);
    bool MoveInterfaceAddress(const SimDevice& device, const SimNetConfig& to);
    void PlaceLabAddresses();
    bool PlaceAddress(const SimDevice& device, const SimNetConfig& net, const std::vector<NetInterface>& present);

    SimEventLoop& m_loop;
    const SimFleetOptions m_options;
    const std::filesystem::path m_stateDir;
    std::vector<ServiceFactory> m_factories;
    std::vector<std::unique_ptr<SimDevice>> m_devices;
    std::vector<std::unique_ptr<Entry>> m_entries;
    bool m_started = false;
    NetConfinement m_confinement;
    // The interfaces of each device namespace ("" for the own), for rules
    // that name interfaces; read at start and after an address moves.
    std::map<std::string, std::vector<NetInterface>> m_interfaces;
};
