/*
 * Writes the MD5 digest of a byte range as 32 lower-case hex digits, using OpenSSL's one-shot
 * EVP_Digest.
 */
#include "common/Md5Hex.h"

#include <openssl/evp.h>

#include <cstdio>

int Md5Hex(char* out, std::size_t outSize, const void* bytes, long long length)
{
    // Refuses before hashing, but an out that exists still gets an empty string, so a caller that
    // ignores -1 does not read an old digest.
    if (!out || !bytes || length < 1 || outSize < 33) {
        if (out && outSize > 0)
            out[0] = '\0';
        return -1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes, static_cast<size_t>(length), digest, &digestLength, EVP_md5(), nullptr) != 1 ||
        digestLength != 16) {
        out[0] = '\0';
        return -1;
    }
    // Each snprintf with size 3 writes two digits and a zero that the next pair overwrites; the
    // last pair leaves the terminator at out[32]. For example, a first byte 0x0a gives "0a".
    for (unsigned i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return 32;
}
