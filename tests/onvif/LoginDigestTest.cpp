// The login digests: WS-Security PasswordDigest and HTTP digest (MD5,
// SHA-256) against published examples, and the challenge parser.
#include "onvif/HttpDigestAuth.h"
#include "onvif/WsUsernameToken.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

std::string Base64Decode(const std::string& text)
{
    // Any character outside this table, including the '=' padding, ends the decoding, and bits
    // left over that make up less than a byte are dropped; for example, "TWFu" gives 24 bits and
    // therefore the three bytes "Man".
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, buffer = 0;
    for (char c : text) {
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos)
            break;
        buffer = (buffer << 6) | static_cast<int>(value);
        bits += 6;
        // Each time 8 or more bits have built up, the top 8 of them are the next byte, and the
        // rest stay for the next character.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

TEST(WsUsernameToken, MatchesThePublishedExample)
{
    const WsUsernameToken token =
        WsUsernameToken::Make("user", "userpassword", Base64Decode("LKcI3S/PgrHPNiW2alOIhk=="), "2010-09-16T07:50:45Z");
    EXPECT_EQ(token.passwordDigest, "tuPHnTkVsKCkmge1NLPppEcEAAD=");
    EXPECT_EQ(token.nonce, "LKcI3S/PgrHPNiW2alOIhk==");
}

TEST(WsUsernameToken, SignsWithTheDeviceClockAndAFreshNonce)
{
    using namespace std::chrono;
    // The 42 ms are there so that the expected Created text must carry a three-digit millisecond
    // fraction, ".042".
    const system_clock::time_point deviceNow = system_clock::from_time_t(1700000000) + milliseconds(42);
    const WsUsernameToken a = WsUsernameToken::Make("admin", "pw", deviceNow);
    const WsUsernameToken b = WsUsernameToken::Make("admin", "pw", deviceNow);
    EXPECT_EQ(a.created, "2023-11-14T22:13:20.042Z");
    // Both tokens get the same user, password and clock, so a difference here can only come from a
    // nonce drawn fresh on each call.
    EXPECT_NE(a.nonce, b.nonce);
    EXPECT_NE(a.passwordDigest, b.passwordDigest);
    // The digest must be a hash and not contain the plain password.
    EXPECT_EQ(a.passwordDigest.find("pw"), std::string::npos);
}

// One row of the parameterised digest test; name becomes the test's suffix, and response is the
// expected hex value of the response field.
struct DigestCase {
    const char* name;
    std::string header;
    std::string password;
    std::string method, uri, cnonce;
    std::string response;
};

class HttpDigestExamples : public testing::TestWithParam<DigestCase> {};

TEST_P(HttpDigestExamples, GiveThePublishedResponse)
{
    const DigestCase& c = GetParam();
    HttpDigestAuth digest;
    ASSERT_TRUE(digest.Accept(HttpDigestAuth::ParseChallenges({c.header})));
    // Every row signs as the same user name, so the rows differ only in challenge, password and
    // cnonce.
    const std::string answer = digest.Authorization(c.method, c.uri, "Mufasa", c.password, c.cnonce);
    EXPECT_NE(answer.find("response=\"" + c.response + "\""), std::string::npos) << answer;
    // The first answer to a newly accepted challenge carries nonce count 1, in eight hex digits.
    EXPECT_NE(answer.find("nc=00000001"), std::string::npos);
    // The password must not show up anywhere in the header, only inside the hashed response.
    EXPECT_EQ(answer.find(c.password), std::string::npos);
}

// The first row has no algorithm field, so MD5 is taken by default. The qop list appears both with
// and without a space after the comma. A SHA-256 response is 64 hex digits, where MD5 gives 32.
INSTANTIATE_TEST_SUITE_P(
    Rfc, HttpDigestExamples,
    testing::Values(
        DigestCase{
            "rfc2617_md5",
            R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
            "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", "6629fae49393a05397450978507c4ef1"},
        DigestCase{
            "rfc7616_md5",
            R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=MD5, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
            "Circle of Life", "GET", "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
            "8ca523f5e9506fed4657c9700eebdbec"},
        DigestCase{
            "rfc7616_sha256",
            R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=SHA-256, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")",
            "Circle of Life", "GET", "/dir/index.html", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
            "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}),
    [](const testing::TestParamInfo<DigestCase>& row) { return std::string(row.param.name); });

TEST(HttpDigestAuth, PrefersSha256AndParsesSeveralChallengesInOneHeader)
{
    // All three challenges come in one header value, so the parser has to split at each scheme
    // word and not at every comma, since commas also separate a challenge's fields.
    const auto challenges = HttpDigestAuth::ParseChallenges(
        {R"(Basic realm="cam", Digest realm="cam", nonce="n1", algorithm=MD5, qop="auth", Digest realm="cam", nonce="n2", algorithm=SHA-256, qop="auth", stale=TRUE)"});
    ASSERT_EQ(challenges.size(), 3u);
    // The scheme is compared in lower case, whatever case the header used.
    EXPECT_EQ(challenges[0].scheme, "basic");
    EXPECT_TRUE(challenges[2].stale);
    HttpDigestAuth digest;
    // The SHA-256 challenge (n2) is chosen even though the MD5 one (n1) comes first.
    ASSERT_TRUE(digest.Accept(challenges));
    EXPECT_EQ(digest.Challenge().nonce, "n2");
    // No cnonce is passed here, so Authorization has to make one up itself.
    EXPECT_NE(digest.Authorization("POST", "/onvif/device_service", "admin", "x").find("algorithm=SHA-256"),
              std::string::npos);
}

TEST(HttpDigestAuth, CountsTheNonceUpAndNeverAnswersBasicOrUnknownAlgorithms)
{
    HttpDigestAuth digest;
    // A Basic-only header, an unsupported algorithm and a Digest challenge without a nonce are
    // each rejected, and after rejecting them the object still holds no challenge.
    EXPECT_FALSE(digest.Accept(HttpDigestAuth::ParseChallenges({R"(Basic realm="cam")"})));
    EXPECT_FALSE(
        digest.Accept(HttpDigestAuth::ParseChallenges({R"(Digest realm="cam", nonce="n", algorithm=SHA-512-256)"})));
    EXPECT_FALSE(digest.Accept(HttpDigestAuth::ParseChallenges({R"(Digest realm="cam")"})));
    EXPECT_FALSE(digest.HasChallenge());
    // Unquoted field values are accepted as well.
    ASSERT_TRUE(digest.Accept(HttpDigestAuth::ParseChallenges({"Digest realm=cam, nonce=abc, qop=auth"})));
    // The first answer is thrown away; all that matters is that it used up nonce count 1, so the
    // next one must say 2.
    digest.Authorization("POST", "/", "u", "p");
    EXPECT_NE(digest.Authorization("POST", "/", "u", "p").find("nc=00000002"), std::string::npos);
}

TEST(HttpDigestAuth, QuotesAUserNameThatTriesToEndTheField)
{
    HttpDigestAuth digest;
    // A backslash-escaped quote inside a quoted value is unescaped when parsed, giving a"b.
    ASSERT_TRUE(digest.Accept(HttpDigestAuth::ParseChallenges({R"(Digest realm="a\"b", nonce="n")"})));
    EXPECT_EQ(digest.Challenge().realm, "a\"b");
    // The user name tries to close its quoted field, add a realm and start a new header line.
    const std::string answer = digest.Authorization("POST", "/", "x\", realm=\"evil\r\nX: y", "p", "c");
    // The quotes come out backslash-escaped and the CR and LF are removed ("evil\r\nX" becomes
    // "evilX"), so the name stays inside one field.
    EXPECT_NE(answer.find(R"(username="x\", realm=\"evilX: y")"), std::string::npos) << answer;
    EXPECT_EQ(answer.find('\n'), std::string::npos);
}

} // namespace
