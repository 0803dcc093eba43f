/*
 * Parses Digest Authorization headers, issues nonces and verifies responses. Challenges mints one
 * nonce through NewNonce and stores it with a count of zero. Check parses the header with Fields
 * and recomputes the expected response from the user's password. Only after that does it look the
 * nonce up, so Stale and Replayed are returned only when the response matches. m_mutex guards
 * m_nonces, which is pruned of expired entries and capped at kMaxNonces.
 */
#include "sim/onvif/HttpDigest.h"

#include "sim/onvif/OnvifCrypto.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::map<std::string, std::string> HttpDigest::Fields(const std::string& header)
{
    std::map<std::string, std::string> fields;
    // The scheme name is matched without regard to case; any other scheme gives an empty map.
    if (Lower(header.substr(0, 7)) != "digest ")
        return fields;
    std::size_t at = 7;
    const auto skipSpace = [&] {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',' || header[at] == '\t'))
            ++at;
    };
    // Spaces, tabs and commas between pairs are skipped. A trailing fragment with no '=' ends
    // parsing, and a repeated key keeps its last value.
    for (skipSpace(); at < header.size(); skipSpace()) {
        const std::size_t equals = header.find('=', at);
        if (equals == std::string::npos)
            break;
        std::string key = Lower(header.substr(at, equals - at));
        key.erase(key.find_last_not_of(" \t") + 1);
        at = equals + 1;
        std::string value;
        if (at < header.size() && header[at] == '"') {
            // A backslash makes the next character literal, so username="a\"b" yields a"b. A
            // missing closing quote ends the value at the end of the header.
            for (++at; at < header.size() && header[at] != '"'; ++at) {
                if (header[at] == '\\' && at + 1 < header.size())
                    ++at;
                value += header[at];
            }
            ++at;
        } else {
            const std::size_t end = header.find(',', at);
            value = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
            value.erase(value.find_last_not_of(" \t") + 1);
            at = end == std::string::npos ? header.size() : end;
        }
        fields[key] = value;
    }
    return fields;
}

std::string HttpDigest::NewNonce()
{
    const std::string nonce = OnvifCrypto::RandomHex(16);
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    std::erase_if(m_nonces, [now](const auto& entry) { return now - entry.second.at > kNonceLifetime; });
    // At the cap, the nonce issued earliest is dropped to make room.
    if (m_nonces.size() >= kMaxNonces) {
        m_nonces.erase(std::min_element(m_nonces.begin(), m_nonces.end(),
                                        [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
    }
    // The count starts at 0, so the first nc that can be accepted is 00000001.
    m_nonces[nonce] = {now, 0};
    return nonce;
}

std::vector<std::string> HttpDigest::Challenges(bool stale)
{
    const std::string nonce = NewNonce();
    std::vector<std::string> challenges;
    for (const char* algorithm : {"MD5", "SHA-256"}) {
        challenges.push_back("Digest realm=\"" + m_realm + "\", qop=\"auth\", algorithm=" + algorithm + ", nonce=\"" +
                             nonce + "\", opaque=\"" + m_opaque + "\"" + (stale ? ", stale=true" : ""));
    }
    return challenges;
}

HttpDigest::Result HttpDigest::Check(const std::string& method, const std::string& header,
                                     const PasswordLookup& passwordOf)
{
    if (header.empty())
        return Result::Missing;
    auto fields = Fields(header);
    // The algorithm name is compared case-sensitively. Any value other than MD5 or SHA-256 maps to
    // Sha1, which the check below refuses.
    const std::string algorithm = fields.count("algorithm") ? fields["algorithm"] : "MD5";
    const OnvifCrypto::Hash hash = algorithm == "MD5"       ? OnvifCrypto::Hash::Md5
                                   : algorithm == "SHA-256" ? OnvifCrypto::Hash::Sha256
                                                            : OnvifCrypto::Hash::Sha1;
    char* end = nullptr;
    // operator[] reads absent fields as empty strings, so a header without nc or cnonce fails the
    // checks below.
    const std::string& countText = fields["nc"];
    const unsigned long count = std::strtoul(countText.c_str(), &end, 16);
    std::string password;
    // nc must be exactly eight hex digits; for example, 0000000a parses to 10.
    if (hash == OnvifCrypto::Hash::Sha1 || fields["qop"] != "auth" || fields["realm"] != m_realm ||
        countText.size() != 8 || *end != '\0' || fields["cnonce"].empty() || !passwordOf(fields["username"], &password))
        return Result::WrongCredentials;
    const auto H = [hash](const std::string& text) { return OnvifCrypto::DigestHex(hash, text); };
    const std::string ha1 = H(fields["username"] + ":" + m_realm + ":" + password);
    const std::string ha2 = H(method + ":" + fields["uri"]);
    // The expected response is H(HA1:nonce:nc:cnonce:auth:HA2), where HA1 = H(user:realm:password)
    // and HA2 = H(method:uri).
    const std::string expected =
        H(ha1 + ":" + fields["nonce"] + ":" + countText + ":" + fields["cnonce"] + ":auth:" + ha2);
    if (!OnvifCrypto::SameSecret(Lower(fields["response"]), expected))
        return Result::WrongCredentials;
    std::lock_guard lock(m_mutex);
    const auto issued = m_nonces.find(fields["nonce"]);
    if (issued == m_nonces.end() || Clock::now() - issued->second.at > kNonceLifetime)
        return Result::Stale;
    // Each use must raise the count. After 00000002 is granted, 00000002 again is Replayed, while
    // 00000003 is Granted.
    if (count <= issued->second.highestCount)
        return Result::Replayed;
    issued->second.highestCount = count;
    return Result::Granted;
}
