/*
 * Checks a UsernameToken against a password lookup and the camera's clock, and remembers accepted
 * nonces. Check parses the token, compares its digest and tests its creation time against the
 * window. Only then does it record the nonce through Remember, under m_mutex.
 */
#include "sim/onvif/WsSecurity.h"

#include "sim/onvif/OnvifCrypto.h"

#include <cstdio>
#include <ctime>

bool WsSecurity::ParseUtc(const std::string& text, std::int64_t* seconds)
{
    std::tm tm{};
    int consumed = 0;
    // %n stores how many characters the date and time used, so the fraction and zone after them
    // can be checked separately.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6)
        return false;
    std::size_t at = static_cast<std::size_t>(consumed);
    // Fractional seconds are skipped, not kept.
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
    }
    // "Z" or an offset from UTC ("+00:00", as some clients write it).
    std::int64_t offset = 0;
    const std::string zone = text.substr(at);
    int zoneHours = 0;
    int zoneMinutes = 0;
    char sign = 0;
    char tail = 0;
    if (zone != "Z") {
        // The trailing %c must match nothing and the zone must be exactly six characters long. So
        // "+01:00" passes, while "+01:00x" and "+1:00" fail.
        if (std::sscanf(zone.c_str(), "%c%2d:%2d%c", &sign, &zoneHours, &zoneMinutes, &tail) != 3 || zone.size() != 6 ||
            (sign != '+' && sign != '-') || zoneHours > 14 || zoneMinutes > 59)
            return false;
        // A zone ahead of UTC is subtracted: "+01:00" gives an offset of 3600, so a local 10:00
        // becomes 09:00 UTC.
        offset = (sign == '+' ? 1 : -1) * (zoneHours * 3600 + zoneMinutes * 60);
    }
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    *seconds = static_cast<std::int64_t>(timegm(&tm)) - offset;
    return true;
}

// The password lookup runs first. The digest Base64(SHA-1(decoded nonce + Created text +
// password)) is compared whether or not the user is known, and every credential failure returns
// the same WrongCredentials.
WsSecurity::Result WsSecurity::Check(const UsernameToken& token, const PasswordLookup& passwordOf, std::int64_t now)
{
    std::string password;
    std::string nonce;
    const bool known = passwordOf(token.username, &password);
    // PasswordText would carry the password itself, readable on the wire
    // and good for any replay: refused like a wrong password.
    if (!token.digest)
        return Result::WrongCredentials;
    std::int64_t created = 0;
    if (!OnvifCrypto::FromBase64(token.nonce, &nonce) || !ParseUtc(token.created, &created))
        return Result::WrongCredentials;
    const std::string expected =
        OnvifCrypto::Base64(OnvifCrypto::Digest(OnvifCrypto::Hash::Sha1, nonce + token.created + password));
    if (!known || !OnvifCrypto::SameSecret(token.password, expected))
        return Result::WrongCredentials;
    // Only reached with valid credentials. A token created more than kWindowSeconds before or
    // after now is Stale.
    if (created < now - kWindowSeconds || created > now + kWindowSeconds)
        return Result::Stale;
    // The nonce is recorded last, so only tokens that passed every other test take a cache slot.
    return Remember(nonce, now) ? Result::Granted : Result::Replayed;
}

// Entries are dropped from the front while they are older than twice the window or while the cache
// is full; m_order is appended in arrival order, so the front is the oldest. A nonce that is
// already present yields Replayed.
bool WsSecurity::Remember(const std::string& nonce, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    while (!m_order.empty() && (m_order.front().first < now - 2 * kWindowSeconds || m_order.size() >= kMaxNonces)) {
        m_nonces.erase(m_order.front().second);
        m_order.pop_front();
    }
    if (!m_nonces.insert(nonce).second)
        return false;
    m_order.emplace_back(now, nonce);
    return true;
}
