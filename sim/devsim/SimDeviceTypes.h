#pragma once

#include "sim/onvif/OnvifConfig.h"

#include <cstdint>
#include <string>

// Plain records that describe one simulated device; SimDevice holds them.

// What a device is; fixed for its life.
struct SimIdentity {
    std::string mac; // "00:1A:2B:3C:4D:5E", the key of every MAC-addressed command
    std::int32_t deviceType = 0;
    std::int32_t productCode = 0;
    std::int32_t channels = 1;
    std::string factoryId;
    std::string kernelVersion;
    std::string ocxVersion;
    std::int64_t startTime = 0; // Unix seconds of the first power-on
    // Devices that answer only WS-Discovery (ONVIF cameras of other makers)
    // and hosts that answer WS-Discovery with other types (printers).
    bool onvifOnly = false;
    bool onvif = false;   // answers WS-Discovery besides our protocol
    std::string wsdTypes; // empty: an ONVIF NetworkVideoTransmitter
    // The Types of the camera's WS-Discovery answer; empty: none at all, as
    // some cameras answer (they are known by their onvif:// scopes).
    std::string onvifTypes = "dn:NetworkVideoTransmitter tds:Device";
    bool AnswersProtocol() const { return !onvifOnly && wsdTypes.empty(); }
    bool AnswersWsd() const { return onvifOnly || onvif || !wsdTypes.empty(); }
    std::string onvifName;
    std::string onvifHardware;
    // How the camera's ONVIF services behave (the onvif_* keys).
    OnvifConfig onvifConfig;
    // The fleet file's "media" object as JSON text (video key, upgrade,
    // disk and digital channel faults; see docs/media-protocol.md).
    std::string media;
};

// Where the device is on the network; changed by commands, persisted.
struct SimNetConfig {
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string dns;
    std::int32_t servicePort = 3000;
    std::int32_t clientPort = 6000;
    std::int32_t httpPort = 80;
};

// Credentials the device checks; changed by commands, persisted.
struct SimSecrets {
    std::string password;
    std::string recoveryCode;
};

// Misbehaviour injected for tests and benchmarks.
struct SimFaults {
    double answerLoss = 0.0; // probability that one answer is dropped
    std::int32_t delayMs = 0;
    std::int32_t jitterMs = 0; // uniform extra delay 0..jitter
    bool silent = false;       // never answers anything
    // Session faults for batch setup runs: the writes of one template section
    // ("camera", "common" or "channel") refused, or taken without effect and
    // without a change report; and a drop (connections closed, nothing
    // listening any more) at the given accepted write, 0 never.
    std::string refuseSection;
    std::string ignoreSection;
    std::int32_t dropAfterWrites = 0;
};

// Lab placement: the network namespace (a name under /run/netns) and the
// interface the device owns there. Empty in loopback mode.
struct SimPlacement {
    std::string netns;
    std::string interface;
};

// Why a device's network goes down; services close what they listen on.
enum class SimDownReason { Reboot, AddressChange, PortChange, Shutdown };
