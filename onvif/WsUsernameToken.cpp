/*
 * Builds WS-Security UsernameToken values. The first Make draws a 16-byte random nonce and formats
 * the device time with FormatTime, then hands both to the second Make. That Make hashes nonce,
 * creation text and password with SHA-1, and Base64-encodes the digest and the nonce into the
 * token.
 */
#include "onvif/WsUsernameToken.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <ctime>

std::string Base64Encode(std::string_view bytes)
{
    // EVP_EncodeBlock writes 4 characters for each started 3-byte group plus a terminating NUL,
    // hence the extra byte. For example, a 20-byte SHA-1 digest gives 28 characters in a 29-byte
    // buffer, and resize then drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string WsUsernameToken::FormatTime(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Milliseconds are split into whole seconds for gmtime_r and a remainder for the fraction;
    // 1500 ms gives second 1 and ".500".
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds % 1000));
    return text;
}

WsUsernameToken WsUsernameToken::Make(std::string_view username, std::string_view password,
                                      std::chrono::system_clock::time_point deviceNow)
{
    std::array<unsigned char, 16> nonce{};
    RAND_bytes(nonce.data(), static_cast<int>(nonce.size()));
    return Make(username, password, std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()),
                FormatTime(deviceNow));
}

WsUsernameToken WsUsernameToken::Make(std::string_view username, std::string_view password, std::string_view rawNonce,
                                      std::string_view created)
{
    std::string signedText;
    signedText.reserve(rawNonce.size() + created.size() + password.size());
    // The digest covers nonce, then created, then password, in that order. The created text is
    // hashed byte for byte as stored in the token, so the two must stay the same string.
    signedText.append(rawNonce).append(created).append(password);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), digest.data());
    // The concatenated copy holding the password is wiped as soon as the digest is taken.
    OPENSSL_cleanse(signedText.data(), signedText.size());
    WsUsernameToken token;
    token.username = username;
    token.passwordDigest = Base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    token.nonce = Base64Encode(rawNonce);
    token.created = created;
    return token;
}
