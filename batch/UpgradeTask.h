#pragma once

#include "devices/DeviceProtocol.h"

#include <QString>
#include <QStringList>

// Per-device state of a firmware upgrade run, attached to the device's record
// on the batch upgrade page. The add device dialog also hands one to a page
// for each address it adds (IP, service port, channel count), and the
// modify-device dialog works on a copy of one. Fields keep their declared
// order; the last two are this program's own.
struct UpgradeTask {
    // Upgrade states (`state`).
    enum State {
        kIdle = 0,
        kFileDone = 1,
        kPreparing = 2,
        kUpgrading = 3,
        kFailed = 5,
        kMoved = 6,
        kRebooting = 7,
        kSearchingIp = 8,
        kNoFreeIp = 9,
        kReconnecting = 10,
        kAllDone = 11,
    };
    // Values of `finished`.
    enum Finished { kRunning = 0, kEndedFailed = 1, kEndedDone = 2 };

    int row = -1;       // list row of the device, stored when a step needs to find the row later
    int sharedCopy = 1; // 1: the record lies in the page's device buffer; 0: allocated for a device added by hand
    int fromFolder = 0; // 1 when the upgrade files came from a folder
    int finished = 0;   // Finished
    QString ip;         // the device's current IP address
    QString homeIp;     // its address before it was moved to a reserved one
    QString gateway;    // gateway given with a reserved address
    bool ipChanged = false;
    bool failed = false; // a file failed; the device's run ends with failure
    QString mac;         // key of the discovery library's changes; empty for devices added by hand
    QString mask;        // the device's own subnet mask
    QString homeGateway; // the device's own gateway
    QString dns;         // the device's own DNS server
    int reconnectAttempts = 0;
    int port = 0; // service port used to log in
    int channelCount = 0;
    int logonId = -1;
    QString currentFile;
    int logonState = DeviceEvents::kNotLoggedIn;
    int state = kIdle;
    QStringList files; // still to do, in order
    DeviceProtocol::UpgradeDone progressCallback = nullptr;
    // The kernel version the device was listed with, and the one it reports
    // after its run (empty until discovery reports it).
    QString kernelVersion;
    QString reportedKernelVersion;
    // An ONVIF camera takes its image through the ONVIF protocol, which waits
    // for the restart and checks the new version itself.
    ProtocolKind protocol = ProtocolKind::Ours;

    void AddFile(const QString& path) { files.append(path); }
    // Where and as whom the device is logged on: its own credentials from the
    // credential store.
    DeviceTarget Target() const;
    // Back to idle for the next run; addresses and login stay.
    void Reset();
    bool HasPendingWork() const;
    // The library's result of starting the file, or -1 without a call for a
    // path that names neither a ".box" nor a ".bin" file (an ONVIF camera
    // takes its maker's image under any name).
    int UpgradeFile(const QString& path);
    // Starts the next file: 0, or -1 (not logged in, no file left, refused).
    int StartNextFile();
    bool NeedsIpRestore() const;
    // Moves a moved device back to its own address by its MAC.
    void RestoreIp();
    void Finish();

    // Where the device's credentials are kept (CredentialStore): by MAC,
    // which stays when the device is moved, else by address.
    QString CredentialKey() const;
    // Logs in with the device's credentials: the logon ID, or -1 (errno
    // EMSGSIZE for credentials too long to send, when nothing is sent).
    int LogOn() const;

    // The name of the device's log entries: IP, a blank and MAC.
    QString LogName() const { return ip + u' ' + mac; }
};

// The device library's kind of an upgrade file by its ending: ".bin" an
// image, ".box" a package; 0 for any other name.
int UpgradeFileType(const QString& path);

// Bit 0 of the header word at byte 20 of an upgrade file: the device goes on
// without a restart after this file. False when the file cannot be read.
bool UpgradeFileSkipsRestart(const QString& path);
