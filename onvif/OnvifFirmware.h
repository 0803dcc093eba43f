#pragma once

#include "onvif/OnvifError.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class OnvifDevice;

// A firmware upgrade of one connected device: StartFirmwareUpgrade, its
// UploadDelay, the image POSTed (application/octet-stream) to the address
// the device gave, its ExpectedDownTime, a new login and the firmware
// version compared with the one before. A device without
// StartFirmwareUpgrade gets the image by UpgradeSystemFirmware (MTOM).
//
// Errors in words: a refused image (HTTP 415) and a device error (HTTP 500)
// are "device refused the value" with the reason; a device that comes back
// with the version it had before is a failure too (the upgrade did not
// take), never a success. Blocking for the whole upgrade (minutes): run it
// on a worker thread, one upgrade per device at a time.
class OnvifFirmware {
public:
    enum class Stage { Starting, Uploading, Restarting, Verifying };
    // Stage changes; during Uploading also bytes sent out of total.
    using Progress = std::function<void(Stage stage, std::size_t sent, std::size_t total)>;

    explicit OnvifFirmware(OnvifDevice& device) : m_device(device) {}

    // How long after the expected down time the device may take to answer
    // again before the upgrade counts as failed (default 120 s).
    void SetRestartGrace(std::chrono::milliseconds grace) { m_restartGrace = grace; }

    // On success *newVersion holds the version the device now reports.
    OnvifStatus Upgrade(std::string_view image, const Progress& progress, std::string* newVersion);

private:
    OnvifStatus Upload(std::string_view image, const Progress& progress, std::chrono::seconds* downTime);
    OnvifStatus WaitForRestart(std::chrono::seconds downTime, const Progress& progress);

    OnvifDevice& m_device;
    std::chrono::milliseconds m_restartGrace{120000};
};
