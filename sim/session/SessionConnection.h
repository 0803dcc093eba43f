// One client connection of a simulated device, as pure logic: received bytes
// in, bytes to send out. Runs the login (challenge and response), then
// answers requests from the device's settings. A malformed frame or payload
// ends the connection.
#pragma once

#include "sim/session/SessionDevice.h"
#include "devlink/proto/FrameParser.h"
#include "devlink/proto/SessionMessages.h"

#include <cstdint>
#include <memory>
#include <vector>

class SessionConnection {
public:
    // What a connection needs from the server that runs it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual bool RefusingLogins(const SessionDevice& device) = 0;
        // Takes one of the device's session places; false at the limit.
        virtual bool ReserveSession(const SessionDevice& device) = 0;
        virtual void ReleaseSession(const SessionDevice& device) = 0;
        // Sends the event to every logged-in connection of the device.
        virtual void Broadcast(const SessionDevice& device, const ParamChangeEvent& event) = 0;
        virtual void RequestReboot(const SessionDevice& device) = 0;
        // The device drops off the network (a fault): every connection
        // closes and nothing listens any more. Hosts without faults ignore it.
        virtual void RequestDrop(const SessionDevice&) {}
    };

    enum class State { AwaitHello, AwaitProof, Ready, Closing };

    // A connection starts at the login; tests and the fuzzer may start it
    // logged in (it then holds no session place).
    SessionConnection(SessionDevice& device, Host& host, State start = State::AwaitHello);
    ~SessionConnection();
    SessionConnection(const SessionConnection&) = delete;
    SessionConnection& operator=(const SessionConnection&) = delete;

    // Handles received bytes. False: drop the connection now.
    bool OnBytes(const uint8_t* data, size_t size);
    // Bytes the parser takes now without exceeding its bound.
    size_t ReadRoom() const { return m_parser.Room(); }
    // Queues a parameter-change event (logged-in connections only).
    void QueueEvent(const ParamChangeEvent& event);
    // Bytes waiting to be sent; the caller erases what it sent.
    std::vector<uint8_t>& Output() { return m_output; }
    State GetState() const { return m_state; }
    // True once the connection should close when its output is sent.
    bool Closing() const { return m_state == State::Closing; }

private:
    bool Handle(const SessionFrame& frame);
    bool OnHello(const SessionFrame& frame);
    bool OnProof(const SessionFrame& frame);
    bool OnReady(const SessionFrame& frame);
    bool OnParam(const SessionFrame& frame, bool write);
    bool OnExtension(const SessionFrame& frame);
    void Respond(const SessionFrame& request, SessionProtocol::Status status, const std::vector<uint8_t>& body = {});
    void Announce(const DeviceSettings::Change& change);
    // Applies the device's write faults; true when the write is to be
    // carried out, else it has been answered (or the device dropped).
    bool PassesWriteFaults(const SessionFrame& frame, WriteSection section);

    SessionDevice& m_device;
    Host& m_host;
    FrameParser m_parser;
    std::vector<uint8_t> m_output;
    State m_state = State::AwaitHello;
    bool m_holdsSession = false;
    uint32_t m_lastSeq = 0;
    uint32_t m_eventSeq = 0;
    std::string m_user;
    SessionNonce m_clientNonce{};
    SessionNonce m_deviceNonce{};
    std::unique_ptr<SessionExtension::Context> m_extension; // ends with the connection
};
