/*
 * Implements the library's media exports on top of the Core callbacks. OpenMedia asks the login's
 * session for a ticket, checks the device address against confinement and attaches a new media
 * connection, which a VideoReceiver, Upgrader or FormatWatcher then owns. All maps are guarded by
 * m_mutex. Jobs are stopped, cancelled or waited on only after their shared_ptr has been taken out
 * under the lock, because those calls wait for threads. Failures return -1 with errno set, mostly
 * through Fail.
 */
#include "devlink/mediaclient/MediaHub.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace MediaProtocol;

namespace {

constexpr MediaSocket::Ms kConnectTimeout{3000};
constexpr MediaSocket::Ms kAttachTimeout{3000};

// Lets export-style paths set errno and return -1 in one statement.
int Fail(int error)
{
    errno = error;
    return -1;
}

// Zeroes the key bytes first, because clear alone would leave them in the string's buffer.
void Wipe(std::string& text)
{
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

} // namespace

MediaHub::MediaHub(Core core, NetConfinement confinement)
    : m_core(std::move(core)), m_confinement(std::move(confinement))
{
}

// Keys are wiped inside the lock. Receivers, uploads and formats are stopped afterwards from the
// swapped-out copies.
MediaHub::~MediaHub()
{
    std::map<int, std::shared_ptr<VideoReceiver>> receivers;
    std::map<int, std::shared_ptr<Upgrader>> upgrades;
    std::multimap<int, std::shared_ptr<FormatWatcher>> formats;
    {
        std::lock_guard lock(m_mutex);
        receivers.swap(m_receivers);
        upgrades.swap(m_upgrades);
        formats.swap(m_formats);
        for (auto& [key, text] : m_keys)
            Wipe(text);
    }
    for (auto& [id, receiver] : receivers)
        receiver->Stop();
    for (auto& [id, upgrade] : upgrades)
        upgrade->Cancel();
    for (auto& [id, format] : formats)
        format->Cancel();
}

MediaSocket MediaHub::OpenMedia(int logonId, Msg type, const std::vector<uint8_t>& payload, Purpose purpose)
{
    std::vector<uint8_t> body;
    // A failed request keeps the errno that the Core request set.
    if (m_core.request(logonId, static_cast<uint16_t>(type), payload, body) != 0)
        return MediaSocket();
    const auto ticket = MediaTicket::Decode(body.data(), body.size());
    in_addr address{};
    // A port of 0 is treated as a malformed ticket.
    if (!ticket || ticket->port == 0) {
        errno = EPROTO;
        return MediaSocket();
    }
    if (!m_core.address(logonId, address)) {
        errno = ENOENT;
        return MediaSocket();
    }
    // Confinement is checked on the host-order address before any connection is made.
    if (!m_confinement.AllowsDestination(ntohl(address.s_addr))) {
        errno = EPERM;
        return MediaSocket();
    }
    MediaSocket socket = MediaSocket::Connect(address, ticket->port, kConnectTimeout);
    // The first bytes on the new connection name its purpose and carry the ticket. A failed
    // connect or send returns an invalid socket.
    const auto attach = MediaAttach{purpose, ticket->ticket}.Encode();
    if (!socket.Valid() || !socket.Send(attach.data(), attach.size(), kAttachTimeout))
        return MediaSocket();
    return socket;
}

int MediaHub::StartRecv(int* connectionId, const DevLinkVideoClientInfo* info)
{
    if (!connectionId || !info)
        return Fail(EINVAL);
    const int logonId = info->logonId;
    const int channel = info->channel;
    // The connection is opened before the lock is taken, so the network round trip does not hold
    // up other hub calls.
    MediaSocket socket = OpenMedia(logonId, Msg::VideoOpen,
                                   VideoOpenRequest{channel, info->stream, info->streamFlags}.Encode(), Purpose::Video);
    if (!socket.Valid())
        return -1;
    std::lock_guard lock(m_mutex);
    // Ids only count upward, and a failed start still uses up its id.
    const int id = m_nextConnection++;
    VideoPipeline::Hooks hooks;
    // Receiver notifications go out with detail 0 and the connection id as the parameter.
    hooks.notify = [core = m_core, logonId, id](int code) { core.notify(logonId, code, 0, id); };
    auto receiver = std::make_shared<VideoReceiver>(logonId, channel, std::move(socket), std::move(hooks));
    // A key set earlier for this login and channel is applied before the receiver starts.
    if (const auto key = m_keys.find({logonId, channel}); key != m_keys.end())
        receiver->Pipeline().SetKey(key->second);
    std::string error;
    // On failure the receiver is dropped without being stored, errno becomes EIO, and the error
    // text is discarded.
    if (!receiver->Start(error))
        return Fail(EIO);
    m_receivers[id] = std::move(receiver);
    *connectionId = id;
    // Success is 1 here, not 0 as for the other calls.
    return 1;
}

std::shared_ptr<VideoReceiver> MediaHub::Receiver(int connectionId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_receivers.find(connectionId);
    if (it == m_receivers.end()) {
        errno = ENOENT;
        return nullptr;
    }
    // Returning a shared copy keeps the receiver alive for the caller even if StopRecv removes it
    // meanwhile.
    return it->second;
}

int MediaHub::StartPlay(int connectionId, const DevLinkVideoWindow* window)
{
    if (!window || !window->present)
        return Fail(EINVAL);
    const auto receiver = Receiver(connectionId);
    if (!receiver)
        return -1;
    receiver->Pipeline().StartPlay(*window);
    return 0;
}

int MediaHub::StopPlay(int connectionId)
{
    const auto receiver = Receiver(connectionId);
    if (!receiver)
        return -1;
    receiver->Pipeline().StopPlay();
    return 0;
}

int MediaHub::StopRecv(int connectionId)
{
    std::shared_ptr<VideoReceiver> receiver;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_receivers.find(connectionId);
        if (it == m_receivers.end())
            return Fail(ENOENT);
        // Taking it out under the lock makes a concurrent StopRecv of the same id get ENOENT; the
        // stop itself happens outside the lock.
        receiver = std::move(it->second);
        m_receivers.erase(it);
    }
    receiver->Stop();
    return 0;
}

int MediaHub::ShowBitrate(int connectionId, int x, int y, int show)
{
    const auto receiver = Receiver(connectionId);
    if (!receiver)
        return -1;
    receiver->Pipeline().ShowBitrate(show != 0, x, y);
    return 0;
}

int MediaHub::SetVideoDecrypt(int logonId, int channel, const DevLinkVideoDecryptInfo* info, int length)
{
    // The caller's length must match the structure exactly, and the channel argument must agree
    // with the one inside it.
    if (!info || length != static_cast<int>(sizeof(DevLinkVideoDecryptInfo)) || info->channel != channel)
        return Fail(EINVAL);
    const size_t keyLength = strnlen(info->key, sizeof info->key);
    if (keyLength == sizeof info->key)
        return Fail(EINVAL); // not terminated within its 17 bytes
    in_addr address{};
    // The address is looked up only to reject unknown logins with ENOENT.
    if (!m_core.address(logonId, address))
        return Fail(ENOENT);
    std::string key(info->key, keyLength);
    std::vector<std::shared_ptr<VideoReceiver>> receivers;
    {
        std::lock_guard lock(m_mutex);
        // The key is stored, wiping any earlier one, even when applying it fails below, so
        // receivers started later still get it.
        std::string& stored = m_keys[{logonId, channel}];
        Wipe(stored);
        stored = key;
        for (auto& [id, receiver] : m_receivers)
            if (receiver->LogonId() == logonId && receiver->Channel() == channel)
                receivers.push_back(receiver);
    }
    int result = 0;
    // Every matching receiver is tried; a single refusal makes the result -1 with EACCES.
    for (const auto& receiver : receivers)
        if (receiver->Pipeline().SetKey(key) != 0)
            result = Fail(EACCES);
    Wipe(key);
    return result;
}

int MediaHub::Upgrade(int logonId, const char* path, int type, DevLinkUpgradeNotify done)
{
    if (!path || (type != 1 && type != 2))
        return Fail(EINVAL);
    // A second concurrent Upgrade for the same login fails with EBUSY.
    if (!ClaimUpgrade(logonId))
        return Fail(EBUSY);
    const int result = BeginUpgrade(logonId, path, type, done);
    // The errno from BeginUpgrade is saved and restored around releasing the claim.
    const int error = errno;
    std::lock_guard lock(m_mutex);
    // After a successful start, the stored unfinished upgrader keeps ClaimUpgrade refusing, so the
    // claim is no longer needed.
    m_claimedUpgrades.erase(logonId);
    errno = error;
    return result;
}

bool MediaHub::ClaimUpgrade(int logonId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_upgrades.find(logonId);
    // A finished earlier upload does not block. The insert fails when another call already holds
    // the claim.
    if (it != m_upgrades.end() && !it->second->Finished())
        return false;
    return m_claimedUpgrades.insert(logonId).second;
}

int MediaHub::BeginUpgrade(int logonId, const char* path, int type, DevLinkUpgradeNotify done)
{
    // The "e" mode flag opens the file close-on-exec (glibc).
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return -1;
    struct stat info {};
    // Only regular files are accepted, because their st_size is the byte count announced to the
    // device.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return Fail(EINVAL);
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    MediaSocket socket =
        OpenMedia(logonId, Msg::UpgradeOpen, UpgradeOpenRequest{type, size}.Encode(), Purpose::Upgrade);
    if (!socket.Valid()) {
        // errno is saved before fclose, which may overwrite it.
        const int error = errno;
        std::fclose(file);
        return Fail(error);
    }
    // The Upgrader takes over the FILE and closes it itself; the wrapper lets a null done callback
    // through.
    auto upgrader = std::make_shared<Upgrader>(logonId, file, size, std::move(socket), [done](int id, int result) {
        if (done)
            done(id, result);
    });
    std::shared_ptr<Upgrader> previous;
    {
        std::lock_guard lock(m_mutex);
        // The slot holds one upgrader per login, and ClaimUpgrade has already checked that any
        // previous one had finished.
        std::shared_ptr<Upgrader>& slot = m_upgrades[logonId];
        previous = std::move(slot);
        slot = upgrader;
    }
    upgrader->Start();
    return 0; // `previous` had finished; it goes here
}

int MediaHub::UpgradePercent(int logonId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_upgrades.find(logonId);
    // An unknown login gives -1 with ENOENT; otherwise the result is the upload's percentage from
    // 0 to 100.
    return it == m_upgrades.end() ? Fail(ENOENT) : it->second->Percent();
}

void MediaHub::AwaitUpgrade(int logonId, std::chrono::milliseconds limit)
{
    std::shared_ptr<Upgrader> upgrade;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_upgrades.find(logonId);
        if (it == m_upgrades.end())
            return;
        upgrade = it->second;
    }
    // Waits outside the lock, so other hub calls, including any made from the completion callback,
    // are not held up.
    upgrade->WaitFinished(limit);
}

int MediaHub::Read(int logonId, Msg type, const std::vector<uint8_t>& payload, void* out, size_t size)
{
    std::vector<uint8_t> body;
    if (m_core.request(logonId, static_cast<uint16_t>(type), payload, body) != 0)
        return -1;
    // An answer of any other size is a protocol error, so out is written only with a complete
    // structure.
    if (body.size() != size)
        return Fail(EPROTO);
    std::memcpy(out, body.data(), size);
    return 0;
}

int MediaHub::DiskInfo(int logonId, DevLinkDiskInfoSet* disks, int length)
{
    if (!disks || length != static_cast<int>(sizeof(DevLinkDiskInfoSet)))
        return Fail(EINVAL);
    // Disk information needs no request payload.
    return Read(logonId, Msg::DiskInfo, {}, disks, sizeof *disks);
}

int MediaHub::FormatDisk(int logonId, int disk, int partitions, int fileSystem)
{
    MediaSocket socket =
        OpenMedia(logonId, Msg::DiskFormat, DiskFormatRequest{disk, partitions, fileSystem}.Encode(), Purpose::Format);
    if (!socket.Valid())
        return -1;
    // Format reports become main notifications carrying the code, its value as the detail, and
    // parameter 0.
    auto watcher = std::make_shared<FormatWatcher>(
        std::move(socket), [core = m_core, logonId](int code, int value) { core.notify(logonId, code, value, 0); });
    {
        std::lock_guard lock(m_mutex);
        // Finished watchers are pruned only here, when a new format starts; a login may have
        // several watchers at once.
        std::erase_if(m_formats, [](const auto& entry) { return entry.second->Finished(); });
        m_formats.emplace(logonId, watcher);
    }
    watcher->Start();
    return 0;
}

int MediaHub::ChannelProperty(int logonId, int channel, int property, void* value, int length)
{
    if (!value || length < static_cast<int>(sizeof(int32_t)))
        return Fail(EINVAL);
    // Exactly four bytes are written, however large length is.
    return Read(logonId, Msg::ChannelProperty, ChannelRequest{channel, property}.Encode(), value, sizeof(int32_t));
}

int MediaHub::DigitalChannelConfig(int logonId, int channel, DevLinkDigitalChannelConfig* config, int length)
{
    if (!config || length != static_cast<int>(sizeof(DevLinkDigitalChannelConfig)))
        return Fail(EINVAL);
    // Digital channel configuration is requested with property 0.
    return Read(logonId, Msg::DigitalChannel, ChannelRequest{channel, 0}.Encode(), config, sizeof *config);
}

void MediaHub::EndLogon(int logonId)
{
    std::vector<std::shared_ptr<VideoReceiver>> receivers;
    std::shared_ptr<Upgrader> upgrade;
    std::vector<std::shared_ptr<FormatWatcher>> formats;
    {
        std::lock_guard lock(m_mutex);
        // Receivers are matched by their own login id, because m_receivers is keyed by connection
        // id.
        for (auto it = m_receivers.begin(); it != m_receivers.end();) {
            if (it->second->LogonId() != logonId) {
                ++it;
                continue;
            }
            receivers.push_back(std::move(it->second));
            it = m_receivers.erase(it);
        }
        if (const auto it = m_upgrades.find(logonId); it != m_upgrades.end()) {
            upgrade = std::move(it->second);
            m_upgrades.erase(it);
        }
        // The multimap range covers every format watcher of this login.
        const auto [first, last] = m_formats.equal_range(logonId);
        for (auto it = first; it != last; ++it)
            formats.push_back(std::move(it->second));
        m_formats.erase(first, last);
        // The keys of every channel of the login are wiped and removed.
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            if (it->first.first != logonId) {
                ++it;
                continue;
            }
            Wipe(it->second);
            it = m_keys.erase(it);
        }
    }
    for (const auto& receiver : receivers)
        receiver->Stop();
    if (upgrade)
        upgrade->Cancel();
    for (const auto& format : formats)
        format->Cancel();
}
