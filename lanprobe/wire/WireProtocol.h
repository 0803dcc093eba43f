#pragma once

#include <cstdint>

// Constants of the discovery wire protocol (docs/protocol.md).
class WireProtocol {
public:
    static constexpr std::uint8_t kVersion = 1;
    static constexpr char kMagic[4] = {'Q', 'M', 'L', 'P'};
    static constexpr std::uint16_t kDefaultPort = 37810;
    static constexpr std::uint16_t kDefaultWsdPort = 3702;
    static constexpr std::uint32_t kWsdGroup = 0xEFFFFFFAu; // 239.255.255.250
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kMaxDatagram = 1400;
    static constexpr std::size_t kMaxFieldSize = 256;
    static constexpr std::size_t kMaxFields = 32;
    static constexpr std::size_t kNonceSize = 16;
    static constexpr std::size_t kAuthSize = 32; // HMAC-SHA256
    // Commands must arrive with this IP TTL: proof that no router forwarded
    // them (the sender sets 255, every hop lowers it).
    static constexpr int kCommandTtl = 255;

    enum Type : std::uint8_t {
        Probe = 1,
        ProbeReply = 2,
        NonceRequest = 3,
        NonceReply = 4,
        Command = 5,
        Result = 6,
        WhoHas = 7,
        IsAt = 8,
    };

    enum Tag : std::uint8_t {
        Ip = 1,
        Mac = 2,
        Mask = 3,
        Gateway = 4,
        Dns = 5,
        Channels = 6,
        ServicePort = 7,
        ClientPort = 8,
        DeviceType = 9,
        HttpPort = 10,
        ProductCode = 11,
        FactoryId = 12,
        KernelVersion = 13,
        OcxVersion = 14,
        Runtime = 15,
        Operation = 16,
        Status = 17,
        Nonce = 18,
        Auth = 19,
    };

    // Outcome of a command as the device reports it.
    enum Status : std::uint32_t {
        Ok = 0,
        InvalidArgument = 1,
        NotAuthorised = 2,
        StaleNonce = 3,
        Unsupported = 4,
        Failed = 5,
        ProofRequired = 6, // no nonce or no authenticator: nothing was checked
    };

    // The ports in use: the defaults, or QUELLMARK_LANPROBE_PORT and
    // QUELLMARK_WSD_PORT (so tests running side by side do not meet).
    static std::uint16_t DiscoveryPort();
    static std::uint16_t WsdPort();
};
