#pragma once

#include "devices/SecretText.h"

#include <QString>

#include <map>
#include <mutex>

// A user name and password to log in to a device with.
struct DeviceCredential {
    QString userName;
    SecretText password;

    // Both fit the device protocols' fields whole (net/TextCopy): a
    // credential that does not is refused, never cut.
    bool PasswordFits() const;
    bool UserNameFits() const;
    bool Fits() const { return PasswordFits() && UserNameFits(); }
    // The UI text number that says which is too long; 0 when both fit.
    unsigned TooLongTextId() const;
};

// The credentials pages log in with: each device's own, kept by its key (MAC,
// else address), and the main window's user name and password as the default
// for devices that have none. Passwords live here once; a replaced or
// forgotten one is wiped when its last reader lets it go. Read from the GUI
// thread and from worker threads; lives until the process ends.
class CredentialStore {
public:
    static CredentialStore& Instance();

    // The key of a device: its MAC in upper case when it has one, else its
    // address.
    static QString KeyOf(const QString& mac, const QString& ip);

    void SetDefault(const DeviceCredential& credential);
    DeviceCredential Default() const;

    // The device's own credentials, else the default.
    DeviceCredential For(const QString& key) const;
    bool HasOwn(const QString& key) const;
    void SetOwn(const QString& key, const DeviceCredential& credential);
    void ForgetOwn(const QString& key);
    void ForgetAllOwn();

private:
    CredentialStore();

    mutable std::mutex m_mutex;
    DeviceCredential m_default;
    std::map<QString, DeviceCredential> m_own;
};
