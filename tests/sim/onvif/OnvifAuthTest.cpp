/*
 * Tests the two login checks of the ONVIF simulator: WS-Security UsernameToken digests with replay
 * and clock checks, and HTTP Digest answers in MD5 and SHA-256. Tokens and Authorization values
 * are computed here independently from the formulas and fed to the checkers, so any disagreement
 * in hashing shows up as a refusal.
 */
#include "sim/onvif/HttpDigest.h"
#include "sim/onvif/OnvifCrypto.h"
#include "sim/onvif/WsSecurity.h"

#include <gtest/gtest.h>

namespace {

// Knows only the user admin, with password secret. Returning false for anyone else is how an
// unknown user reaches WrongCredentials.
bool Lookup(const std::string& user, std::string* password)
{
    *password = "secret";
    return user == "admin";
}

UsernameToken Token(const std::string& user, const std::string& password, const std::string& nonce,
                    const std::string& created)
{
    UsernameToken token;
    token.present = true;
    token.digest = true;
    token.username = user;
    // The nonce travels Base64-encoded, while the digest below hashes the raw nonce text.
    token.nonce = OnvifCrypto::Base64(nonce);
    token.created = created;
    // The published formula: Base64(SHA-1(nonce + created + password)).
    token.password = OnvifCrypto::Base64(OnvifCrypto::Digest(OnvifCrypto::Hash::Sha1, nonce + created + password));
    return token;
}

// Check remembers nonces, so reusing n1 gives Replayed even with correct credentials. Each later
// case therefore takes a fresh nonce, so that it breaks only one thing.
TEST(WsSecurity, ChecksPasswordClockAndNonce)
{
    std::int64_t now = 0;
    ASSERT_TRUE(WsSecurity::ParseUtc("2024-03-05T10:11:12Z", &now));
    WsSecurity check;
    using R = WsSecurity::Result;
    EXPECT_EQ(check.Check(Token("admin", "secret", "n1", "2024-03-05T10:11:12Z"), Lookup, now), R::Granted);
    EXPECT_EQ(check.Check(Token("admin", "secret", "n1", "2024-03-05T10:11:12Z"), Lookup, now), R::Replayed);
    EXPECT_EQ(check.Check(Token("admin", "wrong", "n2", "2024-03-05T10:11:12Z"), Lookup, now), R::WrongCredentials);
    EXPECT_EQ(check.Check(Token("nobody", "secret", "n3", "2024-03-05T10:11:12Z"), Lookup, now), R::WrongCredentials);
    // Creation times 11 min 12 s earlier and 10 min 48 s later than now are both Stale, so the
    // accepted window is narrower than that on either side.
    EXPECT_EQ(check.Check(Token("admin", "secret", "n4", "2024-03-05T10:00:00Z"), Lookup, now), R::Stale);
    EXPECT_EQ(check.Check(Token("admin", "secret", "n5", "2024-03-05T10:22:00Z"), Lookup, now), R::Stale);
    // The same instant with an offset, as some clients write it.
    EXPECT_EQ(check.Check(Token("admin", "secret", "n6", "2024-03-05T11:11:12+01:00"), Lookup, now), R::Granted);
    UsernameToken text = Token("admin", "secret", "n7", "2024-03-05T10:11:12Z");
    text.digest = false;
    text.password = "secret";
    EXPECT_EQ(check.Check(text, Lookup, now), R::WrongCredentials) << "PasswordText is refused";
}

TEST(WsSecurity, ParsesOnlyDateTimes)
{
    std::int64_t seconds = 0;
    // Fractional seconds are accepted and dropped: one minute and 0.250 s after the epoch parses
    // to 60.
    EXPECT_TRUE(WsSecurity::ParseUtc("1970-01-01T00:01:00.250Z", &seconds));
    EXPECT_EQ(seconds, 60);
    // Refused here are empty text, a date without a time, month 13, no zone designator, an offset
    // without minutes, hour 25, and text after the Z.
    for (const char* bad : {"", "2024-03-05", "2024-13-05T10:11:12Z", "2024-03-05T10:11:12", "2024-03-05T10:11:12+1",
                            "2024-03-05T25:11:12Z", "2024-03-05T10:11:12Zjunk"})
        EXPECT_FALSE(WsSecurity::ParseUtc(bad, &seconds)) << bad;
}

// An Authorization value computed here from the RFC's formula.
std::string Answer(const std::vector<std::string>& challenges, const char* algorithm, const std::string& user,
                   const std::string& password, const std::string& count)
{
    // Takes realm and nonce from the challenge that advertises the requested algorithm. The
    // response is H(H(user:realm:password):nonce:nc:cnonce:auth:H(method:uri)), built with a fixed
    // cnonce for a POST to the device service.
    std::map<std::string, std::string> fields;
    for (const std::string& challenge : challenges) {
        if (challenge.find(std::string("algorithm=") + algorithm) != std::string::npos)
            fields = HttpDigest::Fields(challenge);
    }
    const auto hash = std::string(algorithm) == "MD5" ? OnvifCrypto::Hash::Md5 : OnvifCrypto::Hash::Sha256;
    const auto H = [hash](const std::string& text) { return OnvifCrypto::DigestHex(hash, text); };
    const std::string response = H(H(user + ":" + fields["realm"] + ":" + password) + ":" + fields["nonce"] + ":" +
                                   count + ":c0ffee:auth:" + H("POST:/onvif/device_service"));
    return "Digest username=\"" + user + "\", realm=\"" + fields["realm"] + "\", nonce=\"" + fields["nonce"] +
           "\", uri=\"/onvif/device_service\", algorithm=" + algorithm + ", qop=auth, nc=" + count +
           ", cnonce=\"c0ffee\", response=\"" + response + "\"";
}

// Each round uses fresh challenges. The first answer is Granted and then Replayed when resent, a
// higher nc on the same nonce is Granted again, and a wrong password or an unknown user gives
// WrongCredentials.
TEST(HttpDigest, TakesMd5AndSha256AndRefusesReplaysAndStrangers)
{
    HttpDigest digest("cam");
    using R = HttpDigest::Result;
    const auto challenges = digest.Challenges(false);
    ASSERT_EQ(challenges.size(), 2u);
    EXPECT_NE(challenges[0].find("algorithm=MD5"), std::string::npos) << "MD5 first, for older clients";
    EXPECT_EQ(digest.Check("POST", "", Lookup), R::Missing);
    for (const char* algorithm : {"MD5", "SHA-256"}) {
        const std::vector<std::string> fresh = digest.Challenges(false);
        const std::string first = Answer(fresh, algorithm, "admin", "secret", "00000001");
        EXPECT_EQ(digest.Check("POST", first, Lookup), R::Granted) << algorithm;
        EXPECT_EQ(digest.Check("POST", first, Lookup), R::Replayed) << algorithm;
        EXPECT_EQ(digest.Check("POST", Answer(fresh, algorithm, "admin", "secret", "00000002"), Lookup), R::Granted);
        EXPECT_EQ(digest.Check("POST", Answer(fresh, algorithm, "admin", "bad", "00000003"), Lookup),
                  R::WrongCredentials);
        EXPECT_EQ(digest.Check("POST", Answer(fresh, algorithm, "root", "secret", "00000004"), Lookup),
                  R::WrongCredentials);
    }
    // Each nonce is replaced with one the checker never handed out. The checker reports this as
    // Stale, not as WrongCredentials.
    std::vector<std::string> unknown = digest.Challenges(false);
    for (std::string& challenge : unknown) {
        // The +7 skips the seven characters of nonce=" to reach the first character of the value.
        const auto at = challenge.find("nonce=\"") + 7;
        challenge.replace(at, challenge.find('"', at) - at, std::string(32, '0'));
    }
    EXPECT_EQ(digest.Check("POST", Answer(unknown, "MD5", "admin", "secret", "00000001"), Lookup), R::Stale);
}

} // namespace
