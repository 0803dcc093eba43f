#include "sim/SimServices.h"

#include "sim/SimFleet.h"
#include "sim/SimSessionService.h"

// Registers SimSessionService, the only service this adds to the fleet.
void RegisterSimServices(SimFleet& fleet, const SimRunOptions&)
{
    SimSessionService::Register(fleet);
}
