#pragma once

#include "devices/CredentialStore.h"

#include <QString>

#include <vector>

// Where remembered device credentials live between runs: the desktop's
// secret store, never a plain file. Calls may block (they talk to another
// process): never call from the GUI thread.
class SecretStore {
public:
    struct Entry {
        QString key; // CredentialStore::KeyOf
        DeviceCredential credential;
    };

    virtual ~SecretStore() = default;
    // Stores or replaces the entry of the key; false when the store refused.
    virtual bool Save(const Entry& entry) = 0;
    virtual bool Remove(const QString& key) = 0;
    // Every entry of this program; empty when the store cannot be reached.
    virtual std::vector<Entry> LoadAll() = 0;
};
