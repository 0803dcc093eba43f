/*
 * Serves a simulated camera's ONVIF SOAP endpoint and its firmware uploads. Handle stamps every
 * reply with the camera clock from Now. Answer parses the SOAP body, and Authenticate applies the
 * configured digest and WS-Security checks with shared failure throttling. Dispatch then runs the
 * matching service on a copy of the state and writes it back and persists it only when a handler
 * marks it changed; CarryOut performs any reboot or move. Upload addresses come from NewUploadPath
 * during dispatch, each is single-use and time-limited in BeginUpload, and FinishUpload records
 * the new version. m_mutex guards m_state and m_uploads.
 */
#include "sim/onvif/OnvifCamera.h"

#include "sim/onvif/OnvifCrypto.h"
#include "sim/onvif/OnvifDeviceService.h"
#include "sim/onvif/OnvifImagingService.h"
#include "sim/onvif/OnvifMedia2Service.h"
#include "sim/onvif/OnvifMediaService.h"
#include "sim/onvif/SoapReply.h"

#include <ctime>

namespace {

constexpr const char* kUploadPrefix = "/onvif/firmware/";
// FirmwareHeader kind of a system image (docs/firmware-format.md).
constexpr int kImageKind = 1;

OnvifHttpReply Soap(int status, std::string envelope)
{
    return {status, std::move(envelope), SoapReply::kContentType, {}};
}

OnvifHttpReply Fault(int status, bool sender, const std::string& subcode, const std::string& detail,
                     const std::string& reason)
{
    return Soap(status, SoapReply::Fault(sender, subcode, detail, reason));
}

} // namespace

OnvifCamera::OnvifCamera(OnvifConfig config, OnvifDeviceInfo info, const std::string& savedState,
                         const std::string& devicePassword, int fleetRebootMs, Hooks hooks)
    : m_config(std::move(config)), m_info(std::move(info)), m_fleetRebootMs(fleetRebootMs), m_hooks(std::move(hooks)),
      m_digest("Quellmark ONVIF"), m_firmware(m_info.typeCode, {m_config.firmware, {}})
{
    const OnvifNet net = m_hooks.net();
    // The admin account takes the configured password, or the device password when none is
    // configured.
    const OnvifUser admin{m_config.user, m_config.password.empty() ? devicePassword : m_config.password,
                          "Administrator"};
    m_state = OnvifState::Factory(m_config.channels, m_config.media2Only, admin, m_config.firmware, net.httpPort,
                                  m_config.rtspPort, "cam-" + m_info.serial);
    // Factory defaults are built first, and the saved text is then loaded over them.
    m_state.LoadText(savedState);
}

std::int64_t OnvifCamera::Now() const
{
    std::int64_t manualOffset = 0;
    std::string zone;
    {
        std::lock_guard lock(m_mutex);
        manualOffset = m_state.manualOffset;
        zone = m_state.timeZone;
    }
    // This is seconds since the epoch plus the configured offset and any manual offset held in the
    // state.
    const std::int64_t utc = static_cast<std::int64_t>(std::time(nullptr)) + m_config.clockOffsetSeconds + manualOffset;
    // The quirk: the camera's clock runs on local time and calls it UTC.
    return m_config.localTimeAsUtc ? utc + OnvifState::ZoneOffset(zone) : utc;
}

OnvifState OnvifCamera::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool OnvifCamera::PasswordOf(const std::string& user, std::string* password) const
{
    std::lock_guard lock(m_mutex);
    for (const OnvifUser& known : m_state.users) {
        if (known.name == user) {
            *password = known.password;
            return true;
        }
    }
    return false;
}

OnvifHttpReply OnvifCamera::Refusal(bool digestChallenge, bool stale)
{
    // Without a digest challenge the refusal is a plain 400 fault. With one, it is a 401 carrying
    // a fresh nonce, marked stale when the client's nonce had expired.
    if (!digestChallenge)
        return Fault(400, true, "ter:NotAuthorized", "", "Sender not authorized");
    OnvifHttpReply reply = Fault(401, true, "ter:NotAuthorized", "", "Sender not authorized");
    reply.challenges = m_digest.Challenges(stale);
    return reply;
}

bool OnvifCamera::Authenticate(const SoapRequest& request, const OnvifHttpRequest& http, OnvifHttpReply* refusal)
{
    using Auth = OnvifConfig::Auth;
    const Auth auth = m_config.auth;
    // With Auth None, every check is skipped. A device pre-auth operation also skips them while
    // authEverything is off.
    if (auth == Auth::None || (request.Namespace() == OnvifDeviceService::kNamespace &&
                               OnvifDeviceService::IsPreAuth(request.Operation()) && !m_config.authEverything))
        return true;
    const auto lookup = [this](const std::string& user, std::string* password) { return PasswordOf(user, password); };
    const bool digestOn = auth == Auth::Digest || auth == Auth::Both;
    const bool wsseOn = auth == Auth::Wsse || auth == Auth::Both;
    // No credentials at all: a digest challenge where digest is on, else
    // the NotAuthorized fault; both count as no attempt.
    if ((digestOn && http.authorization.empty()) || (auth == Auth::Wsse && !request.Token().present)) {
        *refusal = Refusal(digestOn, false);
        return false;
    }
    // Throttling is read once before checking. While throttled, even correct credentials are
    // refused, and wrong ones still raise the failure count.
    const bool throttled = m_throttle.Throttled();
    if (digestOn) {
        const HttpDigest::Result result = m_digest.Check(http.method, http.authorization, lookup);
        // Only WrongCredentials counts as a failure; Stale and Replayed do not.
        if (result == HttpDigest::Result::WrongCredentials)
            m_throttle.NoteFailure();
        if (result != HttpDigest::Result::Granted || throttled) {
            *refusal = Refusal(true, result == HttpDigest::Result::Stale);
            return false;
        }
    }
    // With Auth::Both the digest has already passed by this point, and a WS-Security token must
    // pass as well.
    if (wsseOn) {
        // A missing token counts as wrong credentials here but does not raise the throttle count.
        const WsSecurity::Result result = request.Token().present ? m_wsSecurity.Check(request.Token(), lookup, Now())
                                                                  : WsSecurity::Result::WrongCredentials;
        if (result == WsSecurity::Result::WrongCredentials && request.Token().present)
            m_throttle.NoteFailure();
        if (result != WsSecurity::Result::Granted || throttled) {
            *refusal = Refusal(false, false);
            return false;
        }
    }
    return true;
}

// The Date header tells the camera's own clock, as a real camera's does: it
// is all a client can read of that clock when even the clock request wants a
// login.
OnvifHttpReply OnvifCamera::Handle(const OnvifHttpRequest& http)
{
    OnvifHttpReply reply = Answer(http);
    reply.clock = Now();
    return reply;
}

OnvifHttpReply OnvifCamera::Answer(const OnvifHttpRequest& http)
{
    // Only POST is served; other methods get 405 before any parsing or authentication.
    if (http.method != "POST")
        return {405, "", "text/plain", {}};
    SoapRequest request;
    std::string error;
    if (!request.Parse(http.body, &error))
        return Fault(400, true, "ter:InvalidArgVal", "ter:WellFormed", error);
    OnvifHttpReply refusal;
    if (!Authenticate(request, http, &refusal))
        return refusal;
    return Dispatch(request, http);
}

OnvifHttpReply OnvifCamera::Dispatch(const SoapRequest& request, const OnvifHttpRequest&)
{
    // Handlers work on a copy taken under the lock and run without it, so a fault thrown midway
    // leaves m_state untouched.
    std::unique_lock lock(m_mutex);
    OnvifState working = m_state;
    lock.unlock();
    OnvifContext context{m_config, m_info, working, m_hooks.net()};
    context.now = Now();
    // Upload addresses are minted only when a handler calls newUploadPath.
    context.newUploadPath = [this] { return NewUploadPath(); };
    const std::string& ns = request.Namespace();
    std::optional<std::string> body;
    try {
        if (ns == OnvifDeviceService::kNamespace)
            body = OnvifDeviceService::Handle(context, request, m_fleetRebootMs);
        else if (ns == OnvifMediaService::kNamespace && !m_config.media2Only)
            body = OnvifMediaService::Handle(context, request);
        else if (ns == OnvifMedia2Service::kNamespace)
            body = OnvifMedia2Service::Handle(context, request);
        else if (ns == OnvifImagingService::kNamespace)
            body = OnvifImagingService::Handle(context, request);
    } catch (const OnvifFault& fault) {
        // Sender faults map to 400 and receiver faults to 500.
        return Fault(fault.sender ? 400 : 500, fault.sender, fault.subcode, fault.detail, fault.what());
    }
    // An unmatched namespace leaves body empty, including the Media namespace when media2Only is
    // set; a handler may also leave it empty.
    if (!body)
        return Fault(400, true, "ter:ActionNotSupported", "", "optional action not implemented");
    if (context.stateChanged) {
        lock.lock();
        m_state = working;
        const std::string saved = m_state.SaveText();
        lock.unlock();
        // The text is saved under the lock, but persisting happens after the lock is released.
        m_hooks.persist(saved);
    }
    // Effects run only when the request succeeded, after any state change has been stored.
    CarryOut(context);
    return Soap(200, SoapReply::Envelope(*body));
}

void OnvifCamera::CarryOut(const OnvifContext& context)
{
    switch (context.effect) {
    case OnvifContext::Effect::Reboot:
        // RebootSeconds receives the fleet default, and the hook takes milliseconds.
        m_hooks.reboot(context.RebootSeconds(m_fleetRebootMs) * 1000);
        break;
    case OnvifContext::Effect::Move:
        m_hooks.move(context.net);
        break;
    case OnvifContext::Effect::None:
        break;
    }
}

std::string OnvifCamera::NewUploadPath()
{
    const std::string path = kUploadPrefix + OnvifCrypto::RandomHex(16);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    std::erase_if(m_uploads, [now](const auto& entry) { return now - entry.second > kUploadLifetime; });
    // Expired addresses go first. If m_uploads is still at kMaxPendingUploads, entries are removed
    // from its front until there is room.
    while (m_uploads.size() >= kMaxPendingUploads)
        m_uploads.erase(m_uploads.begin());
    m_uploads[path] = now;
    return path;
}

bool OnvifCamera::IsUploadPath(const std::string& path)
{
    // rfind at position 0 works as a prefix test.
    return path.rfind(kUploadPrefix, 0) == 0;
}

std::unique_ptr<FirmwareStore::Upload> OnvifCamera::BeginUpload(const std::string& path, int* status)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_uploads.find(path);
        if (it == m_uploads.end() || std::chrono::steady_clock::now() - it->second > kUploadLifetime) {
            *status = 404;
            return nullptr;
        }
        // The address is consumed before the fault and store checks, so a refused upload needs a
        // new address.
        m_uploads.erase(it); // one upload per address
    }
    // firmwareFault makes every upload fail with 500, and a null Begin gives 503.
    if (m_config.firmwareFault) {
        *status = 500;
        return nullptr;
    }
    std::unique_ptr<FirmwareStore::Upload> upload = m_firmware.Begin(kImageKind);
    if (!upload)
        *status = 503;
    return upload;
}

int OnvifCamera::FinishUpload(FirmwareStore::Upload& upload, bool complete)
{
    // An incomplete body, or an image the store does not take, gives 415 and leaves the state as
    // it was.
    if (!complete || upload.Finish() != FirmwareStore::Reason::Taken)
        return 415;
    // Apply reports whether the new image needs a restart.
    const bool restart = m_firmware.Apply(upload.Header());
    const std::string version = upload.Header().version;
    std::string saved;
    {
        std::lock_guard lock(m_mutex);
        m_state.firmware = version;
        saved = m_state.SaveText();
    }
    m_hooks.persist(saved);
    m_hooks.firmwareTaken(version);
    if (restart) {
        // A negative configured rebootMs falls back to the fleet delay.
        const int ms = m_config.rebootMs >= 0 ? m_config.rebootMs : m_fleetRebootMs;
        m_hooks.reboot(ms);
    }
    return 200;
}
