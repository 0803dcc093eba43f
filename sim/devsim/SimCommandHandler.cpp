/*
 * Serves the MAC-addressed commands of the discovery protocol for one simulated device. Handle
 * filters by MAC and hop limit. A NonceRequest then gets a fresh single-use nonce, and a Command
 * passes through the answer cache, decoding, Check and Prepare before Result builds the reply.
 * Prepare does not change the device: it leaves in *effect a call on the fleet for the caller to
 * run after answering.
 */
#include "sim/devsim/SimCommandHandler.h"

#include "LanProbe.h"
#include "lanprobe/wire/WireProtocol.h"
#include "net/NetAddress.h"
#include "sim/devsim/SimFleet.h"
#include "sim/devsim/SimNetCheck.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>

namespace {

using P = WireProtocol;
// Answers to the 16 most recent command txids are kept for repeats.
constexpr std::size_t kAnswerCache = 16;

} // namespace

SimCommandHandler::SimCommandHandler(SimFleet& fleet, SimDevice& device, bool loopbackOnly)
    : m_fleet(fleet), m_device(device), m_loopbackOnly(loopbackOnly)
{
}

std::optional<WireMessage> SimCommandHandler::Handle(const WireMessage& request, int ttl, Effect* effect)
{
    std::string mac;
    // Messages without a MAC field, or for another MAC, are ignored; the comparison ignores case.
    if (!request.Text(P::Mac, 17, &mac) || strcasecmp(mac.c_str(), m_device.Identity().mac.c_str()) != 0)
        return std::nullopt;
    // A command that crossed a router is not from the local link: ignored.
    if (ttl != P::kCommandTtl)
        return std::nullopt;
    if (request.Type() == P::NonceRequest)
        return OnNonceRequest(request);
    if (request.Type() == P::Command)
        return OnCommand(request, effect);
    return std::nullopt;
}

WireMessage SimCommandHandler::OnNonceRequest(const WireMessage& request)
{
    // Each nonce is random and lives 10 seconds, and only the 8 newest are kept, the oldest
    // dropped first.
    Nonce nonce{};
    RAND_bytes(nonce.value.data(), static_cast<int>(nonce.value.size()));
    nonce.expires = Clock::now() + kNonceLifetime;
    m_nonces.push_back(nonce);
    if (m_nonces.size() > kMaxNonces)
        m_nonces.pop_front();
    WireMessage reply(P::NonceReply, request.Txid());
    reply.AddText(P::Mac, m_device.Identity().mac);
    reply.AddBytes(P::Nonce, nonce.value.data(), nonce.value.size());
    return reply;
}

WireMessage SimCommandHandler::OnCommand(const WireMessage& request, Effect* effect)
{
    // A repeat of a command already carried out gets the same answer and
    // changes nothing again.
    for (const auto& [txid, answer] : m_answered) {
        // A repeat returns its cached answer before any nonce is taken, so a retransmitted command
        // gets its first answer even though its nonce is gone.
        if (txid == request.Txid())
            return answer;
    }
    WireCommand command;
    // A message that does not decode is answered with InvalidArgument; the operation is read on
    // its own so that the result names it even then.
    std::uint32_t status = P::InvalidArgument;
    std::uint32_t operation = 0;
    request.U32(P::Operation, &operation);
    if (WireCommand::Decode(request, &command)) {
        status = Check(request, command);
        if (status == P::Ok)
            status = Prepare(command, effect);
    }
    WireMessage answer = Result(request, operation, status);
    // Failures are cached as well, so a repeated txid is never checked again.
    m_answered.emplace_back(request.Txid(), answer);
    if (m_answered.size() > kAnswerCache)
        m_answered.pop_front();
    return answer;
}

// The proof a command needs: a fresh nonce of this device and an HMAC keyed
// with the admin password (network configuration) or the recovery code
// (password reset). Commands without a secret need none.
std::uint32_t SimCommandHandler::Check(const WireMessage& request, const WireCommand& command)
{
    if (!WireCommand::NeedsSecret(command.operation))
        return P::Ok;
    // Throttling comes before the nonce, so a refused command uses up no nonce.
    if (Throttled())
        return P::NotAuthorised;
    if (!TakeNonce(command.nonce))
        return P::StaleNonce;
    const SimSecrets secrets = m_device.Secrets();
    // SET_CONFIG is proven with the admin password, and every other operation that needs a secret
    // with the recovery code. An empty secret is always refused.
    const std::string& secret = command.operation == LANPROBE_OP_SET_CONFIG ? secrets.password : secrets.recoveryCode;
    if (secret.empty() || !WireCommand::Verify(request, secret)) {
        // Only HMAC failures count toward throttling; a stale nonce does not.
        m_failures.push_back(Clock::now());
        return P::NotAuthorised;
    }
    return P::Ok;
}

std::uint32_t SimCommandHandler::Prepare(const WireCommand& command, Effect* effect)
{
    SimFleet& fleet = m_fleet;
    SimDevice& device = m_device;
    switch (command.operation) {
    case LANPROBE_OP_CHANGE_IP:
    case LANPROBE_OP_SET_CONFIG: {
        std::uint32_t address = 0;
        NetAddress::Parse(command.ip, &address);
        // A device of the loopback demo cannot leave loopback.
        if (m_loopbackOnly && !NetAddress::IsLoopback(address))
            return P::InvalidArgument;
        SimNetConfig next = device.Net();
        next.ip = command.ip;
        next.mask = command.mask;
        next.gateway = command.gateway;
        // CHANGE_IP without DNS keeps the device's DNS; SET_CONFIG always replaces it, even with
        // an empty one.
        if (command.operation == LANPROBE_OP_SET_CONFIG || !command.dns.empty())
            next.dns = command.dns;
        // In the lab the new address goes to "ip" as an argument: only
        // addresses in their form get that far.
        if (std::string error; !SimNetCheck::Addresses(next, &error))
            return P::InvalidArgument;
        *effect = [&fleet, &device, next] { fleet.ChangeAddress(device, next); };
        return P::Ok;
    }
    case LANPROBE_OP_CHANGE_PORT: {
        const auto service = static_cast<std::int32_t>(command.servicePort);
        const auto client = static_cast<std::int32_t>(command.clientPort);
        const auto http = static_cast<std::int32_t>(command.httpPort);
        *effect = [&fleet, &device, service, client, http] { fleet.ChangePorts(device, service, client, http); };
        return P::Ok;
    }
    case LANPROBE_OP_REBOOT:
        *effect = [&fleet, &device] { fleet.Reboot(device); };
        return P::Ok;
    case LANPROBE_OP_RESET_PASSWORD:
        *effect = [&fleet, &device] { fleet.ResetPassword(device); };
        return P::Ok;
    default:
        return P::Unsupported;
    }
}

bool SimCommandHandler::TakeNonce(const WireCommand::Nonce& value)
{
    const auto now = Clock::now();
    // Expired nonces are removed first; a matching one is erased, so each nonce proves at most one
    // command.
    std::erase_if(m_nonces, [&](const Nonce& n) { return n.expires <= now; });
    for (auto it = m_nonces.begin(); it != m_nonces.end(); ++it) {
        if (CRYPTO_memcmp(it->value.data(), value.data(), value.size()) == 0) {
            m_nonces.erase(it);
            return true;
        }
    }
    return false;
}

bool SimCommandHandler::Throttled()
{
    const auto now = Clock::now();
    // Failures older than a minute are forgotten, so ten failures within the last minute refuse
    // secrets.
    std::erase_if(m_failures, [&](Clock::time_point t) { return now - t > std::chrono::minutes(1); });
    return static_cast<int>(m_failures.size()) >= kMaxFailures;
}

WireMessage SimCommandHandler::Result(const WireMessage& request, std::uint32_t operation, std::uint32_t status) const
{
    WireMessage result(P::Result, request.Txid());
    result.AddText(P::Mac, m_device.Identity().mac);
    result.AddU32(P::Operation, operation);
    result.AddU32(P::Status, status);
    // The IP is the device's address when the answer is built, before *effect runs, so a change of
    // address reports the old one.
    result.AddText(P::Ip, m_device.Net().ip);
    return result;
}
