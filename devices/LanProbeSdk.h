#pragma once

#include "LanProbe.h"

#include "devices/SharedLibrary.h"

#include <QStringList>

// The 16 LanProbe_ exports the program looks up, without the prefix.
// SetCredentials is newer than the others: a library without it still
// loads, and its commands go without proof.
// Laid out by hand: formatting does not settle on one layout for it.
// clang-format off
#define QM_LANPROBE_EXPORTS(X)                                                                                         \
    X(Startup)                                                                                                         \
    X(Closeup)                                                                                                         \
    X(SetCommonNotify) X(SetNotify) X(SeekServers) X(SeekSpecificSer) X(GetNetInterface) X(SetNetInterface)            \
        X(ChangePort) X(ChangeIP) X(RebootServer) X(ResetPassword) X(SetDevConfig) X(ChangeMAC) X(ChangeMACEx)         \
            X(SetCredentials)
// clang-format on

// The discovery library; a missing export stays empty.
struct LanProbeSdk {
#define QM_DECLARE_POINTER(name) decltype(&::LanProbe_##name) name = nullptr;
    QM_LANPROBE_EXPORTS(QM_DECLARE_POINTER)
#undef QM_DECLARE_POINTER

    SharedLibrary library;
    QStringList missing;
};

inline constexpr const char* kLanProbeFileName = "libLanProbe.so";

LanProbeSdk& LanProbe();

// Loads kLanProbeFileName from the folder (empty: the program's private
// library folder, SharedLibrary). False when already loaded, when the file
// cannot be loaded or when its interface version is unknown; true otherwise,
// even with exports missing.
bool LoadLanProbe(const QString& folder = {});
// Hands the library the default user name and password (CredentialStore),
// the proof of its changes by MAC; nothing when the library lacks the export.
// Called whenever they change and after each start of the library (which
// forgets them when it closes).
void HandCredentialsToLanProbe();

// For the commands by MAC made while it lives, the library proves them with
// one device's own credentials; the default goes back at its end. Commands
// by MAC are made on the GUI thread only, so none of another device falls
// in between.
class LanProbeCredentialsOf {
public:
    explicit LanProbeCredentialsOf(const QString& deviceKey);
    ~LanProbeCredentialsOf();
    LanProbeCredentialsOf(const LanProbeCredentialsOf&) = delete;
    LanProbeCredentialsOf& operator=(const LanProbeCredentialsOf&) = delete;

private:
    bool m_own;
};
void UnloadLanProbeForTest();
