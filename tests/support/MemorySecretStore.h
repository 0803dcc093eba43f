// A secret store that keeps its entries in a map the test owns, so that the
// entries outlive one store as they outlive a run in a real one.
#pragma once

#include "devices/SecretStore.h"

#include <map>

class MemorySecretStore : public SecretStore {
public:
    using Entries = std::map<QString, Entry>;
    explicit MemorySecretStore(Entries& entries) : m_entries(entries) {}
    bool Save(const Entry& entry) override
    {
        m_entries[entry.key] = entry;
        return true;
    }
    bool Remove(const QString& key) override { return m_entries.erase(key) > 0; }
    std::vector<Entry> LoadAll() override
    {
        std::vector<Entry> all;
        for (const auto& [key, entry] : m_entries)
            all.push_back(entry);
        return all;
    }

private:
    Entries& m_entries;
};
