#pragma once

#include "devices/CredentialStore.h"
#include "devices/SecretStore.h"

#include <memory>
#include <mutex>
#include <set>

// Device credentials the user chose to remember: kept in the secret store
// between runs and put into the CredentialStore at start. Nothing of them is
// ever written to a plain file. Every call but IsRemembered may block on the
// store: call it from a worker thread.
class RememberedCredentials {
public:
    static RememberedCredentials& Instance();

    // The store to use; by default the desktop's (LibsecretStore). Tests
    // hand in their own.
    void SetStore(std::unique_ptr<SecretStore> store);

    // Puts every remembered entry into the credential store; their number.
    int Restore(CredentialStore& into);
    // Keeps the device's credentials for later runs; false when the store
    // refused (there may be no secret store on this desktop).
    bool Remember(const QString& key, const DeviceCredential& credential);
    bool Forget(const QString& key);
    bool IsRemembered(const QString& key) const;

private:
    RememberedCredentials() = default;
    SecretStore& Store();

    std::mutex m_storeMutex; // held while the store is asked
    std::unique_ptr<SecretStore> m_store;
    mutable std::mutex m_keysMutex; // never held while the store is asked
    std::set<QString> m_keys;
};
