#pragma once

#include <QString>

#include <memory>
#include <string_view>

// A password as UTF-8 bytes, held once: copies share one buffer, which is
// zeroed when the last holder lets it go. Never logged, never cut.
class SecretText {
public:
    SecretText() = default;
    // Takes the text as UTF-8; the temporary bytes of the conversion are wiped.
    explicit SecretText(const QString& text);
    static SecretText FromUtf8(std::string_view bytes);

    std::string_view Utf8() const;
    // The same bytes, terminated, for C interfaces; never null.
    const char* CStr() const;
    bool IsEmpty() const { return Utf8().empty(); }
    // For an edit field only: the caller's copy is its own to clear.
    QString ToQString() const;

    bool operator==(const SecretText& other) const { return Utf8() == other.Utf8(); }

private:
    class Buffer;
    std::shared_ptr<const Buffer> m_buffer;
};
