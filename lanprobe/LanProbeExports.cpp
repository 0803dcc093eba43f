// The C entry points of libLanProbe.so. Each checks its arguments, turns
// them into a command of the wire protocol and reports as the header says.
#include "LanProbe.h"
#include "lanprobe/LanProbeDelivery.h"
#include "lanprobe/LanProbeEngine.h"
#include "lanprobe/LanProbeSecret.h"
#include "lanprobe/wire/WireDeviceInfo.h"
#include "net/NetAddress.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

LanProbeEngine& Engine()
{
    return LanProbeEngine::Instance();
}

bool IsAddress(const std::string& text, bool optional)
{
    std::uint32_t address = 0;
    return (optional && text.empty()) || NetAddress::Parse(text, &address);
}

// A text field of a fixed-size block, which may lack its terminating zero.
template <std::size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

bool ValidPort(int port)
{
    return port >= 1 && port <= 65535;
}

// Builds the address change of ChangeIP and SetDevConfig; false when an
// argument is malformed (nothing is sent then).
bool AddressCommand(std::uint32_t operation, const std::string& mac, const std::string& ip, const std::string& mask,
                    const std::string& gateway, const std::string& dns, WireCommand* command)
{
    if (!WireDeviceInfo::IsMacText(mac) || !IsAddress(ip, false) || !IsAddress(mask, false) ||
        !IsAddress(gateway, true) || !IsAddress(dns, true))
        return false;
    command->operation = operation;
    command->mac = mac;
    command->ip = ip;
    command->mask = mask;
    command->gateway = gateway;
    command->dns = dns;
    return true;
}

// True for a command the device carried out. Otherwise errno tells why, so
// that a caller can tell a wrong password from a device that did not answer:
// EACCES for a refused proof (status 2, not authorised, or 6, proof
// required), ETIMEDOUT for no answer, EIO for any other refusal.
bool Done(int status)
{
    constexpr int kNoAnswer = -1;
    constexpr int kNotAuthorised = 2;
    constexpr int kProofRequired = 6;
    if (status == 0)
        return true;
    errno = status == kNotAuthorised || status == kProofRequired ? EACCES : status == kNoAnswer ? ETIMEDOUT : EIO;
    return false;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

extern "C" {

int LanProbe_GetVersion(void)
{
    return LANPROBE_API_VERSION;
}

int LanProbe_Startup(void)
{
    return Engine().Startup() ? 1 : 0;
}

int LanProbe_Closeup(void)
{
    // Shutting down waits for the delivery threads, one of which is the
    // caller's own when it calls from a callback.
    if (LanProbeDelivery::InCallback()) {
        std::fprintf(stderr, "LanProbe: LanProbe_Closeup refused inside a callback\n");
        errno = EDEADLK;
        return 0;
    }
    Engine().Closeup();
    return 1;
}

void LanProbe_SetCommonNotify(int kind, LanProbeNotify callback)
{
    Engine().SetCallback(kind, callback);
}

void LanProbe_SetNotify(LanProbeNotify deviceCallback)
{
    Engine().SetCallback(LANPROBE_NOTIFY_DEVICE, deviceCallback);
}

void LanProbe_SeekServers(void)
{
    Engine().SeekServers();
}

int LanProbe_SeekSpecificSer(const char* ip)
{
    return Engine().SeekSpecific(ip) ? 1 : 0;
}

const char* LanProbe_GetNetInterface(int index)
{
    return Engine().InterfaceName(index);
}

void LanProbe_SetNetInterface(int index)
{
    Engine().SelectInterface(index);
}

int LanProbe_ChangePort(const char* mac, int servicePort, int clientPort, int httpPort)
{
    WireCommand command;
    command.operation = LANPROBE_OP_CHANGE_PORT;
    command.mac = Text(mac);
    if (!WireDeviceInfo::IsMacText(command.mac) || !ValidPort(servicePort) || !ValidPort(clientPort) ||
        !ValidPort(httpPort))
        return -1;
    command.servicePort = static_cast<std::uint32_t>(servicePort);
    command.clientPort = static_cast<std::uint32_t>(clientPort);
    command.httpPort = static_cast<std::uint32_t>(httpPort);
    return Done(Engine().Command(command, nullptr, true)) ? 1 : -1;
}

int LanProbe_ChangeIP(const char* mac, const char* ip, const char* mask, const char* gateway, const char* dns)
{
    WireCommand command;
    if (!AddressCommand(LANPROBE_OP_CHANGE_IP, Text(mac), Text(ip), Text(mask), Text(gateway), Text(dns), &command))
        return 0;
    return Done(Engine().Command(command, nullptr, true)) ? 1 : 0;
}

void LanProbe_RebootServer(const char* mac)
{
    WireCommand command;
    command.operation = LANPROBE_OP_REBOOT;
    command.mac = Text(mac);
    if (WireDeviceInfo::IsMacText(command.mac))
        Engine().Command(command, nullptr, false);
}

void LanProbe_ResetPassword(const char* mac, const char* recoveryCode, const char*)
{
    WireCommand command;
    command.operation = LANPROBE_OP_RESET_PASSWORD;
    command.mac = Text(mac);
    const LanProbeSecret code(recoveryCode ? recoveryCode : "");
    if (WireDeviceInfo::IsMacText(command.mac) && !code.Empty() && code.Text().size() <= 64)
        Engine().Command(command, &code, false);
}

int LanProbe_SetDevConfig(int, void* block, int length)
{
    if (!block || length != static_cast<int>(sizeof(DeviceNetConfigBlock)))
        return 0;
    DeviceNetConfigBlock config;
    std::memcpy(&config, block, sizeof config);
    WireCommand command;
    const bool valid =
        AddressCommand(LANPROBE_OP_SET_CONFIG, FieldText(config.mac), FieldText(config.ip), FieldText(config.mask),
                       FieldText(config.gateway), FieldText(config.dns), &command);
    const LanProbeSecret password(std::string_view(config.password, strnlen(config.password, sizeof config.password)));
    OPENSSL_cleanse(config.password, sizeof config.password);
    if (!valid)
        return 0;
    return Done(Engine().Command(command, &password, true)) ? 1 : 0;
}

int LanProbe_ChangeMAC(const char*, const char*)
{
    return 0; // a device's hardware address is not ours to change
}

int LanProbe_ChangeMACEx(const char*, const char*, const char*)
{
    return 0;
}

void LanProbe_SetCredentials(const char*, const char* password)
{
    Engine().SetPassword(password ? password : "");
}

} // extern "C"
