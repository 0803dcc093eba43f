/*
 * Implements HTTP digest login, using OpenSSL for hashing. ParseChallenges runs a Cursor over each
 * WWW-Authenticate value and collects every challenge. Accept keeps the strongest digest challenge
 * it can answer, together with flags derived from it. Each Authorization call then hashes the
 * credentials against that stored challenge and raises the nonce count. Authorization relies on an
 * earlier successful Accept, and each Accept restarts the count.
 */
#include "onvif/HttpDigestAuth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool IsTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A cursor over one header value, following RFC 7235's grammar loosely.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    void SkipSpace()
    {
        while (!AtEnd() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }
    void SkipSeparators()
    {
        while (!AtEnd() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == ','))
            ++m_at;
    }
    // Returns an empty view without moving when the current character is not a token character, so
    // callers must step past it themselves.
    std::string_view Token()
    {
        const std::size_t start = m_at;
        while (!AtEnd() && IsTokenChar(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }
    // A quoted string (with backslash escapes) or a token.
    std::string Value()
    {
        if (Peek() != '"')
            return std::string(Token());
        ++m_at;
        std::string value;
        // A backslash makes the next character literal, so an escaped quote stays in the value
        // instead of ending it. An unterminated quote runs to the end of the text.
        while (!AtEnd() && m_text[m_at] != '"') {
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size())
                ++m_at;
            value += m_text[m_at++];
        }
        if (!AtEnd())
            ++m_at;
        return value;
    }
    std::size_t Mark() const { return m_at; }
    void Reset(std::size_t mark) { m_at = mark; }
    void Skip() { ++m_at; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// Unknown names are ignored, and a repeated name overwrites the earlier value. stale is set only
// by a case-insensitive true.
void SetParameter(HttpChallenge* challenge, const std::string& name, std::string value)
{
    if (name == "realm")
        challenge->realm = std::move(value);
    else if (name == "nonce")
        challenge->nonce = std::move(value);
    else if (name == "opaque")
        challenge->opaque = std::move(value);
    else if (name == "algorithm")
        challenge->algorithm = std::move(value);
    else if (name == "qop")
        challenge->qop = std::move(value);
    else if (name == "stale")
        challenge->stale = Lower(value) == "true";
}

void ParseValue(std::string_view text, std::vector<HttpChallenge>* out)
{
    Cursor cursor(text);
    while (true) {
        cursor.SkipSeparators();
        if (cursor.AtEnd())
            return;
        const std::string_view scheme = cursor.Token();
        if (scheme.empty()) {
            cursor.Skip(); // a stray character: skip it and look for the next challenge
            continue;
        }
        HttpChallenge challenge;
        challenge.scheme = Lower(scheme);
        // Parameters until a token that is not followed by '=' (the next scheme).
        while (true) {
            cursor.SkipSeparators();
            const std::size_t mark = cursor.Mark();
            const std::string name = Lower(cursor.Token());
            cursor.SkipSpace();
            // Going back to the mark lets the outer loop read this token as the next scheme.
            // Example: Digest realm="r", nonce="n", Basic realm="x" gives two challenges, because
            // Basic has no '=' after it.
            if (name.empty() || cursor.Peek() != '=') {
                cursor.Reset(mark);
                break;
            }
            cursor.Skip();
            cursor.SkipSpace();
            SetParameter(&challenge, name, cursor.Value());
        }
        out->push_back(std::move(challenge));
    }
}

// Lower-case hex, high nibble first: the byte 0xA3 becomes a3.
std::string Hex(const unsigned char* bytes, unsigned length)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string HashHex(bool sha256, std::string_view text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    // EVP_Digest sets the length, 16 bytes for MD5 and 32 for SHA-256, so the hex text is 32 or 64
    // characters long.
    EVP_Digest(text.data(), text.size(), digest.data(), &length, sha256 ? EVP_sha256() : EVP_md5(), nullptr);
    return Hex(digest.data(), length);
}

// Looks for auth as one whole entry of the comma list, trimmed and compared case-insensitively.
// "auth-int, Auth" matches, while "auth-int" alone and an empty list do not.
bool OffersQopAuth(std::string_view qop)
{
    std::size_t start = 0;
    while (start <= qop.size()) {
        std::size_t end = qop.find(',', start);
        if (end == std::string_view::npos)
            end = qop.size();
        std::string_view item = qop.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (Lower(item) == "auth")
            return true;
        start = end + 1;
    }
    return false;
}

// Quotes a value for the header; a quote or backslash in it is escaped so a
// user name cannot end the field.
std::string Quoted(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        // CR and LF are dropped so that a value cannot split the header into extra lines.
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out + '"';
}

} // namespace

std::vector<HttpChallenge> HttpDigestAuth::ParseChallenges(const std::vector<std::string>& headerValues)
{
    std::vector<HttpChallenge> challenges;
    for (const std::string& value : headerValues)
        ParseValue(value, &challenges);
    return challenges;
}

bool HttpDigestAuth::Accept(const std::vector<HttpChallenge>& challenges)
{
    const HttpChallenge* best = nullptr;
    int bestRank = 0;
    for (const HttpChallenge& challenge : challenges) {
        // Only digest challenges with a nonce count. Unknown algorithms rank 0 and never beat the
        // starting value, and the strict comparison keeps the first of equally ranked challenges.
        if (challenge.scheme != "digest" || challenge.nonce.empty())
            continue;
        const std::string algorithm = Lower(challenge.algorithm);
        int rank = 0;
        if (algorithm == "sha-256" || algorithm == "sha-256-sess")
            rank = 2;
        else if (algorithm.empty() || algorithm == "md5" || algorithm == "md5-sess")
            rank = 1;
        if (rank > bestRank) {
            best = &challenge;
            bestRank = rank;
        }
    }
    // On failure, the previously accepted challenge and its count stay as they were.
    if (!best)
        return false;
    m_challenge = *best;
    const std::string algorithm = Lower(best->algorithm);
    m_sha256 = bestRank == 2;
    // Only the four ranked names can get here, so the suffix alone separates the session variants
    // from the plain ones.
    m_session = algorithm.size() > 5 && algorithm.ends_with("-sess");
    m_qopAuth = OffersQopAuth(best->qop);
    // A new nonce restarts its count, so the next header carries nc=00000001.
    m_count = 0;
    return true;
}

std::string HttpDigestAuth::Authorization(std::string_view method, std::string_view uri, std::string_view username,
                                          std::string_view password)
{
    std::array<unsigned char, 12> random{};
    // Twelve random bytes make a 24-character hex client nonce.
    RAND_bytes(random.data(), static_cast<int>(random.size()));
    return Authorization(method, uri, username, password, Hex(random.data(), random.size()));
}

std::string HttpDigestAuth::Authorization(std::string_view method, std::string_view uri, std::string_view username,
                                          std::string_view password, std::string_view cnonce)
{
    const HttpChallenge& c = m_challenge;
    std::string ha1 = HashHex(m_sha256, std::string(username) + ":" + c.realm + ":" + std::string(password));
    // In the -sess variants, HA1 is hashed again with the server and client nonces.
    if (m_session)
        ha1 = HashHex(m_sha256, ha1 + ":" + c.nonce + ":" + std::string(cnonce));
    const std::string ha2 = HashHex(m_sha256, std::string(method) + ":" + std::string(uri));
    char count[9];
    // The count is raised before use and printed as eight hex digits, which with the terminator
    // fill the 9-byte buffer. Example: the third header sends 00000003.
    std::snprintf(count, sizeof count, "%08x", ++m_count);
    // With qop=auth, the hash binds the count and the client nonce. Without it, only HA1, the
    // nonce and HA2 are hashed.
    const std::string response =
        m_qopAuth ? HashHex(m_sha256, ha1 + ":" + c.nonce + ":" + count + ":" + std::string(cnonce) + ":auth:" + ha2)
                  : HashHex(m_sha256, ha1 + ":" + c.nonce + ":" + ha2);
    std::string header = "Digest username=" + Quoted(username) + ", realm=" + Quoted(c.realm) +
                         ", nonce=" + Quoted(c.nonce) + ", uri=" + Quoted(uri) + ", response=" + Quoted(response);
    // The algorithm is echoed only when the challenge named one, and then in canonical case
    // whatever case the device sent.
    if (!c.algorithm.empty())
        header += ", algorithm=" + std::string(m_sha256 ? "SHA-256" : "MD5") + (m_session ? "-sess" : "");
    if (!c.opaque.empty())
        header += ", opaque=" + Quoted(c.opaque);
    if (m_qopAuth)
        header += ", qop=auth, nc=" + std::string(count) + ", cnonce=" + Quoted(cnonce);
    return header;
}
