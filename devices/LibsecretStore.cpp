#include "devices/LibsecretStore.h"

// GLib names a structure member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

#include <memory>
#include <optional>

namespace {

constexpr const char* kAttributeDevice = "device";
constexpr const char* kAttributeUser = "user";

// Without a session bus GLib would start one of its own (dbus-launch); a
// program without one has no secret store to ask.
bool HasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

const SecretSchema* Schema()
{
    static const SecretSchema schema = {"org.quellmark.DeviceCredential",
                                        SECRET_SCHEMA_NONE,
                                        {{kAttributeDevice, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {kAttributeUser, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

Attributes NewAttributes()
{
    return Attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void Put(GHashTable* table, const char* name, const QString& value)
{
    g_hash_table_insert(table, g_strdup(name), g_strdup(value.toUtf8().constData()));
}

// Clears the error; true when there was one.
bool Failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

QString Attribute(GHashTable* table, const char* name)
{
    const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
    return value ? QString::fromUtf8(value) : QString();
}

// The stored password of one item; nothing when it cannot be read (a locked
// keyring is not unlocked: no prompt pops up while the program starts).
std::optional<SecretText> PasswordOf(SecretRetrievable* item)
{
    GError* error = nullptr;
    SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
    if (Failed(error) || !value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretText password = SecretText::FromUtf8(std::string_view(bytes, length));
    secret_value_unref(value); // libsecret keeps its copy in memory it wipes
    return password;
}

} // namespace

LibsecretStore::~LibsecretStore()
{
    secret_service_disconnect();
}

bool LibsecretStore::Save(const Entry& entry)
{
    if (!HasSessionBus())
        return false;
    // The user name is an attribute: an item of the device under another
    // user name would stay beside the new one, so it goes first.
    Remove(entry.key);
    const Attributes attributes = NewAttributes();
    Put(attributes.get(), kAttributeDevice, entry.key);
    Put(attributes.get(), kAttributeUser, entry.credential.userName);
    const QByteArray label = QStringLiteral("Quellmark device %1").arg(entry.key).toUtf8();
    GError* error = nullptr;
    const gboolean stored =
        secret_password_storev_sync(Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                    entry.credential.password.CStr(), nullptr, &error);
    return !Failed(error) && stored;
}

bool LibsecretStore::Remove(const QString& key)
{
    if (!HasSessionBus())
        return false;
    const Attributes attributes = NewAttributes();
    Put(attributes.get(), kAttributeDevice, key);
    GError* error = nullptr;
    secret_password_clearv_sync(Schema(), attributes.get(), nullptr, &error);
    return !Failed(error);
}

std::vector<SecretStore::Entry> LibsecretStore::LoadAll()
{
    if (!HasSessionBus())
        return {};
    const Attributes none = NewAttributes();
    GError* error = nullptr;
    GList* items = secret_password_searchv_sync(Schema(), none.get(), SECRET_SEARCH_ALL, nullptr, &error);
    std::vector<Entry> entries;
    if (Failed(error))
        return entries;
    for (GList* link = items; link; link = link->next) {
        auto* item = static_cast<SecretRetrievable*>(link->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        const QString key = Attribute(attributes, kAttributeDevice);
        const QString user = Attribute(attributes, kAttributeUser);
        g_hash_table_unref(attributes);
        if (key.isEmpty())
            continue;
        if (std::optional<SecretText> password = PasswordOf(item))
            entries.push_back({key, {user, std::move(*password)}});
    }
    g_list_free_full(items, g_object_unref);
    return entries;
}
