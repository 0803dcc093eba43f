#include "common/ArpProbe.h"

// Replaced by the real probe with the discovery library work.
bool ArpProbe::IsInUse(const QString&, int)
{
    return false;
}
