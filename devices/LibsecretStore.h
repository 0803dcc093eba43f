#pragma once

#include "devices/SecretStore.h"

// The desktop's secret store through libsecret (the Secret Service API on
// the session bus: GNOME Keyring, KWallet and others). Entries are found by
// this program's schema and the device key; the secret is the password, the
// user name an attribute.
class LibsecretStore : public SecretStore {
public:
    LibsecretStore() = default;
    // Lets go of the connection to the service, so that a new store talks to
    // the service as it is then.
    ~LibsecretStore() override;
    LibsecretStore(const LibsecretStore&) = delete;
    LibsecretStore& operator=(const LibsecretStore&) = delete;

    bool Save(const Entry& entry) override;
    bool Remove(const QString& key) override;
    std::vector<Entry> LoadAll() override;
};
