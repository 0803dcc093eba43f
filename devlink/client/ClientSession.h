// One login to one device: its own thread connects, logs in by challenge and
// response, then reads the connection, answers calls waiting for responses,
// keeps the connection alive and reports parameter changes and loss.
// Calls are synchronous, bounded by a timeout, and may come from any thread.
//
// A device that drops a logged-in connection (it restarts after a firmware
// file, or its network moved) is logged in again under the same logon ID:
// the loss is reported, then "logging in", then "logged in" when an attempt
// succeeds or, once the attempts are used up, the state the last one ended
// in. The password
// stays in this object's memory for that purpose only and is wiped when the
// session ends for good.
#pragma once

#include "devlink/proto/FrameParser.h"
#include "devlink/proto/SessionMessages.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LoginConversation;

class ClientSession {
public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        std::chrono::milliseconds login{3000};     // connect and login, else state 5
        std::chrono::milliseconds call{3000};      // one call's answer
        std::chrono::milliseconds keepAlive{1000}; // ping after this much silence
        std::chrono::milliseconds deadAfter{3000}; // lost after this much silence
        // Logging in again after a drop: attempts, and the time from the
        // start of one attempt to the start of the next. The default bound
        // (about six minutes) outlasts a device writing its firmware.
        int reloginAttempts = 180;
        std::chrono::milliseconds reloginInterval{2000};
    };

    // Reports of a session; called on the session's thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        // reason: why a failed login (state 4) was refused, DEVLINK_REFUSED_*.
        virtual void OnLogonState(int logonId, int state, int reason) = 0;
        // Called before the session logs in again; a listener may hold the
        // report back until work the drop ends has reported its own outcome.
        virtual void OnConnectionLost(int logonId) = 0;
        virtual void OnParamChanged(int logonId, const ParamChangeEvent& event) = 0;
    };

    struct Target {
        in_addr address{};
        int port = 0;
        std::string user;
        std::string password; // kept for logging in again after a drop; wiped when the session ends
    };

    ClientSession(int logonId, Target target, Listener& listener, Timing timing);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    void Start();
    // Ends the session (a polite logout when logged in) and waits for its
    // thread. No report of this session follows.
    void Close();

    int LogonId() const { return m_logonId; }
    // DEVLINK_LOGON_* state.
    int State() const { return m_state; }
    DeviceDescription Description() const;
    // The device's address (media connections go there too).
    in_addr Address() const { return m_target.address; }

    // Sends a request and waits for its response. False with errno set when
    // there is none (not logged in, timeout, connection lost).
    bool Call(SessionProtocol::Msg type, const std::vector<uint8_t>& payload, SessionProtocol::Status& status,
              std::vector<uint8_t>& body);

private:
    struct Pending {
        SessionProtocol::Msg type{};
        bool done = false;
        int error = 0;
        SessionProtocol::Status status = SessionProtocol::Status::Ok;
        std::vector<uint8_t> body;
    };

    void Run();
    int Login();
    // The hello and proof of one login attempt on a connected socket.
    int Converse(LoginConversation& login, Clock::time_point deadline);
    // Logs in again after a drop: the state of the last attempt (OK when one
    // succeeded), or kClosing.
    int Relogin();
    bool WaitUntil(Clock::time_point when);
    int Connect(Clock::time_point deadline);
    std::optional<SessionFrame> Exchange(SessionProtocol::Msg type, const std::vector<uint8_t>& payload,
                                         Clock::time_point deadline, int& failState);
    // Serves a logged-in connection; true when it was lost, false when the
    // session was closed.
    bool Serve();
    bool ReadAvailable();
    bool OnFrame(const SessionFrame& frame);
    bool Send(SessionProtocol::Msg type, const std::vector<uint8_t>& payload, uint32_t* seq,
              Clock::time_point deadline);
    bool SendLocked(const std::vector<uint8_t>& bytes, Clock::time_point deadline);
    bool WaitReadable(Clock::time_point deadline);
    void FailPending(int error);
    void CloseSocket();
    void SetState(int state);
    void WipePassword();

    const int m_logonId;
    Target m_target;
    Listener& m_listener;
    const Timing m_timing;

    std::atomic<int> m_state;
    int m_refusal = 0; // DEVLINK_REFUSED_* of the last failed login; session thread only
    std::atomic<bool> m_closing{false};
    int m_wake = -1;
    std::thread m_thread;
    FrameParser m_parser;
    Clock::time_point m_lastHeard;
    uint32_t m_lastEventSeq = 0;

    std::mutex m_writeMutex; // socket writes, sequence numbers and the socket itself
    int m_fd = -1;
    uint32_t m_seq = 0;

    mutable std::mutex m_mutex; // pending calls and the description
    std::condition_variable m_cv;
    std::map<uint32_t, Pending*> m_pending;
    DeviceDescription m_description;
};
