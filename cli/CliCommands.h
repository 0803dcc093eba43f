#pragma once

#include "cli/CliRequest.h"
#include "cli/DeviceAddress.h"
#include "cli/DeviceReport.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

class DeviceSession;
class PasswordSource;
class ProgressBar;
class TemplateApply;

// Runs one parsed command line against the devices through the device door
// (started by the caller) and writes the result lines; returns the exit
// status.
class CliCommands {
public:
    static constexpr int kSnapshotWaitMs = 15000;
    static constexpr int kUpgradeWaitMs = 600000;
    static constexpr int kUpgradePollMs = 500;

    CliCommands(const CliRequest& request, PasswordSource& passwords, std::FILE* out, std::FILE* err);

    // devices: the DEVICE operands, "-" already read.
    int Run(const QStringList& devices);
    int Discover();

private:
    using DeviceWork = std::function<DeviceReport(DeviceSession& session, int index, ProgressBar& progress)>;

    int Usage(const QString& why);
    int ForEachDevice(const std::vector<DeviceAddress>& devices, const DeviceWork& work);
    DeviceTarget TargetOf(const DeviceAddress& address);

    DeviceReport Info(DeviceSession& session, const DeviceAddress& address);
    DeviceReport Get(DeviceSession& session);
    DeviceReport Set(DeviceSession& session);
    DeviceReport Snapshot(DeviceSession& session);
    DeviceReport Reboot(DeviceSession& session);
    DeviceReport ApplyTemplate(DeviceSession& session, const TemplateApply& apply);
    DeviceReport Upgrade(DeviceSession& session, int index, ProgressBar& progress);

    const CliRequest& m_request;
    PasswordSource& m_passwords;
    std::FILE* m_out;
    std::FILE* m_err;
};
