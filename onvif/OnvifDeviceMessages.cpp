/*
 * Builds the Device-service SOAP requests and reads their replies. Each builder returns a Request
 * whose body holds the operation's elements: AddOwn adds elements of the operation itself, and Add
 * adds the "tt:" schema elements. Each Read function takes a reply's body element and first checks
 * that it is the matching "<operation>Response" in the device namespace. It then fills the
 * out-parameter through XmlReader lookups by namespace and local name. Readers return false when
 * the reply is another element or lacks a part they require. DurationSeconds turns the xs:duration
 * texts of the firmware-upgrade reply into whole seconds.
 */
#include "onvif/OnvifDeviceMessages.h"

#include "onvif/OnvifNamespaces.h"
#include "onvif/XmlReader.h"

#include <cctype>
#include <cstdio>

namespace OnvifDeviceMessages {
namespace {

using OnvifNs::kDevice;
using OnvifNs::kSchema;
using X = XmlReader;

// Every request in this file targets the Device service; `operation` is the element name the body
// carries, such as "GetNTP".
Request Make(std::string_view operation)
{
    return std::make_unique<OnvifRequest>(OnvifService::Device, operation);
}

std::string Number(int value)
{
    return std::to_string(value);
}

// Matching on namespace plus "<operation>Response" stops a reply to another call, or a fault, from
// being read as this one.
bool IsResponse(pugi::xml_node response, std::string_view operation)
{
    return X::Is(response, kDevice, std::string(operation) + "Response");
}

// All six numbers must parse or the result is false, and fields read before a failure stay written
// in *out. This is why callers read into a scratch value and copy it only on success.
bool ReadDateTime(pugi::xml_node node, OnvifDateTime* out)
{
    const pugi::xml_node date = X::Child(node, kSchema, "Date");
    const pugi::xml_node time = X::Child(node, kSchema, "Time");
    return date && time && X::ChildInt(date, kSchema, "Year", &out->year) &&
           X::ChildInt(date, kSchema, "Month", &out->month) && X::ChildInt(date, kSchema, "Day", &out->day) &&
           X::ChildInt(time, kSchema, "Hour", &out->hour) && X::ChildInt(time, kSchema, "Minute", &out->minute) &&
           X::ChildInt(time, kSchema, "Second", &out->second);
}

// Each address becomes one `qname` element with a tt:Type and a value element, one element per
// entry in `addresses`, in their order.
void AddAddresses(pugi::xml_node parent, const char* qname, const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        pugi::xml_node item = OnvifRequest::Add(parent, qname);
        const bool numeric = !address.empty() && (std::isdigit(static_cast<unsigned char>(address.front())) != 0) &&
                             address.find_first_not_of("0123456789.") == std::string::npos;
        OnvifRequest::Add(item, "tt:Type", numeric ? "IPv4" : "DNS");
        OnvifRequest::Add(item, numeric ? "tt:IPv4Address" : "tt:DNSname", address);
    }
}

// Addresses in a list of tt:IPAddress / tt:NetworkHost items.
std::vector<std::string> ReadHosts(pugi::xml_node parent, std::string_view local)
{
    std::vector<std::string> hosts;
    for (pugi::xml_node item : X::Children(parent, kSchema, local)) {
        // The first non-empty field in this order wins. An item with none of the three is dropped,
        // so the result can be shorter than the item list.
        for (const char* field : {"IPv4Address", "DNSname", "IPv6Address"}) {
            const std::string value = X::ChildText(item, kSchema, field);
            if (!value.empty()) {
                hosts.push_back(value);
                break;
            }
        }
    }
    return hosts;
}

// The address is recorded with version 0.0, since capabilities carry no version. An entry whose
// XAddr text is empty adds nothing.
void AddService(std::vector<OnvifServiceAddress>* out, const char* ns, pugi::xml_node node)
{
    const std::string xaddr = X::ChildText(node, kSchema, "XAddr");
    if (!xaddr.empty())
        out->push_back({ns, xaddr, 0, 0});
}

} // namespace

Request GetSystemDateAndTime()
{
    return Make("GetSystemDateAndTime");
}
Request GetServices()
{
    Request request = Make("GetServices");
    // The reply then lists only namespaces, addresses and versions, which is all ReadServices
    // reads.
    request->AddOwn(request->Body(), "IncludeCapability", "false");
    return request;
}
Request GetCapabilities()
{
    Request request = Make("GetCapabilities");
    // "All" asks for every category at once; ReadCapabilities then picks out Device, Media and
    // Imaging.
    request->AddOwn(request->Body(), "Category", "All");
    return request;
}
Request GetDeviceInformation()
{
    return Make("GetDeviceInformation");
}
Request GetScopes()
{
    return Make("GetScopes");
}
Request GetHostname()
{
    return Make("GetHostname");
}
Request GetNtp()
{
    return Make("GetNTP");
}
Request GetNetworkInterfaces()
{
    return Make("GetNetworkInterfaces");
}
Request GetDns()
{
    return Make("GetDNS");
}
Request GetNetworkDefaultGateway()
{
    return Make("GetNetworkDefaultGateway");
}
Request GetNetworkProtocols()
{
    return Make("GetNetworkProtocols");
}
Request GetUsers()
{
    return Make("GetUsers");
}
Request SystemReboot()
{
    return Make("SystemReboot");
}
Request StartFirmwareUpgrade()
{
    return Make("StartFirmwareUpgrade");
}

Request UpgradeSystemFirmware(const std::string& href)
{
    Request request = Make("UpgradeSystemFirmware");
    pugi::xml_node firmware = request->AddOwn(request->Body(), "Firmware");
    pugi::xml_node include = OnvifRequest::Add(firmware, "xop:Include");
    // The xop namespace is declared on the Include element itself. `href` must name the MIME part
    // that carries the image in the MTOM message.
    include.append_attribute("xmlns:xop") = "http://www.w3.org/2004/08/xop/include";
    include.append_attribute("href") = href.c_str();
    return request;
}

Request SetSystemDateAndTime(const OnvifSystemDateTime& value)
{
    Request request = Make("SetSystemDateAndTime");
    pugi::xml_node body = request->Body();
    request->AddOwn(body, "DateTimeType", value.ntp ? "NTP" : "Manual");
    request->AddOwn(body, "DaylightSavings", value.daylightSavings ? "true" : "false");
    // With no zone text, the TimeZone element is left out entirely rather than sent empty.
    if (!value.timeZone.empty())
        OnvifRequest::Add(request->AddOwn(body, "TimeZone"), "tt:TZ", value.timeZone);
    // A UTC time is sent only for manual mode and only when one is set. With NTP, any value.utc is
    // ignored.
    if (!value.ntp && value.utc) {
        pugi::xml_node utc = request->AddOwn(body, "UTCDateTime");
        // The schema's order: time, then date.
        pugi::xml_node time = OnvifRequest::Add(utc, "tt:Time");
        OnvifRequest::Add(time, "tt:Hour", Number(value.utc->hour));
        OnvifRequest::Add(time, "tt:Minute", Number(value.utc->minute));
        OnvifRequest::Add(time, "tt:Second", Number(value.utc->second));
        pugi::xml_node date = OnvifRequest::Add(utc, "tt:Date");
        OnvifRequest::Add(date, "tt:Year", Number(value.utc->year));
        OnvifRequest::Add(date, "tt:Month", Number(value.utc->month));
        OnvifRequest::Add(date, "tt:Day", Number(value.utc->day));
    }
    return request;
}

Request SetNtp(const OnvifNtp& value)
{
    Request request = Make("SetNTP");
    request->AddOwn(request->Body(), "FromDHCP", value.fromDhcp ? "true" : "false");
    // With DHCP, value.servers is ignored and no NTPManual element is sent.
    if (!value.fromDhcp)
        AddAddresses(request->Body(), "tds:NTPManual", value.servers);
    return request;
}

Request SetNetworkInterfaces(const OnvifNetworkInterface& value)
{
    Request request = Make("SetNetworkInterfaces");
    request->AddOwn(request->Body(), "InterfaceToken", value.token);
    pugi::xml_node settings = request->AddOwn(request->Body(), "NetworkInterface");
    OnvifRequest::Add(settings, "tt:Enabled", value.enabled ? "true" : "false");
    // An MTU of zero or less leaves the element out, so the device keeps its current MTU.
    if (value.mtu > 0)
        OnvifRequest::Add(settings, "tt:MTU", Number(value.mtu));
    pugi::xml_node ipv4 = OnvifRequest::Add(settings, "tt:IPv4");
    // IPv4 is always sent as enabled; value.enabled only sets the interface's own Enabled flag.
    OnvifRequest::Add(ipv4, "tt:Enabled", "true");
    // A static address is sent only with DHCP off and a non-empty address; prefixLength is written
    // as given. The DHCP element comes after Manual to keep the schema's element order.
    if (!value.dhcp && !value.address.empty()) {
        pugi::xml_node manual = OnvifRequest::Add(ipv4, "tt:Manual");
        OnvifRequest::Add(manual, "tt:Address", value.address);
        OnvifRequest::Add(manual, "tt:PrefixLength", Number(value.prefixLength));
    }
    OnvifRequest::Add(ipv4, "tt:DHCP", value.dhcp ? "true" : "false");
    return request;
}

Request SetDns(const OnvifDns& value)
{
    Request request = Make("SetDNS");
    request->AddOwn(request->Body(), "FromDHCP", value.fromDhcp ? "true" : "false");
    // As with SetNtp, DNSManual entries go out only when DHCP is off.
    if (!value.fromDhcp)
        AddAddresses(request->Body(), "tds:DNSManual", value.servers);
    return request;
}

Request SetNetworkDefaultGateway(const std::vector<std::string>& gateways)
{
    Request request = Make("SetNetworkDefaultGateway");
    // One IPv4Address element per gateway; an empty list sends the operation with no address at
    // all.
    for (const std::string& gateway : gateways)
        request->AddOwn(request->Body(), "IPv4Address", gateway);
    return request;
}

Request SetNetworkProtocols(const std::vector<OnvifNetworkProtocol>& protocols)
{
    Request request = Make("SetNetworkProtocols");
    for (const OnvifNetworkProtocol& protocol : protocols) {
        // One NetworkProtocols element per protocol, each with its ports in the given order.
        pugi::xml_node item = request->AddOwn(request->Body(), "NetworkProtocols");
        OnvifRequest::Add(item, "tt:Name", protocol.name);
        OnvifRequest::Add(item, "tt:Enabled", protocol.enabled ? "true" : "false");
        for (int port : protocol.ports)
            OnvifRequest::Add(item, "tt:Port", Number(port));
    }
    return request;
}

Request SetUser(const std::string& username, const std::string& password, const std::string& level)
{
    Request request = Make("SetUser");
    pugi::xml_node user = request->AddOwn(request->Body(), "User");
    OnvifRequest::Add(user, "tt:Username", username);
    OnvifRequest::Add(user, "tt:Password", password);
    OnvifRequest::Add(user, "tt:UserLevel", level);
    return request;
}

bool ReadSystemDateAndTime(pugi::xml_node response, OnvifSystemDateTime* out)
{
    const pugi::xml_node value = X::Child(response, kDevice, "SystemDateAndTime");
    // Both checks run before *out is touched, so a wrong reply leaves the caller's value
    // unchanged.
    if (!IsResponse(response, "GetSystemDateAndTime") || !value)
        return false;
    *out = {};
    // Only the exact text "NTP" means NTP; a missing or other value reads as manual.
    out->ntp = X::ChildText(value, kSchema, "DateTimeType") == "NTP";
    X::ChildBool(value, kSchema, "DaylightSavings", &out->daylightSavings);
    out->timeZone = X::ChildText(X::Child(value, kSchema, "TimeZone"), kSchema, "TZ");
    // `when` is shared by both reads, but it is copied into utc or local only when all six fields
    // parsed. A partial LocalDateTime therefore leaves out->local empty.
    OnvifDateTime when;
    if (ReadDateTime(X::Child(value, kSchema, "UTCDateTime"), &when))
        out->utc = when;
    if (ReadDateTime(X::Child(value, kSchema, "LocalDateTime"), &when))
        out->local = when;
    return true;
}

bool ReadServices(pugi::xml_node response, std::vector<OnvifServiceAddress>* out)
{
    if (!IsResponse(response, "GetServices"))
        return false;
    // The list is rebuilt from scratch, so entries from an earlier call never survive.
    out->clear();
    for (pugi::xml_node service : X::Children(response, kDevice, "Service")) {
        OnvifServiceAddress address;
        address.ns = X::ChildText(service, kDevice, "Namespace");
        address.xaddr = X::ChildText(service, kDevice, "XAddr");
        const pugi::xml_node version = X::Child(service, kDevice, "Version");
        // Version numbers are read when present and their result is ignored; a service without
        // Version still counts.
        X::ChildInt(version, kSchema, "Major", &address.major);
        X::ChildInt(version, kSchema, "Minor", &address.minor);
        // A service needs both a namespace and an address; either one empty drops it.
        if (!address.ns.empty() && !address.xaddr.empty())
            out->push_back(address);
    }
    return true;
}

bool ReadCapabilities(pugi::xml_node response, std::vector<OnvifServiceAddress>* out)
{
    const pugi::xml_node capabilities = X::Child(response, kDevice, "Capabilities");
    if (!IsResponse(response, "GetCapabilities") || !capabilities)
        return false;
    out->clear();
    // Capabilities give no media2 entry, so a device read this way is used through media1 only.
    AddService(out, OnvifNs::kDevice, X::Child(capabilities, kSchema, "Device"));
    AddService(out, OnvifNs::kMedia, X::Child(capabilities, kSchema, "Media"));
    AddService(out, OnvifNs::kImaging, X::Child(capabilities, kSchema, "Imaging"));
    return true;
}

bool ReadDeviceInformation(pugi::xml_node response, OnvifDeviceInformation* out)
{
    if (!IsResponse(response, "GetDeviceInformation"))
        return false;
    // A missing field reads as an empty string; no field is required.
    out->manufacturer = X::ChildText(response, kDevice, "Manufacturer");
    out->model = X::ChildText(response, kDevice, "Model");
    out->firmwareVersion = X::ChildText(response, kDevice, "FirmwareVersion");
    out->serialNumber = X::ChildText(response, kDevice, "SerialNumber");
    out->hardwareId = X::ChildText(response, kDevice, "HardwareId");
    return true;
}

bool ReadScopes(pugi::xml_node response, std::vector<std::string>* out)
{
    if (!IsResponse(response, "GetScopes"))
        return false;
    out->clear();
    // One entry per Scopes element, even when its ScopeItem text is empty.
    for (pugi::xml_node scope : X::Children(response, kDevice, "Scopes"))
        out->push_back(X::ChildText(scope, kSchema, "ScopeItem"));
    return true;
}

bool ReadHostname(pugi::xml_node response, std::string* out)
{
    if (!IsResponse(response, "GetHostname"))
        return false;
    *out = X::ChildText(X::Child(response, kDevice, "HostnameInformation"), kSchema, "Name");
    return true;
}

bool ReadNtp(pugi::xml_node response, OnvifNtp* out)
{
    const pugi::xml_node info = X::Child(response, kDevice, "NTPInformation");
    if (!IsResponse(response, "GetNTP") || !info)
        return false;
    *out = {};
    X::ChildBool(info, kSchema, "FromDHCP", &out->fromDhcp);
    // The FromDHCP flag selects which list is read: only NTPFromDHCP or only NTPManual, never
    // both.
    out->servers = ReadHosts(info, out->fromDhcp ? "NTPFromDHCP" : "NTPManual");
    return true;
}

bool ReadNetworkInterfaces(pugi::xml_node response, std::vector<OnvifNetworkInterface>* out)
{
    if (!IsResponse(response, "GetNetworkInterfaces"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kDevice, "NetworkInterfaces")) {
        OnvifNetworkInterface item;
        // pugixml gives "" for a missing attribute, so an interface without a token keeps an empty
        // token.
        item.token = node.attribute("token").value();
        X::ChildBool(node, kSchema, "Enabled", &item.enabled);
        const pugi::xml_node info = X::Child(node, kSchema, "Info");
        item.name = X::ChildText(info, kSchema, "Name");
        item.hwAddress = X::ChildText(info, kSchema, "HwAddress");
        X::ChildInt(info, kSchema, "MTU", &item.mtu);
        const pugi::xml_node config = X::Child(X::Child(node, kSchema, "IPv4"), kSchema, "Config");
        X::ChildBool(config, kSchema, "DHCP", &item.dhcp);
        // The block matching the DHCP flag is preferred. When it is absent, FromDHCP is used, so
        // with DHCP off but no Manual block the DHCP address is reported.
        pugi::xml_node address = X::Child(config, kSchema, item.dhcp ? "FromDHCP" : "Manual");
        if (!address)
            address = X::Child(config, kSchema, "FromDHCP");
        item.address = X::ChildText(address, kSchema, "Address");
        X::ChildInt(address, kSchema, "PrefixLength", &item.prefixLength);
        out->push_back(item);
    }
    return true;
}

bool ReadRebootNeeded(pugi::xml_node response, bool* out)
{
    // False both for another reply and for a missing or unreadable RebootNeeded;
    // SetNetworkInterfaces needs the flag.
    return IsResponse(response, "SetNetworkInterfaces") && X::ChildBool(response, kDevice, "RebootNeeded", out);
}

bool ReadDns(pugi::xml_node response, OnvifDns* out)
{
    const pugi::xml_node info = X::Child(response, kDevice, "DNSInformation");
    if (!IsResponse(response, "GetDNS") || !info)
        return false;
    *out = {};
    X::ChildBool(info, kSchema, "FromDHCP", &out->fromDhcp);
    out->servers = ReadHosts(info, out->fromDhcp ? "DNSFromDHCP" : "DNSManual");
    return true;
}

bool ReadNetworkDefaultGateway(pugi::xml_node response, std::vector<std::string>* out)
{
    const pugi::xml_node gateway = X::Child(response, kDevice, "NetworkGateway");
    if (!IsResponse(response, "GetNetworkDefaultGateway") || !gateway)
        return false;
    out->clear();
    // Only IPv4Address entries are collected; other gateway elements are not read.
    for (pugi::xml_node address : X::Children(gateway, kSchema, "IPv4Address"))
        out->push_back(X::Text(address));
    return true;
}

bool ReadNetworkProtocols(pugi::xml_node response, std::vector<OnvifNetworkProtocol>* out)
{
    if (!IsResponse(response, "GetNetworkProtocols"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kDevice, "NetworkProtocols")) {
        OnvifNetworkProtocol protocol;
        protocol.name = X::ChildText(node, kSchema, "Name");
        X::ChildBool(node, kSchema, "Enabled", &protocol.enabled);
        for (pugi::xml_node port : X::Children(node, kSchema, "Port")) {
            // Missing or non-numeric text gives -1, and only 1 to 65535 is kept. For example, "0",
            // "70000" and "" are all dropped.
            const int number = port.text().as_int(-1);
            if (number > 0 && number < 65536)
                protocol.ports.push_back(number);
        }
        out->push_back(protocol);
    }
    return true;
}

bool ReadUsers(pugi::xml_node response, std::vector<OnvifUserAccount>* out)
{
    if (!IsResponse(response, "GetUsers"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kDevice, "User"))
        out->push_back({X::ChildText(node, kSchema, "Username"), X::ChildText(node, kSchema, "UserLevel")});
    return true;
}

bool ReadStartFirmwareUpgrade(pugi::xml_node response, OnvifFirmwareUpgrade* out)
{
    if (!IsResponse(response, "StartFirmwareUpgrade"))
        return false;
    out->uploadUri = X::ChildText(response, kDevice, "UploadUri");
    out->uploadDelaySeconds = DurationSeconds(X::ChildText(response, kDevice, "UploadDelay"));
    out->expectedDownTimeSeconds = DurationSeconds(X::ChildText(response, kDevice, "ExpectedDownTime"));
    // The fields are written before this check, so on false *out may hold partial values. The
    // result fails when UploadUri is empty or either duration is not understood (-1).
    return !out->uploadUri.empty() && out->uploadDelaySeconds >= 0 && out->expectedDownTimeSeconds >= 0;
}

int DurationSeconds(const std::string& text)
{
    // The accepted form is "P[nD][T[nH][nM][nS]]". A leading '-', or text shorter than two
    // characters, returns -1.
    if (text.size() < 2 || text[0] != 'P')
        return -1;
    long long total = 0;
    long long number = -1;
    bool inTime = false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // `number` is -1 while no digit has been seen since the last unit, which tells "no
            // number" apart from 0.
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            // Each number is capped at 100000000 before the next digit is added, so number*unit
            // fits in long long even for days.
            if (number > 100000000)
                return -1;
            continue;
        }
        // The digits after a '.' are skipped whatever unit follows, so "P1.5D" counts as one day
        // and "PT1.5S" as one second.
        if (c == '.') { // fractions of a second are dropped
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
                ++i;
            continue;
        }
        if (c == 'T') {
            inTime = true;
            continue;
        }
        // A unit letter must follow a number. In "PT.5S" the S has no number before it, so the
        // result is -1.
        if (number < 0)
            return -1;
        // Years, months and weeks are refused: a 'Y', a 'W', or an 'M' before 'T' returns -1. For
        // example, "PT1M30S" gives 60 + 30 = 90, and "P1DT2H" gives 86400 + 7200 = 93600.
        long long unit = 0;
        if (!inTime && c == 'D')
            unit = 86400;
        else if (inTime && c == 'H')
            unit = 3600;
        else if (inTime && c == 'M')
            unit = 60;
        else if (inTime && c == 'S')
            unit = 1;
        else
            return -1;
        total += number * unit;
        number = -1;
        // The total is capped at 100000000 so the cast to int below cannot overflow.
        if (total > 100000000)
            return -1;
    }
    // Trailing digits with no unit, as in "PT5", give -1. "PT" alone gives 0, and a repeated unit
    // adds up, so "PT1S2S" gives 3.
    return number < 0 ? static_cast<int>(total) : -1;
}

} // namespace OnvifDeviceMessages
