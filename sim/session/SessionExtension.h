// Requests that a session connection hands on to another part of the
// simulated device: the message ranges that the session protocol leaves to
// live video, firmware upgrade, disks and digital channels. A connection
// opens its own context on first use and destroys it when it closes, so
// whatever the requests started can end with the session.
#pragma once

#include "devlink/proto/SessionProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SessionExtension {
public:
    class Context {
    public:
        virtual ~Context() = default;
    };

    virtual ~SessionExtension() = default;
    virtual bool Handles(uint16_t type) const = 0;
    virtual std::unique_ptr<Context> OpenContext() = 0;
    // Empty: the payload does not decode, and the connection is dropped.
    virtual std::optional<SessionProtocol::Status>
    Handle(Context& context, uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>& body) = 0;
};
