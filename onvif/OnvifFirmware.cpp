/*
 * Takes one device through a firmware upgrade in three steps. Upgrade first records the firmware
 * version. Upload then sends the image and WaitForRestart waits out the down time and logs in
 * again. Last, the version is read once more. Upload prefers the StartFirmwareUpgrade path and
 * falls back to UpgradeSystemFirmware when that operation is not supported. Each step returns its
 * status at once on failure.
 */
#include "onvif/OnvifFirmware.h"

#include "onvif/OnvifDevice.h"

#include <thread>

namespace {

constexpr std::chrono::milliseconds kPollEvery{500};
// A device that keeps its old firmware may not restart at all: it is asked
// again after this much, whatever down time it announced.
constexpr std::chrono::seconds kMinimumDownTime{1};

// Maps the upload's HTTP status to a status. Any 2xx succeeds and 401 is a wrong login. 415, 500
// and any other code are refusals, so 404 gives "the upload got HTTP status 404".
OnvifStatus UploadStatus(long status)
{
    if (status >= 200 && status < 300)
        return {};
    if (status == 415)
        return OnvifStatus::Fail(OnvifError::Refused, "the device does not take this image (HTTP 415)");
    if (status == 500)
        return OnvifStatus::Fail(OnvifError::Refused, "the device failed while taking the image (HTTP 500)");
    if (status == 401)
        return OnvifStatus::Fail(OnvifError::WrongLogin);
    return OnvifStatus::Fail(OnvifError::Refused, "the upload got HTTP status " + std::to_string(status));
}

} // namespace

OnvifStatus OnvifFirmware::Upgrade(std::string_view image, const Progress& progress, std::string* newVersion)
{
    const auto report = [&](Stage stage, std::size_t sent = 0) {
        if (progress)
            progress(stage, sent, image.size());
    };
    report(Stage::Starting);
    OnvifDeviceInformation before;
    if (OnvifStatus status = m_device.GetDeviceInformation(&before); !status.Ok())
        return status;
    std::chrono::seconds downTime{0};
    if (OnvifStatus status = Upload(image, progress, &downTime); !status.Ok())
        return status;
    if (OnvifStatus status = WaitForRestart(downTime, progress); !status.Ok())
        return status;
    report(Stage::Verifying);
    OnvifDeviceInformation after;
    if (OnvifStatus status = m_device.GetDeviceInformation(&after); !status.Ok())
        return status;
    // An unchanged version string means the image did not take, so a device that restarted cleanly
    // on its old firmware still fails here.
    if (after.firmwareVersion == before.firmwareVersion)
        return OnvifStatus::Fail(OnvifError::Refused,
                                 "the device still reports firmware " + after.firmwareVersion + " after the upgrade");
    *newVersion = after.firmwareVersion;
    return {};
}

OnvifStatus OnvifFirmware::Upload(std::string_view image, const Progress& progress, std::chrono::seconds* downTime)
{
    const auto uploaded = [&](std::size_t sent, std::size_t total) {
        if (progress)
            progress(Stage::Uploading, sent, total);
    };
    OnvifFirmwareUpgrade upgrade;
    OnvifStatus status = m_device.StartFirmwareUpgrade(&upgrade);
    // On the MTOM path no announced down time is read, so the one-second minimum is used before
    // polling starts.
    if (status.error == OnvifError::NotSupported) {
        *downTime = kMinimumDownTime;
        return m_device.UpgradeSystemFirmware(image, uploaded);
    }
    if (!status.Ok())
        return status;
    std::this_thread::sleep_for(std::chrono::seconds(upgrade.uploadDelaySeconds));
    const HttpResponse response =
        m_device.PostWithLogin(m_device.Rewrite(upgrade.uploadUri), image, "application/octet-stream", uploaded);
    // A transport failure is returned as it is; only a completed exchange sets the down time and
    // has its HTTP status judged.
    if (!response.transport.Ok())
        return response.transport;
    *downTime = std::max(kMinimumDownTime, std::chrono::seconds(upgrade.expectedDownTimeSeconds));
    return UploadStatus(response.status);
}

OnvifStatus OnvifFirmware::WaitForRestart(std::chrono::seconds downTime, const Progress& progress)
{
    if (progress)
        progress(Stage::Restarting, 0, 0);
    std::this_thread::sleep_for(downTime);
    // The grace period starts only after the whole down time has been slept, so the longest wait
    // is down time plus grace plus one last poll.
    const auto deadline = std::chrono::steady_clock::now() + m_restartGrace;
    OnvifStatus status;
    do {
        status = m_device.Connect();
        // A wrong login also ends the wait, because the device is answering again; polling stops
        // and that status is returned.
        if (status.Ok() || status.error == OnvifError::WrongLogin)
            return status;
        std::this_thread::sleep_for(kPollEvery);
    } while (std::chrono::steady_clock::now() < deadline);
    return status;
}
