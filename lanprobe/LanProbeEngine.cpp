/*
 * Runs the discovery library's engine. Startup opens two UDP sockets and an eventfd, then starts
 * one I/O thread in Run. That thread polls all three, dispatches each datagram and services the
 * commands in flight. A search broadcasts a protocol probe and a WS-Discovery probe, and remembers
 * each one's txid or message id so that only answers to recent probes reach the application. A
 * command becomes a Pending entry shared by the caller and the I/O thread. If it carries a secret,
 * it first asks the device for a nonce and is then re-encoded with that secret. It is
 * retransmitted until a matching Result or its deadline, and the outcome is delivered as kind 0
 * and wakes any waiting caller. m_mutex guards the shared state and m_sendMutex serialises sends.
 */
#include "lanprobe/LanProbeEngine.h"

#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireMessage.h"
#include "lanprobe/wire/WireProtocol.h"
#include "lanprobe/wire/WireReply.h"
#include "lanprobe/wire/WsDiscovery.h"
#include "net/NetAddress.h"
#include "net/TextCopy.h"

#include <libxml/parser.h>
#include <openssl/rand.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

using P = WireProtocol;
// A probe answer is accepted while its txid is among the last 8 searches; a ninth SeekServers
// pushes out the oldest txid.
constexpr std::size_t kRecentProbes = 8;
// WS-Discovery answers must relate to one of the last 4 probe message ids.
constexpr std::size_t kRecentWsdRounds = 4;
// How many datagram digests IsRepeat remembers before evicting the oldest.
constexpr std::size_t kRecentWsdDatagrams = 4096;
// 4 << 20 bytes, so a burst of answers can wait in the kernel while the I/O thread is busy
// delivering.
constexpr int kReceiveBuffer = 4 << 20;

} // namespace

// One command in flight. txid and the MAC pair replies with it; awaitingNonce says whether
// datagram is still the nonce request; done and status are what a caller blocked in Command reads.
struct LanProbeEngine::Pending {
    WireCommand command;
    LanProbeSecret secret;
    std::uint32_t txid = 0;
    bool awaitingNonce = false;
    std::vector<std::uint8_t> datagram; // what is (re)transmitted now
    Clock::time_point nextSend{};
    Clock::time_point deadline{};
    bool done = false;
    // Stays kNoAnswer unless a matching Result arrives before the deadline.
    int status = kNoAnswer;
};

LanProbeEngine& LanProbeEngine::Instance()
{
    static LanProbeEngine* engine = new LanProbeEngine; // lives until the process ends
    return *engine;
}

bool LanProbeEngine::Startup()
{
    std::lock_guard lock(m_mutex);
    // A second Startup changes nothing and reports success.
    if (m_started)
        return true;
    xmlInitParser();
    // Confinement is read again on every Startup, so a changed environment takes effect after a
    // restart.
    m_confinement = NetConfinement::FromEnvironment();
    m_port = P::DiscoveryPort();
    m_wsdPort = P::WsdPort();
    // Non-blocking, so neither Wake's write nor Run's read can stall.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Any failure closes whatever did open and leaves m_started false, so a later Startup starts
    // from scratch; the WS-Discovery socket gets TTL 1.
    if (m_wakeFd < 0 || !m_socket.Open(0, 0) || !m_wsdSocket.Open(0, 0) || !m_socket.SetTtl(P::kCommandTtl) ||
        !m_wsdSocket.SetTtl(1)) {
        m_socket.Close();
        m_wsdSocket.Close();
        if (m_wakeFd >= 0)
            close(m_wakeFd);
        m_wakeFd = -1;
        return false;
    }
    // A refused buffer size is not treated as a failure.
    m_socket.SetReceiveBuffer(kReceiveBuffer);
    m_wsdSocket.SetReceiveBuffer(kReceiveBuffer);
    m_delivery = std::make_unique<LanProbeDelivery>();
    // Callbacks registered before Startup wait in m_callbacks and are copied into each new
    // delivery object.
    for (int kind : {LANPROBE_NOTIFY_RESULT, LANPROBE_NOTIFY_DEVICE})
        m_delivery->SetCallback(kind, m_callbacks[kind]);
    m_stop = false;
    m_started = true;
    // Run's first step takes m_mutex, so the thread cannot act until Startup has released it.
    m_thread = std::thread([this] { Run(); });
    return true;
}

void LanProbeEngine::Closeup()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return;
        m_stop = true;
    }
    // poll returns on the eventfd, and Run sees m_stop on its next pass and returns.
    Wake();
    // Joined without m_mutex held, since Run takes it on every pass.
    m_thread.join();
    // Declared before the lock below, so it is destroyed after the lock is released: tearing
    // delivery down waits for its threads, whose callbacks may call back into the engine.
    std::unique_ptr<LanProbeDelivery> delivery;
    std::lock_guard lock(m_mutex);
    // Callers blocked in Command wake with whatever status was set (kNoAnswer if none); no result
    // notification is delivered for these.
    for (auto& pending : m_pending)
        pending->done = true;
    m_pending.clear();
    m_commandDone.notify_all();
    delivery = std::move(m_delivery);
    m_socket.Close();
    m_wsdSocket.Close();
    close(m_wakeFd);
    m_wakeFd = -1;
    m_started = false;
    m_password.Clear();
}

void LanProbeEngine::SetPassword(std::string_view password)
{
    std::lock_guard lock(m_mutex);
    m_password.Assign(password);
}

void LanProbeEngine::SetCallback(int kind, LanProbeNotify callback)
{
    // Also keeps kind inside m_callbacks' two slots.
    if (kind != LANPROBE_NOTIFY_RESULT && kind != LANPROBE_NOTIFY_DEVICE)
        return;
    std::lock_guard lock(m_mutex);
    // Kept even while stopped, so it survives Closeup and the next Startup.
    m_callbacks[kind] = callback;
    if (m_delivery)
        m_delivery->SetCallback(kind, callback);
}

void LanProbeEngine::Wake()
{
    const std::uint64_t one = 1;
    // The eventfd adds 1 to its counter; several wakes before Run reads coalesce into one readable
    // event.
    [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

std::uint32_t LanProbeEngine::NewTxid()
{
    std::uint32_t txid = 0;
    // Zero is never handed out; the draw repeats until it is nonzero.
    while (txid == 0)
        RAND_bytes(reinterpret_cast<unsigned char*>(&txid), sizeof txid);
    return txid;
}

// The interfaces probes and commands go out of: the chosen one (or all),
// never one that confinement forbids. Also remembers which interfaces may
// deliver answers.
std::vector<NetInterface> LanProbeEngine::Targets()
{
    // Callers hold m_mutex.
    std::vector<NetInterface> targets = m_confinement.AllowedInterfaces(NetInterfaces::List());
    // Rebuilt on every send, so FromAllowedInterface judges answers by the interfaces of the
    // latest send.
    m_allowedIndexes.clear();
    for (const NetInterface& interface : targets)
        m_allowedIndexes.push_back(interface.index);
    // The selection narrows where datagrams go but not m_allowedIndexes, so answers still come in
    // from any allowed interface.
    if (!m_selected.empty()) {
        std::erase_if(targets, [&](const NetInterface& i) { return i.DisplayName() != m_selected; });
    }
    return targets;
}

bool LanProbeEngine::FromAllowedInterface(const NetDatagramInfo& info)
{
    // Unconfined, every datagram is accepted without taking the lock.
    if (!m_confinement.IsConfined())
        return true;
    std::lock_guard lock(m_mutex);
    return std::find(m_allowedIndexes.begin(), m_allowedIndexes.end(), info.interfaceIndex) != m_allowedIndexes.end();
}

// One datagram out of every target interface: the limited broadcast (or the
// loopback network's broadcast on lo), or the WS-Discovery group.
bool LanProbeEngine::Broadcast(NetUdpSocket& socket, std::uint16_t port, const std::vector<std::uint8_t>& bytes,
                               bool multicast)
{
    std::vector<NetInterface> targets;
    {
        std::lock_guard lock(m_mutex);
        // Targets are copied under m_mutex, and sending happens under m_sendMutex alone, so slow
        // sends never hold the main lock.
        targets = Targets();
    }
    bool sent = false;
    std::lock_guard lock(m_sendMutex);
    for (const NetInterface& interface : targets) {
        if (multicast) {
            // Multicast goes only out of interfaces flagged multicast, or loopback.
            if (!interface.multicast && !interface.loopback)
                continue;
            socket.SetMulticastInterface(interface.address);
            sent |= socket.SendTo(P::kWsdGroup, port, bytes.data(), bytes.size(), interface.index, interface.address);
        } else {
            const std::uint32_t destination =
                interface.loopback ? interface.Broadcast() : NetAddress::kLimitedBroadcast;
            sent |= socket.SendTo(destination, port, bytes.data(), bytes.size(), interface.index, interface.address);
        }
    }
    // True when any interface accepted the datagram; with no targets, false.
    return sent;
}

void LanProbeEngine::SeekServers()
{
    std::uint32_t txid = 0;
    std::string messageId = WsDiscovery::NewMessageId();
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return;
        // Recorded before the probe leaves, so an answer that comes back at once already matches.
        txid = NewTxid();
        m_probeTxids.push_back(txid);
        if (m_probeTxids.size() > kRecentProbes)
            m_probeTxids.pop_front();
        // Each round starts with an empty delivered set, so a camera answering a new probe is
        // reported again.
        m_wsdRounds.push_back({messageId, {}});
        if (m_wsdRounds.size() > kRecentWsdRounds)
            m_wsdRounds.pop_front();
    }
    // Both probes are sent outside m_mutex and their results are ignored.
    Broadcast(m_socket, m_port, WireMessage(P::Probe, txid).Encode(), false);
    const std::string probe = WsDiscovery::BuildProbe(messageId);
    Broadcast(m_wsdSocket, m_wsdPort, std::vector<std::uint8_t>(probe.begin(), probe.end()), true);
}

bool LanProbeEngine::SeekSpecific(const char* ip)
{
    std::uint32_t destination = 0;
    if (!ip || !NetAddress::Parse(ip, &destination) || destination == 0 || NetAddress::IsMulticast(destination) ||
        destination == NetAddress::kLimitedBroadcast)
        return false;
    std::uint32_t txid = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_started || !m_confinement.AllowsDestination(destination))
            return false;
        // Reuses the latest search's txid so OnProbeReply accepts the answer; before any search, a
        // fresh txid is made and remembered.
        if (m_probeTxids.empty())
            m_probeTxids.push_back(NewTxid());
        txid = m_probeTxids.back();
    }
    const std::vector<std::uint8_t> bytes = WireMessage(P::Probe, txid).Encode();
    std::lock_guard lock(m_sendMutex);
    // Sent straight to the address: the interface selection does not apply, only AllowsDestination
    // above.
    return m_socket.SendTo(destination, m_port, bytes.data(), bytes.size());
}

const char* LanProbeEngine::InterfaceName(int index)
{
    std::lock_guard lock(m_mutex);
    // Index 0 re-enumerates; callers walk 0, 1, 2… until null, and every later index reads that
    // snapshot.
    if (index == 0)
        m_listed = m_confinement.AllowedInterfaces(NetInterfaces::List());
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return nullptr;
    const std::string name = m_listed[static_cast<std::size_t>(index)].DisplayName();
    // Each distinct name is stored once and never removed, and deque growth at the end keeps
    // existing elements in place, so returned pointers stay valid.
    auto known = std::find(m_names.begin(), m_names.end(), name);
    if (known == m_names.end()) {
        m_names.push_back(name);
        known = std::prev(m_names.end());
    }
    return known->c_str();
}

void LanProbeEngine::SelectInterface(int index)
{
    std::lock_guard lock(m_mutex);
    const bool valid = index >= 0 && index < static_cast<int>(m_listed.size());
    // Any out-of-range index, such as -1, clears the selection so every allowed interface is used.
    // Indexes refer to the last InterfaceName enumeration.
    m_selected = valid ? m_listed[static_cast<std::size_t>(index)].DisplayName() : std::string();
}

int LanProbeEngine::Command(const WireCommand& command, const LanProbeSecret* secret, bool wait)
{
    // Shared, so the entry outlives its removal from m_pending while the caller still waits on it.
    auto pending = std::make_shared<Pending>();
    pending->command = command;
    {
        std::unique_lock lock(m_mutex);
        if (!m_started)
            return kNoAnswer;
        // An explicit secret wins; otherwise the password as it is at this moment is copied in.
        pending->secret = secret ? *secret : m_password;
        pending->txid = NewTxid();
        // Without a secret the command goes as it is, and the device says
        // that it wants a proof.
        pending->awaitingNonce = !pending->secret.Empty();
        if (pending->awaitingNonce) {
            WireMessage request(P::NonceRequest, pending->txid);
            request.AddU32(P::Operation, command.operation);
            request.AddText(P::Mac, command.mac);
            // The request names the operation and the MAC, which OnNonceReply then matches
            // case-insensitively.
            pending->datagram = request.Encode();
        } else {
            pending->datagram = command.Encode(pending->txid, nullptr).Encode();
        }
        // One deadline covers both the nonce exchange and the command. nextSend stays at the
        // epoch, so the first ServiceCommands sends at once.
        pending->deadline = Clock::now() + kCommandTimeout;
        m_pending.push_back(pending);
    }
    // Wakes Run so the first transmission does not wait for a datagram.
    Wake();
    if (!wait)
        return 0;
    std::unique_lock lock(m_mutex);
    // Ends when Finish or Closeup sets done.
    m_commandDone.wait(lock, [&] { return pending->done; });
    return pending->status;
}

void LanProbeEngine::Transmit(Pending& pending)
{
    // With 250 ms between sends and a 1500 ms deadline, a silent device receives about six copies.
    pending.nextSend = Clock::now() + kRetransmit;
    Broadcast(m_socket, m_port, pending.datagram, false);
}

// Called with m_mutex held.
void LanProbeEngine::Finish(Pending& pending, int status, const std::string& deviceIp)
{
    pending.done = true;
    pending.status = status;
    OperationResultInfo result{};
    result.command = static_cast<std::int32_t>(pending.command.operation);
    CopyTextCut(result.mac, pending.command.mac);
    result.result = status;
    CopyTextCut(result.ip, deviceIp);
    // Waiting or not, the outcome also reaches the kind-0 callback.
    m_delivery->Deliver(result);
    m_commandDone.notify_all();
}

// Sends what is due, gives up on what timed out. Runs on the I/O thread.
void LanProbeEngine::ServiceCommands()
{
    // The due entries are copied out so that sending happens after m_mutex is released.
    std::vector<std::shared_ptr<Pending>> due;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            Pending& pending = **it;
            // The deadline is checked first, so an expired command is not sent again.
            if (now >= pending.deadline) {
                Finish(pending, kNoAnswer, std::string());
                it = m_pending.erase(it);
                continue;
            }
            if (now >= pending.nextSend)
                due.push_back(*it);
            ++it;
        }
    }
    for (auto& pending : due)
        Transmit(*pending);
}

void LanProbeEngine::OnProbeReply(const WireMessage& message)
{
    DeviceSearchInfo info{};
    if (!WireDeviceInfo::FromReply(message, &info))
        return;
    {
        std::lock_guard lock(m_mutex);
        // Records whose txid matches no recent probe are dropped.
        if (std::find(m_probeTxids.begin(), m_probeTxids.end(), message.Txid()) == m_probeTxids.end())
            return; // not an answer to a probe of ours
    }
    // If the queue is full, this answer is lost.
    m_delivery->Deliver(info);
}

void LanProbeEngine::OnNonceReply(const WireMessage& message)
{
    WireReply reply;
    if (!WireReply::Nonce(message, &reply))
        return;
    std::shared_ptr<Pending> ready;
    {
        std::lock_guard lock(m_mutex);
        for (auto& pending : m_pending) {
            // Needs the same txid, a command still awaiting its nonce, and the same MAC ignoring
            // case; a repeated nonce reply finds awaitingNonce false and is ignored.
            if (pending->txid == message.Txid() && pending->awaitingNonce &&
                strcasecmp(pending->command.mac.c_str(), reply.mac.c_str()) == 0) {
                pending->awaitingNonce = false;
                pending->command.nonce = reply.nonce;
                pending->command.hasNonce = true;
                pending->datagram = pending->command.Encode(pending->txid, &pending->secret.Text()).Encode();
                // The encoded datagram already holds what retransmits need, so the secret goes at
                // once.
                pending->secret.Clear();
                ready = pending;
                break;
            }
        }
    }
    if (ready)
        Transmit(*ready);
}

void LanProbeEngine::OnResult(const WireMessage& message)
{
    WireReply reply;
    if (!WireReply::Result(message, &reply))
        return;
    std::lock_guard lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        Pending& pending = **it;
        // A Result arriving while the command still awaits its nonce is ignored.
        if (pending.txid == message.Txid() && !pending.awaitingNonce &&
            strcasecmp(pending.command.mac.c_str(), reply.mac.c_str()) == 0) {
            // With the top bit masked, a device status is never negative, so it cannot read as
            // kNoAnswer (-1).
            Finish(pending, static_cast<int>(reply.status & 0x7FFFFFFF), reply.ip);
            // The caller's shared_ptr keeps the entry alive after this erase.
            m_pending.erase(it);
            return;
        }
    }
}

void LanProbeEngine::ReceiveProtocol()
{
    // One byte past the maximum, so an oversized datagram shows up as size > kMaxDatagram and is
    // skipped instead of being parsed truncated.
    std::uint8_t buffer[P::kMaxDatagram + 1];
    NetDatagramInfo info;
    // Reads until Receive reports nothing more with a negative size.
    for (long size; (size = m_socket.Receive(buffer, sizeof buffer, &info)) >= 0;) {
        WireMessage message;
        if (static_cast<std::size_t>(size) > P::kMaxDatagram || !FromAllowedInterface(info) ||
            !WireMessage::Decode(buffer, static_cast<std::size_t>(size), &message))
            continue;
        switch (message.Type()) {
        case P::ProbeReply:
            OnProbeReply(message);
            break;
        case P::NonceReply:
            OnNonceReply(message);
            break;
        case P::Result:
            OnResult(message);
            break;
        default:
            break;
        }
    }
}

void LanProbeEngine::ReceiveWsd()
{
    // Kept per thread and off the stack; only the I/O thread calls this.
    static thread_local std::vector<char> buffer(WsDiscovery::kMaxDatagram + 1);
    NetDatagramInfo info;
    for (long size; (size = m_wsdSocket.Receive(buffer.data(), buffer.size(), &info)) >= 0;) {
        WsdMessage message;
        // The repeat check comes before parsing, so a duplicate costs only a hash.
        if (static_cast<std::size_t>(size) > WsDiscovery::kMaxDatagram || !FromAllowedInterface(info) ||
            IsRepeat(buffer.data(), static_cast<std::size_t>(size), info) ||
            !WsDiscovery::Parse(buffer.data(), static_cast<std::size_t>(size), &message) ||
            message.kind != WsdMessage::ProbeMatches)
            continue;
        for (const WsdProbeMatch& match : message.matches) {
            DeviceSearchInfo record{};
            if (!match.IsOnvifDevice() || !WsDiscovery::ToDeviceInfo(match, info.source, &record))
                continue;
            {
                // Each camera once per probe, however often it answers.
                std::lock_guard lock(m_mutex);
                // Answers whose RelatesTo names none of the last four probes are dropped.
                auto round = std::find_if(m_wsdRounds.begin(), m_wsdRounds.end(),
                                          [&](const WsdRound& r) { return r.messageId == message.relatesTo; });
                // Keyed by endpoint and IP, so one device answering from two addresses yields two
                // records.
                if (round == m_wsdRounds.end() || !round->delivered.insert(match.endpoint + ' ' + record.ip).second)
                    continue;
            }
            std::uint32_t address = 0;
            // On a parse failure address stays 0.
            NetAddress::Parse(record.ip, &address);
            // Empty when the neighbour table has no entry for the address.
            CopyTextCut(record.mac, NeighbourMac(address));
            m_delivery->Deliver(record);
        }
    }
}

// SOAP over UDP sends every answer more than once: a datagram with the same
// bytes from the same sender as a recent one says nothing new and is not
// parsed again.
bool LanProbeEngine::IsRepeat(const char* data, std::size_t size, const NetDatagramInfo& info)
{
    // The address shifted past the 16-bit port: source 0x0A000001 with port 3702 gives
    // 0x0A0000010E76.
    const std::size_t sender = (std::size_t{info.source} << 16) | info.sourcePort;
    const std::size_t digest =
        std::hash<std::string_view>{}(std::string_view(data, size)) ^ std::hash<std::size_t>{}(sender);
    // Already seen: the datagram is reported as a repeat and not queued again.
    if (!m_recentDigests.insert(digest).second)
        return true;
    m_recentOrder.push_back(digest);
    // First-in-first-out eviction keeps at most 4096 digests.
    if (m_recentOrder.size() > kRecentWsdDatagrams) {
        m_recentDigests.erase(m_recentOrder.front());
        m_recentOrder.pop_front();
    }
    return false;
}

// A burst of answers shares one reading of the neighbour table (reading it
// costs the kernel a walk of the whole table); an address the reading lacks,
// or a reading past its age, reads it again.
std::string LanProbeEngine::NeighbourMac(std::uint32_t address)
{
    const auto now = Clock::now();
    // A cached reading is used only while it is younger than 500 ms.
    std::string mac = now - m_neighboursRead < kNeighbourReadingAge ? m_neighbours.Find(address) : std::string();
    if (mac.empty()) {
        // A miss re-reads the table, so each unknown address costs a fresh reading.
        m_neighbours = NetNeighbours::Read();
        m_neighboursRead = now;
        mac = m_neighbours.Find(address);
    }
    return mac;
}

void LanProbeEngine::Run()
{
    pollfd fds[3] = {{m_socket.Fd(), POLLIN, 0}, {m_wsdSocket.Fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        int timeoutMs = -1; // idle until a datagram or a wake-up arrives
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            if (!m_pending.empty())
                timeoutMs = 20; // commands to retransmit or to give up on
        }
        poll(fds, 3, timeoutMs);
        if (fds[2].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the eventfd counter, so the next poll blocks again.
            [[maybe_unused]] const ssize_t n = read(m_wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN)
            ReceiveProtocol();
        if (fds[1].revents & POLLIN)
            ReceiveWsd();
        // Runs on every pass, whatever woke the thread.
        ServiceCommands();
    }
}
