#pragma once

#include "devices/DeviceProtocol.h"
#include "devices/DeviceSettings.h"

#include <QString>

#include <functional>
#include <vector>

// Changes an ONVIF camera's network settings or reboots it through the
// device door, and finds it again afterwards: our discovery cannot reach an
// ONVIF camera, so the change goes through a login with the camera's own
// credentials. Blocking: runs on a worker, never on the GUI thread.
class OnvifNetworkChange {
public:
    struct Outcome {
        DeviceResult result;
        QString foundAt; // the address the camera answered at afterwards; empty when it did not
    };
    // Waits between looks at a login under way or a camera coming back;
    // tests replace it.
    using Pause = std::function<void(int milliseconds)>;

    static constexpr int kLookIntervalMs = 100;
    static constexpr int kLoginWaitMs = 15000;

    OnvifNetworkChange(DeviceTarget camera, int comebackWaitMs, Pause pause = {});

    // The network section's changes (address, prefix, gateway, dns, dhcp),
    // then a login at the new address.
    Outcome ChangeNetwork(const std::vector<SettingChange>& changes);
    Outcome Reboot();

    // The network changes the search page's fields ask for: a fixed address.
    static std::vector<SettingChange> FixedAddress(const QString& address, const QString& mask, const QString& gateway,
                                                   const QString& dns);

private:
    // A logged-in session, or the reason there is none.
    int LogIn(const DeviceTarget& target, int waitMs, DeviceResult* failure);
    // Logs in at the address until the camera answers there or the wait ends.
    QString FindAgain(const QString& address);

    DeviceTarget m_camera;
    int m_comebackWaitMs;
    Pause m_pause;
};
