/*
 * Opens one login through the DeviceAccess singleton and turns the logon notice from SessionEvents
 * into a DeviceResult. The destructor logs off and forgets the events for any session that
 * received an id.
 */
#include "cli/DeviceSession.h"

#include "cli/DeviceReport.h"
#include "cli/SessionEvents.h"
#include "common/LanguageManager.h"
#include "devices/DeviceAccess.h"

namespace {

constexpr unsigned kTextOffline = 40048;

} // namespace

DeviceSession::~DeviceSession()
{
    if (m_id < 0)
        return;
    DeviceAccess::Instance().LogoffDevice(m_id);
    SessionEvents::Instance().Forget(m_id);
}

DeviceResult DeviceSession::Open(const DeviceTarget& target)
{
    DeviceAccess& access = DeviceAccess::Instance();
    const int id = access.Logon(target);
    // Only an ONVIF target maps the not-supported id to NotSupported, and it gives no reason.
    if (id == DeviceProtocol::kNotSupported && target.protocol == ProtocolKind::Onvif)
        return {DeviceOutcome::NotSupported, {}};
    if (id < 0)
        return {DeviceOutcome::Unreachable, GetText(kTextOffline)};
    // Stored before waiting, so the destructor logs off even after a refusal or a time-out.
    m_id = id;
    const std::optional<DeviceEvents::Notice> notice = SessionEvents::Instance().WaitLogon(id, kLogonWaitMs);
    // No notice arrived within the 30-second wait.
    if (!notice)
        return {DeviceOutcome::Unreachable, {}};
    switch (notice->detail) {
    case DeviceEvents::kLoggedIn:
        access.DetectCapabilities(id);
        return {};
    case DeviceEvents::kLoginFailed:
        return {DeviceOutcome::LoginRefused, LoginRefusalWords(notice->param)};
    case DeviceEvents::kOffline:
        return {DeviceOutcome::Unreachable, GetText(kTextOffline)};
    default:
        return {DeviceOutcome::Unreachable, {}};
    }
}
