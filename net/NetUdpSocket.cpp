/*
 * Owns one IPv4 UDP socket descriptor: the destructor and Close release it, and a move leaves -1
 * behind. Open binds with broadcast allowed and asks for each datagram's destination, interface
 * and TTL, which Receive reads back from control messages. SendTo can set the outgoing interface
 * and source address the same way. All sends and receives are non-blocking.
 */
#include "net/NetUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

sockaddr_in Endpoint(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(address);
    endpoint.sin_port = htons(port);
    return endpoint;
}

bool SetOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

} // namespace

NetUdpSocket::~NetUdpSocket()
{
    Close();
}

// The moved-from object holds -1, so its destructor closes nothing.
NetUdpSocket::NetUdpSocket(NetUdpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

NetUdpSocket& NetUdpSocket::operator=(NetUdpSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Reuses an already open descriptor. A failed option or bind closes it, so a false return leaves
// the object closed. shared adds SO_REUSEADDR, letting other sockets bind the same address and
// port.
bool NetUdpSocket::Open(std::uint32_t address, std::uint16_t port, bool shared)
{
    if (m_fd < 0)
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    const sockaddr_in local = Endpoint(address, port);
    const bool ok = (!shared || SetOption(m_fd, SOL_SOCKET, SO_REUSEADDR, 1)) &&
                    SetOption(m_fd, SOL_SOCKET, SO_BROADCAST, 1) && SetOption(m_fd, IPPROTO_IP, IP_PKTINFO, 1) &&
                    SetOption(m_fd, IPPROTO_IP, IP_RECVTTL, 1) &&
                    bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (!ok)
        Close();
    return ok;
}

void NetUdpSocket::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

// Returns 0 when the local name cannot be read, for example on a closed socket.
std::uint16_t NetUdpSocket::LocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The unicast TTL follows the argument, but the multicast TTL is always 1, which keeps multicast
// on the local link.
bool NetUdpSocket::SetTtl(int ttl)
{
    return SetOption(m_fd, IPPROTO_IP, IP_TTL, ttl) && SetOption(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, 1);
}

bool NetUdpSocket::SetReceiveBuffer(int bytes)
{
    // Privileged callers may exceed the system's limit.
    return SetOption(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes) || SetOption(m_fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool NetUdpSocket::JoinGroup(std::uint32_t group, std::uint32_t interfaceAddress)
{
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_interface.s_addr = htonl(interfaceAddress);
    return setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool NetUdpSocket::SetMulticastInterface(std::uint32_t interfaceAddress)
{
    in_addr address{};
    address.s_addr = htonl(interfaceAddress);
    return setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0;
}

bool NetUdpSocket::SendTo(std::uint32_t destination, std::uint16_t port, const void* data, std::size_t size,
                          unsigned interfaceIndex, std::uint32_t sourceAddress)
{
    sockaddr_in target = Endpoint(destination, port);
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // A zeroed control buffer sized for one in_pktinfo. It is attached only when an interface
    // index is given; otherwise routing picks the interface.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interfaceIndex != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(interfaceIndex);
        // ipi_spec_dst carries the requested source address in network byte order.
        info.ipi_spec_dst.s_addr = htonl(sourceAddress);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    // Returns true only when the whole datagram was accepted. With MSG_DONTWAIT, a send that would
    // block fails instead of waiting.
    return sendmsg(m_fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

long NetUdpSocket::Receive(void* buffer, std::size_t capacity, NetDatagramInfo* info)
{
    sockaddr_in source{};
    iovec part{buffer, capacity};
    msghdr message{};
    alignas(cmsghdr) char control[256];
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC makes recvmsg return the datagram's real length even when only capacity bytes were
    // copied. The result is also -1 when nothing is waiting.
    const ssize_t size = recvmsg(m_fd, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (size < 0)
        return -1;
    *info = NetDatagramInfo{};
    info->source = ntohl(source.sin_addr.s_addr);
    info->sourcePort = ntohs(source.sin_port);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP)
            continue;
        if (header->cmsg_type == IP_PKTINFO) {
            in_pktinfo packet{};
            std::memcpy(&packet, CMSG_DATA(header), sizeof packet);
            info->destination = ntohl(packet.ipi_addr.s_addr);
            info->interfaceIndex = static_cast<unsigned>(packet.ipi_ifindex);
        } else if (header->cmsg_type == IP_TTL) {
            int ttl = 0;
            std::memcpy(&ttl, CMSG_DATA(header), sizeof ttl);
            info->ttl = ttl;
        }
    }
    // A datagram larger than the buffer was cut: report its full size so
    // the caller drops it rather than parse a fragment.
    return static_cast<long>(size);
}
