// The WS-Security UsernameToken check of a simulated ONVIF camera: the
// PasswordDigest (SHA-1 over nonce, creation time and password) against the
// user's password, the creation time against the camera's own clock, and
// every nonce remembered while its token could still be taken, so a
// captured request cannot be sent again.
#pragma once

#include "sim/onvif/SoapRequest.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>

class WsSecurity {
public:
    enum class Result { Granted, WrongCredentials, Replayed, Stale };
    using PasswordLookup = std::function<bool(const std::string& user, std::string* password)>;

    // How far a token's creation time may be from the camera's clock.
    static constexpr std::int64_t kWindowSeconds = 300;
    // Nonces kept at most; past that the oldest go (their tokens are refused
    // as stale by then unless a flood fills the cache within the window).
    static constexpr std::size_t kMaxNonces = 8192;

    // now: the camera's clock (Unix seconds of what it believes is UTC).
    Result Check(const UsernameToken& token, const PasswordLookup& passwordOf, std::int64_t now);

    // xs:dateTime ("2024-03-05T10:11:12Z", fractions and offsets allowed); false
    // when it is not one.
    static bool ParseUtc(const std::string& text, std::int64_t* seconds);

private:
    bool Remember(const std::string& nonce, std::int64_t now);

    std::mutex m_mutex;
    std::set<std::string> m_nonces;
    std::deque<std::pair<std::int64_t, std::string>> m_order;
};
