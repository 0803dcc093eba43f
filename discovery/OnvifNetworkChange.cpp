/*
 * Takes one camera through a network settings change or a reboot, then waits for it to answer
 * again. Both paths log in with the camera's credentials, polling the login state through the
 * shared device-access object. They act within that session and log off. FindAgain then logs in
 * repeatedly at the expected address until it succeeds or the comeback wait runs out. Every wait
 * between polls goes through the injected pause, so tests can run without sleeping, and Outcome
 * reports the action's result and the address found separately.
 */
#include "discovery/OnvifNetworkChange.h"

#include "devices/DeviceAccess.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <bit>
#include <utility>

namespace {

constexpr int kRebootGoneMs = 500;

// The prefix length of a dotted mask; -1 for one that is not a mask.
int PrefixOf(const QString& mask)
{
    const QStringList parts = mask.split(u'.');
    if (parts.size() != 4)
        return -1;
    quint32 bits = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255)
            return -1;
        bits = bits << 8 | octet;
    }
    const int prefix = std::countl_one(bits);
    return std::countr_zero(bits) + prefix == 32 || bits == 0 ? prefix : -1;
}

} // namespace

OnvifNetworkChange::OnvifNetworkChange(DeviceTarget camera, int comebackWaitMs, Pause pause)
    : m_camera(std::move(camera)), m_comebackWaitMs(comebackWaitMs), m_pause(std::move(pause))
{
    // Without an injected pause, the calling thread sleeps.
    if (!m_pause)
        m_pause = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
}

std::vector<SettingChange> OnvifNetworkChange::FixedAddress(const QString& address, const QString& mask,
                                                            const QString& gateway, const QString& dns)
{
    // A mask that is not a mask is sent as the text "-1".
    std::vector<SettingChange> changes{{QStringLiteral("dhcp"), QStringLiteral("false")},
                                       {QStringLiteral("address"), address},
                                       {QStringLiteral("prefix"), QString::number(PrefixOf(mask))},
                                       {QStringLiteral("gateway"), gateway}};
    // An empty DNS field sends no dns change.
    if (!dns.isEmpty())
        changes.push_back({QStringLiteral("dns"), dns});
    return changes;
}

int OnvifNetworkChange::LogIn(const DeviceTarget& target, int waitMs, DeviceResult* failure)
{
    DeviceAccess& access = DeviceAccess::Instance();
    // A negative session means the login could not begin, and it is reported as not supported.
    const int session = access.Logon(target);
    if (session < 0) {
        *failure = {DeviceOutcome::NotSupported, {}};
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    // Polls the login state every kLookIntervalMs until it is logged in, or until the state leaves
    // logging-in or waitMs runs out.
    for (;;) {
        const int state = access.LogonStatus(session);
        if (state == DeviceEvents::kLoggedIn)
            return session;
        // Any other end (refused, timed out, gone) is no login.
        if (state != DeviceEvents::kLoggingIn || timer.hasExpired(waitMs)) {
            *failure = {state == DeviceEvents::kLoginFailed ? DeviceOutcome::LoginRefused : DeviceOutcome::Unreachable,
                        {}};
            // The session is logged off on every failure, so a failed login leaves no session
            // open.
            access.LogoffDevice(session);
            return -1;
        }
        m_pause(kLookIntervalMs);
    }
}

QString OnvifNetworkChange::FindAgain(const QString& address)
{
    DeviceTarget target = m_camera;
    target.address = address;
    QElapsedTimer timer;
    timer.start();
    // Expiry is checked only before each try, and one try can itself wait up to kLoginWaitMs. The
    // whole search can therefore outlast m_comebackWaitMs by about one login wait.
    while (!timer.hasExpired(m_comebackWaitMs)) {
        DeviceResult failure;
        const int session = LogIn(target, kLoginWaitMs, &failure);
        if (session >= 0) {
            DeviceAccess::Instance().LogoffDevice(session);
            return address;
        }
        m_pause(kLookIntervalMs);
    }
    return {};
}

OnvifNetworkChange::Outcome OnvifNetworkChange::ChangeNetwork(const std::vector<SettingChange>& changes)
{
    Outcome outcome;
    const int session = LogIn(m_camera, kLoginWaitMs, &outcome.result);
    if (session < 0)
        return outcome;
    // The search page's fields name more than some cameras offer (a DNS
    // server) and repeat what does not change: only what the camera tells
    // and what differs from it is sent.
    Settings told;
    outcome.result = DeviceAccess::Instance().ReadSettings(session, SettingsSection::Network, 0, told);
    std::vector<SettingChange> offered;
    // A change is kept only if the camera reports its key with a different value. If no dns is
    // reported, a dns change is dropped, and an address equal to the current one is not sent.
    for (const SettingChange& change : changes) {
        if (std::any_of(told.begin(), told.end(),
                        [&](const Setting& s) { return s.key == change.key && s.value != change.value; }))
            offered.push_back(change);
    }
    // If reading failed, that failure is the outcome and nothing is applied.
    if (outcome.result.Ok())
        outcome.result = DeviceAccess::Instance().ApplySettings(session, SettingsSection::Network, 0, offered);
    DeviceAccess::Instance().LogoffDevice(session);
    if (!outcome.result.Ok())
        return outcome;
    // The camera is looked for at the new address when one was sent, otherwise at its old one.
    QString address = m_camera.address;
    for (const SettingChange& change : offered) {
        if (change.key == u"address")
            address = change.value;
    }
    // An empty foundAt with an Ok result means the change was applied but the camera did not
    // answer within the wait.
    outcome.foundAt = FindAgain(address);
    return outcome;
}

OnvifNetworkChange::Outcome OnvifNetworkChange::Reboot()
{
    Outcome outcome;
    const int session = LogIn(m_camera, kLoginWaitMs, &outcome.result);
    if (session < 0)
        return outcome;
    const int rebooted = DeviceAccess::Instance().Reboot(session);
    DeviceAccess::Instance().LogoffDevice(session);
    if (rebooted < 0) {
        // A negative reboot answer is reported as refused, and no search follows.
        outcome.result = {DeviceOutcome::Refused, {}};
        return outcome;
    }
    // The camera answers a little longer before it goes.
    m_pause(kRebootGoneMs);
    outcome.foundAt = FindAgain(m_camera.address);
    return outcome;
}
