#include "sim/SimServices.h"

#include "sim/SimFleet.h"

void RegisterSimServices(SimFleet&, const SimRunOptions&)
{
}
