/*
 * Splits received bytes into frames, checks each request's sequence number and payload size, and
 * passes it on by connection state. A hello gets a challenge. A proof is verified before a session
 * place is reserved, and only then are pings, settings reads and writes, reboots and extension
 * messages answered. Every answer is appended to the output buffer, which the host drains. A false
 * return means the connection must be dropped at once, while Closing means flush the output and
 * then close. Accepted writes go out through the host as parameter-change events, which QueueEvent
 * numbers with its own counter.
 */
#include "sim/session/SessionConnection.h"

#include "devlink/proto/ByteWriter.h"

using namespace SessionProtocol;

SessionConnection::SessionConnection(SessionDevice& device, Host& host, State start)
    : m_device(device), m_host(host), m_state(start)
{
}

// Only a connection that reserved a place in OnProof gives one back; a connection started logged
// in never holds one.
SessionConnection::~SessionConnection()
{
    if (m_holdsSession)
        m_host.ReleaseSession(m_device);
}

bool SessionConnection::OnBytes(const uint8_t* data, size_t size)
{
    // The parser keeps partial frames across calls; the loop drains every complete frame already
    // buffered before asking for more bytes.
    m_parser.Feed(data, size);
    SessionFrame frame;
    for (;;) {
        // Checked before each frame, so a frame that moved the state to Closing stops the loop
        // even with more frames buffered.
        if (m_state == State::Closing)
            return true; // the rest is ignored; the output is flushed, then closed
        switch (m_parser.Next(frame)) {
        case FrameParser::Result::NeedMore:
            return true;
        case FrameParser::Result::Malformed:
            return false;
        case FrameParser::Result::Frame:
            if (!Handle(frame))
                return false;
            break;
        }
    }
}

bool SessionConnection::Handle(const SessionFrame& frame)
{
    // Only requests, with strictly increasing sequence numbers.
    if (frame.kind != Kind::Request || frame.seq <= m_lastSeq)
        return false;
    // A payload with bytes missing or left over ends the connection, in
    // every state and for every message type alike.
    if (!RequestPayloadFits(frame.type, frame.payload))
        return false;
    // The last sequence number starts at zero, so the first request must carry 1 or more; after 5,
    // a repeated 5 or a 3 ends the connection, while 9 is accepted because gaps are allowed.
    m_lastSeq = frame.seq;
    switch (m_state) {
    case State::AwaitHello:
        return OnHello(frame);
    case State::AwaitProof:
        return OnProof(frame);
    case State::Ready:
        return OnReady(frame);
    case State::Closing:
        return true;
    }
    return false;
}

void SessionConnection::Respond(const SessionFrame& request, Status status, const std::vector<uint8_t>& body)
{
    // The response reuses the request's type and sequence number, so the client can pair them.
    const auto frame = EncodeFrame(Kind::Response, request.type, request.seq, EncodeResponse(status, body));
    m_output.insert(m_output.end(), frame.begin(), frame.end());
}

bool SessionConnection::OnHello(const SessionFrame& frame)
{
    // Any other message before login is answered NotLoggedIn, and the connection stays in the same
    // state.
    if (frame.type != static_cast<uint16_t>(Msg::Hello)) {
        Respond(frame, Status::NotLoggedIn);
        return true;
    }
    const auto hello = HelloRequest::Decode(frame.payload);
    if (!hello)
        return false;
    // A refused login is still answered before the close, so the client receives the reason.
    if (m_host.RefusingLogins(m_device) || m_device.LoginsThrottled()) {
        Respond(frame, Status::Refused);
        m_state = State::Closing;
        return true;
    }
    m_user = hello->user;
    m_clientNonce = hello->clientNonce;
    // Each hello gets a fresh device nonce; if no random bytes can be had, the connection ends.
    if (!SessionAuth::Random(m_deviceNonce))
        return false;
    // An unknown user gets the salt and iteration count of the device's decoy verifier, so the
    // reply has the same form either way.
    const SessionVerifier verifier = m_device.VerifierFor(m_user);
    HelloReply reply{verifier.salt, verifier.iterations, m_deviceNonce};
    Respond(frame, Status::Ok, reply.EncodeBody());
    m_state = State::AwaitProof;
    return true;
}

bool SessionConnection::OnProof(const SessionFrame& frame)
{
    if (frame.type != static_cast<uint16_t>(Msg::Proof)) {
        Respond(frame, Status::NotLoggedIn);
        return true;
    }
    const auto proof = ProofRequest::Decode(frame.payload);
    if (!proof)
        return false;
    // The message is rebuilt from the same inputs the hello reply used, both nonces included.
    const SessionVerifier verifier = m_device.VerifierFor(m_user);
    const auto message =
        SessionAuth::AuthMessage(m_user, m_clientNonce, m_deviceNonce, verifier.salt, verifier.iterations);
    // Closing is set first, so each failure path below answers once and then closes; only full
    // success moves on to Ready.
    m_state = State::Closing;
    if (!SessionAuth::VerifyClientProof(verifier, message, proof->proof)) {
        // Only a wrong proof is noted as a failed login; a Busy answer is not.
        m_device.NoteFailedLogin();
        Respond(frame, Status::Denied);
        return true;
    }
    if (!m_host.ReserveSession(m_device)) {
        Respond(frame, Status::Busy);
        return true;
    }
    // Set right after the reservation succeeds, so the destructor releases the place.
    m_holdsSession = true;
    const SessionProfile& profile = m_device.Settings().Profile();
    ProofReply reply;
    reply.signature = SessionAuth::DeviceSignature(verifier.serverKey, message);
    reply.device = {profile.ProductType(), profile.functionList, static_cast<uint32_t>(profile.channels)};
    Respond(frame, Status::Ok, reply.EncodeBody());
    m_state = State::Ready;
    return true;
}

bool SessionConnection::OnReady(const SessionFrame& frame)
{
    // Types not named here go to the extension, which answers Unsupported when it does not claim
    // them.
    switch (static_cast<Msg>(frame.type)) {
    case Msg::Ping:
        Respond(frame, Status::Ok);
        return true;
    case Msg::Logout:
        Respond(frame, Status::Ok);
        m_state = State::Closing;
        return true;
    case Msg::GetLan: {
        // The LAN block is sent as the raw bytes of the structure, size field included.
        const DevLinkLanParam lan = m_device.LanParam();
        ByteWriter w;
        Respond(frame, Status::Ok, w.Raw(&lan, sizeof lan).Take());
        return true;
    }
    case Msg::SetTime: {
        const auto time = TimeRequest::Decode(frame.payload);
        if (!time)
            return false;
        // Time writes face the Common section's faults before they reach the settings.
        if (!PassesWriteFaults(frame, WriteSection::Common))
            return true;
        DeviceSettings::Change change;
        const Status status = m_device.Settings().SetTime(*time, change);
        Respond(frame, status);
        // Only an accepted change is broadcast, and only after this connection's own response is
        // queued.
        if (status == Status::Ok)
            Announce(change);
        return true;
    }
    case Msg::Reboot:
        // The Ok is queued before the host is asked to reboot.
        Respond(frame, Status::Ok);
        m_host.RequestReboot(m_device);
        return true;
    case Msg::GetParam:
        return OnParam(frame, false);
    case Msg::SetParam:
        return OnParam(frame, true);
    default:
        return OnExtension(frame);
    }
}

bool SessionConnection::OnExtension(const SessionFrame& frame)
{
    SessionExtension* extension = m_device.Extension();
    if (!extension || !extension->Handles(frame.type)) {
        Respond(frame, Status::Unsupported);
        return true;
    }
    // The context is opened on the first handled message and kept for the rest of the connection.
    if (!m_extension)
        m_extension = extension->OpenContext();
    std::vector<uint8_t> body;
    const auto status = extension->Handle(*m_extension, frame.type, frame.payload, body);
    // An extension that returns no status ends the connection.
    if (!status)
        return false;
    Respond(frame, *status, body);
    return true;
}

bool SessionConnection::OnParam(const SessionFrame& frame, bool write)
{
    const auto request = ParamRequest::Decode(frame.payload);
    if (!request)
        return false;
    DeviceSettings& settings = m_device.Settings();
    // Reads skip the fault checks; only writes pass through them.
    if (!write) {
        std::vector<uint8_t> value;
        const Status status = settings.Get(*request, value);
        Respond(frame, status, value);
        return true;
    }
    // Read-only parameters map to None, which neither a refuse nor an ignore fault matches.
    if (!PassesWriteFaults(frame, SectionOfParam(request->param)))
        return true;
    DeviceSettings::Change change;
    const Status status = settings.Set(*request, change);
    Respond(frame, status);
    if (status == Status::Ok)
        Announce(change);
    return true;
}

bool SessionConnection::PassesWriteFaults(const SessionFrame& frame, WriteSection section)
{
    // Refuse and Ignore both answer without touching the settings; Drop sends no answer at all.
    switch (m_device.FateOfWrite(section)) {
    case SessionDevice::WriteFate::Carry:
        return true;
    case SessionDevice::WriteFate::Refuse:
        Respond(frame, Status::OutOfRange);
        return false;
    case SessionDevice::WriteFate::Ignore:
        Respond(frame, Status::Ok);
        return false;
    case SessionDevice::WriteFate::Drop:
        // Gone like a pulled cable: no answer, the connection ends.
        m_state = State::Closing;
        m_host.RequestDrop(m_device);
        return false;
    }
    return true;
}

void SessionConnection::Announce(const DeviceSettings::Change& change)
{
    ParamChangeEvent event;
    event.channel = change.channel;
    event.type = change.type;
    ByteWriter w;
    // The change's data goes out as a single 32-bit value.
    event.data = w.I32(change.data).Take();
    m_host.Broadcast(m_device, event);
}

void SessionConnection::QueueEvent(const ParamChangeEvent& event)
{
    // Connections still logging in, or already closing, get no events.
    if (m_state != State::Ready)
        return;
    // Events count from 1 on their own counter, separate from the client's request numbers.
    const auto frame = EncodeFrame(Kind::Event, static_cast<uint16_t>(Msg::ParamChanged), ++m_eventSeq, event.Encode());
    m_output.insert(m_output.end(), frame.begin(), frame.end());
}
