// HTTP digest authentication (RFC 7616, qop "auth") of a simulated ONVIF
// camera, with MD5 and SHA-256 challenges. Server nonces are the camera's
// own and expire; each nonce's count must grow, so a captured Authorization
// header cannot be sent again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HttpDigest {
public:
    enum class Result { Granted, Missing, WrongCredentials, Replayed, Stale };
    using PasswordLookup = std::function<bool(const std::string& user, std::string* password)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kNonceLifetime{300};
    static constexpr std::size_t kMaxNonces = 4096;

    explicit HttpDigest(std::string realm) : m_realm(std::move(realm)) {}

    // The WWW-Authenticate values of a 401: one per algorithm, MD5 first
    // (what most clients take), the same new nonce in each. stale: the
    // client's nonce had expired, its credentials may well be right.
    std::vector<std::string> Challenges(bool stale);
    // header: the Authorization value (empty when none came).
    Result Check(const std::string& method, const std::string& header, const PasswordLookup& passwordOf);

    // key=value and key="value" pairs of a Digest header, keys in lowercase.
    static std::map<std::string, std::string> Fields(const std::string& header);

private:
    std::string NewNonce();

    const std::string m_realm;
    const std::string m_opaque = "51d0c0de";
    std::mutex m_mutex;
    struct Issued {
        Clock::time_point at;
        unsigned long highestCount = 0;
    };
    std::map<std::string, Issued> m_nonces;
};
