/*
 * Loads the device client library into one process-wide table and resolves each export named by
 * QM_DEVLINK_EXPORTS into its own pointer. The test hook empties the table and closes the library
 * again.
 */
#include "devices/DevLinkSdk.h"

#include <cstdio>

DevLinkSdk& DevLink()
{
    // Initialised once on first use, even when first called from several threads at once.
    static DevLinkSdk sdk;
    return sdk;
}

namespace {

void Report(const QString& what)
{
    std::fprintf(stderr, "DevLinkSDK: %s\n", qPrintable(what));
}

} // namespace

int LoadDevLinkSDK(const QString& folder)
{
    DevLinkSdk& sdk = DevLink();
    if (sdk.library.IsOpen()) {
        Report(QStringLiteral("already loaded from %1").arg(sdk.library.Path()));
        return 1;
    }
    if (!sdk.library.OpenVersioned(folder, QString::fromLatin1(kDevLinkFileName), "DevLink_GetVersion",
                                   DEVLINK_API_VERSION)) {
        Report(QStringLiteral("cannot load %1: %2").arg(sdk.library.Path(), sdk.library.Error()));
        return 2;
    }
    // Cleared first so the list names only what this load lacks; a lacking export does not fail
    // the load, since its pointer stays null and CallDevLink answers -1 with ENOSYS.
    sdk.missing.clear();
#define QM_RESOLVE(name)                                                                                               \
    sdk.name = reinterpret_cast<decltype(sdk.name)>(sdk.library.Resolve("DevLink_" #name));                            \
    if (!sdk.name)                                                                                                     \
        sdk.missing << QStringLiteral("DevLink_" #name);
    QM_DEVLINK_EXPORTS(QM_RESOLVE)
#undef QM_RESOLVE
    if (!sdk.missing.isEmpty())
        Report(QStringLiteral("%1 lacks %2").arg(sdk.library.Path(), sdk.missing.join(u',')));
    return 0;
}

void UnloadDevLinkSDKForTest()
{
    DevLinkSdk& sdk = DevLink();
// Pointers are emptied before Close so none points into the unloaded library.
#define QM_CLEAR(name) sdk.name = nullptr;
    QM_DEVLINK_EXPORTS(QM_CLEAR)
#undef QM_CLEAR
    sdk.missing.clear();
    sdk.library.Close();
}
