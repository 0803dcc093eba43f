/*
 * Reads the fleet file's JSON into device specs and fleet options, and checks them before the
 * simulator uses them. LoadText resets its state and reads "options" first, so their faults reach
 * DefaultSpec. It then appends the devices built from "generate", then those in the "devices"
 * list, each made by ReadDevice over DefaultSpec, and validates every spec at the end. Load only
 * reads the file whole and hands the text to LoadText. CheckPlacement and CheckLabNamespaces then
 * work on the loaded specs to choose loopback or lab mode and to refuse namespaces the lab may not
 * use.
 */
#include "sim/devsim/SimFleetFile.h"

#include "net/NetAddress.h"
#include "sim/session/SimJson.h"
#include "sim/devsim/SimNamespace.h"
#include "sim/devsim/SimNetCheck.h"

#include <json-c/json.h>

#include <cstdio>
#include <memory>

namespace {

// Each channel has its settings and media state: a mistyped count must not
// make the simulator allocate for millions of them.
constexpr std::int32_t kMaxChannels = 256;

using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;

using namespace SimJson;

// Accepts six colon-separated hex fields of at most two digits each. The trailing %c catches any
// extra text, which makes the count 7 and the parse fail. Fields are packed big-endian, so
// "02:51:4D:00:00:01" becomes 0x02514D000001. Single-digit fields still pass, because sscanf
// allows them.
bool ParseMac(const std::string& text, std::uint64_t* out)
{
    unsigned b[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return false;
    std::uint64_t value = 0;
    for (unsigned byte : b)
        value = (value << 8) | byte;
    *out = value;
    return true;
}

// Inverse of ParseMac for the low 48 bits: always uppercase, two digits per byte. The 17
// characters plus the terminator fill the 18-byte buffer, and bits above the low 48 are ignored.
std::string FormatMac(std::uint64_t value)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(value >> 40) & 0xFF,
                  unsigned(value >> 32) & 0xFF, unsigned(value >> 24) & 0xFF, unsigned(value >> 16) & 0xFF,
                  unsigned(value >> 8) & 0xFF, unsigned(value) & 0xFF);
    return text;
}

// A missing or non-object "faults" value keeps the whole fallback. Otherwise each key absent from
// the object takes its fallback value, so a device's faults layer over the fleet's.
SimFaults ReadFaults(json_object* object, const SimFaults& fallback)
{
    if (!object || !json_object_is_type(object, json_type_object))
        return fallback;
    SimFaults faults;
    faults.answerLoss = Real(object, "loss", fallback.answerLoss);
    faults.delayMs = static_cast<std::int32_t>(Number(object, "delay_ms", fallback.delayMs));
    faults.jitterMs = static_cast<std::int32_t>(Number(object, "jitter_ms", fallback.jitterMs));
    faults.silent = Flag(object, "silent", fallback.silent);
    faults.refuseSection = Text(object, "refuse_section", fallback.refuseSection);
    faults.ignoreSection = Text(object, "ignore_section", fallback.ignoreSection);
    faults.dropAfterWrites = static_cast<std::int32_t>(Number(object, "drop_after_writes", fallback.dropAfterWrites));
    return faults;
}

// Fills a spec from one JSON object; values missing there come from base.
SimDeviceSpec ReadDevice(json_object* object, const SimDeviceSpec& base)
{
    // Copying base first is what makes every key optional. Both listed devices and the generate
    // pattern start from DefaultSpec.
    SimDeviceSpec spec = base;
    SimIdentity& id = spec.identity;
    id.mac = Text(object, "mac", id.mac);
    id.deviceType = static_cast<std::int32_t>(Number(object, "device_type", id.deviceType));
    id.productCode = static_cast<std::int32_t>(Number(object, "product_code", id.productCode));
    id.channels = static_cast<std::int32_t>(Number(object, "channels", id.channels));
    id.factoryId = Text(object, "factory_id", id.factoryId);
    id.kernelVersion = Text(object, "kernel_version", id.kernelVersion);
    id.ocxVersion = Text(object, "ocx_version", id.ocxVersion);
    id.startTime = Number(object, "start_time", id.startTime);
    id.onvifOnly = Flag(object, "onvif_only", id.onvifOnly);
    id.onvif = Flag(object, "onvif", id.onvif);
    id.wsdTypes = Text(object, "wsd_types", id.wsdTypes);
    id.onvifTypes = Text(object, "onvif_types", id.onvifTypes);
    id.onvifName = Text(object, "onvif_name", id.onvifName);
    id.onvifHardware = Text(object, "onvif_hardware", id.onvifHardware);
    // A key outside its allowed set does not fail here: it is carried in keyError, prefixed with
    // this device's MAC, and Validate turns it into the load error once the MAC check has passed.
    if (!id.onvifConfig.Read(object, &spec.keyError))
        spec.keyError = "device " + id.mac + ": " + spec.keyError;
    // The media object is kept as compact JSON text, not parsed here. Without "media", the base's
    // text stays.
    if (json_object* media = Member(object, "media"))
        id.media = json_object_to_json_string_ext(media, JSON_C_TO_STRING_PLAIN);
    SimNetConfig& net = spec.net;
    net.ip = Text(object, "ip", net.ip);
    net.mask = Text(object, "mask", net.mask);
    net.gateway = Text(object, "gateway", net.gateway);
    net.dns = Text(object, "dns", net.dns);
    net.servicePort = static_cast<std::int32_t>(Number(object, "service_port", net.servicePort));
    net.clientPort = static_cast<std::int32_t>(Number(object, "client_port", net.clientPort));
    net.httpPort = static_cast<std::int32_t>(Number(object, "http_port", net.httpPort));
    spec.secrets.password = Text(object, "password", spec.secrets.password);
    spec.secrets.recoveryCode = Text(object, "recovery_code", spec.secrets.recoveryCode);
    spec.faults = ReadFaults(Member(object, "faults"), spec.faults);
    spec.placement.netns = Text(object, "netns", spec.placement.netns);
    spec.placement.interface = Text(object, "interface", spec.placement.interface);
    return spec;
}

// Checks run in a fixed order and only the first failure is reported: MAC form, key error, address
// and placement forms through SimNetCheck, channels 0 to kMaxChannels, then each port in 1..65535,
// so port 0 fails. Specs are never compared with each other, so MACs may repeat.
bool Validate(const SimDeviceSpec& spec, std::string* error)
{
    std::uint64_t mac = 0;
    if (!ParseMac(spec.identity.mac, &mac)) {
        *error = "invalid MAC \"" + spec.identity.mac + "\"";
        return false;
    }
    if (!spec.keyError.empty()) {
        *error = spec.keyError;
        return false;
    }
    std::string reason;
    if (!SimNetCheck::Addresses(spec.net, &reason) || !SimNetCheck::Placement(spec.placement, &reason)) {
        *error = "device " + spec.identity.mac + ": " + reason;
        return false;
    }
    if (spec.identity.channels < 0 || spec.identity.channels > kMaxChannels) {
        *error = "device " + spec.identity.mac + ": channels must be 0 to " + std::to_string(kMaxChannels);
        return false;
    }
    const auto validPort = [](std::int32_t port) { return port > 0 && port <= 65535; };
    if (!validPort(spec.net.servicePort) || !validPort(spec.net.clientPort) || !validPort(spec.net.httpPort)) {
        *error = "device " + spec.identity.mac + ": port out of range";
        return false;
    }
    return true;
}

// The values every device starts from before its own keys. Only the faults depend on the options,
// so an "options.faults" object reaches every device that has no "faults" of its own.
SimDeviceSpec DefaultSpec(const SimFleetOptions& options)
{
    SimDeviceSpec spec;
    spec.faults = options.faults;
    spec.identity.deviceType = 1;
    spec.identity.productCode = 0x0100;
    spec.identity.channels = 1;
    spec.identity.factoryId = "QM-SIM";
    spec.identity.kernelVersion = "Linux 4.9.37";
    spec.identity.ocxVersion = "3,0,1,8\r\n";
    spec.net.mask = "255.255.255.0";
    spec.secrets.password = "1234";
    spec.secrets.recoveryCode = "RECOVER-0000";
    return spec;
}

// "generate": {"count": N, "first_ip": "...", "mac_base": "...", "onvif_every": k, ...device keys}
bool Generate(json_object* generate, const SimFleetOptions& options, std::vector<SimDeviceSpec>* out,
              std::string* error)
{
    // The generate object doubles as a device object: any device key in it sets the pattern that
    // each generated device copies.
    const SimDeviceSpec pattern = ReadDevice(generate, DefaultSpec(options));
    const std::int64_t count = Number(generate, "count", 0);
    const std::int64_t onvifEvery = Number(generate, "onvif_every", 0);
    std::uint32_t ip = 0;
    std::uint64_t mac = 0;
    // count must be 0 to 100000 and first_ip is required. mac_base falls back to the default text
    // when absent.
    if (count < 0 || count > 100000 || !NetAddress::Parse(Text(generate, "first_ip"), &ip) ||
        !ParseMac(Text(generate, "mac_base", "02:51:4D:00:00:01"), &mac)) {
        *error = "generate: needs count (0..100000), first_ip and a valid mac_base";
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i, ++ip, ++mac) {
        while ((ip & 0xFF) == 0 || (ip & 0xFF) == 255)
            ++ip;
        SimDeviceSpec spec = pattern;
        spec.net.ip = NetAddress::Format(ip);
        spec.identity.mac = FormatMac(mac);
        // The suffix is 1-based, so the default pattern gives QM-SIM-1, QM-SIM-2 and so on.
        spec.identity.factoryId = pattern.identity.factoryId + "-" + std::to_string(i + 1);
        // With onvif_every k, the devices at i = k-1, 2k-1, ... are ONVIF-only; k=3 marks devices
        // 3, 6, 9. Zero or negative marks none. Either way this overwrites any onvif_only in the
        // pattern.
        spec.identity.onvifOnly = onvifEvery > 0 && (i % onvifEvery) == onvifEvery - 1;
        if (spec.identity.onvifOnly)
            spec.identity.onvifName = "ONVIF Camera " + std::to_string(i + 1);
        out->push_back(std::move(spec));
    }
    return true;
}

} // namespace

// Reads the whole file in 64 KiB chunks. A read error ends the loop just as end of file does, so
// the parse sees whatever was read.
bool SimFleetFile::Load(const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return LoadText(text, error);
}

bool SimFleetFile::LoadText(const std::string& text, std::string* error)
{
    // Both are reset so a reload never mixes with the previous file. On failure, the devices read
    // up to that point remain.
    m_devices.clear();
    m_options = SimFleetOptions{};
    // json_tokener_parse yields null for malformed text, and JsonPtr drops the reference on every
    // return path.
    JsonPtr root(json_tokener_parse(text.c_str()), &json_object_put);
    if (!root || !json_object_is_type(root.get(), json_type_object)) {
        *error = "fleet file is not a JSON object";
        return false;
    }
    // Options come before generate and devices because DefaultSpec copies m_options.faults into
    // every spec.
    if (json_object* options = Member(root.get(), "options")) {
        m_options.rebootSilenceMs = static_cast<int>(Number(options, "reboot_silence_ms", m_options.rebootSilenceMs));
        m_options.factoryPassword = Text(options, "factory_password", m_options.factoryPassword);
        m_options.faults = ReadFaults(Member(options, "faults"), m_options.faults);
    }
    // Generated devices precede the listed ones in m_devices.
    if (json_object* generate = Member(root.get(), "generate")) {
        if (!Generate(generate, m_options, &m_devices, error))
            return false;
    }
    json_object* devices = Member(root.get(), "devices");
    // An absent "devices" gives zero entries; a present one that is not a list is refused.
    if (devices && !json_object_is_type(devices, json_type_array)) {
        *error = "\"devices\" must be a list";
        return false;
    }
    const size_t count = devices ? json_object_array_length(devices) : 0;
    for (size_t i = 0; i < count; ++i) {
        json_object* entry = json_object_array_get_idx(devices, i);
        if (!json_object_is_type(entry, json_type_object)) {
            *error = "device entry " + std::to_string(i) + " is not an object";
            return false;
        }
        m_devices.push_back(ReadDevice(entry, DefaultSpec(m_options)));
    }
    // Validation runs only after every spec is read, over generated and listed devices alike. The
    // first invalid one in that order supplies the error.
    for (const SimDeviceSpec& spec : m_devices) {
        if (!Validate(spec, error))
            return false;
    }
    return true;
}

bool SimFleetFile::CheckPlacement(bool* loopback, std::string* error) const
{
    std::size_t inLab = 0;
    for (const SimDeviceSpec& spec : m_devices) {
        std::uint32_t address = 0;
        NetAddress::Parse(spec.net.ip, &address);
        if (!spec.placement.netns.empty()) {
            ++inLab;
        } else if ((address >> 24) != 127 || !spec.placement.interface.empty()) {
            *error = "device " + spec.identity.mac + " has no lab namespace and is not on 127.0.0.0/8";
            return false;
        }
    }
    if (inLab != 0 && inLab != m_devices.size()) {
        *error = "a fleet is either all in the lab or all on loopback";
        return false;
    }
    *loopback = inLab == 0;
    return true;
}

bool SimFleetFile::CheckLabNamespaces(std::string* error) const
{
    std::string reason;
    // Loopback devices are skipped; the first lab device whose namespace fails
    // SimNamespace::CheckLabNamespace ends the check.
    for (const SimDeviceSpec& spec : m_devices) {
        if (!spec.placement.netns.empty() && !SimNamespace::CheckLabNamespace(spec.placement.netns, &reason)) {
            *error = "device " + spec.identity.mac + ": " + reason;
            return false;
        }
    }
    return true;
}
