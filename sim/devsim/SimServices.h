#pragma once

#include <string>

class SimFleet;
class SimLoopbackHub;

// Command-line settings of one devsim run.
struct SimRunOptions {
    std::string fleetPath;
    std::string stateDir;
    int discoveryPort = 0; // set by main: the protocol's port unless given
    int wsdPort = 0;       // WS-Discovery port (3702 unless given)
};

// Attaches the simulator's services to every device of the fleet: the
// discovery responder, the WS-Discovery responder, and whatever service a
// device offers on its service port. A new kind of service registers here.
// hub: the loopback receivers in loopback mode, null in the lab.
void RegisterSimServices(SimFleet& fleet, const SimRunOptions& options, SimLoopbackHub* hub);
