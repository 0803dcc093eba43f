#pragma once

#include "onvif/HttpClient.h"
#include "onvif/HttpDigestAuth.h"
#include "onvif/OnvifError.h"
#include "onvif/OnvifTypes.h"
#include "onvif/OnvifRequest.h"

#include <pugixml.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// One ONVIF device, logged in with one user: the client side of the
// standard SOAP 1.2 over HTTP.
//
// Threading: every call blocks until the device answered or the timeout
// passed (never call on the GUI thread). One object is used by one thread
// at a time; different objects may be used from different threads at once
// (one object per device; they share nothing).
//
// Errors: every call returns an OnvifStatus (OnvifError.h): unreachable,
// timed out, wrong user name or password, not supported by this device,
// device refused the value (with the device's reason text), reply not
// understood. Out-parameters are written only when the call succeeds.
//
// Login: Connect() first asks the device's clock without credentials
// (GetSystemDateAndTime) and keeps its offset from ours; every later
// request carries a WS-Security UsernameToken (PasswordDigest) signed with
// the device's time. A 401 with a Digest challenge (MD5 or SHA-256) is
// answered with HTTP digest on top, and the device's challenge is kept so
// later requests do not need the extra round trip. A NotAuthorized fault
// makes the client read the device's clock again and retry once (a device
// that wants a login even to tell its time: from the reply's HTTP Date
// header). A Basic
// challenge is never answered: it would send the password readable.
// The password lives only in this object (wiped when it goes) and in the
// digests computed from it; it is never logged nor put into a reply.
//
// Services: GetServices (GetCapabilities when the device lacks it) tells
// the services' addresses; their host and port are replaced by the ones
// this object reached the device on (NAT, port forwarding, devices that
// report a wrong address). Media2 is used when the device offers it (it
// knows H.265), media1 otherwise.
class OnvifDevice {
public:
    enum class Media { None, Media1, Media2 };

    // `deviceUrl`: the device service address ("http://10.0.0.5/onvif/device_service"),
    // or only "host[:port]" for the usual path.
    OnvifDevice(std::string deviceUrl, std::string username, std::string password);
    ~OnvifDevice();
    OnvifDevice(const OnvifDevice&) = delete;
    OnvifDevice& operator=(const OnvifDevice&) = delete;

    // Connect and request timeouts in milliseconds (defaults 5000 and 15000).
    void SetTimeouts(long connectMs, long requestMs);

    // Reads the clock, the services and the device information (which
    // proves the login). Must succeed before the other calls.
    OnvifStatus Connect();

    // What Connect learnt.
    const std::string& DeviceUrl() const { return m_deviceUrl; }
    std::chrono::milliseconds ClockOffset() const { return m_clockOffset; }
    bool UsesDigest() const { return m_digest.HasChallenge(); }
    Media MediaService() const;
    bool HasImaging() const { return !m_imagingUrl.empty(); }
    const std::vector<OnvifServiceAddress>& Services() const { return m_services; }
    const OnvifDeviceInformation& Information() const { return m_information; }

    // Device service.
    OnvifStatus GetSystemDateAndTime(OnvifSystemDateTime* out);
    OnvifStatus SetSystemDateAndTime(const OnvifSystemDateTime& value);
    OnvifStatus GetDeviceInformation(OnvifDeviceInformation* out);
    OnvifStatus GetScopes(std::vector<std::string>* out);
    OnvifStatus GetHostname(std::string* out);
    OnvifStatus GetNtp(OnvifNtp* out);
    OnvifStatus SetNtp(const OnvifNtp& value);
    OnvifStatus GetNetworkInterfaces(std::vector<OnvifNetworkInterface>* out);
    // *rebootNeeded: the device applies the change only after SystemReboot.
    OnvifStatus SetNetworkInterfaces(const OnvifNetworkInterface& value, bool* rebootNeeded);
    OnvifStatus GetDns(OnvifDns* out);
    OnvifStatus SetDns(const OnvifDns& value);
    OnvifStatus GetNetworkDefaultGateway(std::vector<std::string>* out);
    OnvifStatus SetNetworkDefaultGateway(const std::vector<std::string>& gateways);
    OnvifStatus GetNetworkProtocols(std::vector<OnvifNetworkProtocol>* out);
    OnvifStatus SetNetworkProtocols(const std::vector<OnvifNetworkProtocol>& protocols);
    OnvifStatus GetUsers(std::vector<OnvifUserAccount>* out);
    // Changes a user's password (and level). When it is this object's own
    // user, later calls use the new password.
    OnvifStatus SetUser(const std::string& username, const std::string& password, const std::string& level);
    OnvifStatus SystemReboot();

    // Media service (media2 when offered, else media1).
    OnvifStatus GetProfiles(std::vector<OnvifProfile>* out);
    OnvifStatus GetVideoSources(std::vector<OnvifVideoSource>* out); // media1
    OnvifStatus GetVideoEncoderConfigurations(std::vector<OnvifVideoEncoderConfiguration>* out);
    OnvifStatus GetVideoEncoderConfigurationOptions(const std::string& configurationToken,
                                                    std::vector<OnvifEncoderOptions>* out);
    OnvifStatus SetVideoEncoderConfiguration(const OnvifVideoEncoderConfiguration& value);
    // RTSP address of a profile, as the device gives it (no credentials in it).
    OnvifStatus GetStreamUri(const std::string& profileToken, std::string* out);
    OnvifStatus GetSnapshotUri(const std::string& profileToken, std::string* out);
    OnvifStatus GetOsds(const std::string& configurationToken, std::vector<OnvifOsdConfig>* out);
    OnvifStatus GetOsdOptions(const std::string& configurationToken, OnvifOsdOptions* out);
    OnvifStatus SetOsd(const OnvifOsdConfig& value);
    OnvifStatus CreateOsd(const OnvifOsdConfig& value, std::string* token);
    OnvifStatus DeleteOsd(const std::string& osdToken);

    // Imaging service, per video source token.
    OnvifStatus GetImagingSettings(const std::string& videoSourceToken, OnvifImagingSettings* out);
    OnvifStatus GetImagingOptions(const std::string& videoSourceToken, OnvifImagingOptions* out);
    OnvifStatus SetImagingSettings(const std::string& videoSourceToken, const OnvifImagingSettings& value);

    // Firmware (used by OnvifFirmware): StartFirmwareUpgrade, and the HTTP
    // POST of bytes to a device address with this object's login.
    OnvifStatus StartFirmwareUpgrade(OnvifFirmwareUpgrade* out);
    // The older way: the image inside the SOAP request as an MTOM attachment.
    OnvifStatus UpgradeSystemFirmware(std::string_view image, const HttpClient::Progress& progress);
    HttpResponse PostWithLogin(const std::string& url, std::string_view body, const std::string& contentType,
                               const HttpClient::Progress& progress = {});
    // A device address with its host and port replaced by the ones we reached the device on.
    std::string Rewrite(const std::string& reportedUrl) const;

    // Reads and returns the reply's first Body element through `read`; the
    // generic path every typed call takes.
    using Reader = std::function<bool(pugi::xml_node)>;
    OnvifStatus Call(const OnvifRequest& request, const Reader& read);

private:
    OnvifStatus Exchange(const OnvifRequest& request, bool preAuth, const Reader& read,
                         const std::string_view* attachment = nullptr, const HttpClient::Progress& progress = {});
    OnvifStatus ResyncClock();
    OnvifStatus ReadServices();
    std::string ServiceUrl(OnvifService service) const;
    OnvifService MediaKind() const;
    std::vector<std::string> DigestHeader(const std::string& url);

    std::string m_deviceUrl;
    std::string m_username;
    std::string m_password;
    HttpClient m_http;
    HttpDigestAuth m_digest;
    std::chrono::milliseconds m_clockOffset{0};
    std::vector<OnvifServiceAddress> m_services;
    std::string m_mediaUrl, m_media2Url, m_imagingUrl;
    OnvifDeviceInformation m_information;
};
