#pragma once

#include <cstddef>
#include <cstdint>

// A received datagram's addressing: who sent it, to which address, on
// which interface, with which IP TTL (-1 unknown).
struct NetDatagramInfo {
    std::uint32_t source = 0;
    std::uint16_t sourcePort = 0;
    std::uint32_t destination = 0;
    unsigned interfaceIndex = 0;
    int ttl = -1;
};

// A UDP/IPv4 socket that reports where each datagram came from and went
// to, and can send out of a chosen interface. Owns its descriptor.
class NetUdpSocket {
public:
    NetUdpSocket() = default;
    explicit NetUdpSocket(int fd) : m_fd(fd) {}
    ~NetUdpSocket();
    NetUdpSocket(const NetUdpSocket&) = delete;
    NetUdpSocket& operator=(const NetUdpSocket&) = delete;
    NetUdpSocket(NetUdpSocket&& other) noexcept;
    NetUdpSocket& operator=(NetUdpSocket&& other) noexcept;

    // Creates (unless adopted), sets the options every user needs (address
    // reuse when shared, broadcast, packet info, TTL reporting) and binds.
    bool Open(std::uint32_t address, std::uint16_t port, bool shared = false);
    void Close();
    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    std::uint16_t LocalPort() const;

    bool SetTtl(int ttl);
    bool SetReceiveBuffer(int bytes);
    bool JoinGroup(std::uint32_t group, std::uint32_t interfaceAddress);
    bool SetMulticastInterface(std::uint32_t interfaceAddress);

    // interfaceIndex 0: the routing table decides.
    bool SendTo(std::uint32_t destination, std::uint16_t port, const void* data, std::size_t size,
                unsigned interfaceIndex = 0, std::uint32_t sourceAddress = 0);
    // The datagram's size, or -1 when none is waiting (non-blocking).
    long Receive(void* buffer, std::size_t capacity, NetDatagramInfo* info);

private:
    int m_fd = -1;
};
