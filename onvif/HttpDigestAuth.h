#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One challenge of a WWW-Authenticate header: its scheme and parameters.
struct HttpChallenge {
    std::string scheme; // lower case: "digest", "basic", ...
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string algorithm; // as sent; empty means MD5
    std::string qop;       // the offered list, e.g. "auth,auth-int"
    bool stale = false;
};

// HTTP digest authentication (RFC 7616, which keeps RFC 2617's MD5): reads
// the challenges a device sends with 401 and answers the one we support,
// SHA-256 before MD5 (each also as "-sess"). Done here rather than by
// libcurl because the client must send digest and WS-Security in the same
// request, remember per device which of them worked and answer the next
// request without another 401 round trip, and must never fall back to
// Basic (which curl's "any" would do when a device offers it). Not thread
// safe; one per device.
class HttpDigestAuth {
public:
    // Every challenge in the header values (one value may hold several,
    // separated by commas); malformed parts are skipped.
    static std::vector<HttpChallenge> ParseChallenges(const std::vector<std::string>& headerValues);

    // Takes the best digest challenge of the list; false when none is one
    // we can answer (no digest at all, or only unknown algorithms).
    bool Accept(const std::vector<HttpChallenge>& challenges);
    bool HasChallenge() const { return !m_challenge.nonce.empty(); }
    const HttpChallenge& Challenge() const { return m_challenge; }

    // The Authorization header value for one request (counts the nonce up).
    std::string Authorization(std::string_view method, std::string_view uri, std::string_view username,
                              std::string_view password);
    // The same with a given client nonce, for tests.
    std::string Authorization(std::string_view method, std::string_view uri, std::string_view username,
                              std::string_view password, std::string_view cnonce);

private:
    HttpChallenge m_challenge;
    bool m_sha256 = false;
    bool m_session = false;
    bool m_qopAuth = false;
    std::uint32_t m_count = 0;
};
