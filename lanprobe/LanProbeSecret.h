#pragma once

#include <string>
#include <string_view>

// A secret the library holds for a while (the application's password, a
// recovery code, the password of a configuration block): in memory only,
// zeroed whenever it is replaced, cleared or destroyed, so no copy of it
// outlives its use in freed memory.
class LanProbeSecret {
public:
    LanProbeSecret() = default;
    explicit LanProbeSecret(std::string_view text) { Assign(text); }
    LanProbeSecret(const LanProbeSecret& other) { Assign(other.m_text); }
    LanProbeSecret& operator=(const LanProbeSecret& other);
    ~LanProbeSecret() { Clear(); }

    void Assign(std::string_view text);
    void Clear();
    bool Empty() const { return m_text.empty(); }
    // The HMAC key; valid until the next change.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};
