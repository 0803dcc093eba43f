/*
 * Installs the per-device service factories on the fleet in a fixed order. Discovery comes first
 * for every device, then WS-Discovery for devices that answer it, then the registrations the
 * session and ONVIF services make themselves. The two datagram services share one answer scheduler
 * on the fleet's loop.
 */
#include "sim/devsim/SimServices.h"

#include "sim/devsim/SimAnswerScheduler.h"
#include "sim/devsim/SimDiscoveryService.h"
#include "sim/devsim/SimFleet.h"
#include "sim/devsim/SimLoopbackHub.h"
#include "sim/devsim/SimOnvifService.h"
#include "sim/devsim/SimSessionService.h"
#include "sim/devsim/SimWsdService.h"

#include <memory>

void RegisterSimServices(SimFleet& fleet, const SimRunOptions& options, SimLoopbackHub* hub)
{
    // The shared_ptr is copied into both factories by the [=] captures, so the scheduler lives as
    // long as they do.
    auto scheduler = std::make_shared<SimAnswerScheduler>(fleet.Loop());
    const auto port = static_cast<std::uint16_t>(options.discoveryPort);
    // The ports are narrowed once here and captured by value.
    const auto wsdPort = static_cast<std::uint16_t>(options.wsdPort);
    // Every device holds its address for WhoHas; only ours answer probes
    // and commands (SimDiscoveryService checks).
    fleet.AddServiceFactory([=](SimDevice& device, SimFleet& owner) -> std::unique_ptr<SimDeviceService> {
        return std::make_unique<SimDiscoveryService>(owner, device, hub, *scheduler, port);
    });
    fleet.AddServiceFactory([=](SimDevice& device, SimFleet& owner) -> std::unique_ptr<SimDeviceService> {
        // Devices that do not answer WS-Discovery get no WS-Discovery service.
        if (!device.Identity().AnswersWsd())
            return nullptr;
        return std::make_unique<SimWsdService>(owner, device, hub, *scheduler, wsdPort);
    });
    SimSessionService::Register(fleet);
    SimOnvifService::Register(fleet);
}
