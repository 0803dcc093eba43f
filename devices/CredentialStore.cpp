/*
 * Keeps the default credential and a map of per-device credentials by key, behind one mutex. Every
 * reader gets a copy, and For falls back to the default when a key has no entry.
 */
#include "devices/CredentialStore.h"

#include "common/BuildSettings.h"
#include "net/TextCopy.h"

#include <QRegularExpression>

bool DeviceCredential::PasswordFits() const
{
    // Measured as UTF-8 bytes against a field one byte larger than kMaxPasswordBytes.
    return FitsField(password.Utf8(), kMaxPasswordBytes + 1);
}

bool DeviceCredential::UserNameFits() const
{
    const QByteArray bytes = userName.toUtf8();
    return FitsField(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                     kMaxUserNameBytes + 1);
}

unsigned DeviceCredential::TooLongTextId() const
{
    constexpr unsigned kTextPasswordTooLong = 47005;
    constexpr unsigned kTextUserNameTooLong = 47006;
    // The password is checked first, so when both are too long the password's text id is given.
    return !PasswordFits() ? kTextPasswordTooLong : !UserNameFits() ? kTextUserNameTooLong : 0;
}

CredentialStore& CredentialStore::Instance()
{
    // Allocated and never deleted, so it is not destroyed along with other statics at exit.
    static CredentialStore* store = new CredentialStore; // lives until the process ends
    return *store;
}

CredentialStore::CredentialStore()
    : m_default{QString::fromLatin1(BuildSettings::kDefaultUserName),
                SecretText::FromUtf8(BuildSettings::kDefaultDevicePassword)}
{
}

QString CredentialStore::KeyOf(const QString& mac, const QString& ip)
{
    static const QRegularExpression macText(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    // Only six colon-separated hex pairs count as a MAC: "aa:bb:cc:dd:ee:0f" becomes
    // "AA:BB:CC:DD:EE:0F". A dash-separated or empty MAC falls back to the address.
    return macText.match(mac).hasMatch() ? mac.toUpper() : ip;
}

void CredentialStore::SetDefault(const DeviceCredential& credential)
{
    std::lock_guard lock(m_mutex);
    m_default = credential;
}

DeviceCredential CredentialStore::Default() const
{
    std::lock_guard lock(m_mutex);
    return m_default;
}

DeviceCredential CredentialStore::For(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto own = m_own.find(key);
    return own != m_own.end() ? own->second : m_default;
}

bool CredentialStore::HasOwn(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_own.count(key) > 0;
}

void CredentialStore::SetOwn(const QString& key, const DeviceCredential& credential)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier credential under the same key.
    m_own[key] = credential;
}

void CredentialStore::ForgetOwn(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_own.erase(key);
}

void CredentialStore::ForgetAllOwn()
{
    std::lock_guard lock(m_mutex);
    m_own.clear();
}
