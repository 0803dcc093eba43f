#include "lanprobe/LanProbeSecret.h"

#include <openssl/crypto.h>

LanProbeSecret& LanProbeSecret::operator=(const LanProbeSecret& other)
{
    if (this != &other)
        Assign(other.m_text);
    return *this;
}

void LanProbeSecret::Assign(std::string_view text)
{
    Clear(); // a buffer the new text outgrows is freed zeroed
    m_text.assign(text);
}

void LanProbeSecret::Clear()
{
    OPENSSL_cleanse(m_text.data(), m_text.size());
    m_text.clear();
}
