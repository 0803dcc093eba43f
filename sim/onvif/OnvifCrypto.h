// Digests and encodings that ONVIF authentication needs, through OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace OnvifCrypto {

enum class Hash { Md5, Sha1, Sha256 };

// The digest of the bytes, raw.
std::string Digest(Hash hash, std::string_view bytes);
// The digest as lowercase hex (HTTP digest authentication).
std::string DigestHex(Hash hash, std::string_view bytes);
std::string Base64(std::string_view bytes);
// False when the text is not base64.
bool FromBase64(std::string_view text, std::string* bytes);
// Unpredictable bytes as lowercase hex.
std::string RandomHex(int bytes);
// Equal texts in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

} // namespace OnvifCrypto
