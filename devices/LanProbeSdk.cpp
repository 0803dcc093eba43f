/*
 * Loads the discovery library once into a program-wide LanProbeSdk, fills each export named by
 * QM_LANPROBE_EXPORTS into its function pointer, and hands the library the credentials that prove
 * its commands by MAC. The credential functions do nothing until a load has filled SetCredentials.
 * LanProbeCredentialsOf puts in one device's own credentials for its lifetime and puts the default
 * back at its end.
 */
#include "devices/LanProbeSdk.h"

#include "devices/CredentialStore.h"

#include <cstdio>

LanProbeSdk& LanProbe()
{
    // A function-local static: it is built on first use, and the whole program shares the one
    // instance.
    static LanProbeSdk sdk;
    return sdk;
}

namespace {

void Report(const QString& what)
{
    std::fprintf(stderr, "LanProbe: %s\n", qPrintable(what));
}

} // namespace

bool LoadLanProbe(const QString& folder)
{
    LanProbeSdk& sdk = LanProbe();
    // A second load is refused and leaves the loaded library and its pointers as they are.
    if (sdk.library.IsOpen()) {
        Report(QStringLiteral("already loaded from %1").arg(sdk.library.Path()));
        return false;
    }
    if (!sdk.library.OpenVersioned(folder, QString::fromLatin1(kLanProbeFileName), "LanProbe_GetVersion",
                                   LANPROBE_API_VERSION)) {
        Report(QStringLiteral("cannot load %1: %2").arg(QString::fromLatin1(kLanProbeFileName), sdk.library.Error()));
        return false;
    }
    // Missing exports are listed afresh on each load; a missing one leaves its pointer null and
    // does not fail the load.
    sdk.missing.clear();
#define QM_RESOLVE(name)                                                                                               \
    sdk.name = reinterpret_cast<decltype(sdk.name)>(sdk.library.Resolve("LanProbe_" #name));                           \
    if (!sdk.name)                                                                                                     \
        sdk.missing << QStringLiteral("LanProbe_" #name);
    QM_LANPROBE_EXPORTS(QM_RESOLVE)
#undef QM_RESOLVE
    if (!sdk.missing.isEmpty())
        Report(QStringLiteral("%1 lacks %2").arg(sdk.library.Path(), sdk.missing.join(u',')));
    return true;
}

namespace {

void HandToLanProbe(const DeviceCredential& credential)
{
    LanProbeSdk& sdk = LanProbe();
    if (!sdk.SetCredentials)
        return;
    const QByteArray userName = credential.userName.toUtf8();
    sdk.SetCredentials(userName.constData(), credential.password.CStr());
}

} // namespace

void HandCredentialsToLanProbe()
{
    HandToLanProbe(CredentialStore::Instance().Default());
}

LanProbeCredentialsOf::LanProbeCredentialsOf(const QString& deviceKey)
    : m_own(CredentialStore::Instance().HasOwn(deviceKey))
{
    // A device without credentials of its own goes with the default, which
    // the library holds already.
    if (m_own)
        HandToLanProbe(CredentialStore::Instance().For(deviceKey));
}

LanProbeCredentialsOf::~LanProbeCredentialsOf()
{
    if (m_own)
        HandCredentialsToLanProbe();
}

void UnloadLanProbeForTest()
{
    LanProbeSdk& sdk = LanProbe();
// The pointers are cleared before Close, so none points into the closed library.
#define QM_CLEAR(name) sdk.name = nullptr;
    QM_LANPROBE_EXPORTS(QM_CLEAR)
#undef QM_CLEAR
    sdk.missing.clear();
    sdk.library.Close();
}
