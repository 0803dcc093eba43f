#pragma once

#include "LanProbe.h"

#include "devices/SecretText.h"
#include "discovery/DeviceAddressing.h"

#include <QString>
#include <QVector>

#include <functional>
#include <string_view>

// Gives checked devices consecutive free addresses from a beginning IP
// upwards (batch modify IP). Addresses that answer ARP are skipped; taking an
// address other than the beginning one needs the user's consent; a device
// that refuses its block is asked again a bounded number of times.
class BatchIpAllocator {
public:
    // A refused block is sent at most this often for the same address before
    // the device is given up.
    static constexpr int kAttemptsPerAddress = 3;
    static constexpr int kAcceptedPauseMs = 2000;
    static constexpr int kRetryPauseMs = 200;

    struct Settings {
        QString beginIp; // a valid dotted address (checked by the caller)
        QString mask;
        QString gateway;
        QString dns;
    };
    struct Device {
        QString mac;
        QString ip;          // the log name
        SecretText password; // the device's own (the caller refuses one too long for the block)
    };
    enum class Outcome { Assigned, Declined, Refused, NoAddress };
    struct Result {
        Outcome outcome = Outcome::NoAddress;
        QString address; // the address sent or declined; empty when none was free
    };
    struct Hooks {
        std::function<bool(const QString& address)> isInUse;
        // Asked before a device takes an address other than the beginning IP.
        std::function<bool(const QString& address)> confirmAddress;
        // LanProbe_SetDevConfig: non-zero when the device accepted the block.
        std::function<int(DeviceNetConfigBlock& block)> sendBlock;
        // A pause that keeps the user interface responsive.
        std::function<void(int milliseconds)> pause;
        // Told each device's result as soon as it is known (optional).
        std::function<void(const Device& device, const Result& result)> deviceDone;
    };

    BatchIpAllocator(Settings settings, Hooks hooks);

    // One result per device, in order. Writes the operation log entries of
    // devices that got no address.
    QVector<Result> Run(const QVector<Device>& devices);

    // The 164-byte block: zero-filled, texts cut to their fields, the password
    // at most 63 bytes and always zero-terminated.
    static DeviceNetConfigBlock MakeBlock(const QString& mac, const QString& ip, const QString& mask,
                                          const QString& gateway, const QString& dns, std::string_view password);

private:
    Result Allocate(const Device& device);
    bool SendWithRetries(const Device& device, const QString& address);

    Settings m_settings;
    Hooks m_hooks;
    Ipv4Octets m_base{};
    int m_offset = 0;
};
