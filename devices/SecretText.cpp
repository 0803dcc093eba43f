/*
 * Holds password bytes in one shared, immutable Buffer that wipes them with OPENSSL_cleanse when
 * the last copy goes; empty text keeps no buffer at all.
 */
#include "devices/SecretText.h"

#include <openssl/crypto.h>

#include <vector>

class SecretText::Buffer {
public:
    // The added '\0' serves CStr, and View leaves it out: five bytes make a six-byte vector and a
    // five-byte view.
    explicit Buffer(std::string_view bytes) : m_bytes(bytes.begin(), bytes.end()) { m_bytes.push_back('\0'); }
    ~Buffer() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::string_view View() const { return {m_bytes.data(), m_bytes.size() - 1}; }
    const char* CStr() const { return m_bytes.data(); }

private:
    std::vector<char> m_bytes;
};

SecretText::SecretText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    *this = FromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // FromUtf8 has copied the bytes into the Buffer, so the conversion's own copy is wiped here.
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

SecretText SecretText::FromUtf8(std::string_view bytes)
{
    SecretText secret;
    if (!bytes.empty())
        secret.m_buffer = std::make_shared<const Buffer>(bytes);
    return secret;
}

std::string_view SecretText::Utf8() const
{
    return m_buffer ? m_buffer->View() : std::string_view();
}

const char* SecretText::CStr() const
{
    // With no buffer a literal empty string is returned, so the result is never null.
    return m_buffer ? m_buffer->CStr() : "";
}

QString SecretText::ToQString() const
{
    const std::string_view bytes = Utf8();
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
