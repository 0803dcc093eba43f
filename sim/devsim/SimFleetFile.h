#pragma once

#include "sim/devsim/SimDeviceTypes.h"

#include <string>
#include <vector>

// One device as the fleet file describes it.
struct SimDeviceSpec {
    SimIdentity identity;
    SimNetConfig net;
    SimSecrets secrets;
    SimFaults faults;
    SimPlacement placement;
    std::string keyError; // a key out of its set, reported by validation
};

// Fleet-wide settings.
struct SimFleetOptions {
    int rebootSilenceMs = 3000;
    std::string factoryPassword = "1234"; // what a password reset restores
    SimFaults faults;                     // applied to devices without their own
};

// The fleet file: JSON with "devices" (a list of device objects) and
// optional "options" and "generate" (many devices from a pattern, for
// benchmarks). Keys are documented in docs/protocol.md.
class SimFleetFile {
public:
    // False with a reason in error when the file is unreadable or a device
    // entry is invalid (every device needs a valid MAC and IPv4 address;
    // addresses, namespace and interface names are held to their forms,
    // SimNetCheck).
    bool Load(const std::string& path, std::string* error);
    bool LoadText(const std::string& text, std::string* error);

    const std::vector<SimDeviceSpec>& Devices() const { return m_devices; }

    // Loopback mode (no device has a lab namespace) keeps every device on a
    // 127.x address; the lab puts every device in a namespace. A mix, or a
    // device outside loopback without a namespace, is refused: the
    // simulator must never listen on or answer from the machine's own
    // network. loopback tells which mode the fleet is.
    bool CheckPlacement(bool* loopback, std::string* error) const;
    // Every lab namespace named exists and is neither the simulator's own
    // nor the machine's (SimNamespace::CheckLabNamespace): the simulator
    // adds addresses and routes there.
    bool CheckLabNamespaces(std::string* error) const;
    const SimFleetOptions& Options() const { return m_options; }

private:
    std::vector<SimDeviceSpec> m_devices;
    SimFleetOptions m_options;
};
