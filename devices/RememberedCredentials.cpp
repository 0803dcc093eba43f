/*
 * Keeps one process-wide record of remembered credentials. The secret store holds them, and m_keys
 * mirrors which keys it holds, so IsRemembered can answer without asking the store. Every method
 * takes m_storeMutex before m_keysMutex, never the reverse.
 */
#include "devices/RememberedCredentials.h"

#include "devices/LibsecretStore.h"

RememberedCredentials& RememberedCredentials::Instance()
{
    static RememberedCredentials* remembered = new RememberedCredentials; // lives until the process ends
    return *remembered;
}

void RememberedCredentials::SetStore(std::unique_ptr<SecretStore> store)
{
    std::lock_guard storeLock(m_storeMutex);
    m_store = std::move(store);
    std::lock_guard keysLock(m_keysMutex);
    m_keys.clear();
}

// Creates the desktop store on first use; each caller already holds m_storeMutex, so only one
// store is ever made.
SecretStore& RememberedCredentials::Store()
{
    if (!m_store)
        m_store = std::make_unique<LibsecretStore>();
    return *m_store;
}

int RememberedCredentials::Restore(CredentialStore& into)
{
    std::lock_guard storeLock(m_storeMutex);
    const std::vector<SecretStore::Entry> entries = Store().LoadAll();
    // The keys lock is taken only after LoadAll returns, so IsRemembered is not kept waiting by
    // the store.
    std::lock_guard keysLock(m_keysMutex);
    for (const SecretStore::Entry& entry : entries) {
        into.SetOwn(entry.key, entry.credential);
        m_keys.insert(entry.key);
    }
    return static_cast<int>(entries.size());
}

bool RememberedCredentials::Remember(const QString& key, const DeviceCredential& credential)
{
    std::lock_guard storeLock(m_storeMutex);
    // The key is marked only after the store accepted the entry, so a refused save leaves
    // IsRemembered false.
    if (!Store().Save({key, credential}))
        return false;
    std::lock_guard keysLock(m_keysMutex);
    m_keys.insert(key);
    return true;
}

bool RememberedCredentials::Forget(const QString& key)
{
    std::lock_guard storeLock(m_storeMutex);
    {
        std::lock_guard keysLock(m_keysMutex);
        // The key is dropped even if Remove then fails.
        m_keys.erase(key);
    }
    return Store().Remove(key);
}

bool RememberedCredentials::IsRemembered(const QString& key) const
{
    std::lock_guard lock(m_keysMutex);
    return m_keys.count(key) > 0;
}
