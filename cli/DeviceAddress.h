#pragma once

#include "devices/DeviceProtocol.h"

#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// A DEVICE operand: "HOST[:PORT]" for one of our own devices,
// "onvif://[USER@]HOST[:PORT][/PATH]" for an ONVIF camera. A password in the
// address is refused: it would show in the process list and shell history.
struct DeviceAddress {
    QString text; // as written, the name of the device's result line
    DeviceTarget target;
    bool userGiven = false; // the address names the user

    static constexpr int kOurDefaultPort = 3000;
    static constexpr int kOnvifDefaultPort = 80;

    // Nothing, with the reason in error, for an address that does not parse.
    static std::optional<DeviceAddress> Parse(const QString& text, QString& error);
};

// The DEVICE operands of a line read from a stream, one a line: the first
// comma-separated field, so "discover --csv" output can be piped in. Blank
// lines, comment lines (#) and the CSV header are skipped.
QStringList ReadDeviceLines(QIODevice& input);
