#pragma once

#include "lanprobe/wire/WireCommand.h"
#include "lanprobe/wire/WireMessage.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class SimDevice;
class SimFleet;

// What one device does with the MAC-addressed part of the protocol: hands
// out nonces, checks commands (hop limit, nonce, HMAC), answers repeats of
// a command from its cache, and returns the change to apply once the
// answer is out (the change may restart the device's network).
class SimCommandHandler {
public:
    using Clock = std::chrono::steady_clock;
    using Effect = std::function<void()>;
    static constexpr std::size_t kMaxNonces = 8;
    static constexpr auto kNonceLifetime = std::chrono::seconds(10);
    static constexpr int kMaxFailures = 10; // per minute, then secrets are refused

    SimCommandHandler(SimFleet& fleet, SimDevice& device, bool loopbackOnly);

    // The answer to a NonceRequest or Command addressed to this device;
    // nothing when the message is not for it or must be ignored.
    std::optional<WireMessage> Handle(const WireMessage& request, int ttl, Effect* effect);

private:
    struct Nonce {
        WireCommand::Nonce value;
        Clock::time_point expires;
    };
    WireMessage OnNonceRequest(const WireMessage& request);
    WireMessage OnCommand(const WireMessage& request, Effect* effect);
    std::uint32_t Check(const WireMessage& request, const WireCommand& command);
    std::uint32_t Prepare(const WireCommand& command, Effect* effect);
    bool TakeNonce(const WireCommand::Nonce& value);
    bool Throttled();
    WireMessage Result(const WireMessage& request, std::uint32_t operation, std::uint32_t status) const;

    SimFleet& m_fleet;
    SimDevice& m_device;
    const bool m_loopbackOnly;
    std::deque<Nonce> m_nonces;
    std::deque<std::pair<std::uint32_t, WireMessage>> m_answered; // by txid
    std::deque<Clock::time_point> m_failures;
};
