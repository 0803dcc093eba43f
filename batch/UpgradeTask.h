#pragma once

#include <QString>

// Per-device state of a firmware upgrade run. The batch upgrade engine grows
// this record into its full form (files, states, logon ID, callbacks); for now
// it carries what the add device dialog hands to a page for each address
// (IP, service port, channel count) and what the modify-device dialog shows
// and changes (IP, MAC, mask, gateways, DNS, service port). Fields keep the
// order the full record declares them in.
struct UpgradeTask {
    QString ip;          // the device's current IP address
    QString gateway;     // gateway given with a reserved address
    QString mac;         // key of the discovery library's changes; empty for devices added by hand
    QString mask;        // the device's own subnet mask
    QString homeGateway; // the device's own gateway
    QString dns;         // the device's own DNS server
    int port = 0;        // service port used to log in
    int channelCount = 0;
};
