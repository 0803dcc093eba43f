#pragma once

#include "batch/UpgradeTask.h"

#include <memory>

// A page that takes devices added by hand. The add device dialog calls it on
// the user interface thread, once per new address, before the add returns;
// the page owns the task from then on and decides whether to list the device.
class AddDeviceTarget {
public:
    virtual void OnDeviceAdded(std::unique_ptr<UpgradeTask> task) = 0;

protected:
    ~AddDeviceTarget() = default;
};
