/*
 * Thin wrappers over OpenSSL for hashing, base64 and random hex, plus an equality test for
 * secrets.
 */
#include "sim/onvif/OnvifCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <vector>

namespace OnvifCrypto {

std::string Digest(Hash hash, std::string_view bytes)
{
    // Any value other than Md5 or Sha1 selects SHA-256.
    const EVP_MD* md = hash == Hash::Md5 ? EVP_md5() : hash == Hash::Sha1 ? EVP_sha1() : EVP_sha256();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives an empty string, which DigestHex then turns into empty hex.
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(out), size);
}

std::string DigestHex(Hash hash, std::string_view bytes)
{
    std::string hex;
    // Room for two hex digits and the terminating NUL.
    char pair[3];
    for (unsigned char byte : Digest(hash, bytes)) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::string Base64(std::string_view bytes)
{
    // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a NUL.
    // For example, 5 bytes need 8 + 1.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int size = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(size));
}

bool FromBase64(std::string_view text, std::string* bytes)
{
    // Input longer than 4096 characters, or not a whole number of four-character groups, is
    // refused before decoding.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096)
        return false;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int size =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (size < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t length = static_cast<std::size_t>(size);
    // Each trailing '=' drops one byte: "YQ==" decodes as 3 bytes and ends as 1.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i)
        --length;
    bytes->assign(reinterpret_cast<const char*>(out.data()), length);
    return true;
}

std::string RandomHex(int bytes)
{
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    RAND_bytes(raw.data(), bytes);
    std::string hex;
    char pair[3];
    for (unsigned char byte : raw) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

bool SameSecret(std::string_view a, std::string_view b)
{
    // Lengths are compared directly, so only texts of equal length get the constant-time byte
    // comparison.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace OnvifCrypto
