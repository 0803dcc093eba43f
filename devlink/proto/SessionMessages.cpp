/*
 * Serializes and parses the session protocol's payloads with ByteWriter and ByteReader, field by
 * field in the order the structs declare them. Most decoders end in Finish, which rejects leftover
 * bytes. ParamRequest and ParamChangeEvent instead keep the rest as a variable tail.
 * RequestPayloadFits and ResponseBodyFits check a payload against its message type by reusing
 * these decoders and fixed sizes, and EncodeResponse/DecodeResponse add and strip the leading
 * int32 status.
 */
#include "devlink/proto/SessionMessages.h"

#include "devlink/proto/ByteReader.h"
#include "devlink/proto/ByteWriter.h"

using namespace SessionProtocol;

namespace {

// Writes all N bytes of a fixed array and returns the writer so calls can be chained, as
// HelloReply::EncodeBody does with U32.
template <size_t N> ByteWriter& Bytes(ByteWriter& w, const std::array<uint8_t, N>& a)
{
    return w.Raw(a.data(), N);
}

// The shared tail of the strict decoders: the value comes back only when the reader reports it
// consumed the whole payload, so trailing bytes yield nullopt.
template <class T> std::optional<T> Finish(const ByteReader& r, T value)
{
    if (!r.AtEnd())
        return std::nullopt;
    return value;
}

} // namespace

std::vector<uint8_t> HelloRequest::Encode() const
{
    ByteWriter w;
    w.ShortText(user);
    return Bytes(w, clientNonce).Take();
}

std::optional<HelloRequest> HelloRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    HelloRequest m;
    // The nonce follows the name, so its offset depends on the name's encoded length.
    m.user = r.ShortText(kMaxUserName);
    r.Raw(m.clientNonce.data(), m.clientNonce.size());
    return Finish(r, std::move(m));
}

std::vector<uint8_t> HelloReply::EncodeBody() const
{
    ByteWriter w;
    Bytes(w, salt).U32(iterations);
    return Bytes(w, deviceNonce).Take();
}

std::optional<HelloReply> HelloReply::DecodeBody(const uint8_t* data, size_t size)
{
    ByteReader r(data, size);
    HelloReply m;
    r.Raw(m.salt.data(), m.salt.size());
    m.iterations = r.U32();
    r.Raw(m.deviceNonce.data(), m.deviceNonce.size());
    return Finish(r, m);
}

std::vector<uint8_t> ProofRequest::Encode() const
{
    ByteWriter w;
    return Bytes(w, proof).Take();
}

std::optional<ProofRequest> ProofRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    ProofRequest m;
    r.Raw(m.proof.data(), m.proof.size());
    return Finish(r, m);
}

std::vector<uint8_t> ProofReply::EncodeBody() const
{
    ByteWriter w;
    Bytes(w, signature).U32(device.productType).U32(device.functionList).U32(device.channelCount);
    return w.Take();
}

std::optional<ProofReply> ProofReply::DecodeBody(const uint8_t* data, size_t size)
{
    ByteReader r(data, size);
    ProofReply m;
    r.Raw(m.signature.data(), m.signature.size());
    m.device.productType = r.U32();
    m.device.functionList = r.U32();
    m.device.channelCount = r.U32();
    return Finish(r, m);
}

std::vector<uint8_t> ParamRequest::Encode() const
{
    ByteWriter w;
    // The fixed 12-byte prefix is param (u16), a u16 that must be zero, channel and index; the
    // value follows with no length field, so its size is whatever comes after the prefix.
    w.U16(static_cast<uint16_t>(param)).U16(0).I32(channel).I32(index);
    return w.Raw(value.data(), value.size()).Take();
}

std::optional<ParamRequest> ParamRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    ParamRequest m;
    m.param = static_cast<Param>(r.U16());
    const uint16_t reserved = r.U16();
    m.channel = r.I32();
    m.index = r.I32();
    // Only the prefix is checked here; the value takes every remaining byte, so an empty value
    // decodes. Example: a SetParam carrying an int32 is 16 bytes, 4 of them the value.
    if (!r.Ok() || reserved != 0)
        return std::nullopt;
    m.value.assign(r.Rest(), r.Rest() + r.Remaining());
    return m;
}

std::vector<uint8_t> TimeRequest::Encode() const
{
    ByteWriter w;
    return w.I32(year).I32(month).I32(day).I32(hour).I32(minute).I32(second).Take();
}

std::optional<TimeRequest> TimeRequest::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    TimeRequest m;
    m.year = r.I32();
    m.month = r.I32();
    m.day = r.I32();
    m.hour = r.I32();
    m.minute = r.I32();
    m.second = r.I32();
    return Finish(r, m);
}

std::vector<uint8_t> ParamChangeEvent::Encode() const
{
    ByteWriter w;
    w.I32(channel).I32(type).U32(static_cast<uint32_t>(data.size()));
    return w.Raw(data.data(), data.size()).Take();
}

std::optional<ParamChangeEvent> ParamChangeEvent::Decode(const std::vector<uint8_t>& payload)
{
    ByteReader r(payload.data(), payload.size());
    ParamChangeEvent m;
    m.channel = r.I32();
    m.type = r.I32();
    const uint32_t length = r.U32();
    // The declared length must equal the bytes left and stay within kMaxChangeData: a 12-byte
    // header plus 4 data bytes decodes only with length 4.
    if (!r.Ok() || length > kMaxChangeData || length != r.Remaining())
        return std::nullopt;
    m.data.assign(r.Rest(), r.Rest() + length);
    return m;
}

bool RequestPayloadFits(uint16_t type, const std::vector<uint8_t>& payload)
{
    switch (static_cast<Msg>(type)) {
    case Msg::Hello:
        return HelloRequest::Decode(payload).has_value();
    case Msg::Proof:
        return ProofRequest::Decode(payload).has_value();
    case Msg::Ping:
    case Msg::Logout:
    case Msg::GetLan:
    case Msg::Reboot:
        return payload.empty();
    case Msg::SetTime:
        return TimeRequest::Decode(payload).has_value();
    case Msg::GetParam: {
        const auto request = ParamRequest::Decode(payload);
        // GetParam shares ParamRequest's layout but must carry no value, so a 12-byte payload
        // passes and a 16-byte one fails.
        return request && request->value.empty();
    }
    case Msg::SetParam:
        return ParamRequest::Decode(payload).has_value();
    default:
        return true;
    }
}

bool ResponseBodyFits(uint16_t type, Status status, size_t bodySize)
{
    if (status != Status::Ok)
        return bodySize == 0;
    switch (static_cast<Msg>(type)) {
    case Msg::Hello:
        // 16 salt bytes + 4 iteration bytes + 24 nonce bytes = 44, the size HelloReply::EncodeBody
        // writes.
        return bodySize == kSaltSize + sizeof(uint32_t) + kNonceSize;
    case Msg::Proof:
        // 32 signature bytes plus three u32 device fields = 44, matching ProofReply::EncodeBody.
        return bodySize == kKeySize + 3 * sizeof(uint32_t);
    case Msg::Ping:
    case Msg::Logout:
    case Msg::SetTime:
    case Msg::Reboot:
    case Msg::SetParam:
        return bodySize == 0;
    case Msg::GetLan:
        return bodySize == kLanParamSize;
    default:
        return true;
    }
}

std::vector<uint8_t> EncodeResponse(Status status, const std::vector<uint8_t>& body)
{
    ByteWriter w;
    w.I32(static_cast<int32_t>(status));
    return w.Raw(body.data(), body.size()).Take();
}

bool DecodeResponse(const std::vector<uint8_t>& payload, Status& status, const uint8_t*& body, size_t& bodySize)
{
    // Payloads shorter than the 4-byte status are rejected; after that the body may be empty.
    if (payload.size() < sizeof(int32_t))
        return false;
    ByteReader r(payload.data(), payload.size());
    status = static_cast<Status>(r.I32());
    // body points into payload's storage, so it stays usable only while payload lives unchanged.
    body = r.Rest();
    bodySize = r.Remaining();
    return true;
}
