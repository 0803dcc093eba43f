/*
 * Drives one ONVIF device over SOAP. Each public operation builds a request with the message
 * helpers, pairs it with a Reader made by Into or Empty, and passes both to Call, which leads into
 * Exchange. Exchange picks the service address found by ReadServices and signs the envelope with a
 * WS-Security token dated by the device's clock offset. It adds a digest Authorization once a
 * challenge is known, and retries on 401 and not-authorized faults. Connect must run first to
 * measure the clock offset and fill the service addresses; without it, only the device service has
 * an address.
 */
#include "onvif/OnvifDevice.h"

#include "onvif/OnvifDeviceMessages.h"
#include "onvif/OnvifImagingMessages.h"
#include "onvif/OnvifMediaMessages.h"
#include "onvif/OnvifNamespaces.h"
#include "onvif/OnvifReply.h"
#include "onvif/WsUsernameToken.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <ctime>

namespace {

constexpr const char* kDefaultPath = "/onvif/device_service";

// "scheme://host[:port]" of a URL, and the rest (path and query).
struct UrlParts {
    std::string origin;
    std::string path;
};

UrlParts Split(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos)
        return {url, "/"};
    return {url.substr(0, slash), url.substr(slash)};
}

std::string Normalise(std::string url)
{
    if (url.find("://") == std::string::npos)
        url = "http://" + url;
    if (Split(url).path == "/" && url.back() != '/')
        url += kDefaultPath;
    return url;
}

std::chrono::system_clock::time_point ToTimePoint(const OnvifDateTime& when)
{
    std::tm utc{};
    utc.tm_year = when.year - 1900;
    utc.tm_mon = when.month - 1;
    utc.tm_mday = when.day;
    utc.tm_hour = when.hour;
    utc.tm_min = when.minute;
    utc.tm_sec = when.second;
    // timegm reads the fields as UTC, whereas mktime would apply the local time zone.
    return std::chrono::system_clock::from_time_t(timegm(&utc));
}

// MTOM (XOP in multipart/related): the envelope first, the image as a
// binary part it points to.
constexpr const char* kMtomBoundary = "quellmark-firmware-9f1c2e";
constexpr const char* kMtomEnvelopeId = "envelope@quellmark";
constexpr const char* kMtomImageId = "firmware@quellmark";

// start names the envelope part by its Content-ID. start-info carries the SOAP action with its
// quotes escaped, because the whole value sits inside a quoted parameter.
std::string MtomContentType(const std::string& action)
{
    return std::string("multipart/related; type=\"application/xop+xml\"; start=\"<") + kMtomEnvelopeId +
           ">\"; start-info=\"application/soap+xml; action=\\\"" + action + "\\\"\"; boundary=\"" + kMtomBoundary +
           "\"";
}

// Parts are separated by -- plus the boundary, and the body is closed by the boundary followed by
// --. The envelope's Content-ID matches start in MtomContentType, and the image's Content-ID
// matches the cid: reference that UpgradeSystemFirmware writes. The extra 512 bytes reserved cover
// the part headers.
std::string MtomBody(const std::string& envelope, std::string_view image)
{
    const std::string boundary = std::string("--") + kMtomBoundary;
    std::string body;
    body.reserve(envelope.size() + image.size() + 512);
    body += boundary +
            "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"application/soap+xml\"\r\n"
            "Content-Transfer-Encoding: 8bit\r\nContent-ID: <" +
            std::string(kMtomEnvelopeId) + ">\r\n\r\n" + envelope + "\r\n";
    body += boundary +
            "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n"
            "Content-ID: <" +
            std::string(kMtomImageId) + ">\r\n\r\n";
    body.append(image);
    body += "\r\n" + boundary + "--\r\n";
    return body;
}

void Wipe(std::string* secret)
{
    // OPENSSL_cleanse overwrites the bytes in a way the compiler does not drop as a dead store;
    // clear then empties the string.
    OPENSSL_cleanse(secret->data(), secret->size());
    secret->clear();
}

template <typename T, typename ReadFn> OnvifDevice::Reader Into(T* out, ReadFn read)
{
    // The reply is parsed into a fresh value and moved to *out only when read succeeds, so a
    // failed parse leaves the caller's value untouched. For vectors, a success replaces the whole
    // content.
    return [out, read](pugi::xml_node response) {
        T value{};
        if (!read(response, &value))
            return false;
        *out = std::move(value);
        return true;
    };
}

OnvifDevice::Reader Empty(const OnvifRequest& request)
{
    // Checks only that the reply element is the one the request expects. It holds the request by
    // reference, so the request must outlive the call; each caller keeps it alive across its
    // synchronous Call.
    return [&request](pugi::xml_node response) { return request.IsResponse(response); };
}

} // namespace

OnvifDevice::OnvifDevice(std::string deviceUrl, std::string username, std::string password)
    : m_deviceUrl(Normalise(std::move(deviceUrl))), m_username(std::move(username)), m_password(std::move(password))
{
}

OnvifDevice::~OnvifDevice()
{
    Wipe(&m_password);
}

void OnvifDevice::SetTimeouts(long connectMs, long requestMs)
{
    m_http.SetTimeouts(connectMs, requestMs);
}

std::string OnvifDevice::Rewrite(const std::string& reportedUrl) const
{
    return Split(m_deviceUrl).origin + Split(reportedUrl).path;
}

OnvifStatus OnvifDevice::Connect()
{
    // The order matters: signed requests need the clock offset, and media and imaging calls need
    // the service addresses. The first failure ends Connect.
    if (OnvifStatus clock = ResyncClock(); !clock.Ok())
        return clock;
    if (OnvifStatus services = ReadServices(); !services.Ok())
        return services;
    return GetDeviceInformation(&m_information);
}

OnvifStatus OnvifDevice::ResyncClock()
{
    const auto request = OnvifDeviceMessages::GetSystemDateAndTime();
    OnvifSystemDateTime time;
    const auto asked = std::chrono::system_clock::now();
    // preAuth sends the clock request unsigned, since a token dated by an unsynchronised clock
    // could be refused.
    OnvifStatus status = Exchange(*request, true, Into(&time, OnvifDeviceMessages::ReadSystemDateAndTime));
    if (!status.Ok())
        return status;
    // UTC is preferred, and local time is only a fallback. When neither is given, the offset from
    // any earlier sync stays in place.
    const auto deviceNow = time.utc ? time.utc : time.local;
    if (!deviceNow)
        return {}; // a device without a clock: sign with ours
    // The device's time is taken to belong to the middle of the round trip. Example: asked at
    // 10:00:00.000 and answered at 10:00:00.400 with a device time of 10:00:05 gives ours as
    // 10:00:00.200 and an offset of +4800 ms.
    const auto ours = asked + (std::chrono::system_clock::now() - asked) / 2;
    m_clockOffset = std::chrono::duration_cast<std::chrono::milliseconds>(ToTimePoint(*deviceNow) - ours);
    return {};
}

OnvifStatus OnvifDevice::ReadServices()
{
    const auto services = OnvifDeviceMessages::GetServices();
    std::vector<OnvifServiceAddress> found;
    OnvifStatus status = Call(*services, Into(&found, OnvifDeviceMessages::ReadServices));
    // Any other GetServices failure falls back to GetCapabilities. A wrong login, an unreachable
    // device or a timeout would fail the same way there, so those are returned at once.
    if (!status.Ok() && status.error != OnvifError::WrongLogin && status.error != OnvifError::Unreachable &&
        status.error != OnvifError::TimedOut) {
        const auto capabilities = OnvifDeviceMessages::GetCapabilities();
        status = Call(*capabilities, Into(&found, OnvifDeviceMessages::ReadCapabilities));
    }
    if (!status.Ok())
        return status;
    // Only a successful read replaces the list. Each address is rewritten before it is stored, and
    // one outside the three known namespaces is kept only in m_services.
    m_services.clear();
    for (OnvifServiceAddress service : found) {
        service.xaddr = Rewrite(service.xaddr);
        if (service.ns == OnvifNs::kMedia)
            m_mediaUrl = service.xaddr;
        else if (service.ns == OnvifNs::kMedia2)
            m_media2Url = service.xaddr;
        else if (service.ns == OnvifNs::kImaging)
            m_imagingUrl = service.xaddr;
        m_services.push_back(service);
    }
    return {};
}

OnvifDevice::Media OnvifDevice::MediaService() const
{
    // Media2 wins when both are offered.
    if (!m_media2Url.empty())
        return Media::Media2;
    return m_mediaUrl.empty() ? Media::None : Media::Media1;
}

OnvifService OnvifDevice::MediaKind() const
{
    // Media::None also maps to Media, whose empty address then makes Exchange fail with
    // NotSupported.
    return MediaService() == Media::Media2 ? OnvifService::Media2 : OnvifService::Media;
}

std::string OnvifDevice::ServiceUrl(OnvifService service) const
{
    switch (service) {
    case OnvifService::Device:
        return m_deviceUrl;
    case OnvifService::Media:
        return m_mediaUrl;
    case OnvifService::Media2:
        return m_media2Url;
    case OnvifService::Imaging:
        return m_imagingUrl;
    }
    return {};
}

std::vector<std::string> OnvifDevice::DigestHeader(const std::string& url)
{
    // No Authorization header is sent until a challenge has been accepted. After that, every
    // request carries one up front, with the URL's path and query as the digest URI and a new
    // nonce count.
    if (!m_digest.HasChallenge())
        return {};
    return {"Authorization: " + m_digest.Authorization("POST", Split(url).path, m_username, m_password)};
}

OnvifStatus OnvifDevice::Call(const OnvifRequest& request, const Reader& read)
{
    return Exchange(request, false, read);
}

// One request with the login rules of the header: WS-Security unless this
// is the pre-login clock request, digest when the device challenged, one
// retry after a fresh challenge and one after reading the clock again.
OnvifStatus OnvifDevice::Exchange(const OnvifRequest& request, bool preAuth, const Reader& read,
                                  const std::string_view* attachment, const HttpClient::Progress& progress)
{
    const std::string url = ServiceUrl(request.Service());
    if (url.empty())
        return OnvifStatus::Fail(OnvifError::NotSupported, "the device offers no such service");
    // Plain SOAP names the action in the content type; with an attachment, the MTOM type carries
    // it in start-info instead.
    const std::string contentType = attachment
                                        ? MtomContentType(request.Action())
                                        : "application/soap+xml; charset=utf-8; action=\"" + request.Action() + "\"";
    // Signing needs a user name, so an empty one sends every request unsigned.
    bool sign = !preAuth && !m_username.empty();
    bool challengeAnswered = false;
    bool staleAnswered = false; // once: a device that calls every nonce stale must not keep us here
    bool clockRetried = false;
    // Each pass rebuilds the envelope. A retry therefore gets a new token dated with the current
    // offset and, for uploads, a whole new MTOM body.
    while (true) {
        std::string envelope;
        if (sign) {
            const WsUsernameToken token =
                WsUsernameToken::Make(m_username, m_password, std::chrono::system_clock::now() + m_clockOffset);
            envelope = request.Envelope(&token);
        } else {
            envelope = request.Envelope(nullptr);
        }
        if (attachment)
            envelope = MtomBody(envelope, *attachment);
        const HttpResponse response = m_http.Post(url, envelope, contentType, DigestHeader(url), progress);
        if (!response.transport.Ok())
            return response.transport;
        // A 401 is answered with digest when no challenge has been answered yet in this call. It
        // is answered once more when a challenge is already held and the device marks the new one
        // stale. Because staleAnswered takes challengeAnswered's earlier value, the first
        // acceptance never uses up the stale retry, so 401s cause at most two retries.
        if (response.status == 401) {
            const auto challenges = HttpDigestAuth::ParseChallenges(response.wwwAuthenticate);
            const bool stale = m_digest.HasChallenge() && !staleAnswered &&
                               std::any_of(challenges.begin(), challenges.end(),
                                           [](const HttpChallenge& challenge) { return challenge.stale; });
            if ((!challengeAnswered || stale) && m_digest.Accept(challenges)) {
                staleAnswered |= challengeAnswered;
                challengeAnswered = true;
                continue;
            }
            // Basic is refused only when no digest challenge is held. With one held, a failing
            // digest counts as a wrong login.
            for (const HttpChallenge& challenge : challenges)
                if (challenge.scheme == "basic" && !m_digest.HasChallenge())
                    return OnvifStatus::Fail(
                        OnvifError::NotSupported,
                        "the device offers only Basic login, which would send the password readable");
            return OnvifStatus::Fail(OnvifError::WrongLogin);
        }
        const OnvifReply reply(response.body);
        // A SOAP not-authorized fault gets up to three remedies, each at most once: an unsigned
        // request is signed, an ordinary request resyncs the clock and retries, and the clock
        // request itself takes the offset from the HTTP Date header.
        if (reply.IsNotAuthorized()) {
            if (!sign && !m_username.empty()) { // a device that wants a login even for its clock
                sign = true;
                continue;
            }
            if (!clockRetried && !preAuth) {
                clockRetried = true;
                // ResyncClock re-enters Exchange with preAuth true, so the nested call has its own
                // retry flags.
                if (OnvifStatus clock = ResyncClock(); !clock.Ok())
                    return clock;
                continue;
            }
            // The clock request itself needs a login: the reply's Date header
            // is the only word of the device's time there is.
            if (!clockRetried && preAuth && response.date >= 0) {
                clockRetried = true;
                // This offset has one-second resolution and ignores the round trip, unlike
                // ResyncClock's midpoint estimate.
                m_clockOffset = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::from_time_t(static_cast<std::time_t>(response.date)) -
                    std::chrono::system_clock::now());
                continue;
            }
            return OnvifStatus::Fail(OnvifError::WrongLogin);
        }
        // An HTTP error whose body Ok() rejects is classed by status: 404 and 405 become
        // NotSupported, and any other code becomes NotUnderstood.
        if (!reply.Ok() && response.status >= 400)
            return OnvifStatus::Fail(response.status == 404 || response.status == 405 ? OnvifError::NotSupported
                                                                                      : OnvifError::NotUnderstood,
                                     "HTTP status " + std::to_string(response.status));
        // SOAP faults come through Status() as their own errors.
        if (OnvifStatus status = reply.Status(); !status.Ok())
            return status;
        // The error names the local name of the element that was actually received.
        if (!read(reply.Content()))
            return OnvifStatus::Fail(OnvifError::NotUnderstood, "unexpected answer to " + request.Operation() + ": " +
                                                                    std::string(XmlReader::LocalName(reply.Content())));
        return {};
    }
}

HttpResponse OnvifDevice::PostWithLogin(const std::string& url, std::string_view body, const std::string& contentType,
                                        const HttpClient::Progress& progress)
{
    // A single POST outside the SOAP flow, sent with the current digest header. It is retried once
    // only when a 401 brings a challenge that Accept takes; transport failures and other statuses
    // are returned unchanged.
    HttpResponse response = m_http.Post(url, body, contentType, DigestHeader(url), progress);
    if (response.transport.Ok() && response.status == 401 &&
        m_digest.Accept(HttpDigestAuth::ParseChallenges(response.wwwAuthenticate)))
        response = m_http.Post(url, body, contentType, DigestHeader(url), progress);
    return response;
}

OnvifStatus OnvifDevice::GetSystemDateAndTime(OnvifSystemDateTime* out)
{
    const auto request = OnvifDeviceMessages::GetSystemDateAndTime();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadSystemDateAndTime));
}

OnvifStatus OnvifDevice::SetSystemDateAndTime(const OnvifSystemDateTime& value)
{
    const auto request = OnvifDeviceMessages::SetSystemDateAndTime(value);
    OnvifStatus status = Call(*request, Empty(*request));
    if (status.Ok())
        status = ResyncClock(); // our tokens must follow the device's new time
    return status;
}

OnvifStatus OnvifDevice::GetDeviceInformation(OnvifDeviceInformation* out)
{
    const auto request = OnvifDeviceMessages::GetDeviceInformation();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadDeviceInformation));
}

OnvifStatus OnvifDevice::GetScopes(std::vector<std::string>* out)
{
    const auto request = OnvifDeviceMessages::GetScopes();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadScopes));
}

OnvifStatus OnvifDevice::GetHostname(std::string* out)
{
    const auto request = OnvifDeviceMessages::GetHostname();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadHostname));
}

OnvifStatus OnvifDevice::GetNtp(OnvifNtp* out)
{
    const auto request = OnvifDeviceMessages::GetNtp();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadNtp));
}

OnvifStatus OnvifDevice::SetNtp(const OnvifNtp& value)
{
    const auto request = OnvifDeviceMessages::SetNtp(value);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetNetworkInterfaces(std::vector<OnvifNetworkInterface>* out)
{
    const auto request = OnvifDeviceMessages::GetNetworkInterfaces();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadNetworkInterfaces));
}

OnvifStatus OnvifDevice::SetNetworkInterfaces(const OnvifNetworkInterface& value, bool* rebootNeeded)
{
    const auto request = OnvifDeviceMessages::SetNetworkInterfaces(value);
    // The reply says whether the new settings need a reboot. *rebootNeeded is written only when
    // that reply parses.
    return Call(*request, Into(rebootNeeded, OnvifDeviceMessages::ReadRebootNeeded));
}

OnvifStatus OnvifDevice::GetDns(OnvifDns* out)
{
    const auto request = OnvifDeviceMessages::GetDns();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadDns));
}

OnvifStatus OnvifDevice::SetDns(const OnvifDns& value)
{
    const auto request = OnvifDeviceMessages::SetDns(value);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetNetworkDefaultGateway(std::vector<std::string>* out)
{
    const auto request = OnvifDeviceMessages::GetNetworkDefaultGateway();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadNetworkDefaultGateway));
}

OnvifStatus OnvifDevice::SetNetworkDefaultGateway(const std::vector<std::string>& gateways)
{
    const auto request = OnvifDeviceMessages::SetNetworkDefaultGateway(gateways);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetNetworkProtocols(std::vector<OnvifNetworkProtocol>* out)
{
    const auto request = OnvifDeviceMessages::GetNetworkProtocols();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadNetworkProtocols));
}

OnvifStatus OnvifDevice::SetNetworkProtocols(const std::vector<OnvifNetworkProtocol>& protocols)
{
    const auto request = OnvifDeviceMessages::SetNetworkProtocols(protocols);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetUsers(std::vector<OnvifUserAccount>* out)
{
    const auto request = OnvifDeviceMessages::GetUsers();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadUsers));
}

OnvifStatus OnvifDevice::SetUser(const std::string& username, const std::string& password, const std::string& level)
{
    const auto request = OnvifDeviceMessages::SetUser(username, password, level);
    const OnvifStatus status = Call(*request, Empty(*request));
    // When the changed account is our own, the stored password follows, so later tokens and digest
    // answers use the new one. The name must match exactly, including case.
    if (status.Ok() && username == m_username) {
        Wipe(&m_password);
        m_password = password;
    }
    return status;
}

OnvifStatus OnvifDevice::SystemReboot()
{
    const auto request = OnvifDeviceMessages::SystemReboot();
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::StartFirmwareUpgrade(OnvifFirmwareUpgrade* out)
{
    const auto request = OnvifDeviceMessages::StartFirmwareUpgrade();
    return Call(*request, Into(out, OnvifDeviceMessages::ReadStartFirmwareUpgrade));
}

OnvifStatus OnvifDevice::UpgradeSystemFirmware(std::string_view image, const HttpClient::Progress& progress)
{
    // The envelope refers to the image by cid: plus the same Content-ID that MtomBody gives the
    // binary part.
    const auto request = OnvifDeviceMessages::UpgradeSystemFirmware(std::string("cid:") + kMtomImageId);
    // Passing the image to Exchange as an attachment makes this an MTOM upload. Progress starts
    // again from zero on every retry, since each Post resends the whole body.
    return Exchange(*request, false, Empty(*request), &image, progress);
}

OnvifStatus OnvifDevice::GetProfiles(std::vector<OnvifProfile>* out)
{
    // Media requests follow MediaKind, so the same call uses Media2 when the device offers it and
    // Media otherwise.
    const auto request = OnvifMediaMessages::GetProfiles(MediaKind());
    return Call(*request, Into(out, OnvifMediaMessages::ReadProfiles));
}

OnvifStatus OnvifDevice::GetVideoSources(std::vector<OnvifVideoSource>* out)
{
    // This call takes no media kind, so the service it goes to is the one its message helper
    // names.
    const auto request = OnvifMediaMessages::GetVideoSources();
    return Call(*request, Into(out, OnvifMediaMessages::ReadVideoSources));
}

OnvifStatus OnvifDevice::GetVideoEncoderConfigurations(std::vector<OnvifVideoEncoderConfiguration>* out)
{
    const auto request = OnvifMediaMessages::GetVideoEncoderConfigurations(MediaKind());
    return Call(*request, Into(out, OnvifMediaMessages::ReadVideoEncoderConfigurations));
}

OnvifStatus OnvifDevice::GetVideoEncoderConfigurationOptions(const std::string& configurationToken,
                                                             std::vector<OnvifEncoderOptions>* out)
{
    const auto request = OnvifMediaMessages::GetVideoEncoderConfigurationOptions(MediaKind(), configurationToken);
    return Call(*request, Into(out, OnvifMediaMessages::ReadVideoEncoderConfigurationOptions));
}

OnvifStatus OnvifDevice::SetVideoEncoderConfiguration(const OnvifVideoEncoderConfiguration& value)
{
    const auto request = OnvifMediaMessages::SetVideoEncoderConfiguration(MediaKind(), value);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetStreamUri(const std::string& profileToken, std::string* out)
{
    const auto request = OnvifMediaMessages::GetStreamUri(MediaKind(), profileToken);
    // The URI is stored as the device reports it and, unlike service addresses, is not rewritten
    // to the configured host.
    return Call(*request, Into(out, OnvifMediaMessages::ReadUri));
}

OnvifStatus OnvifDevice::GetSnapshotUri(const std::string& profileToken, std::string* out)
{
    const auto request = OnvifMediaMessages::GetSnapshotUri(MediaKind(), profileToken);
    return Call(*request, Into(out, OnvifMediaMessages::ReadUri));
}

OnvifStatus OnvifDevice::GetOsds(const std::string& configurationToken, std::vector<OnvifOsdConfig>* out)
{
    const auto request = OnvifMediaMessages::GetOsds(MediaKind(), configurationToken);
    return Call(*request, Into(out, OnvifMediaMessages::ReadOsds));
}

OnvifStatus OnvifDevice::GetOsdOptions(const std::string& configurationToken, OnvifOsdOptions* out)
{
    const auto request = OnvifMediaMessages::GetOsdOptions(MediaKind(), configurationToken);
    return Call(*request, Into(out, OnvifMediaMessages::ReadOsdOptions));
}

OnvifStatus OnvifDevice::SetOsd(const OnvifOsdConfig& value)
{
    const auto request = OnvifMediaMessages::SetOsd(MediaKind(), value);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::CreateOsd(const OnvifOsdConfig& value, std::string* token)
{
    const auto request = OnvifMediaMessages::CreateOsd(MediaKind(), value);
    // On success, *token holds the token the device gave the new OSD.
    return Call(*request, Into(token, OnvifMediaMessages::ReadCreatedOsd));
}

OnvifStatus OnvifDevice::DeleteOsd(const std::string& osdToken)
{
    const auto request = OnvifMediaMessages::DeleteOsd(MediaKind(), osdToken);
    return Call(*request, Empty(*request));
}

OnvifStatus OnvifDevice::GetImagingSettings(const std::string& videoSourceToken, OnvifImagingSettings* out)
{
    // Imaging calls need the imaging address from ReadServices; without it they end in
    // NotSupported.
    const auto request = OnvifImagingMessages::GetImagingSettings(videoSourceToken);
    return Call(*request, Into(out, OnvifImagingMessages::ReadImagingSettings));
}

OnvifStatus OnvifDevice::GetImagingOptions(const std::string& videoSourceToken, OnvifImagingOptions* out)
{
    const auto request = OnvifImagingMessages::GetOptions(videoSourceToken);
    return Call(*request, Into(out, OnvifImagingMessages::ReadOptions));
}

OnvifStatus OnvifDevice::SetImagingSettings(const std::string& videoSourceToken, const OnvifImagingSettings& value)
{
    const auto request = OnvifImagingMessages::SetImagingSettings(videoSourceToken, value);
    return Call(*request, Empty(*request));
}
