/*
 * Gives devices addresses one after another from a beginning IPv4 address, moving only the last
 * octet upwards. Run resets the base and offset, then Allocate skips addresses isInUse reports. It
 * asks confirmAddress before taking any address past the first and sends a block through
 * SendWithRetries. Every outside effect except the log goes through the hooks.
 */
#include "discovery/BatchIpAllocator.h"

#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "net/TextCopy.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr unsigned kTxtBatchModifyIp = 3017;
constexpr unsigned kTxtNoFreeAddress = 40087;

} // namespace

BatchIpAllocator::BatchIpAllocator(Settings settings, Hooks hooks)
    : m_settings(std::move(settings)), m_hooks(std::move(hooks))
{
}

DeviceNetConfigBlock BatchIpAllocator::MakeBlock(const QString& mac, const QString& ip, const QString& mask,
                                                 const QString& gateway, const QString& dns, std::string_view password)
{
    DeviceNetConfigBlock block;
    std::memset(&block, 0, sizeof block);
    CopyTextCut(block.mac, mac.toUtf8());
    CopyTextCut(block.ip, ip.toUtf8());
    CopyTextCut(block.mask, mask.toUtf8());
    CopyTextCut(block.gateway, gateway.toUtf8());
    CopyTextCut(block.dns, dns.toUtf8());
    CopyTextCut(block.password, password);
    return block;
}

QVector<BatchIpAllocator::Result> BatchIpAllocator::Run(const QVector<Device>& devices)
{
    // The offset is shared by all devices of one run, so each device continues where the previous
    // one stopped.
    m_base = Ipv4Octets{};
    DeviceAddressing::SplitOctets(m_settings.beginIp, m_base);
    m_offset = 0;
    QVector<Result> results;
    results.reserve(devices.size());
    for (const Device& device : devices) {
        results << Allocate(device);
        if (m_hooks.deviceDone)
            m_hooks.deviceDone(device, results.back());
    }
    return results;
}

BatchIpAllocator::Result BatchIpAllocator::Allocate(const Device& device)
{
    // The last octet never passes 255: from .250 only .250 to .255 can be tried, and once they are
    // used up every remaining device gets NoAddress.
    while (m_base[3] + m_offset <= 255) {
        const QString candidate = DeviceAddressing::FormatIp({m_base[0], m_base[1], m_base[2], m_base[3] + m_offset});
        if (m_hooks.isInUse(candidate)) {
            ++m_offset;
            continue;
        }
        // Declined and Refused leave the offset unchanged, so the next device is offered the same
        // address again.
        if (m_offset != 0 && !m_hooks.confirmAddress(candidate))
            return {Outcome::Declined, candidate};
        if (!SendWithRetries(device, candidate)) {
            WriteLogEntry(kLogFail, device.ip, GetText(kTxtBatchModifyIp), errno);
            return {Outcome::Refused, candidate};
        }
        m_hooks.pause(kAcceptedPauseMs);
        ++m_offset;
        return {Outcome::Assigned, candidate};
    }
    WriteLogEntry(kLogFail, device.ip, GetText(kTxtNoFreeAddress), errno);
    return {Outcome::NoAddress, QString()};
}

bool BatchIpAllocator::SendWithRetries(const Device& device, const QString& address)
{
    for (int attempt = 1; attempt <= kAttemptsPerAddress; ++attempt) {
        // The block is rebuilt for each attempt, since sendBlock takes it by non-const reference.
        DeviceNetConfigBlock block =
            MakeBlock(device.mac, address, m_settings.mask, m_settings.gateway, m_settings.dns, device.password.Utf8());
        if (m_hooks.sendBlock(block) != 0)
            return true;
        // Pauses only between attempts: a refusing device costs three sends and two 200 ms pauses.
        if (attempt < kAttemptsPerAddress)
            m_hooks.pause(kRetryPauseMs);
    }
    return false;
}
