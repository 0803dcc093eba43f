#pragma once

#include "devices/DeviceSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

// What one command line of quellmark-cli asks for, checked before any device
// is touched: a line that does not parse is a usage error (exit status 2)
// with the reason in error.
struct CliRequest {
    enum class Command { None, Discover, Info, Get, Set, Snapshot, Reboot, ApplyTemplate, Upgrade };

    Command command = Command::None;
    bool help = false;
    bool version = false;
    QString error;

    // Options.
    bool json = false;
    bool csv = false;
    bool onvifOnly = false;
    int seconds = 3;
    int jobs = 8;
    int channel = 0;
    QString user;
    QString passwordFile;
    QString out;

    // Operands.
    QString file; // the template or firmware file
    SettingsSection section = SettingsSection::Imaging;
    std::vector<SettingChange> changes;
    QStringList devices; // as written; "-" reads them from standard input

    static constexpr int kMaxJobs = 256;
    static constexpr int kMaxSeconds = 600;

    // arguments without the program's name.
    static CliRequest Parse(const QStringList& arguments);
    static QString CommandName(Command command);
};

// The help of the program (Command::None) or of one command.
QString CliHelpText(CliRequest::Command command);
QString CliVersionText();
