// Payloads of the session protocol's messages, with their strict decoders
// (a payload with missing or surplus bytes does not decode). Responses start
// with a Status; the bodies below follow it.
#pragma once

#include "devlink/proto/SessionAuth.h"
#include "devlink/proto/SessionProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HelloRequest {
    std::string user;
    SessionNonce clientNonce{};
    std::vector<uint8_t> Encode() const;
    static std::optional<HelloRequest> Decode(const std::vector<uint8_t>& payload);
};

struct HelloReply {
    SessionSalt salt{};
    uint32_t iterations = 0;
    SessionNonce deviceNonce{};
    std::vector<uint8_t> EncodeBody() const;
    static std::optional<HelloReply> DecodeBody(const uint8_t* data, size_t size);
};

struct ProofRequest {
    SessionKey proof{};
    std::vector<uint8_t> Encode() const;
    static std::optional<ProofRequest> Decode(const std::vector<uint8_t>& payload);
};

// What a device tells about itself once the login succeeded.
struct DeviceDescription {
    uint32_t productType = 0; // low 16 bits type code, high 16 bits feature bits
    uint32_t functionList = 0;
    uint32_t channelCount = 0;
};

struct ProofReply {
    SessionKey signature{};
    DeviceDescription device;
    std::vector<uint8_t> EncodeBody() const;
    static std::optional<ProofReply> DecodeBody(const uint8_t* data, size_t size);
};

// GetParam and SetParam (a GetParam carries no value).
struct ParamRequest {
    SessionProtocol::Param param{};
    int32_t channel = 0;
    int32_t index = 0;
    std::vector<uint8_t> value;
    std::vector<uint8_t> Encode() const;
    static std::optional<ParamRequest> Decode(const std::vector<uint8_t>& payload);
};

struct TimeRequest {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::vector<uint8_t> Encode() const;
    static std::optional<TimeRequest> Decode(const std::vector<uint8_t>& payload);
};

struct ParamChangeEvent {
    int32_t channel = 0;
    int32_t type = 0;
    std::vector<uint8_t> data; // at most kMaxChangeData bytes
    std::vector<uint8_t> Encode() const;
    static std::optional<ParamChangeEvent> Decode(const std::vector<uint8_t>& payload);
};

// Whether a request's payload decodes for its type: no bytes missing, none
// left over. Types outside this protocol's own (unknown ones, the media
// ranges) are judged by whoever handles them.
bool RequestPayloadFits(uint16_t type, const std::vector<uint8_t>& payload);
// Whether a response body fits its type: a refusal carries none, and the
// answers of fixed size have exactly that size. A parameter value and the
// media answers are judged by the call that knows their layout.
bool ResponseBodyFits(uint16_t type, SessionProtocol::Status status, size_t bodySize);

// A response payload: status, then the body.
std::vector<uint8_t> EncodeResponse(SessionProtocol::Status status, const std::vector<uint8_t>& body = {});
// Splits a response payload; false when it has no status.
bool DecodeResponse(const std::vector<uint8_t>& payload, SessionProtocol::Status& status, const uint8_t*& body,
                    size_t& bodySize);
