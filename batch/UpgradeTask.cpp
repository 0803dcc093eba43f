/*
 * Carries one device through a run of firmware files and moves it back to its own address
 * afterwards. Reset clears a run's progress and StartNextFile takes the front of the file queue
 * and starts it with the device library, passing the device's logon ID and the task's completion
 * callback. Finish turns the failure flags into the final state. CredentialKey picks the
 * credentials for both logging on and the address change. Two free helpers judge an upgrade file
 * by its ending and by a flag in its header.
 */
#include "batch/UpgradeTask.h"

#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/LanProbeSdk.h"
#include "net/TextCopy.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kImageType = 1;   // ".bin"
constexpr int kPackageType = 2; // ".box"
constexpr int kHeaderFlagsOffset = 20;
constexpr int kHeaderReadSize = 32;

} // namespace

void UpgradeTask::Reset()
{
    finished = kRunning;
    ipChanged = false;
    files.clear();
    state = kIdle;
    reconnectAttempts = 0;
    failed = false;
}

bool UpgradeTask::HasPendingWork() const
{
    // A device that is idle or failed has no pending work even with files still queued, and an
    // empty queue ends the work in any state.
    return state != kIdle && state != kFailed && !files.isEmpty();
}

int UpgradeFileType(const QString& path)
{
    // A name of three characters or fewer cannot hold a four-character ending, so it has no kind.
    if (path.size() <= 3)
        return 0;
    // The ending is compared in lower case, so "FW.BIN" is an image and "fw.Box" a package.
    const QString ending = path.right(4).toLower();
    return ending == QLatin1String(".box") ? kPackageType : ending == QLatin1String(".bin") ? kImageType : 0;
}

int UpgradeTask::UpgradeFile(const QString& path)
{
    int type = UpgradeFileType(path);
    // For ONVIF the ending is ignored, so a file with any name is sent as an image.
    if (protocol == ProtocolKind::Onvif)
        type = kImageType;
    if (type == 0)
        return -1;
    // Set before the call, so currentFile names the attempted file even when the library refuses
    // it.
    currentFile = path;
    return DeviceAccess::Instance().StartUpgrade(logonId, path, type, progressCallback);
}

int UpgradeTask::StartNextFile()
{
    // Returning here leaves the queue untouched, so the file can still be started after a later
    // logon.
    if (logonState != DeviceEvents::kLoggedIn || files.isEmpty())
        return -1;
    const QString path = files.takeFirst();
    // The path has already left the queue, so a refused file is not tried again; setting both
    // state and failed makes Finish end the device failed.
    if (UpgradeFile(path) != 0) {
        state = kFailed;
        failed = true;
        return -1;
    }
    state = kUpgrading;
    return 0;
}

bool UpgradeTask::NeedsIpRestore() const
{
    // A device that was moved but already sits on its own address needs no move back.
    return ipChanged && ip != homeIp;
}

QString UpgradeTask::CredentialKey() const
{
    return CredentialStore::KeyOf(mac, ip);
}

DeviceTarget UpgradeTask::Target() const
{
    const DeviceCredential credential = CredentialStore::Instance().For(CredentialKey());
    return {ip, port, credential.userName, credential.password, protocol, {}};
}

int UpgradeTask::LogOn() const
{
    return DeviceAccess::Instance().Logon(Target());
}

void UpgradeTask::RestoreIp()
{
    if (!NeedsIpRestore())
        return;
    const LanProbeCredentialsOf credentials(CredentialKey());
    if (LanProbe().ChangeIP)
        LanProbe().ChangeIP(mac.toUtf8().constData(), homeIp.toUtf8().constData(), mask.toUtf8().constData(),
                            homeGateway.toUtf8().constData(), dns.toUtf8().constData());
    WriteLogEntry(kLogSucc, ip,
                  QStringLiteral("%1%2%3%4%5").arg(ip, GetText(40073), homeIp, QStringLiteral(","), GetText(40050)),
                  errno);
    ipChanged = false;
    ip = homeIp;
}

void UpgradeTask::Finish()
{
    // Either mark is enough: StartNextFile sets both, but failed alone also ends the device
    // failed.
    if (state == kFailed || failed) {
        finished = kEndedFailed;
        state = kFailed;
    } else {
        finished = kEndedDone;
        state = kAllDone;
    }
}

bool UpgradeFileSkipsRestart(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kHeaderReadSize);
    // A header shorter than 24 bytes holds no flags word and counts as needing a restart.
    if (head.size() < kHeaderFlagsOffset + 4)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData()) + kHeaderFlagsOffset;
    // Little-endian: bytes 01 00 00 00 give word 1 and true. The cast keeps the top byte's shift
    // from overflowing int.
    const quint32 word = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<quint32>(bytes[3]) << 24;
    return (word & 1u) != 0;
}
