/*
 * Handles the Device service operations of a simulated ONVIF camera: each operation name maps to a
 * handler that reads the SOAP body, checks it, works on the per-request context and returns the
 * response element as XML text. Bad input throws an OnvifFault. Setters check all input before
 * writing, and those that change the kept state set stateChanged. Reboots and address moves are
 * only recorded in context.effect. Handle looks the operation up and gives no value for names it
 * does not know; IsPreAuth names the six operations treated as pre-authentication.
 */
#include "sim/onvif/OnvifDeviceService.h"

#include "net/XmlEscape.h"

#include "net/NetAddress.h"
#include "sim/onvif/SoapReply.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>

namespace {

using Handler = std::function<std::string(OnvifContext&, const SoapRequest&, int rebootMs)>;

// The service namespaces GetServices lists alongside the device's own.
constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kMedia2 = "http://www.onvif.org/ver20/media/wsdl";
constexpr const char* kImaging = "http://www.onvif.org/ver20/imaging/wsdl";

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// Formats the seconds as an ONVIF Time and Date pair broken down in UTC. Numbers are unpadded, and
// the month and year are converted from struct tm's zero-based month and years since 1900.
std::string DateTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return "<tt:Time><tt:Hour>" + std::to_string(tm.tm_hour) + "</tt:Hour><tt:Minute>" + std::to_string(tm.tm_min) +
           "</tt:Minute><tt:Second>" + std::to_string(tm.tm_sec) + "</tt:Second></tt:Time><tt:Date><tt:Year>" +
           std::to_string(tm.tm_year + 1900) + "</tt:Year><tt:Month>" + std::to_string(tm.tm_mon + 1) +
           "</tt:Month><tt:Day>" + std::to_string(tm.tm_mday) + "</tt:Day></tt:Date>";
}

// Counts the leading one bits of the parsed mask and stops at the first zero, so 0xFFFFFF00 gives
// 24, and a mask with ones after a gap counts only those before it.
int PrefixLength(const std::string& mask)
{
    std::uint32_t bits = 0;
    NetAddress::Parse(mask, &bits);
    int length = 0;
    for (; length < 32 && (bits & (0x80000000u >> length)); ++length) {
    }
    return length;
}

// Always throws a sender fault with subcode ter:InvalidArgVal and detail ter:InvalidArgs; it never
// returns.
std::string Invalid(const std::string& reason)
{
    throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidArgs", reason);
}

// The capability attributes that GetServices and GetServiceCapabilities share.
std::string DeviceCapabilities()
{
    return "<tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\" IPVersion6=\"false\" DynDNS=\"false\""
           " NTP=\"1\"/>"
           "<tds:Security UsernameToken=\"true\" HttpDigest=\"true\" MaxUsers=\"32\"/>"
           "<tds:System DiscoveryResolve=\"false\" DiscoveryBye=\"false\" RemoteDiscovery=\"false\""
           " SystemBackup=\"false\" SystemLogging=\"false\" FirmwareUpgrade=\"true\" HttpFirmwareUpgrade=\"true\"/>";
}

// Profile and streaming capability elements for Media or Media2, named under the given prefix:
// RTSP over TCP, no multicast.
std::string MediaCapabilities(const char* prefix)
{
    const std::string p = prefix;
    return "<" + p + ":ProfileCapabilities MaximumNumberOfProfiles=\"32\"/><" + p +
           ":StreamingCapabilities RTPMulticast=\"false\" RTP_RTSP_TCP=\"true\"/>";
}

// Builds one tds:Service entry. The Capabilities element is added only when include is set, and
// the version is always major.0.
std::string Service(const std::string& ns, const std::string& xaddr, const std::string& capabilities, int major,
                    bool include)
{
    return "<tds:Service><tds:Namespace>" + ns + "</tds:Namespace><tds:XAddr>" + XmlEscape(xaddr) + "</tds:XAddr>" +
           (include ? "<tds:Capabilities>" + capabilities + "</tds:Capabilities>" : "") + "<tds:Version><tt:Major>" +
           std::to_string(major) +
           "</tt:Major><tt:Minor>0</tt:Minor></tds:Version>"
           "</tds:Service>";
}

std::string GetServices(OnvifContext& c, const SoapRequest& r, int)
{
    // Only the exact text "true" asks for capabilities; a missing element or "1" leaves them out.
    const bool include = SoapRequest::Text(r.Body(), "IncludeCapability") == "true";
    const std::string root = c.ServiceRoot();
    std::string body = "<tds:GetServicesResponse>" +
                       Service(OnvifDeviceService::kNamespace, root + "/onvif/device_service",
                               "<tds:Capabilities>" + DeviceCapabilities() + "</tds:Capabilities>", 2, include);
    // With the media2Only quirk the Media service is not listed; Media2 and Imaging always are.
    if (!c.config.media2Only) {
        body += Service(kMedia, root + "/onvif/media_service",
                        "<trt:Capabilities SnapshotUri=\"false\" OSD=\"true\">" + MediaCapabilities("trt") +
                            "</trt:Capabilities>",
                        2, include);
    }
    body += Service(kMedia2, root + "/onvif/media2_service",
                    "<tr2:Capabilities SnapshotUri=\"false\" OSD=\"true\">" + MediaCapabilities("tr2") +
                        "</tr2:Capabilities>",
                    2, include);
    body += Service(kImaging, root + "/onvif/imaging_service", "<timg:Capabilities/>", 2, include);
    return body + "</tds:GetServicesResponse>";
}

// Ignores any requested category. It always lists Device and Imaging, and adds Media unless
// media2Only is set.
std::string GetCapabilities(OnvifContext& c, const SoapRequest&, int)
{
    const std::string root = c.ServiceRoot();
    std::string body = "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + root +
                       "/onvif/device_service</tt:XAddr></tt:Device><tt:Imaging><tt:XAddr>" + root +
                       "/onvif/imaging_service</tt:XAddr></tt:Imaging>";
    if (!c.config.media2Only) {
        body += "<tt:Media><tt:XAddr>" + root +
                "/onvif/media_service</tt:XAddr><tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast>"
                "<tt:RTP_TCP>true</tt:RTP_TCP><tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities>"
                "</tt:Media>";
    }
    return body + "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

std::string GetSystemDateAndTime(OnvifContext& c, const SoapRequest&, int)
{
    // Local time is the camera clock plus what ZoneOffset gives for the zone, so an offset of 3600
    // puts LocalDateTime an hour past UTCDateTime; both go through the same UTC breakdown.
    const std::int64_t local = c.now + OnvifState::ZoneOffset(c.state.timeZone);
    return std::string("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>") +
           (c.state.ntp ? "NTP" : "Manual") + "</tt:DateTimeType><tt:DaylightSavings>" + Bool(c.state.daylightSavings) +
           "</tt:DaylightSavings><tt:TimeZone><tt:TZ>" + XmlEscape(c.state.timeZone) +
           "</tt:TZ></tt:TimeZone><tt:UTCDateTime>" + DateTime(c.now) + "</tt:UTCDateTime><tt:LocalDateTime>" +
           DateTime(local) + "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
}

std::string SetSystemDateAndTime(OnvifContext& c, const SoapRequest& r, int)
{
    // Every check runs before any state field is written, so a fault leaves the clock offset, zone
    // and flags as they were.
    const pugi::xml_node body = r.Body();
    const std::string type = SoapRequest::Text(body, "DateTimeType");
    if (type != "NTP" && type != "Manual")
        Invalid("DateTimeType must be NTP or Manual");
    const std::string zone = SoapRequest::Text(body, "TimeZone/TZ");
    if (zone.size() > 64)
        Invalid("time zone too long");
    // A Manual request without UTCDateTime keeps the current clock and only changes the flags and
    // zone.
    if (type == "Manual") {
        const pugi::xml_node utc = SoapRequest::Child(body, "UTCDateTime");
        if (utc) {
            std::tm tm{};
            tm.tm_year = std::atoi(SoapRequest::Text(utc, "Date/Year").c_str()) - 1900;
            tm.tm_mon = std::atoi(SoapRequest::Text(utc, "Date/Month").c_str()) - 1;
            tm.tm_mday = std::atoi(SoapRequest::Text(utc, "Date/Day").c_str());
            tm.tm_hour = std::atoi(SoapRequest::Text(utc, "Time/Hour").c_str());
            tm.tm_min = std::atoi(SoapRequest::Text(utc, "Time/Minute").c_str());
            tm.tm_sec = std::atoi(SoapRequest::Text(utc, "Time/Second").c_str());
            // Years 1970 through 3000 are accepted, and a seconds value of 60 for a leap second.
            if (tm.tm_year < 70 || tm.tm_year > 1100 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
                tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60 || tm.tm_hour < 0 ||
                tm.tm_min < 0 || tm.tm_sec < 0)
                throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidDateTime", "invalid date or time");
            // Shifts the offset by the gap between the requested time and the current clock: with
            // now at 1000 and a requested 1600, the offset grows by 600.
            c.state.manualOffset += static_cast<std::int64_t>(timegm(&tm)) - c.now;
        }
    }
    // The NTP and daylight-saving flags are always overwritten, while an empty zone keeps the
    // previous one.
    c.state.ntp = type == "NTP";
    c.state.daylightSavings = SoapRequest::Text(body, "DaylightSavings") == "true";
    if (!zone.empty())
        c.state.timeZone = zone;
    c.stateChanged = true;
    return "<tds:SetSystemDateAndTimeResponse/>";
}

std::string GetNTP(OnvifContext& c, const SoapRequest&, int)
{
    std::string servers;
    for (const std::string& server : c.state.ntpServers) {
        std::uint32_t address = 0;
        // A server text that parses as an IPv4 address is reported as one; any other text is
        // reported as a DNS name.
        servers += NetAddress::Parse(server, &address) ? "<tt:NTPManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" +
                                                             server + "</tt:IPv4Address></tt:NTPManual>"
                                                       : "<tt:NTPManual><tt:Type>DNS</tt:Type><tt:DNSname>" +
                                                             XmlEscape(server) + "</tt:DNSname></tt:NTPManual>";
    }
    return "<tds:GetNTPResponse><tds:NTPInformation><tt:FromDHCP>" + Bool(c.state.ntpFromDhcp) + "</tt:FromDHCP>" +
           servers + "</tds:NTPInformation></tds:GetNTPResponse>";
}

std::string SetNTP(OnvifContext& c, const SoapRequest& r, int)
{
    std::vector<std::string> servers;
    // Collects the NTPManual children in order, taking the IPv4 address before the DNS name; other
    // children are ignored.
    for (pugi::xml_node n = r.Body().first_child(); n; n = n.next_sibling()) {
        if (SoapRequest::LocalName(n.name()) != "NTPManual")
            continue;
        std::string server = SoapRequest::Text(n, "IPv4Address");
        if (server.empty())
            server = SoapRequest::Text(n, "DNSname");
        // The count check comes before the push, so a fifth server fails the whole request and no
        // list is stored.
        if (server.empty() || server.size() > 253 || servers.size() >= 4)
            Invalid("an NTP server needs an IPv4 address or a DNS name; at most 4");
        servers.push_back(server);
    }
    c.state.ntpFromDhcp = SoapRequest::Text(r.Body(), "FromDHCP") == "true";
    // The new list replaces the old one whole, so a request without NTPManual entries clears it.
    c.state.ntpServers = servers;
    c.stateChanged = true;
    return "<tds:SetNTPResponse/>";
}

std::string GetDeviceInformation(OnvifContext& c, const SoapRequest&, int)
{
    // The firmware version comes from the state rather than the fixed device facts.
    return "<tds:GetDeviceInformationResponse><tds:Manufacturer>" + XmlEscape(c.info.manufacturer) +
           "</tds:Manufacturer><tds:Model>" + XmlEscape(c.info.model) + "</tds:Model><tds:FirmwareVersion>" +
           XmlEscape(c.state.firmware) + "</tds:FirmwareVersion><tds:SerialNumber>" + XmlEscape(c.info.serial) +
           "</tds:SerialNumber><tds:HardwareId>" + XmlEscape(c.info.hardwareId) +
           "</tds:HardwareId></tds:GetDeviceInformationResponse>";
}

std::string GetHostname(OnvifContext& c, const SoapRequest&, int)
{
    return "<tds:GetHostnameResponse><tds:HostnameInformation><tt:FromDHCP>false</tt:FromDHCP><tt:Name>" +
           XmlEscape(c.state.hostname) + "</tt:Name></tds:HostnameInformation></tds:GetHostnameResponse>";
}

std::string SetHostname(OnvifContext& c, const SoapRequest& r, int)
{
    const std::string name = SoapRequest::Text(r.Body(), "Name");
    // Accepts 1 to 63 characters drawn from letters, digits, hyphen and dot.
    if (name.empty() || name.size() > 63 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") != std::string::npos)
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidHostname", "invalid host name");
    c.state.hostname = name;
    c.stateChanged = true;
    return "<tds:SetHostnameResponse/>";
}

std::string GetScopes(OnvifContext& c, const SoapRequest&, int)
{
    std::string body = "<tds:GetScopesResponse>";
    // Four fixed scopes, the last two built from the hardware id and the model.
    for (const std::string& scope :
         {std::string("onvif://www.onvif.org/type/video_encoder"),
          std::string("onvif://www.onvif.org/Profile/Streaming"), "onvif://www.onvif.org/hardware/" + c.info.hardwareId,
          "onvif://www.onvif.org/name/" + c.info.model}) {
        body += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef><tt:ScopeItem>" + XmlEscape(scope) +
                "</tt:ScopeItem></tds:Scopes>";
    }
    return body + "</tds:GetScopesResponse>";
}

std::string GetNetworkInterfaces(OnvifContext& c, const SoapRequest&, int)
{
    // Reports the address and mask of the current network with DHCP off; the prefix comes from
    // PrefixLength.
    return "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"eth0\"><tt:Enabled>true</tt:Enabled>"
           "<tt:Info><tt:Name>eth0</tt:Name><tt:HwAddress>" +
           c.info.mac +
           "</tt:HwAddress><tt:MTU>1500</tt:MTU></tt:Info><tt:IPv4><tt:Enabled>true</tt:Enabled>"
           "<tt:Config><tt:Manual><tt:Address>" +
           c.net.ip + "</tt:Address><tt:PrefixLength>" + std::to_string(PrefixLength(c.net.mask)) +
           "</tt:PrefixLength></tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4>"
           "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>";
}

std::string GetNetworkProtocols(OnvifContext& c, const SoapRequest&, int)
{
    const auto protocol = [](const char* name, int port) {
        return std::string("<tds:NetworkProtocols><tt:Name>") + name +
               "</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>" + std::to_string(port) +
               "</tt:Port></tds:NetworkProtocols>";
    };
    // These are the ports in the kept state. SetNetworkProtocols writes them at once, although
    // they take effect only at the next start.
    return "<tds:GetNetworkProtocolsResponse>" + protocol("HTTP", c.state.httpPort) +
           protocol("RTSP", c.state.rtspPort) + "</tds:GetNetworkProtocolsResponse>";
}

std::string GetNetworkDefaultGateway(OnvifContext& c, const SoapRequest&, int)
{
    // With no gateway the NetworkGateway element is sent empty.
    return "<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway>" +
           (c.net.gateway.empty() ? std::string() : "<tt:IPv4Address>" + c.net.gateway + "</tt:IPv4Address>") +
           "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>";
}

std::string GetUsers(OnvifContext& c, const SoapRequest&, int)
{
    std::string body = "<tds:GetUsersResponse>";
    for (const OnvifUser& user : c.state.users) {
        // Only names and levels are listed; passwords are not part of this reply.
        body += "<tds:User><tt:Username>" + XmlEscape(user.name) + "</tt:Username><tt:UserLevel>" + user.level +
                "</tt:UserLevel></tds:User>";
    }
    return body + "</tds:GetUsersResponse>";
}

// Reads and checks one user element: a name of 1 to 32 characters with no colon, quote, backslash
// or whitespace, a password of at most 64 characters, and one of the three levels.
OnvifUser ReadUser(pugi::xml_node node)
{
    OnvifUser user{SoapRequest::Text(node, "Username"), SoapRequest::Text(node, "Password"),
                   SoapRequest::Text(node, "UserLevel")};
    if (user.name.empty() || user.name.size() > 32 || user.name.find_first_of(":\"\\ \t\r\n") != std::string::npos)
        throw OnvifFault(true, "ter:OperationProhibited", "ter:UsernameTooLong", "invalid user name");
    if (user.password.size() > 64)
        throw OnvifFault(true, "ter:OperationProhibited", "ter:PasswordTooLong", "password too long");
    if (user.level != "Administrator" && user.level != "Operator" && user.level != "User")
        Invalid("unknown user level");
    return user;
}

OnvifUser* FindUser(OnvifState& state, const std::string& name)
{
    for (OnvifUser& user : state.users) {
        if (user.name == name)
            return &user;
    }
    return nullptr;
}

std::string CreateUsers(OnvifContext& c, const SoapRequest& r, int)
{
    // Every user is checked before any is added, so one bad entry leaves the list unchanged.
    std::vector<OnvifUser> added;
    for (pugi::xml_node n = r.Body().first_child(); n; n = n.next_sibling()) {
        if (SoapRequest::LocalName(n.name()) != "User")
            continue;
        OnvifUser user = ReadUser(n);
        if (FindUser(c.state, user.name))
            throw OnvifFault(true, "ter:OperationProhibited", "ter:UsernameClash", "user exists");
        // Unlike SetUser, a new user must come with a password.
        if (user.password.empty())
            throw OnvifFault(true, "ter:OperationProhibited", "ter:PasswordTooWeak", "a password is needed");
        added.push_back(user);
    }
    // The limit applies to the total after the whole request, and going over it is a receiver
    // fault rather than a sender fault.
    if (c.state.users.size() + added.size() > OnvifState::kMaxUsers)
        throw OnvifFault(false, "ter:Action", "ter:TooManyUsers", "too many users");
    c.state.users.insert(c.state.users.end(), added.begin(), added.end());
    c.stateChanged = true;
    return "<tds:CreateUsersResponse/>";
}

std::string SetUser(OnvifContext& c, const SoapRequest& r, int)
{
    // Changes go to a copy, which replaces the list only after every entry is applied and an
    // administrator remains.
    std::vector<OnvifUser> next = c.state.users;
    for (pugi::xml_node n = r.Body().first_child(); n; n = n.next_sibling()) {
        if (SoapRequest::LocalName(n.name()) != "User")
            continue;
        const OnvifUser user = ReadUser(n);
        auto it = std::find_if(next.begin(), next.end(), [&](const OnvifUser& u) { return u.name == user.name; });
        if (it == next.end())
            Invalid("no such user");
        // An empty password keeps the old one; the level is always replaced.
        if (!user.password.empty())
            it->password = user.password;
        it->level = user.level;
    }
    if (std::none_of(next.begin(), next.end(), [](const OnvifUser& u) { return u.level == "Administrator"; }))
        throw OnvifFault(true, "ter:OperationProhibited", "ter:AnonymousNotAllowed", "the last administrator stays");
    c.state.users = next;
    c.stateChanged = true;
    return "<tds:SetUserResponse/>";
}

std::string DeleteUsers(OnvifContext& c, const SoapRequest& r, int)
{
    // Works on a copy, as SetUser does. A name that is not present fails the request, including a
    // name already removed earlier in the same request.
    std::vector<OnvifUser> next = c.state.users;
    for (pugi::xml_node n = r.Body().first_child(); n; n = n.next_sibling()) {
        if (SoapRequest::LocalName(n.name()) != "Username")
            continue;
        const std::string name = n.text().as_string();
        if (std::erase_if(next, [&](const OnvifUser& u) { return u.name == name; }) == 0)
            Invalid("no such user");
    }
    // Removing the last administrator is refused, and the stored list stays as it was.
    if (std::none_of(next.begin(), next.end(), [](const OnvifUser& u) { return u.level == "Administrator"; }))
        throw OnvifFault(true, "ter:OperationProhibited", "ter:FixedUser", "the last administrator stays");
    c.state.users = next;
    c.stateChanged = true;
    return "<tds:DeleteUsersResponse/>";
}

std::string SetNetworkInterfaces(OnvifContext& c, const SoapRequest& r, int)
{
    const pugi::xml_node ipv4 = SoapRequest::Child(SoapRequest::Child(r.Body(), "NetworkInterface"), "IPv4");
    if (SoapRequest::Text(r.Body(), "InterfaceToken") != "eth0")
        Invalid("unknown interface");
    if (SoapRequest::Text(ipv4, "DHCP") == "true")
        Invalid("this camera has no DHCP client");
    const std::string ip = SoapRequest::Text(ipv4, "Manual/Address");
    const std::string prefixText = SoapRequest::Text(ipv4, "Manual/PrefixLength");
    std::uint32_t address = 0;
    // Without a prefix the length of the current mask is kept; the prefix must lie in 1 to 30.
    const int prefix = prefixText.empty() ? PrefixLength(c.net.mask) : std::atoi(prefixText.c_str());
    if (!ip.empty() && (!NetAddress::Parse(ip, &address) || prefix < 1 || prefix > 30))
        Invalid("invalid IPv4 address or prefix length");
    // An empty address changes nothing, and the reply still reports success.
    if (!ip.empty()) {
        // The prefix becomes a mask of that many leading ones, so 24 gives 0xFFFFFF00.
        const std::string mask = NetAddress::Format(prefix == 0 ? 0 : ~0u << (32 - prefix));
        // The reply leaves from the old address; the device then moves.
        c.effect = OnvifContext::Effect::Move;
        // Only the context's copy of the network changes and stateChanged stays unset; the Move
        // effect carries the new address.
        c.net.ip = ip;
        c.net.mask = mask;
    }
    return "<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>false</tds:RebootNeeded>"
           "</tds:SetNetworkInterfacesResponse>";
}

std::string SetNetworkProtocols(OnvifContext& c, const SoapRequest& r, int)
{
    // Starts from the current ports, so a request naming only one protocol keeps the other; a
    // protocol listed twice takes its last port.
    int http = c.state.httpPort;
    int rtsp = c.state.rtspPort;
    for (pugi::xml_node n = r.Body().first_child(); n; n = n.next_sibling()) {
        if (SoapRequest::LocalName(n.name()) != "NetworkProtocols")
            continue;
        const std::string name = SoapRequest::Text(n, "Name");
        const int port = std::atoi(SoapRequest::Text(n, "Port").c_str());
        if (port < 1 || port > 65535 || (name != "HTTP" && name != "RTSP"))
            throw OnvifFault(true, "ter:InvalidArgVal", "ter:ServiceNotSupported", "unsupported protocol or port");
        (name == "HTTP" ? http : rtsp) = port;
    }
    // The check runs on the combined result, so swapping the two ports in one request is allowed.
    if (http == rtsp)
        Invalid("HTTP and RTSP need ports of their own");
    // Taken at the next start, as the camera's web server and RTSP server
    // listen on them from the start.
    c.state.httpPort = http;
    c.state.rtspPort = rtsp;
    c.stateChanged = true;
    return "<tds:SetNetworkProtocolsResponse/>";
}

std::string SystemReboot(OnvifContext& c, const SoapRequest&, int)
{
    // Only records the effect; the restart happens after the reply has left.
    c.effect = OnvifContext::Effect::Reboot;
    return "<tds:SystemRebootResponse><tds:Message>Rebooting</tds:Message></tds:SystemRebootResponse>";
}

std::string StartFirmwareUpgrade(OnvifContext& c, const SoapRequest&, int rebootMs)
{
    // Each call makes a fresh one-time upload path under the advertised service root.
    // ExpectedDownTime is the reboot time in whole seconds, taken from the configured reboot time
    // or else the fleet's and rounded up with a floor of one, so 2500 ms gives PT3S and 0 gives
    // PT1S.
    return "<tds:StartFirmwareUpgradeResponse><tds:UploadUri>" + c.ServiceRoot() + c.newUploadPath() +
           "</tds:UploadUri><tds:UploadDelay>PT0S</tds:UploadDelay><tds:ExpectedDownTime>PT" +
           std::to_string(c.RebootSeconds(rebootMs)) + "S</tds:ExpectedDownTime></tds:StartFirmwareUpgradeResponse>";
}

std::string GetServiceCapabilities(OnvifContext&, const SoapRequest&, int)
{
    return "<tds:GetServiceCapabilitiesResponse><tds:Capabilities>" + DeviceCapabilities() +
           "</tds:Capabilities></tds:GetServiceCapabilitiesResponse>";
}

std::string GetWsdlUrl(OnvifContext&, const SoapRequest&, int)
{
    // The WSDL address is fixed and does not depend on the camera.
    return "<tds:GetWsdlUrlResponse><tds:WsdlUrl>http://www.onvif.org/ver10/device/wsdl/devicemgmt.wsdl"
           "</tds:WsdlUrl></tds:GetWsdlUrlResponse>";
}

const std::map<std::string, Handler>& Handlers()
{
    // Built once on first use; a function-local static is initialised only once, even with
    // concurrent callers.
    static const std::map<std::string, Handler> handlers = {
        {"GetServices", GetServices},
        {"GetServiceCapabilities", GetServiceCapabilities},
        {"GetCapabilities", GetCapabilities},
        {"GetWsdlUrl", GetWsdlUrl},
        {"GetSystemDateAndTime", GetSystemDateAndTime},
        {"SetSystemDateAndTime", SetSystemDateAndTime},
        {"GetNTP", GetNTP},
        {"SetNTP", SetNTP},
        {"GetDeviceInformation", GetDeviceInformation},
        {"GetHostname", GetHostname},
        {"SetHostname", SetHostname},
        {"GetScopes", GetScopes},
        {"GetNetworkInterfaces", GetNetworkInterfaces},
        {"SetNetworkInterfaces", SetNetworkInterfaces},
        {"GetNetworkProtocols", GetNetworkProtocols},
        {"SetNetworkProtocols", SetNetworkProtocols},
        {"GetNetworkDefaultGateway", GetNetworkDefaultGateway},
        {"GetUsers", GetUsers},
        {"CreateUsers", CreateUsers},
        {"SetUser", SetUser},
        {"DeleteUsers", DeleteUsers},
        {"SystemReboot", SystemReboot},
        {"StartFirmwareUpgrade", StartFirmwareUpgrade},
    };
    return handlers;
}

} // namespace

bool OnvifDeviceService::IsPreAuth(const std::string& operation)
{
    return operation == "GetSystemDateAndTime" || operation == "GetServices" || operation == "GetServiceCapabilities" ||
           operation == "GetCapabilities" || operation == "GetHostname" || operation == "GetWsdlUrl";
}

std::optional<std::string> OnvifDeviceService::Handle(OnvifContext& context, const SoapRequest& request,
                                                      int fleetRebootMs)
{
    // An operation outside the table gives no value rather than a fault, which leaves the caller
    // to decide what to answer.
    const auto it = Handlers().find(request.Operation());
    if (it == Handlers().end())
        return std::nullopt;
    // Every handler receives the fleet reboot time, but only StartFirmwareUpgrade uses it.
    return it->second(context, request, fleetRebootMs);
}
