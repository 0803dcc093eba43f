#pragma once

#include "devices/DeviceProtocol.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// Where quellmark-cli takes the devices' password from, in this order: the
// file of --password-file (its first line), QUELLMARK_PASSWORD, the password
// the desktop secret store keeps for the device, a prompt when standard input
// is a terminal (asked once, without echo). Never from the command line.
// Nothing here writes a password anywhere.
class PasswordSource {
public:
    struct Sources {
        QString passwordFile;
        std::optional<QString> environment;
        // The stored password of a device, if any.
        std::function<std::optional<QString>(const DeviceTarget&)> stored;
        // Asks the user; nothing when there is no terminal to ask on.
        std::function<std::optional<QString>()> prompt;
    };

    // False, with the reason, when the password file cannot be read.
    bool Prepare(Sources sources, QString& error);
    // The password for the device; empty when no source has one.
    QString PasswordFor(const DeviceTarget& target);

    // Reads a line from the terminal without echo; nothing without one.
    static std::optional<QString> PromptOnTerminal(const QString& question);

private:
    Sources m_sources;
    std::optional<QString> m_fixed; // from the file or the environment
    std::mutex m_promptMutex;
    std::optional<std::optional<QString>> m_prompted; // asked once
};
