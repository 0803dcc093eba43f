/*
 * Models one simulated device's changing state: network settings, credentials, firmware versions,
 * a JSON settings store and the silence it keeps during reboots. Every accessor takes the one
 * mutex. Each setter changes memory and rewrites the state file under that lock, so the file
 * follows memory. LoadState lays the state file over the values given at construction, checking
 * network addresses before taking them. CreateSocket and ListenTcp open sockets in the device's
 * namespace on its own interface and address.
 */
#include "sim/devsim/SimDevice.h"

#include "sim/session/SimJson.h"
#include "sim/devsim/SimNamespace.h"
#include "sim/devsim/SimNetCheck.h"
#include "net/NetAddress.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

std::int64_t WallNow()
{
    // Wall-clock seconds rather than the steady clock, because runtime is reported as seconds
    // since a boot time that can come from the identity's Unix start time.
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

SimDevice::SimDevice(SimIdentity identity, SimNetConfig net, SimSecrets secrets, SimFaults faults,
                     SimPlacement placement, std::filesystem::path stateFile)
    : m_identity(std::move(identity)), m_placement(std::move(placement)), m_faults(faults),
      m_stateFile(std::move(stateFile)), m_net(std::move(net)), m_secrets(std::move(secrets)),
      m_kernelVersion(m_identity.kernelVersion), m_ocxVersion(m_identity.ocxVersion),
      m_settings(json_object_new_object())
{
    // A start time of zero or less means none was given, so the device counts as booted at
    // construction.
    m_bootWallTime = m_identity.startTime > 0 ? m_identity.startTime : WallNow();
}

SimDevice::~SimDevice()
{
    // Drops this object's reference to the settings tree; LoadState may have swapped in a tree
    // taken from a loaded file, and that reference is released here too.
    json_object_put(m_settings);
}

SimNetConfig SimDevice::Net() const
{
    std::lock_guard lock(m_mutex);
    return m_net;
}

void SimDevice::SetNet(const SimNetConfig& net)
{
    std::lock_guard lock(m_mutex);
    m_net = net;
    // The return value is ignored: a failed write leaves the change in memory only, and the next
    // successful save catches the file up.
    SaveStateLocked();
}

SimSecrets SimDevice::Secrets() const
{
    std::lock_guard lock(m_mutex);
    return m_secrets;
}

void SimDevice::SetPassword(const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_secrets.password = password;
    SaveStateLocked();
}

std::string SimDevice::KernelVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_kernelVersion;
}

std::string SimDevice::OcxVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_ocxVersion;
}

void SimDevice::SetVersions(const std::string& kernel, const std::string& ocx)
{
    std::lock_guard lock(m_mutex);
    m_kernelVersion = kernel;
    m_ocxVersion = ocx;
    SaveStateLocked();
}

std::int64_t SimDevice::RuntimeSeconds() const
{
    std::lock_guard lock(m_mutex);
    // Example: booted at 1000, now 1090, gives 90; a wall clock stepped back before the boot time
    // would go negative, so it is held at 0.
    const std::int64_t runtime = WallNow() - m_bootWallTime;
    return runtime < 0 ? 0 : runtime;
}

bool SimDevice::IsSilent() const
{
    std::lock_guard lock(m_mutex);
    // Silent for any of three reasons: a permanent fault, a Hush not yet lifted, or a reboot
    // window still running on the steady clock.
    return m_faults.silent || m_hushed || Clock::now() < m_silentUntil;
}

void SimDevice::BeginReboot(std::chrono::milliseconds silence)
{
    std::lock_guard lock(m_mutex);
    // A silence of milliseconds::max() would overflow now() + silence, so it maps to the furthest
    // time point, which is never reached. Starting the reboot's own silence lifts a pending Hush.
    m_silentUntil = silence == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + silence;
    m_hushed = false;
}

void SimDevice::Hush()
{
    std::lock_guard lock(m_mutex);
    m_hushed = true;
}

void SimDevice::Resume()
{
    std::lock_guard lock(m_mutex);
    m_hushed = false;
}

void SimDevice::EndReboot()
{
    std::lock_guard lock(m_mutex);
    // A default time point lies in the past, so IsSilent no longer sees a reboot window; the boot
    // time resets so RuntimeSeconds counts from here.
    m_silentUntil = Clock::time_point{};
    m_bootWallTime = WallNow();
}

std::string SimDevice::Setting(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    json_object* value = nullptr;
    if (!json_object_object_get_ex(m_settings, key.c_str(), &value))
        return {};
    // Returns the stored value as compact JSON text, so a stored string comes back quoted.
    return json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
}

void SimDevice::SetSetting(const std::string& key, const std::string& jsonText)
{
    // Parsing happens before the lock is taken. Text that is not JSON, such as abc, is kept as the
    // JSON string "abc". Adding a key that already exists replaces the old value, and the settings
    // tree takes ownership of the new one.
    json_object* value = json_tokener_parse(jsonText.c_str());
    if (!value)
        value = json_object_new_string(jsonText.c_str());
    std::lock_guard lock(m_mutex);
    json_object_object_add(m_settings, key.c_str(), value);
    SaveStateLocked();
}

bool SimDevice::LoadState()
{
    if (m_stateFile.empty())
        return false;
    // The file is read outside the lock; only the merge into the fields below is locked.
    json_object* root = json_object_from_file(m_stateFile.c_str());
    if (!root)
        return false;
    std::lock_guard lock(m_mutex);
    // Each field falls back to its current value when the file lacks it. The network fields are
    // then checked as one record: if any address is rejected, the file's ports are dropped as
    // well.
    SimNetConfig saved = m_net;
    saved.ip = SimJson::Text(root, "ip", saved.ip);
    saved.mask = SimJson::Text(root, "mask", saved.mask);
    saved.gateway = SimJson::Text(root, "gateway", saved.gateway);
    saved.dns = SimJson::Text(root, "dns", saved.dns);
    saved.servicePort = SimJson::Int32(root, "service_port", saved.servicePort);
    saved.clientPort = SimJson::Int32(root, "client_port", saved.clientPort);
    saved.httpPort = SimJson::Int32(root, "http_port", saved.httpPort);
    // A state file is no more trusted than the fleet file: addresses that
    // are not in their form keep the fleet's, and the file says why.
    std::string error;
    if (SimNetCheck::Addresses(saved, &error))
        m_net = saved;
    else
        std::fprintf(stderr, "devsim: %s: %s; the fleet's network settings stay\n", m_stateFile.c_str(), error.c_str());
    m_secrets.password = SimJson::Text(root, "password", m_secrets.password);
    m_secrets.recoveryCode = SimJson::Text(root, "recovery_code", m_secrets.recoveryCode);
    m_kernelVersion = SimJson::Text(root, "kernel_version", m_kernelVersion);
    m_ocxVersion = SimJson::Text(root, "ocx_version", m_ocxVersion);
    json_object* settings = nullptr;
    // A settings entry that is not a JSON object is ignored. The extra reference keeps the subtree
    // alive after the root below is released.
    if (json_object_object_get_ex(root, "settings", &settings) && json_object_is_type(settings, json_type_object)) {
        json_object_put(m_settings);
        m_settings = json_object_get(settings);
    }
    json_object_put(root);
    // True once the file was read, even when its network settings were rejected.
    return true;
}

bool SimDevice::SaveState() const
{
    std::lock_guard lock(m_mutex);
    return SaveStateLocked();
}

bool SimDevice::SaveStateLocked() const
{
    // Without a state file there is nothing to persist, which counts as success.
    if (m_stateFile.empty())
        return true;
    json_object* root = json_object_new_object();
    json_object_object_add(root, "mac", json_object_new_string(m_identity.mac.c_str()));
    json_object_object_add(root, "ip", json_object_new_string(m_net.ip.c_str()));
    json_object_object_add(root, "mask", json_object_new_string(m_net.mask.c_str()));
    json_object_object_add(root, "gateway", json_object_new_string(m_net.gateway.c_str()));
    json_object_object_add(root, "dns", json_object_new_string(m_net.dns.c_str()));
    json_object_object_add(root, "service_port", json_object_new_int(m_net.servicePort));
    json_object_object_add(root, "client_port", json_object_new_int(m_net.clientPort));
    json_object_object_add(root, "http_port", json_object_new_int(m_net.httpPort));
    json_object_object_add(root, "password", json_object_new_string(m_secrets.password.c_str()));
    json_object_object_add(root, "recovery_code", json_object_new_string(m_secrets.recoveryCode.c_str()));
    json_object_object_add(root, "kernel_version", json_object_new_string(m_kernelVersion.c_str()));
    json_object_object_add(root, "ocx_version", json_object_new_string(m_ocxVersion.c_str()));
    // Takes another reference so that releasing the root below leaves the device's own settings
    // tree intact. The MAC is written for reference but LoadState never reads it back.
    json_object_object_add(root, "settings", json_object_get(m_settings));
    // Written beside and renamed, so a crash never leaves half a file; only
    // its owner may read it, as it holds the device's passwords.
    const std::filesystem::path temp = m_stateFile.string() + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // open applies its mode only when it creates the file, and masked by the umask; fchmod also
    // covers a leftover .tmp file from an earlier run.
    const bool written = fd >= 0 && fchmod(fd, 0600) == 0 && json_object_to_fd(fd, root, JSON_C_TO_STRING_PRETTY) == 0;
    json_object_put(root);
    // Close is attempted even after a failed write, so the descriptor is never leaked.
    const bool closed = fd < 0 || close(fd) == 0;
    std::error_code error;
    if (written && closed)
        std::filesystem::rename(temp, m_stateFile, error);
    return written && closed && !error;
}

int SimDevice::CreateSocket(int type, int protocol) const
{
    // Close-on-exec keeps device sockets out of the ip processes the fleet starts.
    const int fd = SimNamespace::CreateSocket(m_placement.netns, AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0 || m_placement.interface.empty())
        return fd;
    // The length excludes the terminator. Binding to the interface keeps traffic on the device's
    // own link; on failure the socket is closed so no half-set-up descriptor escapes.
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, m_placement.interface.c_str(),
                   static_cast<socklen_t>(m_placement.interface.size())) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int SimDevice::ListenTcp(int port) const
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::uint32_t ip = 0;
    // Net() takes the mutex itself, so this method must not be called with the lock held.
    if (!NetAddress::Parse(Net().ip, &ip)) {
        errno = EINVAL;
        return -1;
    }
    address.sin_addr.s_addr = htonl(ip);
    const int fd = CreateSocket(SOCK_STREAM);
    if (fd < 0)
        return -1;
    const int on = 1;
    // Lets the port be listened on again straight after a reboot closed the old socket, even with
    // connections still in TIME_WAIT; a failure here is ignored.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        // errno is saved because close could overwrite it, and callers read errno after -1.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
