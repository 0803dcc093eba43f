/*
 * Decides whether an IPv4 address is held by some host. IsInUse drops addresses that cannot belong
 * to a single host and answers yes for this machine's own addresses. It then hands the address to
 * one asker for the first allowed interface whose subnet holds it. AskLink sends a raw ARP request
 * and waits for the matching reply, falling back to AskKernel when the raw socket cannot be
 * opened; AskLoopback sends a WhoHas datagram and waits for an IsAt with the same transaction ID.
 * Each asker waits at most timeoutMs and answers false on silence or on a setup failure.
 */
#include "lanprobe/wire/WireAddressProbe.h"

#include "lanprobe/wire/WireMessage.h"
#include "lanprobe/wire/WireProtocol.h"
#include "lanprobe/wire/WireReply.h"
#include "net/NetAddress.h"
#include "net/NetConfinement.h"
#include "net/NetInterfaces.h"
#include "net/NetNeighbours.h"
#include "net/NetUdpSocket.h"
#include "net/TextCopy.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An ARP packet for IPv4 over Ethernet.
struct [[gnu::packed]] ArpPacket {
    std::uint16_t hardwareType;
    std::uint16_t protocolType;
    std::uint8_t hardwareLength;
    std::uint8_t protocolLength;
    std::uint16_t operation;
    std::uint8_t senderMac[6];
    std::uint32_t senderIp;
    std::uint8_t targetMac[6];
    std::uint32_t targetIp;
};

// Owns one descriptor and closes it when it leaves scope, so every early return in the askers
// releases its socket; copying is deleted so two owners never close the same descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Clamps at zero so the poll loops end once the deadline passes, instead of handing poll a
// negative timeout, which would wait forever.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The interface's hardware address when it is Ethernet-like; false else.
bool EthernetAddress(const std::string& name, std::uint8_t (&mac)[6])
{
    Descriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    CopyTextCut(request.ifr_name, name);
    // Only ARPHRD_ETHER hardware yields a MAC, so AskLink answers false on any other link type.
    // The descriptor check comes first so ioctl never runs on a failed socket.
    if (fd.Get() < 0 || ioctl(fd.Get(), SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
        return false;
    std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    return true;
}

} // namespace

bool WireAddressProbe::IsInUse(const std::string& address, int timeoutMs)
{
    std::uint32_t target = 0;
    // Zero, multicast and the limited broadcast cannot belong to one host, so they count as not in
    // use without anything being sent.
    if (!NetAddress::Parse(address, &target) || target == 0 || NetAddress::IsMulticast(target) ||
        target == NetAddress::kLimitedBroadcast)
        return false;
    const std::vector<NetInterface> interfaces = NetInterfaces::List();
    for (const NetInterface& local : interfaces) {
        if (local.address == target)
            return true;
    }
    const NetConfinement confinement = NetConfinement::FromEnvironment();
    // The first allowed interface whose subnet holds the target decides the answer. An interface
    // is passed over when the target is its broadcast address or when the confinement refuses the
    // destination.
    for (const NetInterface& link : confinement.AllowedInterfaces(interfaces)) {
        if (!link.OnLink(target) || target == link.Broadcast() || !confinement.AllowsDestination(target, interfaces))
            continue;
        if (link.loopback)
            return AskLoopback(target, timeoutMs);
        return AskLink(link, target, timeoutMs);
    }
    return false; // not on any link this machine may use
}

bool WireAddressProbe::AskLink(const NetInterface& link, std::uint32_t target, int timeoutMs)
{
    ArpPacket request{};
    if (!EthernetAddress(link.name, request.senderMac))
        return false;
    // A SOCK_DGRAM packet socket lets the kernel build the Ethernet header from the sockaddr_ll,
    // so only the 28-byte ARP body is sent and received.
    Descriptor fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (fd.Get() < 0)
        return AskKernel(target, timeoutMs); // no privilege for a raw ARP request
    sockaddr_ll endpoint{};
    endpoint.sll_family = AF_PACKET;
    endpoint.sll_protocol = htons(ETH_P_ARP);
    endpoint.sll_ifindex = static_cast<int>(link.index);
    // Binding to the link's index keeps both the request and the replies on that one interface.
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) != 0)
        return false;
    request.hardwareType = htons(ARPHRD_ETHER);
    request.protocolType = htons(ETH_P_IP);
    request.hardwareLength = 6;
    request.protocolLength = 4;
    request.operation = htons(ARPOP_REQUEST);
    // Both addresses go in network byte order; targetMac stays zero from the value-initialisation,
    // since a request leaves it unknown.
    request.senderIp = htonl(link.address);
    request.targetIp = htonl(target);
    endpoint.sll_halen = 6;
    // An all-ones destination MAC broadcasts the request to every station on the link.
    std::memset(endpoint.sll_addr, 0xFF, 6);
    if (sendto(fd.Get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) !=
        static_cast<ssize_t>(sizeof request))
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each turn recomputes the time left, so unrelated ARP traffic or a failed poll only retries
    // until the deadline rather than extending it.
    for (int left; (left = RemainingMs(deadline)) > 0;) {
        pollfd wait{fd.Get(), POLLIN, 0};
        if (poll(&wait, 1, left) <= 0)
            continue;
        ArpPacket reply{};
        // A reply counts only when it is a full 28-byte ARP reply whose sender IP is the target;
        // requests and other hosts' replies are ignored.
        if (recv(fd.Get(), &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply) &&
            reply.operation == htons(ARPOP_REPLY) && reply.senderIp == htonl(target))
            return true;
    }
    return false;
}

// The kernel resolves the neighbour when a datagram is due for it: one
// empty datagram to the discard port, then the neighbour table tells.
bool WireAddressProbe::AskKernel(std::uint32_t target, int timeoutMs)
{
    NetUdpSocket socket;
    if (!socket.Open(0, 0) || !socket.SendTo(target, 9, "", 0))
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks the neighbour table every 20 ms, and any non-empty lookup counts as in use; with the
    // default 1000 ms timeout that is about 50 checks.
    while (RemainingMs(deadline) > 0) {
        if (!NetNeighbours::Lookup(target).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool WireAddressProbe::AskLoopback(std::uint32_t target, int timeoutMs)
{
    NetUdpSocket socket;
    std::uint32_t txid = 0;
    // A random transaction ID ties the IsAt answer to this query, so stale or unrelated answers
    // arriving on the socket are ignored.
    RAND_bytes(reinterpret_cast<unsigned char*>(&txid), sizeof txid);
    WireMessage query(WireProtocol::WhoHas, txid);
    query.AddText(WireProtocol::Ip, NetAddress::Format(target));
    const std::vector<std::uint8_t> bytes = query.Encode();
    if (!socket.Open(0x7F000001u, 0) ||
        !socket.SendTo(target, WireProtocol::DiscoveryPort(), bytes.data(), bytes.size()))
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int left; (left = RemainingMs(deadline)) > 0;) {
        pollfd wait{socket.Fd(), POLLIN, 0};
        if (poll(&wait, 1, left) <= 0)
            continue;
        // One byte larger than the largest datagram, so a received size above kMaxDatagram marks
        // an oversized datagram, which is refused.
        std::uint8_t buffer[WireProtocol::kMaxDatagram + 1];
        NetDatagramInfo info;
        WireMessage answer;
        WireReply reply;
        const long size = socket.Receive(buffer, sizeof buffer, &info);
        // Accepts only a well-formed IsAt carrying this query's txid and naming the target in the
        // same dotted form that Format produced.
        if (size > 0 && static_cast<std::size_t>(size) <= WireProtocol::kMaxDatagram &&
            WireMessage::Decode(buffer, static_cast<std::size_t>(size), &answer) && answer.Txid() == txid &&
            WireReply::IsAt(answer, &reply) && reply.ip == NetAddress::Format(target))
            return true;
    }
    return false;
}
